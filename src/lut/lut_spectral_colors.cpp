// Colours, offsets and gains of every spectral component, and the HSI and
// node interpolation that spread them between groups or nodes.
#include "imaging/hsi.h"
#include "lut/lut_data_spectral.h"
#include "lut/lut_param.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

using Guard = std::lock_guard<RecursivePthreadMutex>;

// Colours sit in the low 24 bits as red in bits 0-7, green in 8-15 and blue in 16-23 (see Pack);
// the top byte is a flag byte that callers keep or strip.
constexpr uint32_t kColorMask = 0xFFFFFF;
constexpr uint32_t kFlagMask = 0xFF000000;
// Given to components whose group has no colour entry.
constexpr uint32_t kNoColor = 0xFFFFFF;
// Fixed-point scale of an interpolation fraction: 0 is the first colour and 65536 the second;
// larger fractions are held at 65536.
constexpr uint32_t kFullTurn = 65536;
// Stretch factor of the node interpolation: the last components of a stretch
// reach the next node's colour a little early.
constexpr double kNodeStretch = 70000.0;

uint8_t Red(uint32_t c) {
  return c & 0xFF;
}
uint8_t Green(uint32_t c) {
  return (c >> 8) & 0xFF;
}
uint8_t Blue(uint32_t c) {
  return (c >> 16) & 0xFF;
}
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// A switched-off group's colour: saturation and intensity at two thirds.
uint32_t Dimmed(uint32_t color) {
  uint8_t h, s, i;
  KV_RGBToHSI(&h, &s, &i, Red(color), Green(color), Blue(color));
  uint8_t r, g, b;
  // Pack takes only the three colour bytes, so a dimmed colour comes back with its flag byte
  // cleared.
  KV_HSIToRGB(&r, &g, &b, h, s * 2 / 3, i * 2 / 3);
  return Pack(r, g, b);
}

// Fraction (0..65536) of the way from node position p0 to p1 at component i.
uint32_t NodeFraction(uint32_t i, double p0, double p1) {
  // Equal, reversed or NaN node positions give fraction 0, so the component takes the first node's
  // colour.
  if (!(p1 > p0)) return 0;
  // Because 70000 exceeds 65536, the fraction saturates before the stretch ends: with p0 = 0 and
  // p1 = 10, component 9 gives 63000 and component 10 gives 70000, held at 65536. Components
  // before p0 give a negative f and read as 0.
  const double f = std::trunc((i - p0) * kNodeStretch / (p1 - p0));
  return f >= kFullTurn ? kFullTurn : (f > 0.0 ? static_cast<uint32_t>(f) : 0);
}

}  // namespace

namespace kv::detail {

// Node j sits at j x (n - 1) / (nodeCount - 1); with n = 10 and 4 nodes that is 0, 3, 6, 9, so the
// stretches cover components 0-3, 4-6 and 7-9. A component on a boundary belongs to the earlier
// stretch and takes the later node's colour. Fewer than two nodes or no components leave out
// untouched.
void SpreadNodeColors(const uint32_t* nodes, uint32_t nodeCount, uint32_t* out, uint32_t n) {
  if (!nodes || !out || nodeCount < 2 || n == 0) return;
  const auto node = [&](uint32_t j) {
    return static_cast<double>(j) * (n - 1.0) / (nodeCount - 1.0);
  };
  uint32_t next = 0;
  for (uint32_t j = 0; j + 1 < nodeCount; ++j) {
    const double p0 = node(j), p1 = node(j + 1);
    const uint32_t last = std::min(static_cast<uint32_t>(p1), n - 1);
    for (uint32_t i = next; i <= last; ++i)
      out[i] = KV_ColorInterpolateHSI(nodes[j] & kColorMask, nodes[j + 1] & kColorMask,
                                      NodeFraction(i, p0, p1));
    // next never moves back, so when nodes lie closer together than components, a stretch whose
    // last component is already written writes nothing, and each component is written once.
    next = std::max(next, last + 1);
  }
}

}  // namespace kv::detail

// Saturation and intensity move linearly in steps of t / 65536; the hue takes a separate path when
// the two hues are more than 127 apart.
uint32_t KV_ColorInterpolateHSI(uint32_t a, uint32_t b, uint32_t f) {
  const int64_t t = std::min(f, kFullTurn);
  uint8_t ha, sa, ia, hb, sb, ib;
  KV_RGBToHSI(&ha, &sa, &ia, Red(a), Green(a), Blue(a));
  KV_RGBToHSI(&hb, &sb, &ib, Red(b), Green(b), Blue(b));
  const int64_t s = sa + (sb - sa) * t / kFullTurn;
  const int64_t i = ia + (ib - ia) * t / kFullTurn;
  int64_t h;
  if (hb - ha >= -127 && hb - ha <= 127) {
    h = ha + (hb - ha) * t / kFullTurn;
  } else {
    const int64_t h0 = (ha + 255) % 256;  // one below, modulo 256
    h = h0 + (hb - h0) * t / kFullTurn;
  }
  h %= 255;
  uint8_t r, g, bl;
  KV_HSIToRGB(&r, &g, &bl, static_cast<int32_t>(h), static_cast<int32_t>(s),
              static_cast<int32_t>(i));
  // The result is rescaled so that its largest channel is 255: r, g, b = 100, 50, 0 becomes 255,
  // 127, 0. A black result returns 0.
  const uint32_t m = std::max({r, g, bl});
  if (m == 0) return 0;
  return Pack(r * 255u / m, g * 255u / m, bl * 255u / m);
}

// Fills linearly between successive node positions: positions 0 and 4 with values 1 and 3 give
// out[0..4] = 1, 1.5, 2, 2.5, 3. out must reach positions[count - 1], and out[0] takes values[0]
// whatever positions[0] is.
void KV_InterpolateNodes(const double* values, double* out, uint32_t count,
                         const uint32_t* positions) {
  if (count == 0 || !values || !out || !positions) return;
  out[0] = values[0];
  for (uint32_t j = 1; j < count; ++j) {
    const uint32_t p0 = positions[j - 1], p1 = positions[j];
    if (p0 >= p1) continue;
    for (uint32_t i = p0; i < p1; ++i)
      out[i] = values[j - 1] + (values[j] - values[j - 1]) * (i - p0) / (p1 - p0);
  }
  out[positions[count - 1]] = values[count - 1];
}

// Components that no run or node covers keep kNoColor. The answer is the count written,
// min(component count, capacity), or 0 for null output, zero capacity or no non-transmitted
// components.
uint32_t SKvLUTDataSpectral::GetComponentColors(uint32_t* colors, uint32_t capacity, bool keepFlag,
                                                bool dimFlagged) {
  if (!colors || capacity == 0 || m_uiLutNonTransmittedComponentCount == 0) return 0;
  Guard guard(m_csLock);
  UpdateGroups(nullptr, true);
  const uint32_t groups = PreparedGroupCount();
  const uint32_t n = ComponentCount();
  std::array<uint32_t, KV_LUT_MAX_COMPONENTS> out;
  out.fill(kNoColor);
  if (m_uiSpectralColorMode == KV_SPECTRAL_GROUPED_COLORS) {
    std::array<uint32_t, KV_LUT_MAX_COMPONENTS> runs;
    RunIndexes(runs.data(), n);
    for (uint32_t c = 0; c < n; ++c) {
      // Run indexes at or past the prepared group count have no colour entry, so those components
      // stay white.
      if (runs[c] >= groups) continue;
      uint32_t color = m_pGroupedColors[runs[c]];
      // A colour with any flag bit set is dimmed on request; Dimmed clears the flag byte, so
      // keepFlag then has nothing to keep.
      if (dimFlagged && (color & kFlagMask)) color = Dimmed(color);
      out[c] = keepFlag ? color : color & kColorMask;
    }
  } else if (groups == 1) {
    const uint32_t color = keepFlag ? m_pCustomColors[0] : m_pCustomColors[0] & kColorMask;
    std::fill_n(out.begin(), n, color);
  } else if (groups > 1) {
    // SpreadNodeColors masks every node to its colour bits, so keepFlag has no effect here. With
    // zero groups every component stays white.
    kv::detail::SpreadNodeColors(m_pCustomColors, groups, out.data(), n);
  }
  const uint32_t written = std::min(n, capacity);
  std::copy_n(out.begin(), written, colors);
  return written;
}

// Computes every component's colour without dimming and picks one; an index past the
// non-transmitted count, or past what was written, answers kNoColor.
uint32_t SKvLUTDataSpectral::GetComponentColor(uint32_t component, bool keepFlag) {
  if (component >= m_uiLutNonTransmittedComponentCount) return kNoColor;
  std::array<uint32_t, KV_LUT_MAX_COMPONENTS> colors;
  const uint32_t written =
      GetComponentColors(colors.data(), KV_LUT_MAX_COMPONENTS, keepFlag, false);
  return component < written ? colors[component] : kNoColor;
}

// Both arrays must hold the component count. Any component or mode not matched below keeps offset
// 0 and gain 1. Unlike GetComponentColors, this does not call UpdateGroups.
void SKvLUTDataSpectral::GetComponentGainOffset(double* offsets, double* gains) {
  if (!offsets || !gains || m_uiLutNonTransmittedComponentCount == 0) return;
  Guard guard(m_csLock);
  const uint32_t groups = PreparedGroupCount();
  const uint32_t n = ComponentCount();
  const uint32_t mode = m_uiSpectralColorMode;
  std::fill_n(offsets, n, 0.0);
  std::fill_n(gains, n, 1.0);
  if (mode == KV_SPECTRAL_TRUE_COLOR || mode == KV_SPECTRAL_GRAY_SCALE) {
    // In these modes the entry for the mode is one shared value, and a null pointer keeps the
    // default.
    if (m_ppdOffset[mode]) std::fill_n(offsets, n, *m_ppdOffset[mode]);
    if (m_ppdGain[mode]) std::fill_n(gains, n, *m_ppdGain[mode]);
  } else if (mode == KV_SPECTRAL_GROUPED_COLORS) {
    std::array<uint32_t, KV_LUT_MAX_COMPONENTS> runs;
    RunIndexes(runs.data(), n);
    for (uint32_t c = 0; c < n; ++c) {
      if (runs[c] >= groups) continue;
      offsets[c] = m_ppdOffset[mode][runs[c]];
      gains[c] = m_ppdGain[mode][runs[c]];
    }
  } else if (mode == KV_SPECTRAL_CUSTOM_COLORS && groups == 1) {
    std::fill_n(offsets, n, m_ppdOffset[mode][0]);
    std::fill_n(gains, n, m_ppdGain[mode][0]);
  } else if (mode == KV_SPECTRAL_CUSTOM_COLORS && groups > 1 && n > 0) {
    std::array<uint32_t, KV_LUT_MAX_COMPONENTS> positions;
    // Integer node positions: n = 10 with 4 groups gives 0, 3, 6, 9, and KV_InterpolateNodes fills
    // the components between them.
    for (uint32_t j = 0; j < groups; ++j) positions[j] = j * (n - 1) / (groups - 1);
    KV_InterpolateNodes(m_ppdOffset[mode], offsets, groups, positions.data());
    KV_InterpolateNodes(m_ppdGain[mode], gains, groups, positions.data());
  }
}
