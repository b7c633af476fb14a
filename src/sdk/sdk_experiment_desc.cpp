// The simplified loop description of an experiment tree, and the sequence
// index of a position in its loops.

#include <iterator>
#include <new>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "sdk/sdk_descriptors.h"

namespace {

constexpr uint32_t kLoopPosEntries = sizeof(SKvLoopPosDesc::uiLoopPos) / sizeof(uint32_t);

SKvLoopDesc DescribeLevel(const SKvExperiment& level) {
  SKvLoopDesc loop{};
  switch (level.eType) {
    case KV_EXP_TIME:
      loop.uiType = KV_SDK_LOOP_TIME;
      loop.dStep = level.uLoopPars.sTimeLoop.dPeriod;
      break;
    case KV_EXP_XY_POS:
    case KV_EXP_XY_DISCR:
      loop.uiType = KV_SDK_LOOP_XY;
      break;
    case KV_EXP_ZSTACK:
    case 10:
      loop.uiType = KV_SDK_LOOP_Z;
      loop.dStep = level.uLoopPars.sZStackLoop.dZStep;
      break;
    case KV_EXP_NE_TIME:
    case KV_EXP_TIME_ALIAS:
      loop.uiType = KV_SDK_LOOP_TIME;
      break;
    default:
      loop.uiType = KV_SDK_LOOP_OTHER;
      break;
  }
  loop.uiCount = KV_ExpGetLoopSize(&level);
  return loop;
}

// Items up to which a level gets the mask that enables each of them. Such a
// mask says what no mask says too (every item enabled), yet costs a flag per
// item in memory and in the file, and far more in the XML based encodings:
// longer loops, time-lapses of many frames declared, are set up without one.
constexpr uint32_t kMaxMaskedItems = 65536;

// Loops a record may describe: those it claims, within its capacity.
uint32_t LoopCount(const SKvExperimentDesc& desc) {
  return desc.uiLoopCount < KV_SDK_MAX_LOOPS ? desc.uiLoopCount : KV_SDK_MAX_LOOPS;
}

}  // namespace

bool DeclaredFrameCount(const SKvExperimentDesc& desc, uint32_t* frames) {
  uint64_t product = 1;
  for (uint32_t i = 0; i < LoopCount(desc); ++i) {
    const uint64_t count = desc.sLoop[i].uiCount != 0 ? desc.sLoop[i].uiCount : 1;
    if (product > UINT32_MAX / count) return false;
    product *= count;
  }
  *frames = uint32_t(product);
  return true;
}

int ExperimentToDesc(const SKvExperiment* root, SKvExperimentDesc* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  out->uiLoopCount = 0;
  const uint32_t levels = KV_ExpGetLevelCount(root);
  const SKvExperiment* level = root;
  for (uint32_t i = 0; i < levels && level != nullptr; ++i, level = KV_ExpNextLevel(level, 0)) {
    if (level->eType == KV_EXP_SPECTRAL) continue;
    if (out->uiLoopCount == KV_SDK_MAX_LOOPS) return KV_ERR_NO_MORE;
    out->sLoop[out->uiLoopCount++] = DescribeLevel(*level);
  }
  return KV_OK;
}

SKvLoopDesc* LevelToLoopDesc(const SKvExperiment* level) {
  if (level == nullptr) return nullptr;
  return new (std::nothrow) SKvLoopDesc(DescribeLevel(*level));
}

int LoopDescToLevel(const SKvLoopDesc* loop, SKvExperiment** level) {
  if (loop == nullptr || level == nullptr) return KV_ERR_ARGUMENT;
  static constexpr int32_t kLevelType[] = {KV_EXP_TIME, KV_EXP_XY_POS, KV_EXP_ZSTACK};
  if (loop->uiType >= std::size(kLevelType)) return KV_ERR_ARGUMENT;
  // A file stores every point of an XY loop, whatever its frames.
  if (loop->uiType == KV_SDK_LOOP_XY && loop->uiCount > KV_SDK_MAX_XY_POSITIONS)
    return KV_ERR_ARGUMENT;
  const bool created = *level == nullptr;
  if (created && (KV_ExpCreate(level) != KV_OK || *level == nullptr)) return KV_ERR_NO_MEMORY;
  SKvExperiment& target = **level;
  const bool masked = loop->uiCount <= kMaxMaskedItems;
  if (KV_ExpSetupLevel(&target, kLevelType[loop->uiType], masked, loop->uiCount, 0, 0, 1) !=
      KV_OK) {
    if (created) {
      KV_ExpDelete(*level);
      *level = nullptr;
    }
    return KV_ERR_NO_MEMORY;
  }
  // The span of count items is count - 1 steps (none for an empty loop).
  const double span = loop->uiCount > 0 ? (loop->uiCount - 1.0) * loop->dStep : 0.0;
  if (loop->uiType == KV_SDK_LOOP_TIME) {
    SKvExpTimeLoop& time = target.uLoopPars.sTimeLoop;
    time.dStart = 0.0;
    time.dPeriod = loop->dStep;
    time.dDuration = span;
  } else if (loop->uiType == KV_SDK_LOOP_Z) {
    SKvExpZStackLoop& z = target.uLoopPars.sZStackLoop;
    z.iType = 2;
    z.dZStep = loop->dStep;
    z.dZLow = -span / 2.0;
    z.dZHigh = span / 2.0;
    z.dZHome = 0.0;
  }
  return KV_OK;
}

int DescToExperiment(const SKvExperimentDesc* desc, SKvExperiment** root) {
  if (desc == nullptr || root == nullptr) return KV_ERR_ARGUMENT;
  if (desc->uiLoopCount == 0) return KV_OK;
  uint32_t frames = 0;
  if (desc->uiLoopCount > KV_SDK_MAX_LOOPS || !DeclaredFrameCount(*desc, &frames))
    return KV_ERR_ARGUMENT;
  int rc = LoopDescToLevel(&desc->sLoop[0], root);
  if (rc != KV_OK) return rc;
  for (uint32_t i = 1; i < desc->uiLoopCount; ++i) {
    SKvExperiment* level = nullptr;
    rc = LoopDescToLevel(&desc->sLoop[i], &level);
    if (rc == KV_OK) {
      rc = KV_ExpInsertLevel(root, level, i);
      if (rc != KV_OK) KV_ExpDelete(level);
    }
    if (rc != KV_OK) {
      KV_ExpDelete(*root);
      *root = nullptr;
      return rc;
    }
  }
  return KV_OK;
}

uint32_t SeqIndexFromLoopPos(const SKvExperimentDesc* desc, const uint32_t* pos) {
  if (desc == nullptr || pos == nullptr) return 0;
  uint32_t seq = 0;
  for (uint32_t i = 0; i < LoopCount(*desc); ++i) {
    const SKvLoopDesc& loop = desc->sLoop[i];
    seq = seq * loop.uiCount + (loop.uiType < kLoopPosEntries ? pos[loop.uiType] : 0);
  }
  return seq;
}

void LoopPosFromSeqIndex(const SKvExperimentDesc* desc, uint32_t seq, uint32_t* pos) {
  if (desc == nullptr || pos == nullptr) return;
  for (uint32_t k = 0; k < kLoopPosEntries; ++k) pos[k] = 0;
  for (uint32_t i = LoopCount(*desc); i-- > 0;) {
    const SKvLoopDesc& loop = desc->sLoop[i];
    const uint32_t n = loop.uiCount != 0 ? loop.uiCount : 1;
    if (loop.uiType < kLoopPosEntries) pos[loop.uiType] = seq % n;
    seq /= n;
  }
}
