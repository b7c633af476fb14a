// Painting a one-bit mask over a picture in a colour.

#include <cstring>
#include <optional>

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

// The eight pixels of every mask byte value, already combined with the
// colour (colour where the bit is set, 0 elsewhere), so a whole mask byte
// paints with one fixed-length copy, OR or AND. Only for the fixed layouts;
// any other count paints pixel by pixel.
template <class T, int kComps>
struct BytePatterns {
  static constexpr size_t kSpan = 8 * kComps;
  T samples[256 * kSpan];

  explicit BytePatterns(const T* k) {
    for (unsigned byte = 0; byte < 256; ++byte)
      for (unsigned i = 0; i < 8; ++i)
        for (int c = 0; c < kComps; ++c)
          samples[byte * kSpan + i * kComps + c] =
              static_cast<T>(k[c] & Spread<T>(byte >> (7 - i)));
  }
};

// One mask byte's pixels from their pattern, eight bytes at a time (every
// span is a multiple of eight bytes).
template <int kMode, class T>
inline void PaintSpan(T* p, const T* pattern, size_t span) {
  auto* d = reinterpret_cast<unsigned char*>(p);
  const auto* s = reinterpret_cast<const unsigned char*>(pattern);
  for (size_t j = 0; j < span * sizeof(T); j += 8) {
    uint64_t a, b;
    std::memcpy(&b, s + j, 8);
    if constexpr (kMode != 0) {
      std::memcpy(&a, d + j, 8);
      b = kMode == 1 ? (a | b) : (a & b);
    }
    std::memcpy(d + j, &b, 8);
  }
}

// A row in three stages: the lead up to the first whole mask byte, whole
// mask bytes of eight pixels, and the tail.
template <int kMode, class T, class N, class Patterns>
void PaintRow(T* d, const uint8_t* m, uint32_t offset, uint32_t width, const T* k, N n,
              const Patterns* patterns) {
  const size_t stride = n.get();
  uint32_t x = 0;
  auto onePixel = [&](uint32_t px) {
    const uint32_t pos = offset + px;
    PaintPixel<kMode>(d + px * stride, Spread<T>(m[pos / 8] >> (7 - pos % 8)), k, n);
  };
  for (; x < width && (offset + x) % 8 != 0; ++x) onePixel(x);
  for (; x + 8 <= width; x += 8) {
    const unsigned byte = m[(offset + x) / 8];
    T* p = d + x * stride;
    if constexpr (N::kFixed != 0) {
      PaintSpan<kMode>(p, patterns->samples + byte * Patterns::kSpan, Patterns::kSpan);
    } else {
      for (unsigned i = 0; i < 8; ++i)
        PaintPixel<kMode>(p + i * stride, Spread<T>(byte >> (7 - i)), k, n);
    }
  }
  for (; x < width; ++x) onePixel(x);
}

template <class T, class N>
int Paint(T* dst, N n, const T* colour, uint32_t dstRowBytes, const uint8_t* mask,
          uint32_t bitOffset, uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount,
          int32_t mode) {
  if (mode < 0 || mode > 2) return KV_ERR_NOT_SUPPORTED;
  mask += bitOffset / 8;
  const uint32_t offset = bitOffset % 8;
  const size_t maskBytes = (size_t{offset} + width + 7) / 8;
  using Patterns = BytePatterns<T, (N::kFixed != 0 ? N::kFixed : 1)>;
  std::optional<Patterns> patterns;
  if constexpr (N::kFixed != 0) {
    if (width >= 64) patterns.emplace(colour);
  }
  const Patterns* table = patterns ? &*patterns : nullptr;
  auto run = [&](auto modeConstant) {
    constexpr int kMode = decltype(modeConstant)::value;
    return ForEachRow(
        width, pixelCount,
        [&](T* d, const uint8_t* m) {
          if (table) {
            PaintRow<kMode>(d, m, offset, width, colour, n, table);
          } else {
            PaintRow<kMode>(d, m, offset, width, colour, Comps<0>{n.get()}, table);
          }
        },
        MakeRows(dst, dstRowBytes, size_t{n.get()} * width),
        MakeRows(mask, maskRowBytes, maskBytes));
  };
  if (mode == 0) return run(std::integral_constant<int, 0>{});
  if (mode == 1) return run(std::integral_constant<int, 1>{});
  return run(std::integral_constant<int, 2>{});
}

}  // namespace

#define KV_DEFINE_PAINT(Name, T, N)                                                                \
  int Name(T* dst, const T* colour, uint32_t dstRowBytes, const uint8_t* mask, uint32_t bitOffset, \
           uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount, int32_t mode) {             \
    return Paint(dst, N, colour, dstRowBytes, mask, bitOffset, maskRowBytes, width, pixelCount,    \
                 mode);                                                                            \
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
                         uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount, int32_t mode) {
  return Paint(dst, Comps<0>{comps}, colour, dstRowBytes, mask, bitOffset, maskRowBytes, width,
               pixelCount, mode);
}
