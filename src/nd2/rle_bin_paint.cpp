// Painting sets into masks and pictures, span by span.

#include <algorithm>
#include <cstring>

#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_paint.h"

using namespace kv::detail;

namespace {

// Calls paint(object or null, y, x, count) for every span of the objects
// that pass the filter (object form) or every run (run form), clipped to a
// target of width x height pixels.
template <class Filter, class Paint>
void ForEachClippedSpan(const SKvRleBin& set, uint32_t width, uint32_t height, Filter&& filter,
                        Paint&& paint) {
  // Spans starting outside the target are dropped and the rest are trimmed: width 100, x 95,
  // length 10 paints 5 pixels.
  auto clipped = [&](const SKvRleBinObject* obj, uint32_t y, uint32_t x, uint32_t length) {
    if (y >= height || x >= width || length == 0) return;
    paint(obj, y, x, std::min(length, width - x));
  };
  if (!set.bObjects) {
    // Run-form sets ignore the filter; a set without a run store paints nothing.
    if (set.pRuns == nullptr) return;
    for (uint32_t i = 0; i < set.uiRunCount; ++i)
      clipped(nullptr, set.pRuns[i].uiY, set.pRuns[i].uiX, set.pRuns[i].uiLength);
    return;
  }
  ForEachObject(set, [&](const SKvRleBinObject& obj, uint32_t) {
    if (filter(obj))
      ForEachObjectSpan(obj, [&](uint32_t y, uint32_t x, uint32_t length) { clipped(&obj, y, x, length); });
    return true;
  });
}

bool TargetHoldsFrame(uint32_t width, uint32_t height, const SKvRleBin& set) {
  // The target must be at least as large as the set's frame in both directions.
  return width >= set.uiWidth && height >= set.uiHeight;
}

template <class Filter>
int PaintMask(SKvBinBuf* mask, const SKvRleBin* set, Filter&& filter) {
  if (mask == nullptr || set == nullptr || mask->pData == nullptr) return KV_ERR_INVALID_DATA;
  if (!TargetHoldsFrame(mask->uiWidth, mask->uiHeight, *set) ||
      !MaskRowsFit(*mask, mask->uiWidth, mask->uiHeight))
    return KV_ERR_INVALID_DATA;
  // The whole mask block, uiSize bytes, is cleared before any bit is set.
  std::memset(mask->pData, 0, mask->uiSize);
  ForEachClippedSpan(*set, mask->uiWidth, mask->uiHeight, filter,
                     [&](const SKvRleBinObject*, uint32_t y, uint32_t x, uint32_t count) {
                       // Row offsets are formed in 64 bits so y times the row stride cannot wrap.
                       KV_RleBinSetBits(mask->pData + uint64_t(y) * mask->uiWidthBytes,
                                        static_cast<int32_t>(x), static_cast<int32_t>(count));
                     });
  return KV_OK;
}

// The picture checks shared by the painters; sampleBytes is the width of the
// samples to be written (0 writes nothing).
bool PictureTakesSet(const SKvPicBuf* dst, const SKvRleBin* set, uint32_t sampleBytes) {
  // With sampleBytes 0 the row check is skipped, since nothing will be written.
  return dst != nullptr && set != nullptr && dst->pData != nullptr && dst->uiComp == 1 &&
         TargetHoldsFrame(dst->uiWidth, dst->uiHeight, *set) &&
         (sampleBytes == 0 || PicRowsFit(*dst, dst->uiWidth, dst->uiHeight, sampleBytes));
}

template <class T, class Filter, class Colour>
void PaintSamples(SKvPicBuf* dst, const SKvRleBin& set, Filter&& filter, Colour&& colour) {
  auto* base = static_cast<uint8_t*>(dst->pData);
  ForEachClippedSpan(set, dst->uiWidth, dst->uiHeight, filter,
                     [&](const SKvRleBinObject* obj, uint32_t y, uint32_t x, uint32_t count) {
                       T* row = reinterpret_cast<T*>(base + uint64_t(y) * dst->uiWidthBytes);
                       // The colour is cast to the sample type, so wider values keep their low
                       // bits: 300 in byte samples is 44.
                       std::fill_n(row + x, count, static_cast<T>(colour(obj)));
                     });
}

constexpr auto kAll = [](const SKvRleBinObject&) { return true; };
// Filters out objects that carry KV_RLEBIN_HIDDEN.
constexpr auto kVisible = [](const SKvRleBinObject& obj) { return (obj.uiFlags & KV_RLEBIN_HIDDEN) == 0; };

}  // namespace

void KV_RleBinSetBits(uint8_t* row, int32_t x, int32_t length) {
  // A negative start or a length of 0 or less sets nothing.
  if (row == nullptr || x < 0 || length <= 0) return;
  const uint64_t start = uint64_t(x);
  const uint64_t last = start + uint64_t(length) - 1;
  // For x = 3 and length 10: start 3, last 12, bytes 0 and 1, head 0x1F and tail 0xF8.
  const uint64_t firstByte = start / 8, lastByte = last / 8;
  const auto head = static_cast<uint8_t>(0xFFu >> (start % 8));
  const auto tail = static_cast<uint8_t>(0xFFu << (7 - last % 8));
  // Within one byte the masks are combined: x = 2 and length 3 give 0x3F & 0xF8 = 0x38.
  if (firstByte == lastByte) {
    row[firstByte] |= head & tail;
    return;
  }
  row[firstByte] |= head;
  // Fills the bytes between the first and last; nothing when they are adjacent.
  std::memset(row + firstByte + 1, 0xFF, lastByte - firstByte - 1);
  row[lastByte] |= tail;
}

int KV_RleBinPaintBitMask(SKvBinBuf* mask, const SKvRleBin* set) { return PaintMask(mask, set, kAll); }

int KV_RleBinPaintBitMaskVisible(SKvBinBuf* mask, const SKvRleBin* set) {
  return PaintMask(mask, set, kVisible);
}

int KV_RleBinPaintBitMaskByFlags(SKvBinBuf* mask, const SKvRleBin* set, uint32_t required,
                                 uint32_t excluded) {
  return PaintMask(mask, set, [=](const SKvRleBinObject& obj) {
    // required 0 accepts every object and excluded 0 rejects none.
    return (obj.uiFlags & required) == required && (obj.uiFlags & excluded) == 0;
  });
}

void KV_RleBinPaintObjectBits(SKvBinBuf* mask, const SKvRleBinObject* obj) {
  // Unlike the mask painters, the mask is not cleared and need not hold a frame; spans are clipped
  // to it.
  if (mask == nullptr || obj == nullptr || mask->pData == nullptr ||
      !MaskRowsFit(*mask, mask->uiWidth, mask->uiHeight))
    return;
  ForEachObjectSpan(*obj, [&](uint32_t y, uint32_t x, uint32_t length) {
    if (y >= mask->uiHeight || x >= mask->uiWidth || length == 0) return;
    KV_RleBinSetBits(mask->pData + uint64_t(y) * mask->uiWidthBytes, static_cast<int32_t>(x),
                     static_cast<int32_t>(std::min(length, mask->uiWidth - x)));
  });
}

int KV_RleBinPaintPicBuf(SKvPicBuf* dst, const SKvRleBin* set, uint32_t value) {
  // A null picture gives depth 0, so PictureTakesSet refuses it.
  const uint32_t bits = dst != nullptr ? dst->uiBpc : 0;
  const uint32_t sampleBytes = SampleBytes(bits);
  if (!PictureTakesSet(dst, set, sampleBytes)) return KV_ERR_INVALID_DATA;
  std::memset(dst->pData, 0, dst->uiSize);
  if (sampleBytes == 0) return KV_OK;  // deeper than 32 bits: cleared only
  // The test on bits > 31 avoids shifting by 32: 8 bits give 255 and 16 bits 65535.
  const uint32_t largest = bits > 31 ? 0xFFFFFFFFu : (1u << bits) - 1;
  const uint32_t runColour = value != 0 ? value : bits <= 16 ? largest : 0x00FFFFFFu;
  auto colour = [&](const SKvRleBinObject* obj) {
    if (value != 0) return value;
    if (obj == nullptr) return runColour;
    // An object with identifier 0 is painted with the depth's largest value, so it still differs
    // from the cleared background.
    return obj->uiId != 0 ? obj->uiId : largest;
  };
  WithSampleType(bits, [&](auto sample) {
    PaintSamples<decltype(sample)>(dst, *set, kAll, colour);
    // The return value only satisfies WithSampleType; painting itself cannot fail here.
    return 0;
  });
  return KV_OK;
}

int KV_RleBinPaintPicBufIds(SKvPicBuf* dst, const SKvRleBin* set) {
  return KV_RleBinPaintPicBuf(dst, set, 0);
}

int KV_RleBinPaintPicBuf816(SKvPicBuf* dst, const SKvRleBin* set, uint32_t value) {
  // Bytes for byte samples; 16-bit words for anything wider (which stays
  // inside the row of 2- and 4-byte samples alike).
  const uint32_t sampleBytes = dst != nullptr && SampleBytes(dst->uiBpc) == 1 ? 1 : 2;
  if (!PictureTakesSet(dst, set, sampleBytes)) return KV_ERR_INVALID_DATA;
  // All ones in the written sample width, used for runs and for identifiers whose low bits are 0.
  const uint32_t ones = sampleBytes == 1 ? 0xFFu : 0xFFFFu;
  auto colour = [&](const SKvRleBinObject* obj) {
    if (value != 0) return value;
    if (obj == nullptr) return ones;
    // Identifier 0x100 in byte samples keeps low bits 0 and is painted 0xFF.
    return (obj->uiId & ones) != 0 ? obj->uiId & ones : ones;
  };
  // Only visible objects are painted, over whatever the picture already holds.
  if (sampleBytes == 1)
    PaintSamples<uint8_t>(dst, *set, kVisible, colour);
  else
    PaintSamples<uint16_t>(dst, *set, kVisible, colour);
  return KV_OK;
}

int KV_RleBinPaintPicBuf816Ids(SKvPicBuf* dst, const SKvRleBin* set) {
  return KV_RleBinPaintPicBuf816(dst, set, 0);
}
