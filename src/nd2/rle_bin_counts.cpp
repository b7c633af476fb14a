// Directional edge counts of an object, from which a perimeter is
// estimated.

#include <algorithm>
#include <new>
#include <vector>

#include "base/memory.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_edit.h"

using namespace kv::detail;

namespace {

void Count(const SKvRleBinObject& obj, uint32_t out[4], uint32_t frameWidth) {
  // Each of above and current holds one flag per frame column; above holds the previous row's
  // pixels.
  std::vector<uint8_t> above(frameWidth, 0), current(frameWidth, 0);
  bool first = true;
  ForEachObjectRow(obj, [&](const SKvRleBinRow& row, const SKvRleBinSpan* spans) {
    for (uint32_t s = 0; s < row.uiSpanCount; ++s) {
      // Every span is counted, including spans that start beyond the frame.
      ++out[0];
      if (spans[s].uiX >= frameWidth) continue;
      const uint32_t end = static_cast<uint32_t>(
          std::min<uint64_t>(uint64_t(spans[s].uiX) + spans[s].uiLength, frameWidth));
      for (uint32_t x = spans[s].uiX; x < end; ++x) {
        if (first) {
          above[x] = 1;
          // In the first row nothing lies above, so each pixel counts in all three directions.
          ++out[1], ++out[2], ++out[3];
          continue;
        }
        current[x] = 1;
        out[2] += above[x] == 0;
        // A pixel in column 0 has no column to its upper left, and one in the last column none to
        // its upper right, so both count as open on that side.
        out[3] += x == 0 || above[x - 1] == 0;
        out[1] += x + 1 == frameWidth || above[x + 1] == 0;
      }
    }
    // The first row's pixels were already written into above, so no swap is made then; afterwards
    // current becomes above and is cleared for the next row.
    if (!first) {
      above.swap(current);
      std::fill(current.begin(), current.end(), 0);
    }
    first = false;
    return true;
  });
}

}  // namespace

void KV_RleBinDirectionalCounts(const SKvRleBinObject* obj, uint32_t out[4], uint32_t frameWidth) {
  if (out == nullptr) return;
  // Zeroing first means a null object or an allocation failure leaves all four counts at 0.
  std::fill(out, out + 4, 0u);
  if (obj == nullptr) return;
  try {
    Count(*obj, out, frameWidth);
  } catch (const std::bad_alloc&) {
    std::fill(out, out + 4, 0u);
  }
}

void KV_RleBinFilledCounts(const SKvRleBinObject* obj, uint32_t out[4], uint32_t frameWidth) {
  if (out == nullptr) return;
  std::fill(out, out + 4, 0u);
  // The filled copy is released through KvBlockPtr; when filling fails, the counts stay zero.
  KvBlockPtr<SKvRleBinObject> filled(KV_RleBinFillHoles(obj));
  if (filled) KV_RleBinDirectionalCounts(filled.get(), out, frameWidth);
}
