/*
 * Provides the member-by-member equality of data-acquisition setup inputs and outputs, and of the
 * experiment DQ record that holds lists of them. Fixed-width wide-character names are compared
 * with FixedTextEqual, and the remaining members with their own ==. Vector equality applies these
 * operators element by element, in order.
 */
#include "metadata/experiment_dq.h"

#include "base/result_codes.h"
#include "metadata/record_arrays.h"

using kv::detail::FixedTextEqual;

bool SKvDQSetupInput::operator==(const SKvDQSetupInput& o) const {
  // Doubles are compared exactly, so a NaN in any value field makes two inputs unequal.
  return bUseEvent == o.bUseEvent && eEvents == o.eEvents && eType == o.eType &&
         FixedTextEqual(wsTTLName, o.wsTTLName) && FixedTextEqual(wsAnalogName, o.wsAnalogName) &&
         FixedTextEqual(wsCalibName, o.wsCalibName) && FixedTextEqual(wsTempName, o.wsTempName) &&
         FixedTextEqual(wsTempKey, o.wsTempKey) && FixedTextEqual(wsGasConcName, o.wsGasConcName) &&
         FixedTextEqual(wsGasConcKey, o.wsGasConcKey) &&
         FixedTextEqual(wsCustomName, o.wsCustomName) &&
         FixedTextEqual(wsCustomKey, o.wsCustomKey) &&
         FixedTextEqual(wsCameraTempName, o.wsCameraTempName) &&
         FixedTextEqual(wsCameraTempKey, o.wsCameraTempKey) && eConditionAng == o.eConditionAng &&
         eConditionTTL == o.eConditionTTL && dValue1 == o.dValue1 && dValue2 == o.dValue2 &&
         dValue3 == o.dValue3 && dValue4 == o.dValue4 && iIndex == o.iIndex &&
         dHysteresis == o.dHysteresis && FixedTextEqual(wsUnit, o.wsUnit) &&
         sKeepObjInViewName == o.sKeepObjInViewName &&
         sKeepObjInViewCondition == o.sKeepObjInViewCondition;
}

bool SKvDQSetupOutput::operator==(const SKvDQSetupOutput& o) const {
  // The same exact comparison applies to every output member, the incubation and liquid settings
  // included.
  return bUseEvent == o.bUseEvent && eEvents == o.eEvents && eType == o.eType &&
         FixedTextEqual(wsTTLName, o.wsTTLName) && FixedTextEqual(wsAnalogName, o.wsAnalogName) &&
         FixedTextEqual(wsCalibName, o.wsCalibName) &&
         FixedTextEqual(wsIncubationName, o.wsIncubationName) && eConditionAng == o.eConditionAng &&
         eConditionTTL == o.eConditionTTL && dValue == o.dValue && dPulse == o.dPulse &&
         dTime2 == o.dTime2 && uiNumPeriods == o.uiNumPeriods && bInfiniti == o.bInfiniti &&
         iIndex == o.iIndex && ePulseType == o.ePulseType && FixedTextEqual(wsUnit, o.wsUnit) &&
         sDescIncub == o.sDescIncub && BASettingsIncub == o.BASettingsIncub && bWait == o.bWait &&
         sInterfaceIncub == o.sInterfaceIncub && sLiquidControlName == o.sLiquidControlName &&
         iLiquidTreatment == o.iLiquidTreatment && BALiquidDefinition == o.BALiquidDefinition;
}

int SKvExperimentDQ::Clear() {
  // Only the two lists are emptied; bIgnoreSetup keeps its value, and the result is always KV_OK.
  VectorDQSetupInputs.clear();
  VectorDQSetupOutputs.clear();
  return KV_OK;
}

bool SKvExperimentDQ::operator==(const SKvExperimentDQ& o) const {
  // Two lists are equal only when they have the same length and the same setups in the same order;
  // the same setups in another order do not match.
  return bIgnoreSetup == o.bIgnoreSetup && VectorDQSetupInputs == o.VectorDQSetupInputs &&
         VectorDQSetupOutputs == o.VectorDQSetupOutputs;
}
