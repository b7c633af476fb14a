#pragma once

// Float planes through a colour-mixing LUT, on the calling thread: every
// visible component is normalised to the plane's range, shaped by its own
// gamma, tinted with its colour and combined with the others by the screen
// operation in floating point; the three sums become bytes (blue, green,
// red) and pass channel by channel through the LUT's palette (m_iGradient
// inside the palette list).
//
// Per component k of the visible span (pCompParam, colour bytes / 255):
//   x = (sample + dOffset) x dScale, 0 when below 0 (or not a number)
//   y = x x 255 / R when dGamma is exactly 1, else powf(x / R, dGamma) x 255
//   acc = (acc + t) - t x acc / 255 for t = colour x y, per channel
// R = (fMax, or 1 when both limits are 0) - min(0, fMin). A byte is the sum
// truncated and held to 0..255.
// A range that is not a positive finite number shows nothing: every pixel
// as with no visible component (0, then the palette).
//
// Rows: count / width; row r of the source at src + r x srcRowBytes bytes,
// of the destination (3 bytes a pixel) at dst + r x dstRowBytes.
// Results: 0; -4 for null pointers, a width of 0 with a non-zero count,
// rows that overlap or are not aligned for floats, or a LUT without a
// record for every visible component below comps (nothing written); -3
// when the working arrays cannot be had.

#include <cstdint>
#include <vector>

struct SKvLut;

int RenderFloatColorMix(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                        uint32_t comps, const SKvLut* lut, uint32_t width, uint64_t count,
                        float fMin, float fMax);

namespace kv::detail {

// The per-call arrays: entry k describes component first + k for k below
// span (visible or not); entries span .. n - 1 (n = span rounded up to a
// multiple of 8) are neutral: colour 0, offset 0, scale 1, gamma 1, hidden.
// flags hold 255 for a visible component and 0 otherwise, and 8 more zeros.
struct FloatMixParams {
  uint32_t first = 0;  // comps when no component is visible
  uint32_t span = 0;
  uint32_t n = 0;
  std::vector<uint8_t> flags;
  std::vector<float> colours;  // 4 an entry: red, green, blue, fourth
  std::vector<float> offsets;
  std::vector<float> scales;
  std::vector<float> gammas;
};

// 0; -4 when a visible component below comps has no record; -3 out of
// memory.
int PrepareFloatColorMixParams(FloatMixParams& out, const SKvLut& lut, uint32_t comps);

}  // namespace kv::detail
