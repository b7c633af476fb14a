/*
 * Builds the two key tables that drive both device-setup codecs. Each row pairs a stored key with
 * a member pointer held in a variant, plus a default that only the lite reader uses, and only for
 * numeric keys it finds missing. Writers walk the rows in order, so row order is the stored order,
 * while readers look each key up. Each table is a function-local static, built once on the first
 * call and then returned by reference.
 */
#include "metadata/experiment_dq_fields.h"

namespace kv::detail {

// The 25 here, in the header declaration and in the array type must match the row count. Extra
// rows fail to compile, while fewer rows would leave trailing entries with a null key and a null
// member pointer.
const std::array<DQField<SKvDQSetupInput>, 25>& DQInputFields() {
  using I = SKvDQSetupInput;
  static const std::array<DQField<I>, 25> fields{{
      {L"bUseEvent", &I::bUseEvent, 1},
      {L"eEvents", &I::eEvents, 0},
      {L"eType", &I::eType, 0},
      {L"wsTTLName", &I::wsTTLName, 0},
      {L"wsAnalogName", &I::wsAnalogName, 0},
      {L"wsCalibName", &I::wsCalibName, 0},
      {L"wsTempName", &I::wsTempName, 0},
      {L"wsTempKey", &I::wsTempKey, 0},
      {L"wsGasConcName", &I::wsGasConcName, 0},
      {L"wsGasConcKey", &I::wsGasConcKey, 0},
      {L"wsCustomName", &I::wsCustomName, 0},
      {L"wsCustomKey", &I::wsCustomKey, 0},
      {L"wsCameraTempName", &I::wsCameraTempName, 0},
      {L"wsCameraTempKey", &I::wsCameraTempKey, 0},
      {L"eConditionAng", &I::eConditionAng, 0},
      {L"eConditionTTL", &I::eConditionTTL, 0},
      {L"dValue1", &I::dValue1, 0},
      {L"dValue2", &I::dValue2, 0},
      {L"dValue3", &I::dValue3, 0},
      {L"dValue4", &I::dValue4, 0},
      {L"iIndex", &I::iIndex, 1},
      {L"dHysteresis", &I::dHysteresis, 0},
      {L"wsUnit", &I::wsUnit, 0},
      {L"sKeepObjInViewName", &I::sKeepObjInViewName, 0},
      {L"sKeepObjInViewCondition", &I::sKeepObjInViewCondition, 0},
  }};
  return fields;
}

// The defaults of 1 match the struct's initializers, so a key missing from the lite form reads
// back as in a freshly built item. The 0 in text and byte-array rows is never read.
const std::array<DQField<SKvDQSetupOutput>, 24>& DQOutputFields() {
  using O = SKvDQSetupOutput;
  // "bInfiniti" is stored before "uiNumPeriods", unlike the field order.
  static const std::array<DQField<O>, 24> fields{{
      {L"bUseEvent", &O::bUseEvent, 1},
      {L"eEvents", &O::eEvents, 0},
      {L"eType", &O::eType, 0},
      {L"wsTTLName", &O::wsTTLName, 0},
      {L"wsAnalogName", &O::wsAnalogName, 0},
      {L"wsCalibName", &O::wsCalibName, 0},
      {L"wsIncubationName", &O::wsIncubationName, 0},
      {L"eConditionAng", &O::eConditionAng, 0},
      {L"eConditionTTL", &O::eConditionTTL, 0},
      {L"dValue", &O::dValue, 0},
      {L"dPulse", &O::dPulse, 0},
      {L"dTime2", &O::dTime2, 1},
      {L"bInfiniti", &O::bInfiniti, 0},
      {L"uiNumPeriods", &O::uiNumPeriods, 1},
      {L"iIndex", &O::iIndex, 1},
      {L"ePulseType", &O::ePulseType, 1},
      {L"wsUnit", &O::wsUnit, 0},
      {L"sDescIncub", &O::sDescIncub, 0},
      {L"BASettingsIncub", &O::BASettingsIncub, 0},
      {L"bWait", &O::bWait, 1},
      {L"sInterfaceIncub", &O::sInterfaceIncub, 0},
      {L"sLiquidControlName", &O::sLiquidControlName, 0},
      {L"iLiquidTreatment", &O::iLiquidTreatment, 0},
      {L"BALiquidDefinition", &O::BALiquidDefinition, 0},
  }};
  return fields;
}

}  // namespace kv::detail
