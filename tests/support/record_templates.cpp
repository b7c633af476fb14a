/*
 * Registers the record templates that the record variant forms are written and read against. Each
 * template is a named list of typed, named members with default values. The one-letter helpers
 * each build one member, whose type comes from the helper and whose default comes from the
 * optional argument. Register puts the members into a list under the template name and hands it to
 * CKvVariant::RegisterRunType. Every template named through R is registered before any template
 * that names it, and RegisterRecordTemplates runs the whole set at most once per process.
 */
#include "support/record_templates.h"

#include <mutex>

#include "base/variant.h"

namespace kvtest {
namespace {

CKvVariant U(const wchar_t* name, kv_uint32 value = 0) {
  return CKvVariant(value, name);
}
CKvVariant I(const wchar_t* name, kv_int32 value = 0) {
  return CKvVariant(value, name);
}
// A 64-bit unsigned member always starts at zero; no default can be given.
CKvVariant U64(const wchar_t* name) {
  return CKvVariant(kv_uint64{0}, name);
}
CKvVariant F(const wchar_t* name, double value = 0.0) {
  return CKvVariant(value, name);
}
CKvVariant B(const wchar_t* name, bool value = false) {
  return CKvVariant(value, name);
}
CKvVariant T(const wchar_t* name) {
  return CKvVariant(CKvStringW(), name);
}
// A list member is given only as the run type CKvListVariant, with no elements, so its element
// type is not fixed here.
CKvVariant L(const wchar_t* name) {
  return CKvVariant(CKvRunType("CKvListVariant"), name);
}
CKvVariant Y(const wchar_t* name) {
  return CKvVariant(CKvByteArray(1024), name);
}
// Embeds another template by its registered name. The name must match a template that RegisterAll
// has already registered.
CKvVariant R(const char* runType, const wchar_t* name) {
  return CKvVariant(CKvRunType(runType), name);
}

template <typename... Members>
void Register(const wchar_t* name, const Members&... members) {
  // A default-constructed CKvVariant is appended after the members in every list passed to
  // MakeList.
  CKvVariant::RegisterRunType(CKvVariant::MakeList(name, members..., CKvVariant()));
}

void RegisterAll() {
  Register(L"RKvIRect", I(L"left"), I(L"top"), I(L"right"), I(L"bottom"));
  Register(L"RKvExperiment.RKvExpAutoFocus", U(L"eType"), F(L"dStep", 1.0), F(L"dRange"),
           F(L"dPrecision"), F(L"dSpeed"), L(L"aFocusPlane"), U(L"uiFlags"), I(L"iFocusCriterion"),
           T(L"sZDrive"));
  // Holds the autofocus template's name for the R members below, so it has to stay identical to
  // the name registered on the line above.
  const char* af = "RKvExperiment.RKvExpAutoFocus";
  Register(L"RKvExperiment.RKvExpTimeLoop", U(L"uiCount"), F(L"dStart"), F(L"dPeriod"),
           F(L"dDuration"), F(L"dMinPeriodDiff"), F(L"dMaxPeriodDiff"), F(L"dAvgPeriodDiff"),
           T(L"wsPhaseName"), R(af, L"sAutoFocusBeforePeriod"), R(af, L"sAutoFocusBeforeCapture"),
           U(L"uiLoopType"), U(L"uiGroup"), U(L"uiStimulationCount"), B(L"bDurationPref"));
  Register(L"RKvExperiment.RKvExpNETimeLoop", U(L"uiCount"), U(L"uiPeriodCount"), L(L"pPeriod"),
           L(L"pSubLoops"), R(af, L"sAutoFocusBeforePeriod"), R(af, L"sAutoFocusBeforeCapture"),
           L(L"szCommandBeforePeriod"), L(L"szCommandAfterPeriod"), L(L"pPeriodValid"));
  Register(L"RKvExperiment.RKvExpXYPosLoop", U(L"uiCount"), L(L"dPosX"), L(L"dPosY"), B(L"bUseZ"),
           L(L"dPosZ"), L(L"dQFKOffset"), R(af, L"sAutoFocusBeforeCapture"), L(L"pPosName"),
           T(L"sZDevice"), B(L"bRelativeXY"), F(L"dReferenceX"), F(L"dReferenceY"),
           B(L"bRedefineAfterQFK"), B(L"bRedefineAfterAutoFocus"), B(L"bKeepQFKOn"),
           B(L"bSplitMultipoints"));
  Register(L"RKvExperiment.RKvExpXYDiscrLoop", U(L"uiCount"), L(L"uiRow"), L(L"uiCol"), B(L"bUseZ"),
           L(L"dPosZ"), U(L"uiLargeImageRows", 1), U(L"uiLargeImageCols", 1));
  Register(L"RKvExperiment.RKvExpZStackLoop", U(L"uiCount"), F(L"dZLow"), F(L"dZLowQFKOffset"),
           F(L"dZHigh"), F(L"dZHighQFKOffset"), F(L"dZHome"), F(L"dZStep", -1.0), B(L"bAbsolute"),
           B(L"bTriggeredPiezo"), I(L"iType"), B(L"bZInverted"), F(L"dReferencePosition"),
           F(L"dTIRFPosition"), F(L"dTIRFQFKOffset", -1.0), B(L"bTIRF"), T(L"sZDevice"),
           T(L"sCommandBeforeCapture"), T(L"sCommandAfterCapture"));
  Register(L"RKvExperiment.RKvExpPolarLoop", U(L"uiCount"), F(L"dAngleStart"), F(L"dAngleFinish"),
           B(L"bSceneRotates"));
  Register(L"RKvOFSpectrumPoint", U(L"eType"), U(L"uiWavelength"), F(L"dWavelength"),
           F(L"dTValue"));
  Register(L"RKvOpticalFilterSpectrum", U(L"uiCount"), L(L"pPoint"), B(L"bPoints"));
  const char* spectrum = "RKvOpticalFilterSpectrum";
  Register(L"RKvOpticalFilter", T(L"m_sName"), U(L"m_ePlacement"), U(L"m_eNature"),
           U(L"m_eSpctType"), U(L"m_uiColor"), R(spectrum, L"m_ExcitationSpectrum"),
           R(spectrum, L"m_EmissionSpectrum"), R(spectrum, L"m_MirrorSpectrum"), T(L"m_wcZelName"));
  Register(L"RKvOpticalFilterPath", T(L"m_sDescr"), U(L"m_uiCount"), L(L"m_pFilter"));
  Register(L"RKvFluorescentProbe", T(L"m_sName"), U(L"m_uiColor"),
           R(spectrum, L"m_ExcitationSpectrum"), R(spectrum, L"m_EmissionSpectrum"));
  Register(L"RKvCameraSetting", T(L"sCameraName"), F(L"dExposure"), I(L"iOffset"), F(L"dGain", 1.0),
           F(L"dGamma", 1.0), F(L"dExposureRed"), I(L"iOffsetRed"), F(L"dGainRed", 1.0),
           F(L"dGammaRed", 1.0), F(L"dExposureGreen"), I(L"iOffsetGreen"), F(L"dGainGreen", 1.0),
           F(L"dGammaGreen", 1.0), F(L"dExposureBlue"), I(L"iOffsetBlue"), F(L"dGainBlue", 1.0),
           F(L"dGammaBlue", 1.0), T(L"sCameraFormatName"), F(L"dCamChipSizeX"), F(L"dCamChipSizeY"),
           U(L"uiCamPxlCountX"), U(L"uiCamPxlCountY"), F(L"dCamBinningX", 1.0),
           F(L"dCamBinningY", 1.0), R("RKvIRect", L"rcCamChipSrc"), B(L"bFlippedUpDown"),
           B(L"bFlippedLeftRight"), T(L"sSpecSettings"));
  // Registers the two older plane descriptions from one member array, with V1_1 differing only by
  // a trailing dAcqTime that defaults to -1. Register takes separate arguments rather than an
  // array, so each element is passed one by one.
  const auto planeDesc = [](const wchar_t* name, bool withAcqTime) {
    const CKvVariant members[] = {U(L"uiCompCount"),
                                  T(L"sOpticalConfigName"),
                                  L(L"sOpticalConfigFull"),
                                  U(L"eModality"),
                                  R("RKvFluorescentProbe", L"pFluorescentProbe"),
                                  R("RKvOpticalFilterPath", L"pFilterPath"),
                                  R("RKvCameraSetting", L"sCameraSetting"),
                                  F(L"dLampVoltage"),
                                  F(L"dFadingCorr"),
                                  U(L"uiColor"),
                                  T(L"sDescription")};
    if (withAcqTime)
      Register(name, members[0], members[1], members[2], members[3], members[4], members[5],
               members[6], members[7], members[8], members[9], members[10], F(L"dAcqTime", -1.0));
    else
      Register(name, members[0], members[1], members[2], members[3], members[4], members[5],
               members[6], members[7], members[8], members[9], members[10]);
  };
  planeDesc(L"RKvPicturePlaneDesc", false);
  planeDesc(L"RKvPicturePlaneDescV1_1", true);
  // The V1_2 plane adds a sample index, a 64-bit modality mask, a pinhole diameter and a series
  // index, and drops the optical configuration and camera setting members of the older two.
  Register(L"RKvPicturePlaneDescV1_2", U(L"uiCompCount"), U(L"uiSampleIndex"),
           U64(L"uiModalityMask"), R("RKvFluorescentProbe", L"pFluorescentProbe"),
           R("RKvOpticalFilterPath", L"pFilterPath"), F(L"dLampVoltage"), F(L"dFadingCorr"),
           U(L"uiColor"), T(L"sDescription"), F(L"dAcqTime", -1.0), F(L"dPinholeDiameter", -1.0),
           I(L"iChannelSeriesIndex", -1));
  // Both sPlane and sPlaneNew are untyped lists, so neither names which plane description template
  // its entries follow.
  Register(L"RKvPicturePlanes", U(L"uiCount"), U(L"uiCompCount"), L(L"sPlane"), L(L"sPlaneNew"),
           U(L"uiSampleCount"), L(L"sSampleSetting"), T(L"sDescription"), U(L"eRepresentation"));
  Register(L"RKvSampleSettings", L(L"sOpticalConfigs"), F(L"dExposureTime", -1.0),
           L(L"pCameraSetting"), U(L"uiModeFQ"), T(L"sSpecSettings"), L(L"pDeviceSetting"),
           U(L"eRepresentation"));
  Register(L"RKvExperiment.RKvExpSpectLoop", U(L"uiCount"), L(L"pPlaneDesc"),
           R("RKvPicturePlanes", L"pPlanes"), L(L"pAutoFocus"), L(L"szCommandBeforeCapture"),
           L(L"szCommandAfterCapture"), I(L"bMergeCameras"), L(L"pZStackPos"));
  Register(L"RKvExperiment.RKvExpCustomLoop", U(L"uiCount"), T(L"wsDescription"));
  // bStitch and bValid are built with I, so they are 32-bit signed members defaulting to 1,
  // whereas bControlShutter is a bool member; uiOrder defaults to all bits set.
  Register(L"RKvExperiment.RKvLIDesc", I(L"iMethod"), I(L"iXFields", 2), I(L"iYFields", 2),
           F(L"dXmm", 1.0), F(L"dYmm", 1.0), I(L"bStitch", 1), I(L"bValid", 1),
           B(L"bControlShutter", true), F(L"dOverlap", 15.0), U(L"uiOrder", 0xFFFFFFFFu),
           U(L"uiStitchingChannel"), T(L"sPattern"), T(L"sCamera"));
  Register(L"RKvExperiment", U(L"eType"), T(L"wsApplicationDesc"), T(L"wsUserDesc"),
           Y(L"aMeasProbesBase64"), T(L"wsCameraName"), L(L"uLoopPars"), L(L"pItemValid"),
           R(af, L"sAutoFocusBeforeLoop"), T(L"wsCommandBeforeLoop"), T(L"wsCommandBeforeCapture"),
           T(L"wsCommandAfterCapture"), T(L"wsCommandAfterLoop"), B(L"bControlShutter", true),
           B(L"bUseQFK"), B(L"bUseHWSequencer"), B(L"bUseZelRecipe"), B(L"bUseIntenzityCorrection"),
           U(L"uiRepeatCount"), L(L"ppNextLevelEx"), B(L"bControlLight"), L(L"pLargeImage"),
           L(L"pLargeImageEx"), L(L"pDQExperiment"), L(L"pRecordedData"),
           L(L"sParallelExperiment"));
  // The nested name holds a single physical quantity, with members named like the pPhysicalVar
  // fields: wsName, uiIntepretation and dValue.
  Register(L"RKvPictureMetadata.RKvPictureMetadata", T(L"wsName"), U(L"uiIntepretation"),
           F(L"dValue"));
  // Several multipliers (magnification, aperture, refractive indices, zoom and the diagonal of the
  // stage matrix) default to 1.0, ePictureYAxis defaults to 1 and bZPosAbsolute to true; the
  // remaining members start at zero, false or empty.
  Register(L"RKvPictureMetadata", F(L"dTimeMSec"), F(L"dTimeAbsolute"), F(L"dXPos"), F(L"dYPos"),
           U(L"uiRow"), U(L"uiCol"), F(L"dZPos"), B(L"bZPosAbsolute", true), F(L"dAngle"),
           R("RKvPicturePlanes", L"sPicturePlanes"), R("RKvCameraSetting", L"sCameraSetting"),
           F(L"dTemperK"), F(L"dCalibration"), F(L"dAspect"), B(L"bCalibrated"),
           T(L"wsObjectiveName"), F(L"dObjectiveMag", 1.0), F(L"dObjectiveNA", 1.0),
           F(L"dRefractIndex1", 1.0), F(L"dRefractIndex2", 1.0), F(L"dPinholeRadius"),
           F(L"dZoom", 1.0), F(L"dProjectiveMag", 1.0), L(L"pPhysicalVar"),
           U(L"uiPhysicalVarCount"), T(L"wsCustomData"), I(L"ePictureXAxis"),
           I(L"ePictureYAxis", 1), F(L"dTimeAxisCalibration"), F(L"dZAxisCalibration"),
           F(L"dStgLgCT11", 1.0), F(L"dStgLgCT12"), F(L"dStgLgCT21"), F(L"dStgLgCT22", 1.0));
  Register(L"RKvExperimentEvent", F(L"dTime"), U(L"eMeaning"), T(L"wsDescription"), T(L"wsData"),
           U(L"uiID"), L(L"pStimulation"));
  Register(L"RKvExperimentRecord", T(L"wsNotes"), L(L"pFirstEvent"));
}

}  // namespace

void RegisterRecordTemplates() {
  static std::once_flag once;
  // std::call_once runs RegisterAll once, even with repeated or concurrent calls. If RegisterAll
  // throws, the flag stays unset and a later call tries again.
  std::call_once(once, RegisterAll);
}

}  // namespace kvtest
