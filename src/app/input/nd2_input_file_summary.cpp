/*
 * Fills the loop summary by walking the first branch of the experiment tree, which gives each
 * level a type code and the tree-wide count for that type.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/input/nd2_input_file.h"
#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/zstack_geometry.h"

namespace {

// Loop counts of a file are 32-bit unsigned; the summary holds them as
// signed sizes.
int32_t Size(uint32_t count) {
  // For example, a count of 3000000000 becomes 2147483647 instead of turning negative.
  return static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
}

int32_t SummaryType(int32_t eType) {
  switch (eType) {
    case KV_EXP_TIME:
    case KV_EXP_NE_TIME:
    case KV_EXP_TIME_ALIAS:
      return 1;
    case KV_EXP_ZSTACK:
      return 2;
    case KV_EXP_SPECTRAL:
      return 3;
    case KV_EXP_XY_POS:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void ND2InputFile::ReadSummary() {
  NDExperimentSummary& s = m_experiment;
  const SKvExperiment* root = m_experimentCore;
  const uint32_t levels = KV_ExpGetLevelCount(root);
  // Trees deeper than the summary are described by their first levels.
  s.loopsCount = static_cast<int32_t>(std::min<uint32_t>(levels, kNDSummaryMaxLevels));
  // An all-zero path, meaning the first item of every level, for the count queries.
  const std::vector<uint32_t> path(levels, 0);
  s.zStackLoopSize = Size(KV_ExpGetMaxZCount(root, nullptr));
  s.timeLoopSize = Size(KV_ExpGetTimeCount(root, path.data(), levels));
  s.multipointLoopSize = Size(KV_ExpGetXYPosCount(root, path.data(), levels));

  const SKvExperiment* level = root;
  // Stops early when fewer levels are linked than the count reports.
  for (int32_t i = 0; i < s.loopsCount && level != nullptr; ++i) {
    const int32_t type = SummaryType(level->eType);
    s.loopType[i] = type;
    // Each level shows the count computed above for its type rather than one read from that level.
    s.loopSize[i] = type == 1   ? s.timeLoopSize
                    : type == 2 ? s.zStackLoopSize
                    : type == 4 ? s.multipointLoopSize
                                : 0;
    if (type == 2) {
      KV_ExpGetZStep(level, &s.zStep);
      uint32_t home = 0;
      if (KV_ExpZStackGetHomeIndex(&level->uLoopPars.sZStackLoop, &home, 0.05) == KV_OK)
        s.zHomeIndex = home;
    }
    level = KV_ExpGetNextLevel(level, 0);
  }
}
