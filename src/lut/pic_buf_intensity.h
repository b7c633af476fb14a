#pragma once

// Intensities of a whole picture changed through a LUT built for the
// purpose: a linear window, histogram equalisation, a logarithmic or
// exponential curve (one-component pictures), or a gamma curve (plain or
// windowed), the same curve for every component (equalisation: each
// component from its own histogram).

#include <cstdint>

struct SKvPicBuf;

enum : uint32_t {
  KV_INTENSITY_LINEAR = 0,
  KV_INTENSITY_EQUALIZE = 1,
  KV_INTENSITY_LOG = 2,
  KV_INTENSITY_EXP = 3,
  KV_INTENSITY_GAMMA = 4,
  KV_INTENSITY_GAMMA_WINDOW = 5,
};

// dst = src mapped through the curve of mode from source levels low .. high
// onto 0 .. 2^bits - 1 (gamma for the two gamma modes). 0; -9 for null or
// mismatching pictures (size, depth, components) or blocks shorter than
// their rows; -2 for a mode this picture has no curve for (an unknown mode,
// or the logarithmic and exponential curves on several components) and for
// depths the LUT kernels do not serve; -3 out of memory; -4 for a window
// the curve refuses (high not above low). dst is written only on success.
int KV_PicBufIntensityTransform(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode, uint32_t low,
                                uint32_t high, double gamma);
