// Picture-level wrappers over the per-component, fill and painting
// dispatchers.

#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/dispatch_depth.h"
#include "imaging/pic_buf_checks.h"
#include "imaging/pic_buf_ops.h"
#include "imaging/pixel_dispatch.h"

using namespace kv::detail;

namespace {

using ConstOp = int (*)(void*, uint32_t, const void*, uint32_t, const void*, uint32_t, uint32_t,
                        uint32_t, uint32_t);

// Requires equal width, height, depth and components but not equal row bytes; each band passes
// both pictures' rows and its pixel count to op.
int RunConstOp(SKvPicBuf* dst, const SKvPicBuf* src, const void* constants, ConstOp op) {
  if (!PicHolds(dst) || !PicHolds(src) || !constants || !SameFormat(*dst, *src))
    return KV_ERR_INVALID_DATA;
  return ForPictureBands(*dst, src,
                         [&](uint32_t, uint8_t* d, const uint8_t* s, uint32_t w, uint32_t n) {
                           return op(d, dst->uiWidthBytes, s, src->uiWidthBytes, constants,
                                     dst->uiComp, dst->uiBpc, w, n);
                         });
}

// Adapts a dispatcher taking a typed constant array to the shared ConstOp signature by casting the
// constants pointer to const K*.
template <class K, int (*Op)(void*, uint32_t, const void*, uint32_t, const K*, uint32_t, uint32_t,
                             uint32_t, uint32_t)>
int Typed(void* d, uint32_t dr, const void* s, uint32_t sr, const void* k, uint32_t c, uint32_t b,
          uint32_t w, uint32_t n) {
  return Op(d, dr, s, sr, static_cast<const K*>(k), c, b, w, n);
}

// Per-component u32 values cut to the picture's sample width; -2 for deeper
// samples, -3 out of memory.
struct Narrowed {
  // One sample per component, 1 or 2 bytes, the 16-bit ones in host byte order.
  std::vector<uint8_t> bytes;
  int rc = KV_OK;
  // Values are cut, not clamped: 300 becomes 44 in an 8-bit picture, 70000 becomes 4464 in a
  // 16-bit one. values must hold uiComp entries.
  Narrowed(const SKvPicBuf& pic, const uint32_t* values) {
    const DepthClass depth = DepthOf(pic.uiBpc, true);
    if (depth != DepthClass::k8 && depth != DepthClass::k16) {
      rc = KV_ERR_NOT_SUPPORTED;
      return;
    }
    try {
      // Allocation failure is caught and reported as -3 instead of throwing.
      bytes.resize(size_t{pic.uiComp} * (depth == DepthClass::k8 ? 1 : 2));
    } catch (const std::bad_alloc&) {
      rc = KV_ERR_NO_MEMORY;
      return;
    }
    for (uint32_t c = 0; c < pic.uiComp; ++c) {
      if (depth == DepthClass::k8) {
        bytes[c] = static_cast<uint8_t>(values[c]);
      } else {
        const uint16_t v = static_cast<uint16_t>(values[c]);
        std::memcpy(&bytes[size_t{c} * 2], &v, 2);
      }
    }
  }
};

// Checked before narrowing, so the narrowed bytes follow dst's depth, which src shares.
int RunNarrowed(SKvPicBuf* dst, const SKvPicBuf* src, const uint32_t* constants, ConstOp op) {
  if (!PicHolds(dst) || !PicHolds(src) || !constants || !SameFormat(*dst, *src))
    return KV_ERR_INVALID_DATA;
  const Narrowed k(*dst, constants);
  return k.rc != KV_OK ? k.rc : RunConstOp(dst, src, k.bytes.data(), op);
}

// The mask covers the picture exactly and holds its rows.
bool MaskFits(const SKvPicBuf& pic, const SKvBinBuf* mask) {
  // Each mask row needs at least one bit per pixel, so width 20 needs 3 row bytes, and height rows
  // must lie within uiSize; an empty height needs no block.
  return mask && mask->uiWidth == pic.uiWidth && mask->uiHeight == pic.uiHeight &&
         (pic.uiHeight == 0 || (mask->pData && uint64_t{mask->uiWidthBytes} * 8 >= pic.uiWidth &&
                                uint64_t{mask->uiWidthBytes} * pic.uiHeight <= mask->uiSize));
}

int Paint(SKvPicBuf* dst, const SKvBinBuf* mask, const void* pixel) {
  return ForPictureBands(
      *dst, nullptr, [&](uint32_t firstRow, uint8_t* d, const uint8_t*, uint32_t w, uint32_t n) {
        // The mask rows start at the band's first row, so bands stay aligned with the picture.
        return KV_PaintBinaryFromPtr(d, dst->uiComp, dst->uiBpc, pixel, dst->uiWidthBytes,
                                     mask->pData + uint64_t{firstRow} * mask->uiWidthBytes, 0,
                                     mask->uiWidthBytes, w, n, 0);
      });
}

}  // namespace

// The five arithmetic wrappers pass their constant arrays, one per component, to the dispatchers
// unchanged.
int KV_PicBufDivideByConst(SKvPicBuf* dst, const SKvPicBuf* src, const double* divisors) {
  return RunConstOp(dst, src, divisors, Typed<double, KV_DivideByConst>);
}
int KV_PicBufMultiplyByConst(SKvPicBuf* dst, const SKvPicBuf* src, const double* factors) {
  return RunConstOp(dst, src, factors, Typed<double, KV_MultiplyByConst>);
}
int KV_PicBufSubtractConst(SKvPicBuf* dst, const SKvPicBuf* src, const int32_t* values) {
  return RunConstOp(dst, src, values, Typed<int32_t, KV_SubtractConst>);
}
int KV_PicBufAddConst(SKvPicBuf* dst, const SKvPicBuf* src, const int32_t* addends) {
  return RunConstOp(dst, src, addends, Typed<int32_t, KV_AddConst>);
}
int KV_PicBufAddConstWrap(SKvPicBuf* dst, const SKvPicBuf* src, const int32_t* addends) {
  return RunConstOp(dst, src, addends, Typed<int32_t, KV_AddConstWrap>);
}
// Max and min take u32 constants narrowed to the picture's sample width.
int KV_PicBufMaxWithConst(SKvPicBuf* dst, const SKvPicBuf* src, const uint32_t* constants) {
  return RunNarrowed(dst, src, constants, KV_MaxWithConst);
}
int KV_PicBufMinWithConst(SKvPicBuf* dst, const SKvPicBuf* src, const uint32_t* constants) {
  return RunNarrowed(dst, src, constants, KV_MinWithConst);
}

// pixel holds one u32 per component, narrowed as in the max and min wrappers; no source is
// involved.
int KV_PicBufFill(SKvPicBuf* pic, const uint32_t* pixel) {
  if (!PicHolds(pic) || !pixel) return KV_ERR_INVALID_DATA;
  const Narrowed k(*pic, pixel);
  if (k.rc != KV_OK) return k.rc;
  return ForPictureBands(
      *pic, nullptr, [&](uint32_t, uint8_t* d, const uint8_t*, uint32_t w, uint32_t n) {
        return KV_FillPixels(d, pic->uiComp, pic->uiBpc, pic->uiWidthBytes, k.bytes.data(), w, n);
      });
}

// The colour's bytes in memory order form the pixel: 3 components at 16 bits use 6 of its 8 bytes,
// while 3 four-byte samples need 12 and are refused.
int KV_PicBufPaintBinary(SKvPicBuf* dst, const SKvBinBuf* mask, uint64_t colour) {
  if (!PicHolds(dst) || !MaskFits(*dst, mask)) return KV_ERR_INVALID_DATA;
  // The pixel's storage, not its significant bits, must fit the colour.
  if (uint64_t{dst->uiComp} * BytesPerComponent(dst->uiBpc) > sizeof(colour))
    return KV_ERR_INVALID_DATA;
  return Paint(dst, mask, &colour);
}

// pixel must point to one stored pixel, uiComp samples of the picture's storage width.
int KV_PicBufPaintBinaryPixel(SKvPicBuf* dst, const SKvBinBuf* mask, const void* pixel) {
  if (!PicHolds(dst) || !MaskFits(*dst, mask) || !pixel) return KV_ERR_INVALID_DATA;
  return Paint(dst, mask, pixel);
}
