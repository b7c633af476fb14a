/*
 * Builds picture metadata with distinctive values in its fields and compares two copies field by
 * field with gtest expectations, for round-trip tests. SamplePlanes supplies the planes that
 * FillPictureMetadata embeds. ExpectSameMetadata checks the scalar fields and the physical
 * quantities, then hands the planes to ExpectSamePlanes and ExpectSamePlane. An ASSERT failure
 * inside a helper returns only from that helper, so the caller keeps running and may report
 * further mismatches after a count differs.
 */
#include "support/picture_fixture.h"

#include <gtest/gtest.h>

namespace kvtest {

SKvPicturePlanes SamplePlanes() {
  SKvPicturePlanes list;
  // The list must hold at least three planes before sPlane[0] to sPlane[2] are bound by reference
  // below.
  list.Create(3, 2);
  SKvPicturePlaneDesc& rgb = list.sPlane[0];
  rgb.uiCompCount = 3;
  rgb.uiModalityMask = KV_MODALITY_BRIGHTFIELD;
  rgb.uiColor = 0xFFFFFF;
  rgb.sDescription = L"Brightfield";
  rgb.dAcqTime = 12.5;

  SKvPicturePlaneDesc& spectral = list.sPlane[1];
  spectral.uiModalityMask = 0x200201;
  spectral.uiSampleIndex = 1;
  spectral.uiColor = 0x00FF00;
  // The escaped character puts a non-ASCII code point into the description, so a round trip also
  // exercises wide-string encoding.
  spectral.sDescription = L"GFP \u00e9";
  spectral.pFluorescentProbe.m_sName = L"EGFP";
  spectral.pFluorescentProbe.m_uiColor = 0xFF00;
  spectral.pFluorescentProbe.m_EmissionSpectrum = CKvOpticalFilterSpectrum(KV_OFSP_LINE, 509.0);
  CKvOpticalFilter excitation;
  excitation.SetName(L"ex 488");
  CKvOpticalFilter emission;
  emission.SetName(L"em 525/50");
  emission.SetPlacement(KV_OF_PLACEMENT_EMISSION);
  // The path is built from the two filters, so ExpectSamePlane's loop over GetCount compares the
  // name and the placement of each one.
  spectral.pFilterPath = CKvOpticalFilterPath(excitation, emission);
  spectral.pFilterPath.m_sDescr = L"GFP path";
  spectral.dLampVoltage = 3.5;
  spectral.dFadingCorr = 0.25;
  spectral.dAcqTime = 100.0;
  spectral.dObjCalibration1to1 = 6.45;
  // Only this plane sets dObjCalibration1to1, and only this plane and the third set a chip size;
  // ExpectSamePlane checks these fields only when withChip is true.
  spectral.sizeObjFullChip = {1392, 1040};

  SKvPicturePlaneDesc& mono = list.sPlane[2];
  mono.uiModalityMask = 0x401;
  mono.uiColor = 0xFF0000;
  mono.sDescription = L"DAPI";
  mono.dPinholeDiameter = 30.0;
  mono.iChannelSeriesIndex = 2;
  mono.sizeObjFullChip = {2048, 2048};

  list.uiCompCount = 5;
  list.sDescription = L"three planes";
  list.eRepresentation = 1;
  return list;
}

void FillPictureMetadata(SKvPictureMetadata& md) {
  md.dTimeAbsolute = 1.7e12;
  md.dTimeMSec = 1234.5;
  md.dXPos = -100.25;
  md.dYPos = 2000.5;
  md.uiRow = 3;
  md.uiCol = 7;
  md.dZPos = 12.75;
  md.bZPosAbsolute = true;
  md.dAngle = 90.0;
  md.sPicturePlanes = SamplePlanes();
  md.dTemperK = 310.0;
  md.dCalibration = 0.1625;
  md.dAspect = 1.0;
  md.bCalibrated = true;
  // A non-ASCII code point again, this time in a metadata string rather than a plane string.
  md.wsObjectiveName = L"Objective \u03bb 40x";
  md.dObjectiveMag = 40.0;
  md.dObjectiveNA = 0.95;
  md.dRefractIndex1 = 1.0;
  md.dRefractIndex2 = 1.515;
  md.dZoom = 1.5;
  md.dProjectiveMag = 1.2;
  // AllocPhysicalVars has to size pPhysicalVar before the loop writes indices 0 to 2.
  md.AllocPhysicalVars(3);
  for (uint32_t i = 0; i < 3; ++i) {
    // Each quantity differs by index: names "quantity 0" to "quantity 2", interpretations 100 to
    // 102 and values 0, 0.5 and 1.0. A reader that reorders or drops entries therefore fails the
    // per-index comparison.
    md.pPhysicalVar[i].wsName.Format(L"quantity %u", i);
    md.pPhysicalVar[i].uiIntepretation = 100 + i;
    md.pPhysicalVar[i].dValue = 0.5 * i;
  }
  md.wsCustomData = L"<custom/>";
  md.ePictureXAxis = 2;
  md.ePictureYAxis = 3;
  md.dTimeAxisCalibration = 0.5;
  md.dZAxisCalibration = 0.25;
  md.dStgLgCT11 = 0.9;
  md.dStgLgCT21 = 0.1;
  md.dStgLgCT12 = -0.1;
  md.dStgLgCT22 = 1.1;
}

// EXPECT lets every mismatching field be reported in a single run. The filter count uses ASSERT
// because the loop then indexes both paths by a's count.
void ExpectSamePlane(const SKvPicturePlaneDesc& a, const SKvPicturePlaneDesc& b, bool withChip) {
  EXPECT_EQ(a.uiCompCount, b.uiCompCount);
  EXPECT_EQ(a.uiSampleIndex, b.uiSampleIndex);
  EXPECT_EQ(a.uiModalityMask, b.uiModalityMask);
  EXPECT_EQ(a.pFluorescentProbe.m_sName, b.pFluorescentProbe.m_sName);
  EXPECT_EQ(a.pFluorescentProbe.m_uiColor, b.pFluorescentProbe.m_uiColor);
  // Only the number of points in the emission spectrum is compared, not the points themselves.
  EXPECT_EQ(a.pFluorescentProbe.m_EmissionSpectrum.GetCount(),
            b.pFluorescentProbe.m_EmissionSpectrum.GetCount());
  EXPECT_EQ(a.pFilterPath.m_sDescr, b.pFilterPath.m_sDescr);
  ASSERT_EQ(a.pFilterPath.GetCount(), b.pFilterPath.GetCount());
  for (uint32_t i = 0; i < a.pFilterPath.GetCount(); ++i) {
    EXPECT_EQ(a.pFilterPath.GetFilter(i)->m_sName, b.pFilterPath.GetFilter(i)->m_sName);
    EXPECT_EQ(a.pFilterPath.GetFilter(i)->m_ePlacement, b.pFilterPath.GetFilter(i)->m_ePlacement);
  }
  EXPECT_EQ(a.dLampVoltage, b.dLampVoltage);
  EXPECT_EQ(a.dFadingCorr, b.dFadingCorr);
  EXPECT_EQ(a.uiColor, b.uiColor);
  EXPECT_EQ(a.sDescription, b.sDescription);
  EXPECT_EQ(a.dAcqTime, b.dAcqTime);
  EXPECT_EQ(a.dPinholeDiameter, b.dPinholeDiameter);
  EXPECT_EQ(a.iChannelSeriesIndex, b.iChannelSeriesIndex);
  if (withChip) {
    EXPECT_EQ(a.dObjCalibration1to1, b.dObjCalibration1to1);
    EXPECT_EQ(a.sizeObjFullChip.cx, b.sizeObjFullChip.cx);
    EXPECT_EQ(a.sizeObjFullChip.cy, b.sizeObjFullChip.cy);
  }
}

void ExpectSamePlanes(const SKvPicturePlanes& a, const SKvPicturePlanes& b, bool withChip) {
  EXPECT_EQ(a.uiCompCount, b.uiCompCount);
  EXPECT_EQ(a.sDescription, b.sDescription);
  EXPECT_EQ(a.eRepresentation, b.eRepresentation);
  // ASSERT stops the helper before the loop indexes b.sPlane by a's count.
  ASSERT_EQ(a.uiCount, b.uiCount);
  for (uint32_t i = 0; i < a.uiCount; ++i) {
    // Tags any failure inside ExpectSamePlane with the plane index, since the same checks run once
    // per plane.
    SCOPED_TRACE(i);
    ExpectSamePlane(a.sPlane[i], b.sPlane[i], withChip);
  }
}

void ExpectSameMetadata(const SKvPictureMetadata& a, const SKvPictureMetadata& b, bool withChip) {
  // Member pointers let one EXPECT_EQ cover all the double fields. A failure message then shows
  // the expression a.*field and the two values, not the field's name.
  for (auto field : {&SKvPictureMetadata::dTimeAbsolute,
                     &SKvPictureMetadata::dTimeMSec,
                     &SKvPictureMetadata::dXPos,
                     &SKvPictureMetadata::dYPos,
                     &SKvPictureMetadata::dZPos,
                     &SKvPictureMetadata::dAngle,
                     &SKvPictureMetadata::dTemperK,
                     &SKvPictureMetadata::dCalibration,
                     &SKvPictureMetadata::dAspect,
                     &SKvPictureMetadata::dObjectiveMag,
                     &SKvPictureMetadata::dObjectiveNA,
                     &SKvPictureMetadata::dRefractIndex1,
                     &SKvPictureMetadata::dRefractIndex2,
                     &SKvPictureMetadata::dZoom,
                     &SKvPictureMetadata::dProjectiveMag,
                     &SKvPictureMetadata::dTimeAxisCalibration,
                     &SKvPictureMetadata::dZAxisCalibration,
                     &SKvPictureMetadata::dStgLgCT11,
                     &SKvPictureMetadata::dStgLgCT21,
                     &SKvPictureMetadata::dStgLgCT12,
                     &SKvPictureMetadata::dStgLgCT22})
    EXPECT_EQ(a.*field, b.*field);
  EXPECT_EQ(a.uiRow, b.uiRow);
  EXPECT_EQ(a.uiCol, b.uiCol);
  EXPECT_EQ(a.bZPosAbsolute, b.bZPosAbsolute);
  EXPECT_EQ(a.bCalibrated, b.bCalibrated);
  EXPECT_EQ(a.wsObjectiveName, b.wsObjectiveName);
  EXPECT_EQ(a.wsCustomData, b.wsCustomData);
  EXPECT_EQ(a.ePictureXAxis, b.ePictureXAxis);
  EXPECT_EQ(a.ePictureYAxis, b.ePictureYAxis);
  // ASSERT because the loop reads pPhysicalVar of both sides by a's count.
  ASSERT_EQ(a.uiPhysicalVarCount, b.uiPhysicalVarCount);
  for (uint32_t i = 0; i < a.uiPhysicalVarCount; ++i) {
    EXPECT_EQ(a.pPhysicalVar[i].wsName, b.pPhysicalVar[i].wsName);
    EXPECT_EQ(a.pPhysicalVar[i].uiIntepretation, b.pPhysicalVar[i].uiIntepretation);
    EXPECT_EQ(a.pPhysicalVar[i].dValue, b.pPhysicalVar[i].dValue);
  }
  // The planes are compared last, using the same withChip choice.
  ExpectSamePlanes(a.sPicturePlanes, b.sPicturePlanes, withChip);
}

}  // namespace kvtest
