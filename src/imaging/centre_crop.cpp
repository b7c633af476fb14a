// Centred crop and paste of arrays of 32-bit elements.

#include <algorithm>
#include <cstring>

#include "imaging/taper_crop.h"

namespace {

constexpr size_t kElement = 4;

// The block's top-left corner in the large array: centred, rounded down.
int64_t Offset(int64_t large, int64_t block) {
  // Fits guarantees large >= block, so the quotient is never negative: large 7 and block 4 give 1,
  // leaving one element before the block and two after it.
  return (large - block) / 2;
}

bool Fits(int64_t largeW, int64_t largeH, int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= largeW && h <= largeH;
}

}  // namespace

void KV_CropCentre(const void* src, int32_t srcWidth, uint32_t srcHeight, void* dst,
                   int32_t dstWidth, int32_t dstHeight) {
  // Both arrays are packed, with rows of width x 4 bytes. Null pointers, or a block that is empty
  // or larger than the source, end the call with nothing copied.
  if (!src || !dst || !Fits(srcWidth, srcHeight, dstWidth, dstHeight)) return;
  const int64_t x0 = Offset(srcWidth, dstWidth), y0 = Offset(srcHeight, dstHeight);
  const auto* from = static_cast<const uint8_t*>(src);
  auto* to = static_cast<uint8_t*>(dst);
  for (int64_t y = 0; y < dstHeight; ++y)
    std::memcpy(to + y * dstWidth * kElement, from + ((y0 + y) * srcWidth + x0) * kElement,
                dstWidth * kElement);
}

void KV_PasteCentre(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src,
                    int32_t srcWidth, int32_t srcHeight, int32_t extend) {
  if (!src || !dst || !Fits(dstWidth, dstHeight, srcWidth, srcHeight)) return;
  const int64_t x0 = Offset(dstWidth, srcWidth), y0 = Offset(dstHeight, srcHeight);
  const auto* from = static_cast<const uint8_t*>(src);
  auto* to = static_cast<uint8_t*>(dst);
  auto element = [&](int64_t x, int64_t y) { return to + (y * dstWidth + x) * kElement; };
  for (int64_t y = 0; y < srcHeight; ++y)
    std::memcpy(element(x0, y0 + y), from + y * srcWidth * kElement, srcWidth * kElement);
  // Without extend the paste is all. Otherwise the block's edge elements repeat outward by up to
  // extend elements, clipped at the border: dst 10 wide and src 4 wide give x0 3 and x1 7, so
  // extend 5 repeats 3 elements on each side.
  if (extend <= 0) return;
  const int64_t x1 = x0 + srcWidth, y1 = y0 + srcHeight;  // one past the pasted block
  const int64_t left = std::min<int64_t>(extend, x0),
                right = std::min<int64_t>(extend, dstWidth - x1);
  const int64_t above = std::min<int64_t>(extend, y0),
                below = std::min<int64_t>(extend, dstHeight - y1);
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0 - left; x < x0; ++x) std::memcpy(element(x, y), element(x0, y), kElement);
    for (int64_t x = x1; x < x1 + right; ++x)
      std::memcpy(element(x, y), element(x1 - 1, y), kElement);
  }
  // Rows above and below copy whole rows from the block's first and last rows after those rows got
  // their side extension, so the corners fill too.
  const size_t rowBytes = dstWidth * kElement;
  for (int64_t y = y0 - above; y < y0; ++y) std::memcpy(element(0, y), element(0, y0), rowBytes);
  for (int64_t y = y1; y < y1 + below; ++y)
    std::memcpy(element(0, y), element(0, y1 - 1), rowBytes);
}
