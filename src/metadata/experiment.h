#pragma once

// The experiment loop tree: one SKvExperiment per level, the outermost loop
// at the root. A level owns everything it points to, its sub-levels and an
// NE time loop's per-period sub-loop levels included, so destroying the root
// destroys the tree.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/exp_autofocus.h"
#include "metadata/parallel_experiment.h"

struct SKvExperiment;
struct SKvExperimentDQ;
struct SKvRecordedData;
struct SKvPicturePlanes;

// Loop types of a level (eType). KV_EXP_TIME_ALIAS is set up like a time
// loop and has no loop parameters in any encoding.
enum : int32_t {
  KV_EXP_NONE = 0,
  KV_EXP_TIME = 1,
  KV_EXP_XY_POS = 2,
  KV_EXP_XY_DISCR = 3,
  KV_EXP_ZSTACK = 4,
  KV_EXP_POLAR = 5,
  KV_EXP_SPECTRAL = 6,
  KV_EXP_CUSTOM = 7,
  KV_EXP_NE_TIME = 8,
  KV_EXP_TIME_ALIAS = 9,
};

// Deepest tree, counting the root as 1, that the decoders read and that a
// deep copy copies. Anything that walks a tree recursively stays within it.
constexpr uint32_t KV_EXP_MAX_DEPTH = 64;

struct SKvExpGenericLoop {
  uint32_t uiCount;
};

// A time-lapse; also one period of an NE time loop.
struct SKvExpTimeLoop {
  uint32_t uiCount;
  double dStart;
  double dPeriod;
  double dDuration;
  double dMinPeriodDiff;
  double dMaxPeriodDiff;
  double dAvgPeriodDiff;
  wchar_t wsPhaseName[256];
  SKvExpAutoFocus sAutoFocusBeforePeriod;
  SKvExpAutoFocus sAutoFocusBeforeCapture;
  uint32_t uiLoopType;
  uint32_t uiGroup;
  uint32_t uiStimulationCount;
  bool bDurationPref;
};

// Sub-loop levels of one NE period; ppNextLevelEx is a KV_Alloc array.
struct SKvSubLoopsDefinition {
  uint32_t uiNextLevelCount;
  SKvExperiment** ppNextLevelEx;
};

// A time loop made of periods. The per-period arrays hold uiPeriodCount
// entries or are null; a null pPeriodValid enables every period.
struct SKvExpNETimeLoop {
  uint32_t uiCount;
  uint32_t uiPeriodCount;
  SKvExpTimeLoop* pPeriod;
  SKvSubLoopsDefinition* pSubLoops;
  SKvExpAutoFocus sAutoFocusBeforePeriod;
  SKvExpAutoFocus sAutoFocusBeforeCapture;
  CKvStringW* wsCommandBeforePeriod;
  CKvStringW* wsCommandAfterPeriod;
  bool* pPeriodValid;
};

// Multipoint XY; the five arrays are all null or all hold uiCount entries.
struct SKvExpXYPosLoop {
  uint32_t uiCount;
  double* dPosX;
  double* dPosY;
  bool bUseZ;
  double* dPosZ;
  double* dQFKOffset;
  bool bRelativeXY;
  double dReferenceX;
  double dReferenceY;
  bool bRedefineAfterQFK;
  bool bRedefineAfterAutoFocus;
  bool bKeepQFKOn;
  bool bSplitMultipoints;
  CKvStringW* pPosName;
  wchar_t sZDevice[128];
  SKvExpAutoFocus sAutoFocusBeforeCapture;
};

// Grid positions (row, column); bUseZ and dPosZ belong to the variant form only.
struct SKvExpXYDiscrLoop {
  uint32_t uiCount;
  uint32_t* uiRow;
  uint32_t* uiCol;
  bool bUseZ;
  double* dPosZ;
};

struct SKvExpZStackLoop {
  uint32_t uiCount;
  double dZLow;
  double dZLowQFKOffset;
  double dZHigh;
  double dZHighQFKOffset;
  double dZHome;
  double dZStep;
  double dReferencePosition;
  double dTIRFPosition;
  double dTIRFQFKOffset;
  int32_t iType;
  bool bAbsolute;
  bool bTriggeredPiezo;
  bool bZInverted;
  bool bTIRF;
  wchar_t wsZDevice[128];
  wchar_t wsCommandBeforeCapture[500];
  wchar_t wsCommandAfterCapture[500];
};

struct SKvExpPolarLoop {
  uint32_t uiCount;
  double dAngleStart;
  double dAngleFinish;
  bool bSceneRotates;
};

// Channels; uiCount is the plane count of pPlanes and the per-channel arrays
// hold that many entries (all null without planes).
struct SKvExpSpectLoop {
  uint32_t uiCount;
  SKvPicturePlanes* pPlanes;
  SKvExpAutoFocus* pAutoFocus;
  int32_t* pZStackPos;
  CKvStringW* wsCommandBeforeCapture;
  CKvStringW* wsCommandAfterCapture;
  bool bMergeCameras;
};

struct SKvExpCustomLoop {
  uint32_t uiCount;
  CKvStringW* wsDescription;  // one owned text
};

// Loop parameters interpreted by eType; every member starts with uiCount.
union UKvExpParams {
  SKvExpGenericLoop sGenericLoop;
  SKvExpTimeLoop sTimeLoop;
  SKvExpNETimeLoop sNETimeLoop;
  SKvExpXYPosLoop sXYPosLoop;
  SKvExpXYDiscrLoop sXYDiscrLoop;
  SKvExpZStackLoop sZStackLoop;
  SKvExpPolarLoop sPolarLoop;
  SKvExpSpectLoop sSpectLoop;
  SKvExpCustomLoop sCustomLoop;
};

// Large-image (stitching) descriptor; a level holds two or none.
struct SKvLIDesc {
  int32_t iMethod;
  int32_t iXFields;
  int32_t iYFields;
  double dXmm;
  double dYmm;
  bool bStitch;
  bool bValid;
  bool bControlShutter;
  double dOverlap;
  uint32_t uiOrder;
  uint32_t uiStitchingChannel;
  wchar_t sPattern[256];
  wchar_t sCamera[256];
};

struct SKvExperiment {
  SKvExperiment();
  ~SKvExperiment();
  // Copies one level; sub-levels are not copied (see KV_ExpCopy).
  SKvExperiment& operator=(const SKvExperiment& src);
  SKvExperiment(const SKvExperiment&) = delete;

  int32_t eType;
  CKvStringW wsApplicationDesc;
  CKvStringW wsUserDesc;
  CKvStringW aMeasProbesBase64;
  CKvStringW wsCameraName;
  UKvExpParams uLoopPars;
  bool* pItemValid;  // uiCount flags, or null: every item enabled
  SKvExpAutoFocus sAutoFocusBeforeLoop;
  CKvStringW wsCommandBeforeLoop;
  CKvStringW wsCommandBeforeCapture;
  CKvStringW wsCommandAfterCapture;
  CKvStringW wsCommandAfterLoop;
  bool bControlShutter;
  bool bControlLight;
  bool bUseQFK;
  bool bUseHWSequencer;
  bool bUseZelRecipe;
  bool bUseIntenzityCorrection;
  SKvLIDesc* pLargeImage;  // exactly two descriptors, or null
  SKvExperimentDQ* pDQExperiment;
  SKvRecordedData* pRecordedData;
  SKvParallelExperiment sParallelExperiment;
  SKvExperiment** ppNextLevelEx;  // KV_Alloc array; entries may be null
  uint32_t uiNextLevelCount;
  uint32_t uiRepeatCount;  // consecutive parent items that use this sub-level
};

// Levels are made and freed only through these (never new/delete).
int KV_ExpCreate(SKvExperiment** out);
void KV_ExpDelete(SKvExperiment* level);
// Frees one level but leaves its sub-levels to whoever holds them.
void KV_ExpDeleteLevel(SKvExperiment* level);

int KV_ExpSetupLevel(SKvExperiment* level, int32_t eType, bool allValid, uint32_t items,
                     uint32_t periods, uint32_t subLevels, uint32_t samples);
// Releases the loop's parameters and the sub-records; the sub-level array
// is freed but the sub-levels it held are not touched.
void KV_ExpClear(SKvExperiment* level);

// -3 when memory runs out (the copy is then left cleared or partial, but
// consistent); -9 when the source tree is deeper than KV_EXP_MAX_DEPTH (the
// levels below are left out).
int KV_ExpClone(SKvExperiment** out, const SKvExperiment* src, bool withSubLevels);
int KV_ExpCopy(SKvExperiment* dst, const SKvExperiment* src, bool withSubLevels);

bool KV_ExpTimeLoopEqual(const SKvExpTimeLoop* a, const bool* validA, const SKvExpTimeLoop* b,
                         const bool* validB);
bool KV_ExpXYPosLoopEqual(const SKvExpXYPosLoop* a, const bool* validA, const SKvExpXYPosLoop* b,
                          const bool* validB);
bool KV_ExpZStackLoopEqual(const SKvExpZStackLoop* a, const bool* validA, const SKvExpZStackLoop* b,
                           const bool* validB);
