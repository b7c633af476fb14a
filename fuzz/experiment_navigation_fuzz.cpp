// Reads an experiment tree from arbitrary lite-variant bytes, as the ND2
// readers do, and navigates it the way the viewer and the file SDK do:
// sequence index <-> loop indexes, counts, Z geometry, the merged channels
// and the component map, fitting and inserting levels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/lite_variant.h"
#include "base/memory.h"
#include "metadata/experiment.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_planes.h"
#include "metadata/spectral_merge.h"
#include "metadata/zstack_geometry.h"

namespace {

// Visitor for KV_ExpVisitLevels. It returns 0 for every level. Z-stack levels also query the
// relative Z at index 3 and the first Z from 100.0; the results are discarded.
int32_t ZStep(const SKvExperiment* level, uint32_t, void*) {
  double step;
  KV_ExpGetZStep(level, &step);
  if (level->eType == KV_EXP_ZSTACK) {
    KV_ExpZStackGetRelativeZ(&level->uLoopPars.sZStackLoop, 3);
    KV_ExpZStackGetFirstZ(&level->uLoopPars.sZStackLoop, 100.0);
  }
  return 0;
}

void Indexes(const SKvExperiment* root, uint32_t seq) {
  uint32_t indexes[KV_EXP_MAX_DEPTH];
  uint32_t n = KV_EXP_MAX_DEPTH;
  // n goes in as the capacity of indexes and is then passed on as their count when converting back
  // to a sequence index.
  if (KV_ExpGetLoopIndexes(root, seq, indexes, &n) != 0) return;
  uint32_t back;
  KV_ExpGetSequenceIndex(root, indexes, n, &back);
  SKvExperiment* merged = nullptr;
  // Stops when merging the spectral loops fails or yields no level.
  if (KV_ExpMergeSpectLoops(root, &merged) != 0 || !merged) return;
  const SKvPicturePlanes* planes = merged->uLoopPars.sSpectLoop.pPlanes;
  uint64_t slots = 0;
  // Sums component counts over the merged planes. When validity flags exist, a plane counts only
  // if its index is within the loop's count and its flag is set. Planes of 1, 1 and 3 components,
  // all valid, give 5 slots and a map of 6.
  for (uint32_t k = 0; planes && k < planes->uiCount; ++k)
    if (!merged->pItemValid || (k < merged->uLoopPars.sSpectLoop.uiCount && merged->pItemValid[k]))
      slots += planes->sPlane[k].uiCompCount;
  // The cap of 2^20 keeps counts read from the input from requesting a huge vector.
  if (slots < (1u << 20)) {
    std::vector<uint32_t> map(slots + 1);
    KV_ExpGetComponentMapWithMerged(root, merged, indexes, n, map.data());
  }
  KV_ExpDelete(merged);
}

void Navigate(SKvExperiment* root, uint32_t seq) {
  const uint32_t frames = KV_ExpGetSequenceCount(root);
  KV_ExpGetLevelCount(root);
  // Queries loop counts for every type value from 0 to 10.
  for (uint32_t type = 0; type <= 10; ++type) {
    uint32_t count;
    KV_ExpGetLoopCount(root, type, &seq, 1, &count);
  }
  KV_ExpGetTimeCount(root, nullptr, 0);
  uint32_t count, home, zSeq;
  KV_ExpGetLoopSizeAtDepth(root, 3, &seq, 1, &count);
  KV_ExpGetMaxZCount(root, &home);
  KV_ExpGetZHomeSeqIndex(root, &zSeq);
  KV_ExpIsSingleBranch(root);
  CKvStringW first, second;
  bool merged;
  KV_ExpGetCameraNames(root, &first, &second, &merged);
  SKvLIDesc desc;
  KV_ExpGetLargeImageDesc(root, &desc, nullptr);
  KV_ExpVisitLevels(root, ZStep, nullptr, 0);
  KV_ExpSpectLoopsIdentical(root);
  // Probes the first, second, middle and last sequence indexes, plus the input's own. frames - 1
  // is guarded against zero frames.
  for (uint32_t s : {0u, 1u, frames / 2, frames ? frames - 1 : 0, seq}) Indexes(root, s);

  SKvExperiment* copy = nullptr;
  if (KV_ExpClone(&copy, root, true) == 0) {
    // The modulo keeps the new count between 0 and frames, and the 64-bit sum cannot wrap when
    // frames is UINT32_MAX. For example, frames 10 and seq 25 give 25 % 11 = 3.
    KV_ExpSetSequenceCount(copy, static_cast<uint32_t>(seq % (uint64_t{frames} + 1)));
    SKvExperiment* level = nullptr;
    // The new level is deleted here only when insertion fails; otherwise only copy is deleted
    // below.
    if (KV_ExpCreate(&level) == 0 &&
        KV_ExpSetupLevel(level, KV_EXP_POLAR, false, 3, 0, 0, 1) == 0 &&
        KV_ExpInsertLevel(&copy, level, seq % 4) != 0)
      KV_ExpDelete(level);
    KV_ExpGetSequenceCount(copy);
  }
  KV_ExpDelete(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t seq = 0;
  // seq is read from the input's last 4 bytes; those bytes stay part of the record being read.
  if (size >= 4) std::memcpy(&seq, data + size - 4, 4);
  CKvLiteVariantR reader;
  // An empty input attaches no block, with both lengths 0.
  void* block = size ? KV_Alloc(0, size) : nullptr;
  if (block) std::memcpy(block, data, size);
  reader.Attach(block, block ? size : 0, block ? size : 0);
  SKvExperiment* root = nullptr;
  if (KV_ExpCreate(&root) != 0) return 0;
  if (KV_ExperimentFromLiteRecord(root, &reader) == 0) Navigate(root, seq);
  KV_ExpDelete(root);
  return 0;
}
