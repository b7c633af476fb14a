/*
 * Tests SKvPictureMetadata's constructor defaults, Reset, SetCalibration and its copy operations.
 * AddQuantities allocates count physical quantities and fills each one with a name q0, q1 and so
 * on, interpretation i + 10 and value i * 1.5. Because every field is known, copies can be checked
 * element by element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "base/result_codes.h"
#include "metadata/picture_metadata.h"

namespace {

void AddQuantities(SKvPictureMetadata& md, uint32_t count) {
  // ASSERT in a void helper returns only from the helper, and the calling test goes on.
  ASSERT_EQ(md.AllocPhysicalVars(count), KV_OK);
  for (uint32_t i = 0; i < count; ++i) {
    md.pPhysicalVar[i].wsName.Format(L"q%u", i);
    md.pPhysicalVar[i].uiIntepretation = i + 10;
    md.pPhysicalVar[i].dValue = i * 1.5;
  }
}

}  // namespace

TEST(PictureMetadata, ConstructedAndReset) {
  SKvPictureMetadata md;
  EXPECT_EQ(md.uiRow, 0xFFFFFFFFu);
  EXPECT_EQ(md.uiCol, 0xFFFFFFFFu);
  for (double d : {md.dTimeAbsolute, md.dTimeMSec, md.dXPos, md.dYPos, md.dZPos, md.dAngle,
                   md.dTemperK, md.dCalibration, md.dAspect, md.dObjectiveMag, md.dObjectiveNA,
                   md.dRefractIndex1, md.dRefractIndex2, md.dZoom, md.dProjectiveMag,
                   md.dTimeAxisCalibration, md.dZAxisCalibration})
    EXPECT_EQ(d, -1.0);
  EXPECT_EQ(md.dStgLgCT11, 1.0);
  EXPECT_EQ(md.dStgLgCT21, 0.0);
  EXPECT_EQ(md.dStgLgCT12, 0.0);
  EXPECT_EQ(md.dStgLgCT22, 1.0);
  EXPECT_EQ(md.ePictureXAxis, 0);
  EXPECT_EQ(md.ePictureYAxis, 1);
  EXPECT_EQ(md.pPhysicalVar, nullptr);
  EXPECT_EQ(md.sPicturePlanes.uiCount, 0u);

  // Planes and quantities are set first so that Reset can be seen to release both.
  md.sPicturePlanes.SetMono();
  AddQuantities(md, 2);
  // std::time readings taken just before and just after Reset, scaled to milliseconds, bracket the
  // expected dTimeAbsolute.
  const double before = static_cast<double>(std::time(nullptr)) * 1000.0;
  md.Reset();
  const double after = static_cast<double>(std::time(nullptr)) * 1000.0;
  EXPECT_GE(md.dTimeAbsolute, before);
  EXPECT_LE(md.dTimeAbsolute, after);
  EXPECT_EQ(md.uiRow, 0u);
  EXPECT_EQ(md.uiCol, 0u);
  EXPECT_EQ(md.dTemperK, 293.0);
  EXPECT_EQ(md.dTimeMSec, 0.0);
  EXPECT_EQ(md.dCalibration, -1.0);
  EXPECT_EQ(md.pPhysicalVar, nullptr);
  EXPECT_EQ(md.uiPhysicalVarCount, 0u);
  EXPECT_EQ(md.sPicturePlanes.uiCount, 0u);
}

TEST(PictureMetadata, SetCalibration) {
  SKvPictureMetadata md;
  // A calibration of 0.5 marks the record as calibrated. A null name leaves the objective name
  // empty.
  EXPECT_EQ(md.SetCalibration(nullptr, 0.5, 1.0, 2.0, 0.0, 0.0, 2.0), KV_OK);
  EXPECT_TRUE(md.bCalibrated);
  EXPECT_DOUBLE_EQ(md.dCalibration, 0.5);
  EXPECT_DOUBLE_EQ(md.dAspect, 0.5);
  EXPECT_EQ(md.dProjectiveMag, 1.0);
  EXPECT_EQ(md.dZoom, 2.0);
  EXPECT_TRUE(md.wsObjectiveName.IsEmpty());

  md.ePictureXAxis = 5;
  md.dZAxisCalibration = 3.0;
  // A calibration of 0 clears bCalibrated and also resets ePictureXAxis to 0 and dZAxisCalibration
  // to -1.
  md.SetCalibration(L"Oil 60x/1.40", 0.0, 1.0, 1.0, 1.0, 1.0, 1.0);
  EXPECT_FALSE(md.bCalibrated);
  EXPECT_EQ(md.ePictureXAxis, 0);
  EXPECT_EQ(md.dZAxisCalibration, -1.0);
  EXPECT_EQ(md.wsObjectiveName, L"Oil 60x/1.40");
  // A NaN calibration still marks the record as calibrated.
  md.SetCalibration(nullptr, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, 1.0, 1.0, 1.0);
  EXPECT_TRUE(md.bCalibrated);
}

TEST(PictureMetadata, CopiesAreDeepAndSucceed) {
  auto source = std::make_unique<SKvPictureMetadata>();
  source->dXPos = 12.5;
  source->uiCol = 7;
  source->wsObjectiveName = L"obj";
  source->sPicturePlanes.SetCompCount(2);
  source->sPicturePlanes.sPlane[1].sDescription = L"GFP";
  source->sPicturePlanes.sDescription = L"planes";
  source->sPicturePlanes.eRepresentation = 3;
  AddQuantities(*source, 3);

  SKvPictureMetadata copy;
  AddQuantities(copy, 5);  // replaced, not leaked
  // Assignment returns a result code. The five quantities already in copy are replaced by the
  // source's three.
  EXPECT_EQ(copy = *source, KV_OK);
  SKvPictureMetadata constructed(*source);
  // The source is destroyed before the checks, so the values must live in the copies' own memory.
  source.reset();
  for (const SKvPictureMetadata* md : {&copy, &constructed}) {
    EXPECT_EQ(md->dXPos, 12.5);
    EXPECT_EQ(md->uiCol, 7u);
    EXPECT_EQ(md->wsObjectiveName, L"obj");
    ASSERT_EQ(md->sPicturePlanes.uiCount, 2u);
    EXPECT_EQ(md->sPicturePlanes.sPlane[1].sDescription, L"GFP");
    EXPECT_EQ(md->sPicturePlanes.sDescription, L"planes");
    EXPECT_EQ(md->sPicturePlanes.eRepresentation, 3);
    ASSERT_EQ(md->uiPhysicalVarCount, 3u);
    EXPECT_EQ(md->pPhysicalVar[2].wsName, L"q2");
    EXPECT_EQ(md->pPhysicalVar[2].uiIntepretation, 12u);
    EXPECT_EQ(md->pPhysicalVar[2].dValue, 3.0);
  }

  // Records without planes, or with planes but no sample settings (as
  // decoded records are), copy with result 0.
  SKvPictureMetadata bare;
  EXPECT_EQ(copy = bare, KV_OK);
  EXPECT_EQ(copy.sPicturePlanes.uiCount, 0u);
  EXPECT_EQ(copy.pPhysicalVar, nullptr);
  SKvPictureMetadata decoded;
  // The planes are created and uiCompCount is set by hand, as a decoder leaves them.
  // Self-assignment must also return KV_OK.
  decoded.sPicturePlanes.Create(2, 0);
  decoded.sPicturePlanes.uiCompCount = 2;
  EXPECT_EQ(copy = decoded, KV_OK);
  EXPECT_EQ(copy.sPicturePlanes.uiCount, 2u);
  EXPECT_EQ(copy = copy, KV_OK);
}
