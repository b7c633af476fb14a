// Painting a one-bit mask over a picture in a colour.

#include "imaging/bin_buf.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// One pixel with its mask bit spread to all ones (set) or zeros, so every
// mode is a branch-free combination of the pixel, the colour and the bit.
template <int kMode, class T, class N>
inline void PaintPixel(T* p, T bits, const T* k, N n) {
  for (uint32_t c = 0; c < n.get(); ++c) {
    const T v = static_cast<T>(k[c] & bits);
    if constexpr (kMode == 0) p[c] = v;
    if constexpr (kMode == 1) p[c] = static_cast<T>(p[c] | v);
    if constexpr (kMode == 2) p[c] = static_cast<T>(p[c] & v);
  }
}

template <class T>
inline T Spread(unsigned bit) {
  return static_cast<T>(0u - (bit & 1u));
}

// A row in three stages: the lead up to the first whole mask byte, whole
// mask bytes of eight pixels, and the tail.
template <int kMode, class T, class N>
void PaintRow(T* d, const uint8_t* m, uint32_t offset, uint32_t width, const T* k, N n) {
  const size_t stride = n.get();
  uint32_t x = 0;
  for (; x < width && (offset + x) % 8 != 0; ++x) {
    const uint32_t pos = offset + x;
    PaintPixel<kMode>(d + x * stride, Spread<T>(m[pos / 8] >> (7 - pos % 8)), k, n);
  }
  for (; x + 8 <= width; x += 8) {
    const unsigned byte = m[(offset + x) / 8];
    T* p = d + x * stride;
    for (unsigned i = 0; i < 8; ++i) PaintPixel<kMode>(p + i * stride, Spread<T>(byte >> (7 - i)), k, n);
  }
  for (; x < width; ++x) {
    const uint32_t pos = offset + x;
    PaintPixel<kMode>(d + x * stride, Spread<T>(m[pos / 8] >> (7 - pos % 8)), k, n);
  }
}

template <class T, class N>
int Paint(T* dst, N n, const T* colour, uint32_t dstRowBytes, const uint8_t* mask,
          uint32_t bitOffset, uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount,
          int32_t mode) {
  if (mode < 0 || mode > 2) return KV_ERR_NOT_SUPPORTED;
  mask += bitOffset / 8;
  const uint32_t offset = bitOffset % 8;
  const size_t maskBytes = (size_t{offset} + width + 7) / 8;
  auto run = [&](auto modeConstant) {
    return ForEachRow(
        width, pixelCount,
        [&](T* d, const uint8_t* m) {
          PaintRow<decltype(modeConstant)::value>(d, m, offset, width, colour, n);
        },
        MakeRows(dst, dstRowBytes, size_t{n.get()} * width), MakeRows(mask, maskRowBytes, maskBytes));
  };
  if (mode == 0) return run(std::integral_constant<int, 0>{});
  if (mode == 1) return run(std::integral_constant<int, 1>{});
  return run(std::integral_constant<int, 2>{});
}

}  // namespace

#define KV_DEFINE_PAINT(Name, T, N)                                                              \
  int Name(T* dst, const T* colour, uint32_t dstRowBytes, const uint8_t* mask,                  \
           uint32_t bitOffset, uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount,      \
           int32_t mode) {                                                                      \
    return Paint(dst, N, colour, dstRowBytes, mask, bitOffset, maskRowBytes, width, pixelCount, \
                 mode);                                                                         \
  }
KV_DEFINE_PAINT(KV_PaintBinary8, uint8_t, Comps<1>{})
KV_DEFINE_PAINT(KV_PaintBinary16, uint16_t, Comps<1>{})
KV_DEFINE_PAINT(KV_PaintBinary8RGB, uint8_t, Comps<3>{})
KV_DEFINE_PAINT(KV_PaintBinary16RGB, uint16_t, Comps<3>{})
KV_DEFINE_PAINT(KV_PaintBinary8RGBA, uint8_t, Comps<4>{})
KV_DEFINE_PAINT(KV_PaintBinary16RGBA, uint16_t, Comps<4>{})

int KV_PaintBinary8Comp(uint8_t* dst, uint32_t comps, const uint8_t* colour, uint32_t dstRowBytes,
                        const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                        uint32_t width, uint64_t pixelCount, int32_t mode) {
  return Paint(dst, Comps<0>{comps}, colour, dstRowBytes, mask, bitOffset, maskRowBytes, width,
               pixelCount, mode);
}
int KV_PaintBinary16Comp(uint16_t* dst, uint32_t comps, const uint16_t* colour,
                         uint32_t dstRowBytes, const uint8_t* mask, uint32_t bitOffset,
                         uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount,
                         int32_t mode) {
  return Paint(dst, Comps<0>{comps}, colour, dstRowBytes, mask, bitOffset, maskRowBytes, width,
               pixelCount, mode);
}
