// The metadata schema: each record's members in their fixed order with their
// run types and default values. A record member is a copy of the nested
// record's template at the time of registration, so every record is
// registered after the records it nests.

#include "metadata/record_templates.h"

#include "base/variant.h"
#include "metadata/optical_filter_templates.h"

namespace {

// The kinds of member a template holds; MakeMember maps each to one CKvVariant value type, with
// List and Record becoming variants of a run type rather than leaves.
enum class Kind { U32, I32, U64, F64, Bool, Text, Bytes, List, Record };

// One schema entry: a member name plus either a numeric default for leaf kinds or a nested run
// type for Record. Only the helpers below build these, so each entry fills just the field its kind
// uses.
struct Member {
  const wchar_t* name;
  Kind kind;
  // Held as double for every numeric kind and cast on use; whole 32-bit values such as 4294967295
  // survive this exactly, since a double holds every 32-bit integer.
  double value;        // leaves: the default
  // Null for every kind but Record, where it names a run type that must already be registered when
  // the holding record is.
  const char* record;  // Kind::Record: the nested run type
};

// The U32 and I32 defaults are cast from double in MakeMember, so a default must lie within the
// range of its kind to convert as written.
constexpr Member U32(const wchar_t* name, double value = 0) {
  return {name, Kind::U32, value, nullptr};
}
constexpr Member I32(const wchar_t* name, double value = 0) {
  return {name, Kind::I32, value, nullptr};
}
// U64 members take no default and always start at 0.
constexpr Member U64(const wchar_t* name) {
  return {name, Kind::U64, 0, nullptr};
}
constexpr Member F64(const wchar_t* name, double value = 0) {
  return {name, Kind::F64, value, nullptr};
}
// The bool is kept as 1.0 or 0.0 and read back as value != 0.0.
constexpr Member Bool(const wchar_t* name, bool value = false) {
  return {name, Kind::Bool, value ? 1.0 : 0.0, nullptr};
}
// Text, Bytes and List members carry no default; their start value is fixed per kind in
// MakeMember.
constexpr Member Text(const wchar_t* name) {
  return {name, Kind::Text, 0, nullptr};
}
constexpr Member Bytes(const wchar_t* name) {
  return {name, Kind::Bytes, 0, nullptr};
}
constexpr Member List(const wchar_t* name) {
  return {name, Kind::List, 0, nullptr};
}
constexpr Member Rec(const wchar_t* name, const char* record) {
  return {name, Kind::Record, 0, record};
}

// Members of RKvIRect, which RKvCameraSetting nests as rcCamChipSrc; it is registered first, well
// before the camera setting needs it.
constexpr Member kIRect[] = {I32(L"left"), I32(L"top"), I32(L"right"), I32(L"bottom")};

// Run type of the autofocus record, nested by the time loops, the XY position loop and the
// experiment record; it is registered second, before all of them.
constexpr const char* kAutoFocus = "RKvExperiment.RKvExpAutoFocus";

// Array order is the member order of the registered record. dStep defaults to 1.0, and every other
// numeric member starts at 0.
constexpr Member kAutoFocusMembers[] = {
    U32(L"eType"),      F64(L"dStep", 1.0),      F64(L"dRange"),
    F64(L"dPrecision"), F64(L"dSpeed"),          List(L"aFocusPlane"),
    U32(L"uiFlags"),    I32(L"iFocusCriterion"), Text(L"sZDrive")};

// Nests the autofocus record twice, before period and before capture; all other members default to
// zero, empty text or false.
constexpr Member kTimeLoop[] = {U32(L"uiCount"),
                                F64(L"dStart"),
                                F64(L"dPeriod"),
                                F64(L"dDuration"),
                                F64(L"dMinPeriodDiff"),
                                F64(L"dMaxPeriodDiff"),
                                F64(L"dAvgPeriodDiff"),
                                Text(L"wsPhaseName"),
                                Rec(L"sAutoFocusBeforePeriod", kAutoFocus),
                                Rec(L"sAutoFocusBeforeCapture", kAutoFocus),
                                U32(L"uiLoopType"),
                                U32(L"uiGroup"),
                                U32(L"uiStimulationCount"),
                                Bool(L"bDurationPref")};

// Counts and two autofocus records; periods, sub-loops, commands and validity flags are List
// members, so their contents are not fixed by the template.
constexpr Member kNETimeLoop[] = {U32(L"uiCount"),
                                  U32(L"uiPeriodCount"),
                                  List(L"pPeriod"),
                                  List(L"pSubLoops"),
                                  Rec(L"sAutoFocusBeforePeriod", kAutoFocus),
                                  Rec(L"sAutoFocusBeforeCapture", kAutoFocus),
                                  List(L"szCommandBeforePeriod"),
                                  List(L"szCommandAfterPeriod"),
                                  List(L"pPeriodValid")};

// Positions and names are lists; bUseZ, bRelativeXY and the redefine, keep and split switches
// start false, and the reference point at 0.
constexpr Member kXYPosLoop[] = {U32(L"uiCount"),
                                 List(L"dPosX"),
                                 List(L"dPosY"),
                                 Bool(L"bUseZ"),
                                 List(L"dPosZ"),
                                 List(L"dQFKOffset"),
                                 Rec(L"sAutoFocusBeforeCapture", kAutoFocus),
                                 List(L"pPosName"),
                                 Text(L"sZDevice"),
                                 Bool(L"bRelativeXY"),
                                 F64(L"dReferenceX"),
                                 F64(L"dReferenceY"),
                                 Bool(L"bRedefineAfterQFK"),
                                 Bool(L"bRedefineAfterAutoFocus"),
                                 Bool(L"bKeepQFKOn"),
                                 Bool(L"bSplitMultipoints")};

// The only defaults off zero are uiLargeImageRows and uiLargeImageCols, both 1.
constexpr Member kXYDiscrLoop[] = {U32(L"uiCount"),
                                   List(L"uiRow"),
                                   List(L"uiCol"),
                                   Bool(L"bUseZ"),
                                   List(L"dPosZ"),
                                   U32(L"uiLargeImageRows", 1),
                                   U32(L"uiLargeImageCols", 1)};

// dZStep and dTIRFQFKOffset default to -1.0, every other number to 0, the switches to false and
// the three texts to empty.
constexpr Member kZStackLoop[] = {U32(L"uiCount"),
                                  F64(L"dZLow"),
                                  F64(L"dZLowQFKOffset"),
                                  F64(L"dZHigh"),
                                  F64(L"dZHighQFKOffset"),
                                  F64(L"dZHome"),
                                  F64(L"dZStep", -1.0),
                                  Bool(L"bAbsolute"),
                                  Bool(L"bTriggeredPiezo"),
                                  I32(L"iType"),
                                  Bool(L"bZInverted"),
                                  F64(L"dReferencePosition"),
                                  F64(L"dTIRFPosition"),
                                  F64(L"dTIRFQFKOffset", -1.0),
                                  Bool(L"bTIRF"),
                                  Text(L"sZDevice"),
                                  Text(L"sCommandBeforeCapture"),
                                  Text(L"sCommandAfterCapture")};

constexpr Member kPolarLoop[] = {U32(L"uiCount"), F64(L"dAngleStart"), F64(L"dAngleFinish"),
                                 Bool(L"bSceneRotates")};

// One exposure, offset, gain and gamma set for the whole picture and one each for red, green and
// blue; gains, gammas and binning default to 1.0, exposures and offsets to 0. It nests RKvIRect,
// so it is registered after it.
constexpr Member kCameraSetting[] = {Text(L"sCameraName"),
                                     F64(L"dExposure"),
                                     I32(L"iOffset"),
                                     F64(L"dGain", 1.0),
                                     F64(L"dGamma", 1.0),
                                     F64(L"dExposureRed"),
                                     I32(L"iOffsetRed"),
                                     F64(L"dGainRed", 1.0),
                                     F64(L"dGammaRed", 1.0),
                                     F64(L"dExposureGreen"),
                                     I32(L"iOffsetGreen"),
                                     F64(L"dGainGreen", 1.0),
                                     F64(L"dGammaGreen", 1.0),
                                     F64(L"dExposureBlue"),
                                     I32(L"iOffsetBlue"),
                                     F64(L"dGainBlue", 1.0),
                                     F64(L"dGammaBlue", 1.0),
                                     Text(L"sCameraFormatName"),
                                     F64(L"dCamChipSizeX"),
                                     F64(L"dCamChipSizeY"),
                                     U32(L"uiCamPxlCountX"),
                                     U32(L"uiCamPxlCountY"),
                                     F64(L"dCamBinningX", 1.0),
                                     F64(L"dCamBinningY", 1.0),
                                     Rec(L"rcCamChipSrc", "RKvIRect"),
                                     Bool(L"bFlippedUpDown"),
                                     Bool(L"bFlippedLeftRight"),
                                     Text(L"sSpecSettings")};

// It nests RKvFluorescentProbe, RKvOpticalFilterPath and RKvCameraSetting, so its Register call
// follows RegisterOpticalFilterTemplates and the camera setting.
constexpr Member kPlaneDesc[] = {U32(L"uiCompCount"),
                                 Text(L"sOpticalConfigName"),
                                 List(L"sOpticalConfigFull"),
                                 U32(L"eModality"),
                                 Rec(L"pFluorescentProbe", "RKvFluorescentProbe"),
                                 Rec(L"pFilterPath", "RKvOpticalFilterPath"),
                                 Rec(L"sCameraSetting", "RKvCameraSetting"),
                                 F64(L"dLampVoltage"),
                                 F64(L"dFadingCorr"),
                                 U32(L"uiColor"),
                                 Text(L"sDescription")};

// Same members and order as kPlaneDesc with dAcqTime appended, defaulting to -1.0.
constexpr Member kPlaneDescV1_1[] = {U32(L"uiCompCount"),
                                     Text(L"sOpticalConfigName"),
                                     List(L"sOpticalConfigFull"),
                                     U32(L"eModality"),
                                     Rec(L"pFluorescentProbe", "RKvFluorescentProbe"),
                                     Rec(L"pFilterPath", "RKvOpticalFilterPath"),
                                     Rec(L"sCameraSetting", "RKvCameraSetting"),
                                     F64(L"dLampVoltage"),
                                     F64(L"dFadingCorr"),
                                     U32(L"uiColor"),
                                     Text(L"sDescription"),
                                     F64(L"dAcqTime", -1.0)};

// uiSampleIndex and a 64-bit uiModalityMask stand where sOpticalConfigName, sOpticalConfigFull and
// eModality stood, and sCameraSetting is absent; dAcqTime and dPinholeDiameter default to -1.0 and
// iChannelSeriesIndex to -1.
constexpr Member kPlaneDescV1_2[] = {U32(L"uiCompCount"),
                                     U32(L"uiSampleIndex"),
                                     U64(L"uiModalityMask"),
                                     Rec(L"pFluorescentProbe", "RKvFluorescentProbe"),
                                     Rec(L"pFilterPath", "RKvOpticalFilterPath"),
                                     F64(L"dLampVoltage"),
                                     F64(L"dFadingCorr"),
                                     U32(L"uiColor"),
                                     Text(L"sDescription"),
                                     F64(L"dAcqTime", -1.0),
                                     F64(L"dPinholeDiameter", -1.0),
                                     I32(L"iChannelSeriesIndex", -1)};

// Both plane lists and the sample settings are List members and the counts start at 0. The
// spectral loop and the picture metadata nest this record, so their Register calls come later.
constexpr Member kPlanes[] = {
    U32(L"uiCount"),       U32(L"uiCompCount"),     List(L"sPlane"),       List(L"sPlaneNew"),
    U32(L"uiSampleCount"), List(L"sSampleSetting"), Text(L"sDescription"), U32(L"eRepresentation")};

// dExposureTime defaults to -1.0; camera and device settings are lists, not nested records, so
// this template depends on no other.
constexpr Member kSampleSettings[] = {List(L"sOpticalConfigs"), F64(L"dExposureTime", -1.0),
                                      List(L"pCameraSetting"),  U32(L"uiModeFQ"),
                                      Text(L"sSpecSettings"),   List(L"pDeviceSetting"),
                                      U32(L"eRepresentation")};

// Nests RKvPicturePlanes once as pPlanes; plane descriptions, autofocus settings and commands are
// lists. bMergeCameras is a 32-bit integer here.
constexpr Member kSpectLoop[] = {U32(L"uiCount"),
                                 List(L"pPlaneDesc"),
                                 Rec(L"pPlanes", "RKvPicturePlanes"),
                                 List(L"pAutoFocus"),
                                 List(L"szCommandBeforeCapture"),
                                 List(L"szCommandAfterCapture"),
                                 I32(L"bMergeCameras"),
                                 List(L"pZStackPos")};

constexpr Member kCustomLoop[] = {U32(L"uiCount"), Text(L"wsDescription")};

// bStitch and bValid are 32-bit integers holding 0 or 1.
constexpr Member kLargeImage[] = {I32(L"iMethod"),
                                  I32(L"iXFields", 2),
                                  I32(L"iYFields", 2),
                                  F64(L"dXmm", 1.0),
                                  F64(L"dYmm", 1.0),
                                  I32(L"bStitch", 1),
                                  I32(L"bValid", 1),
                                  Bool(L"bControlShutter", true),
                                  F64(L"dOverlap", 15.0),
                                  U32(L"uiOrder", 4294967295.0),
                                  U32(L"uiStitchingChannel"),
                                  Text(L"sPattern"),
                                  Text(L"sCamera")};

// Loop parameters, validity flags, next levels and large-image descriptions are lists, and only
// the autofocus before the loop is a nested record. bControlShutter is the only switch on by
// default.
constexpr Member kExperiment[] = {U32(L"eType"),
                                  Text(L"wsApplicationDesc"),
                                  Text(L"wsUserDesc"),
                                  Bytes(L"aMeasProbesBase64"),
                                  Text(L"wsCameraName"),
                                  List(L"uLoopPars"),
                                  List(L"pItemValid"),
                                  Rec(L"sAutoFocusBeforeLoop", kAutoFocus),
                                  Text(L"wsCommandBeforeLoop"),
                                  Text(L"wsCommandBeforeCapture"),
                                  Text(L"wsCommandAfterCapture"),
                                  Text(L"wsCommandAfterLoop"),
                                  Bool(L"bControlShutter", true),
                                  Bool(L"bUseQFK"),
                                  Bool(L"bUseHWSequencer"),
                                  Bool(L"bUseZelRecipe"),
                                  Bool(L"bUseIntenzityCorrection"),
                                  U32(L"uiRepeatCount"),
                                  List(L"ppNextLevelEx"),
                                  Bool(L"bControlLight"),
                                  List(L"pLargeImage"),
                                  List(L"pLargeImageEx"),
                                  List(L"pDQExperiment"),
                                  List(L"pRecordedData"),
                                  List(L"sParallelExperiment")};

// Name, interpretation code and value of one physical quantity; registered under
// RKvPictureMetadata.RKvPictureMetadata just before RKvPictureMetadata itself.
constexpr Member kPhysicalQuantity[] = {Text(L"wsName"), U32(L"uiIntepretation"), F64(L"dValue")};

// Nests RKvPicturePlanes and RKvCameraSetting. Objective and projective magnification, NA, both
// refractive indices, zoom, dStgLgCT11 and dStgLgCT22 default to 1.0, ePictureYAxis to 1 and
// bZPosAbsolute to true; everything else starts at 0, false or empty.
constexpr Member kPictureMetadata[] = {F64(L"dTimeMSec"),
                                       F64(L"dTimeAbsolute"),
                                       F64(L"dXPos"),
                                       F64(L"dYPos"),
                                       U32(L"uiRow"),
                                       U32(L"uiCol"),
                                       F64(L"dZPos"),
                                       Bool(L"bZPosAbsolute", true),
                                       F64(L"dAngle"),
                                       Rec(L"sPicturePlanes", "RKvPicturePlanes"),
                                       Rec(L"sCameraSetting", "RKvCameraSetting"),
                                       F64(L"dTemperK"),
                                       F64(L"dCalibration"),
                                       F64(L"dAspect"),
                                       Bool(L"bCalibrated"),
                                       Text(L"wsObjectiveName"),
                                       F64(L"dObjectiveMag", 1.0),
                                       F64(L"dObjectiveNA", 1.0),
                                       F64(L"dRefractIndex1", 1.0),
                                       F64(L"dRefractIndex2", 1.0),
                                       F64(L"dPinholeRadius"),
                                       F64(L"dZoom", 1.0),
                                       F64(L"dProjectiveMag", 1.0),
                                       List(L"pPhysicalVar"),
                                       U32(L"uiPhysicalVarCount"),
                                       Text(L"wsCustomData"),
                                       I32(L"ePictureXAxis"),
                                       I32(L"ePictureYAxis", 1),
                                       F64(L"dTimeAxisCalibration"),
                                       F64(L"dZAxisCalibration"),
                                       F64(L"dStgLgCT11", 1.0),
                                       F64(L"dStgLgCT12"),
                                       F64(L"dStgLgCT21"),
                                       F64(L"dStgLgCT22", 1.0)};

// pStimulation is a list, and every leaf starts at 0 or empty.
constexpr Member kEvent[] = {F64(L"dTime"),   U32(L"eMeaning"), Text(L"wsDescription"),
                             Text(L"wsData"), U32(L"uiID"),     List(L"pStimulation")};

// Notes text plus the pFirstEvent list; it nests no template.
constexpr Member kEventRecord[] = {Text(L"wsNotes"), List(L"pFirstEvent")};

// Binds a run type name to its member table; Make takes count from the array length, so table and
// count cannot drift apart.
struct Template {
  const char* name;
  const Member* members;
  size_t count;
};

// N is deduced from the array reference, so passing a plain pointer does not compile.
template <size_t N>
constexpr Template Make(const char* name, const Member (&members)[N]) {
  return {name, members, N};
}

// Builds one named member variant of the kind's value type from the entry's default; List becomes
// a variant of run type CKvListVariant and Record one of the nested run type.
CKvVariant MakeMember(const Member& m) {
  switch (m.kind) {
    case Kind::U32:
      // The cast truncates toward zero, so a whole default such as uiOrder's 4294967295.0 converts
      // exactly.
      return CKvVariant(static_cast<kv_uint32>(m.value), m.name);
    case Kind::I32:
      return CKvVariant(static_cast<kv_int32>(m.value), m.name);
    case Kind::U64:
      return CKvVariant(static_cast<kv_uint64>(m.value), m.name);
    case Kind::F64:
      return CKvVariant(m.value, m.name);
    case Kind::Bool:
      // Turns the stored 1.0 or 0.0 back into true or false.
      return CKvVariant(m.value != 0.0, m.name);
    case Kind::Text:
      return CKvVariant(CKvStringW(), m.name);
    case Kind::Bytes:
      return CKvVariant(CKvByteArray(1024), m.name);
    case Kind::List:
      return CKvVariant(CKvRunType("CKvListVariant"), m.name);
    case Kind::Record:
      return CKvVariant(CKvRunType(m.record), m.name);
  }
  return CKvVariant();
}

// Builds a list-backed sample variant named after the run type, appends each member in table order
// and registers the sample as that run type's template.
void Register(const Template& t) {
  // An already registered name is left untouched, so calling RegisterRecordTemplates again neither
  // replaces nor duplicates a template.
  if (CKvVariant::GetRunTypeIndex(CKvRunType(t.name), false) >= 0) return;
  // The sample is list-backed; the codecs' SetMember appends to a record only when its data is a
  // list.
  CKvVariant sample(CKvListVariant(), CKvStringW(t.name));
  for (size_t i = 0; i < t.count; ++i) {
    const CKvVariant member = MakeMember(t.members[i]);
    // A nested run type that is not registered ends the record here; the
    // table order rules that out.
    if (!member.GetData()) break;
    sample.AddItem(member);
  }
  // Registration happens even when the loop stopped early, so such a record is registered with
  // only its leading members.
  CKvVariant::RegisterRunType(sample);
}

}  // namespace

namespace kv::detail {

// RKvIRect and the autofocus record go first, RKvCameraSetting before the plane descriptions and
// picture metadata, and RKvPicturePlanes before the spectral loop and picture metadata.
void RegisterRecordTemplates() {
  Register(Make("RKvIRect", kIRect));
  Register(Make(kAutoFocus, kAutoFocusMembers));
  Register(Make("RKvExperiment.RKvExpTimeLoop", kTimeLoop));
  Register(Make("RKvExperiment.RKvExpNETimeLoop", kNETimeLoop));
  Register(Make("RKvExperiment.RKvExpXYPosLoop", kXYPosLoop));
  Register(Make("RKvExperiment.RKvExpXYDiscrLoop", kXYDiscrLoop));
  Register(Make("RKvExperiment.RKvExpZStackLoop", kZStackLoop));
  Register(Make("RKvExperiment.RKvExpPolarLoop", kPolarLoop));
  // Must stay before RKvPicturePlaneDesc and its versions, which nest RKvFluorescentProbe and
  // RKvOpticalFilterPath.
  RegisterOpticalFilterTemplates();
  Register(Make("RKvCameraSetting", kCameraSetting));
  Register(Make("RKvPicturePlaneDesc", kPlaneDesc));
  Register(Make("RKvPicturePlaneDescV1_1", kPlaneDescV1_1));
  Register(Make("RKvPicturePlaneDescV1_2", kPlaneDescV1_2));
  // Before the spectral loop and the picture metadata, both of which nest it.
  Register(Make("RKvPicturePlanes", kPlanes));
  Register(Make("RKvSampleSettings", kSampleSettings));
  Register(Make("RKvExperiment.RKvExpSpectLoop", kSpectLoop));
  Register(Make("RKvExperiment.RKvExpCustomLoop", kCustomLoop));
  Register(Make("RKvExperiment.RKvLIDesc", kLargeImage));
  Register(Make("RKvExperiment", kExperiment));
  Register(Make("RKvPictureMetadata.RKvPictureMetadata", kPhysicalQuantity));
  Register(Make("RKvPictureMetadata", kPictureMetadata));
  Register(Make("RKvExperimentEvent", kEvent));
  // The event record holds events only through its pFirstEvent list, so nesting does not require
  // its place after RKvExperimentEvent.
  Register(Make("RKvExperimentRecord", kEventRecord));
}

}  // namespace kv::detail
