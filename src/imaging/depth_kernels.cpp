// Depth changes by shifting, storage-type casts and 3/4-component repacking.

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// Shift counts are taken modulo 32 on a 32-bit value, so no count is
// undefined; the result keeps the destination's low bits.
template <class TD, class TS>
int ShiftSamples(TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcRowBytes, uint32_t comps,
                 bool left, uint32_t count, uint32_t width, uint32_t pixelCount) {
  // Masking with 31 fixes the count; count 33 shifts by 1.
  const uint32_t s = count & 31;
  // Samples are widened to uint32_t before shifting, and the cast to TD keeps the low bits; an
  // 8-bit 255 shifted left by 8 becomes 65280 in a uint16_t destination.
  if (left)
    return ForEachSample(dst, dstRowBytes, src, srcRowBytes, comps, width, pixelCount,
                         [s](TD& d, TS v) { d = static_cast<TD>(uint32_t{v} << s); });
  // A right shift drops low bits: a 12-bit 4095 shifted by 4 becomes 255.
  return ForEachSample(dst, dstRowBytes, src, srcRowBytes, comps, width, pixelCount,
                       [s](TD& d, TS v) { d = static_cast<TD>(uint32_t{v} >> s); });
}

// The cast kernels read the sample type that srcBits names.
template <class TD, class N>
int CastSamples(TD* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,
                uint32_t srcBits, N n, uint32_t width, uint32_t pixelCount) {
  // cast works for any source pointer type. TS is the pointee without const, and static_cast to a
  // narrower unsigned TD keeps the value modulo its range, so a uint16_t 300 becomes a uint8_t 44.
  auto cast = [&](const auto* s) {
    using TS = std::remove_cv_t<std::remove_pointer_t<decltype(s)>>;
    return ForEachPixel(dst, n, dstRowBytes, s, n, srcRowBytes, width, pixelCount,
                        [n](TD* d, const TS* v) {
                          for (uint32_t c = 0; c < n.get(); ++c) d[c] = static_cast<TD>(v[c]);
                        });
  };
  // The sample width comes from srcBits. A width other than 1, 2 or 4 returns KV_OK without
  // writing anything.
  switch (BytesPerComponent(srcBits)) {
    case 1:
      return cast(static_cast<const uint8_t*>(src));
    case 2:
      return cast(static_cast<const uint16_t*>(src));
    case 4:
      return cast(static_cast<const uint32_t*>(src));
    default:
      return KV_OK;
  }
}

template <class T>
int RGBAToRGB(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, uint32_t width,
              uint32_t pixelCount) {
  // RGBAToRGB drops the fourth sample. The fixed Comps<3> and Comps<4> give the destination and
  // source strides.
  return ForEachPixel(dst, Comps<3>{}, dstRowBytes, src, Comps<4>{}, srcRowBytes, width, pixelCount,
                      [](T* d, const T* s) {
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                      });
}

template <class T>
int RGBToRGBA(T* dst, uint32_t dstRowBytes, const T* src, uint32_t srcRowBytes, T alpha,
              uint32_t width, uint32_t pixelCount) {
  // RGBToRGBA copies the three colour samples and sets the fourth to the given alpha in every
  // pixel.
  return ForEachPixel(dst, Comps<4>{}, dstRowBytes, src, Comps<3>{}, srcRowBytes, width, pixelCount,
                      [alpha](T* d, const T* s) {
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                        d[3] = alpha;
                      });
}

}  // namespace

int KV_ConvertBits16To8(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcBits,
                        uint32_t srcRowBytes, uint32_t comps, uint32_t width, uint32_t pixelCount) {
  // Narrowing shifts right by srcBits - 8, so 12-bit data is shifted by 4.
  return ShiftSamples(dst, dstRowBytes, src, srcRowBytes, comps, false, srcBits - 8, width,
                      pixelCount);
}
int KV_ConvertBits8To16(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes, const uint8_t* src,
                        uint32_t srcRowBytes, uint32_t comps, uint32_t width, uint32_t pixelCount) {
  // Widening shifts left by dstBits - 8; dstBits 10 turns 255 into 1020.
  return ShiftSamples(dst, dstRowBytes, src, srcRowBytes, comps, true, dstBits - 8, width,
                      pixelCount);
}
int KV_ConvertBits16To16(uint16_t* dst, uint32_t dstBits, uint32_t dstRowBytes, const uint16_t* src,
                         uint32_t srcBits, uint32_t srcRowBytes, uint32_t comps, uint32_t width,
                         uint32_t pixelCount) {
  // The direction comes from comparing the depths, and equal depths copy with count 0. 10 to 16
  // bits shifts left by 6, and 16 to 12 bits shifts right by 4.
  const bool widen = dstBits >= srcBits;
  return ShiftSamples(dst, dstRowBytes, src, srcRowBytes, comps, widen,
                      widen ? dstBits - srcBits : srcBits - dstBits, width, pixelCount);
}
int KV_ShiftBits16(uint16_t* data, uint32_t comps, uint32_t rowBytes, int32_t shift, uint32_t width,
                   uint32_t pixelCount) {
  // A zero shift leaves the data as it is and returns without walking the pixels.
  if (shift == 0) return KV_OK;
  const bool left = shift < 0;
  // A negative shift means shift left. The magnitude is taken in unsigned arithmetic, so INT32_MIN
  // gives 2147483648, which ShiftSamples masks to 0.
  const uint32_t count = left ? 0u - static_cast<uint32_t>(shift) : static_cast<uint32_t>(shift);
  // Source and destination are the same buffer with the same row bytes, so each sample is replaced
  // by its shifted value.
  return ShiftSamples(data, rowBytes, data, rowBytes, comps, left, count, width, pixelCount);
}

// The three cast kernels of one destination width.
#define KV_DEFINE_CASTS(Bits, TD)                                                                 \
  int KV_CastTo##Bits(TD* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,       \
                      uint32_t srcBits, uint32_t width, uint32_t pixelCount) {                    \
    return CastSamples(dst, dstRowBytes, src, srcRowBytes, srcBits, Comps<1>{}, width,            \
                       pixelCount);                                                               \
  }                                                                                               \
  int KV_CastTo##Bits##RGB(TD* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes,  \
                           uint32_t srcBits, uint32_t width, uint32_t pixelCount) {               \
    return CastSamples(dst, dstRowBytes, src, srcRowBytes, srcBits, Comps<3>{}, width,            \
                       pixelCount);                                                               \
  }                                                                                               \
  int KV_CastTo##Bits##Comp(TD* dst, uint32_t dstRowBytes, const void* src, uint32_t srcRowBytes, \
                            uint32_t srcBits, uint32_t comps, uint32_t width,                     \
                            uint32_t pixelCount) {                                                \
    return CastSamples(dst, dstRowBytes, src, srcRowBytes, srcBits, Comps<0>{comps}, width,       \
                       pixelCount);                                                               \
  }
// Each use defines the one-component, RGB and any-count casts for one destination type;
// Comps<0>{comps} passes the count at run time. The three uses cover 8-, 16- and 32-bit
// destinations.
KV_DEFINE_CASTS(8, uint8_t)
KV_DEFINE_CASTS(16, uint16_t)
KV_DEFINE_CASTS(32, uint32_t)

int KV_RGBAToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint32_t width, uint32_t pixelCount) {
  return RGBAToRGB(dst, dstRowBytes, src, srcRowBytes, width, pixelCount);
}
int KV_RGBAToRGB16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                   uint32_t width, uint32_t pixelCount) {
  return RGBAToRGB(dst, dstRowBytes, src, srcRowBytes, width, pixelCount);
}
int KV_RGBToRGBA8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint8_t alpha, uint32_t width, uint32_t pixelCount) {
  return RGBToRGBA(dst, dstRowBytes, src, srcRowBytes, alpha, width, pixelCount);
}
int KV_RGBToRGBA16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcRowBytes,
                   uint16_t alpha, uint32_t width, uint32_t pixelCount) {
  return RGBToRGBA(dst, dstRowBytes, src, srcRowBytes, alpha, width, pixelCount);
}
