/*
 * Walks from the innermost loop outward, adding each position times the product of the inner
 * sizes. For example, T size 3 at 1 and Z size 4 at 2 give 2 + 1 x 4 = 6. The multiplier is capped
 * at 2^31 and the index at INT32_MAX.
 */
#include "app/document/sequence_index.h"

#include <algorithm>

#include "app/document/nd_control_data.h"

int32_t SequenceIndexOfLoops(const std::vector<NDLoopData>& loops, int32_t loopIndex,
                             int32_t position) {
  int64_t index = 0;
  int64_t multiplier = 1;
  for (size_t i = loops.size(); i-- > 0;) {
    const NDLoopData& loop = loops[i];
    if (loop.loopSize <= 0) continue;
    const int32_t pos = static_cast<int64_t>(i) == loopIndex ? position : loop.loopPos;
    index += int64_t{pos} * multiplier;
    multiplier = std::min<int64_t>(multiplier * loop.loopSize, INT32_MAX + int64_t{1});
    index = std::clamp<int64_t>(index, 0, INT32_MAX);
  }
  return static_cast<int32_t>(index);
}
