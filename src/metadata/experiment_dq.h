#pragma once

// Acquisition input/output device setup: input lines and sensors compared
// against conditions, and outputs (TTL, analog, pulses, incubation, liquid
// control).

#include <cstdint>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"

class CKvLiteVariantW;
class CKvLiteVariantR;
class CKvVariant;

// The numeric fields start at the values the lite reader takes when they
// are missing.
struct SKvDQSetupInput {
  bool bUseEvent = true;
  int32_t eEvents = 0;
  int32_t eType = 0;
  wchar_t wsTTLName[256] = {};
  wchar_t wsAnalogName[256] = {};
  wchar_t wsCalibName[256] = {};
  wchar_t wsTempName[256] = {};
  wchar_t wsTempKey[256] = {};
  wchar_t wsGasConcName[256] = {};
  wchar_t wsGasConcKey[256] = {};
  wchar_t wsCustomName[256] = {};
  wchar_t wsCustomKey[256] = {};
  wchar_t wsCameraTempName[256] = {};
  wchar_t wsCameraTempKey[256] = {};
  int32_t eConditionAng = 0;
  int32_t eConditionTTL = 0;
  double dValue1 = 0.0;
  double dValue2 = 0.0;
  double dValue3 = 0.0;
  double dValue4 = 0.0;
  int32_t iIndex = 1;
  double dHysteresis = 0.0;
  wchar_t wsUnit[256] = {};
  CKvStringW sKeepObjInViewName;
  CKvStringW sKeepObjInViewCondition;

  bool operator==(const SKvDQSetupInput& other) const;
};

struct SKvDQSetupOutput {
  bool bUseEvent = true;
  int32_t eEvents = 0;
  int32_t eType = 0;
  wchar_t wsTTLName[256] = {};
  wchar_t wsAnalogName[256] = {};
  wchar_t wsCalibName[256] = {};
  wchar_t wsIncubationName[256] = {};
  int32_t eConditionAng = 0;
  int32_t eConditionTTL = 0;
  double dValue = 0.0;
  double dPulse = 0.0;
  double dTime2 = 1.0;
  uint32_t uiNumPeriods = 1;
  bool bInfiniti = false;
  int32_t iIndex = 1;
  int32_t ePulseType = 1;
  wchar_t wsUnit[256] = {};
  CKvStringW sDescIncub;
  CKvByteArray BASettingsIncub{1024};
  bool bWait = true;
  CKvStringW sInterfaceIncub;
  CKvStringW sLiquidControlName;
  int32_t iLiquidTreatment = 0;
  CKvByteArray BALiquidDefinition{1024};

  bool operator==(const SKvDQSetupOutput& other) const;
};

struct SKvExperimentDQ {
  std::vector<SKvDQSetupInput> VectorDQSetupInputs;
  std::vector<SKvDQSetupOutput> VectorDQSetupOutputs;
  bool bIgnoreSetup = false;

  // Empties both lists; bIgnoreSetup stays.
  int Clear();
  // Every field of every item; a NaN is never equal, byte arrays by content.
  bool operator==(const SKvExperimentDQ& other) const;
};

int KV_ExperimentDQToLiteVariant(CKvLiteVariantW* out, const SKvExperimentDQ* dq);
int KV_ExperimentDQFromLiteVariant(SKvExperimentDQ* dq, CKvLiteVariantR* in);
int KV_ExperimentDQToVariant(CKvVariant* out, const SKvExperimentDQ* dq);
int KV_ExperimentDQFromVariant(SKvExperimentDQ* dq, const CKvVariant* in);
