#pragma once

// The image kernel of colour mixing with its palette: when palette (256
// colours of 3 bytes, red, green, blue) is given, each mixed byte is
// remapped through its own channel of it; exposure colours are not.

#include <cstdint>

struct SKvLut;

namespace kv::detail {

template <class TS>
int ColorMixImage(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t bpc,
                  uint32_t srcRowBytes, uint32_t comps, const SKvLut* lut, uint32_t width,
                  uint32_t count, const uint8_t* palette);

}  // namespace kv::detail
