/*
 * Renders float pixel rows into three-byte pixels through a colour-mixing LUT, on the calling
 * thread. PrepareFloatColorMixParams first gathers the components from the first visible one to
 * the last into padded per-entry arrays. VisibleEntries then keeps only the visible entries.
 * FloatMixRenderer screens each of them into float accumulators, chunk by chunk, before turning
 * the sums into bytes and passing them through the palette. RenderFloatColorMix checks the row
 * layout, derives the normalising range and drives the rows. The renderer holds a reference to the
 * visible list, so that list must outlive it.
 */
#include "lut/float_color_mix.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "lut/lut.h"
#include "lut/palette.h"

namespace kv::detail {

int PrepareFloatColorMixParams(FloatMixParams& out, const SKvLut& lut, uint32_t comps) {
  out = FloatMixParams{};
  // first starts at comps as the "none found yet" marker; for example, visible components 2 and 5
  // out of 8 give first 2 and last 5.
  uint32_t first = comps, last = 0;
  for (uint32_t c = 0; c < comps; ++c) {
    if (!lut.aCompMask.IsSet(c)) continue;
    if (first == comps) first = c;
    last = c;
  }
  out.first = first;
  if (first == comps) return KV_OK;
  // Only components up to the last visible one need a record, because components after it are
  // never read.
  if (!lut.pCompParam || last >= lut.m_uiCompParamCount) return KV_ERR_ARGUMENT;
  out.span = last - first + 1;
  // Rounded up to whole groups of eight: a span of 4 gives n 8, and a span of 9 gives n 16.
  out.n = (out.span + 7) / 8 * 8;
  try {
    out.flags.assign(size_t{out.n} + 8, 0);
    out.colours.assign(size_t{out.n} * 4, 0.0f);
    out.offsets.assign(out.n, 0.0f);
    out.scales.assign(out.n, 1.0f);
    out.gammas.assign(out.n, 1.0f);
  } catch (const std::bad_alloc&) {
    // On failure the output is reset to empty rather than left with half-filled arrays.
    out = FloatMixParams{};
    return KV_ERR_NO_MEMORY;
  }
  for (uint32_t k = 0; k < out.span; ++k) {
    const uint32_t c = first + k;
    const SKvParam& p = lut.pCompParam[c];
    for (int l = 0; l < 4; ++l)
      out.colours[size_t{k} * 4 + l] = static_cast<float>((p.uiColor >> (8 * l)) & 0xFFu) / 255.0f;
    out.offsets[k] = static_cast<float>(p.dOffset);
    out.scales[k] = static_cast<float>(p.dScale);
    out.gammas[k] = static_cast<float>(p.dGamma);
    // Hidden components that lie between first and last still get parameters but flag 0, so
    // VisibleEntries skips them.
    out.flags[k] = lut.aCompMask.IsSet(c) ? 255 : 0;
  }
  return KV_OK;
}

}  // namespace kv::detail

using namespace kv::detail;

namespace {

// Pixels of a row mixed together, so that each component's loop over them
// runs with constant parameters.
constexpr uint32_t kChunk = 256;

// One visible component: its sample's place in the pixel and its parameters.
struct Visible {
  uint32_t index;
  float offset, scale, gamma;
  float colour[3];
};

inline uint8_t ToByte(float v) {
  // Also catches NaN, which fails every comparison; 300.7 gives 255 and 12.9 gives 12.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// The screen of one tinted value into an accumulator.
inline float Screen(float acc, float t) {
  // For values inside 0..255 the result stays within 255: acc 128 and t 128 give 256 - 64.25 =
  // 191.75. Samples above the range can give larger tints, which ToByte clamps.
  return (acc + t) - (t * acc) / 255.0f;
}

// A sample below the component's black level is black: clamping before the
// power keeps a fractional gamma from turning it into NaN, which would blank
// the whole pixel. Not-a-number samples add nothing either.
inline float AboveBlack(float x) {
  return x > 0.0f ? x : 0.0f;
}

// One component screened into the accumulators of m pixels (samples `step`
// floats apart): linear, y = x x k255.
KV_SIMD_CLONES void MixLinear(float (&acc)[3][kChunk], const float* s, size_t step, uint32_t m,
                              const Visible& v, float k255) {
  for (uint32_t i = 0; i < m; ++i) {
    // With range 1 (k255 = 255), a sample of 0.5 with offset 0 and scale 2 gives x = 1 and y =
    // 255.
    const float y = AboveBlack((s[i * step] + v.offset) * v.scale) * k255;
    for (int l = 0; l < 3; ++l) acc[l][i] = Screen(acc[l][i], v.colour[l] * y);
  }
}

// The same through the component's gamma: y = powf(x x k, gamma) x 255.
void MixGamma(float (&acc)[3][kChunk], const float* s, size_t step, uint32_t m, const Visible& v,
              float k) {
  for (uint32_t i = 0; i < m; ++i) {
    // Gamma 2 with x times k = 0.5 gives 0.25, so y = 63.75.
    const float y = std::pow(AboveBlack((s[i * step] + v.offset) * v.scale) * k, v.gamma) * 255.0f;
    for (int l = 0; l < 3; ++l) acc[l][i] = Screen(acc[l][i], v.colour[l] * y);
  }
}

class FloatMixRenderer {
 public:
  FloatMixRenderer(const std::vector<Visible>& visible, uint32_t comps, float range,
                   const uint8_t* palette)
      : m_visible(visible),
        m_comps(comps),
        m_k(1.0f / range),
        m_k255(255.0f * m_k),
        m_palette(palette) {}

  void Row(uint8_t* d, const float* s, uint32_t width) const {
    float acc[3][kChunk];
    for (uint32_t x0 = 0; x0 < width; x0 += kChunk) {
      const uint32_t m = std::min(kChunk, width - x0);
      // Only the m columns of this chunk are cleared and used; for a 600-pixel row the last chunk
      // has m = 88.
      for (auto& channel : acc) std::fill_n(channel, m, 0.0f);
      // The caller has already offset s to component first, so p + v.index reaches component first
      // + index of each pixel.
      const float* p = s + size_t{x0} * m_comps;
      for (const Visible& v : m_visible) {
        // The comparison is exact, so only a gamma of exactly 1 takes the path without the power
        // function.
        if (v.gamma == 1.0f)
          MixLinear(acc, p + v.index, m_comps, m, v, m_k255);
        else
          MixGamma(acc, p + v.index, m_comps, m, v, m_k);
      }
      uint8_t* out = d + size_t{x0} * 3;
      for (uint32_t i = 0; i < m; ++i, out += 3) {
        // The accumulator channels are red, green and blue, but the output is stored blue first.
        out[0] = ToByte(acc[2][i]);
        out[1] = ToByte(acc[1][i]);
        out[2] = ToByte(acc[0][i]);
        if (m_palette) {
          // Each channel is looked up at its own value, in its own byte of the three-byte palette
          // entry.
          out[0] = m_palette[out[0] * 3 + 2];
          out[1] = m_palette[out[1] * 3 + 1];
          out[2] = m_palette[out[2] * 3];
        }
      }
    }
  }

 private:
  // This is a reference, so the vector passed in must outlive the renderer.
  const std::vector<Visible>& m_visible;
  size_t m_comps;
  float m_k, m_k255;
  const uint8_t* m_palette;
};

// The visible entries of the span, in component order.
std::vector<Visible> VisibleEntries(const FloatMixParams& p) {
  std::vector<Visible> visible;
  visible.reserve(p.span);
  // Entries from span up to n have flag 0, so only the visible entries of the span are kept, with
  // index k counted from first.
  for (uint32_t k = 0; k < p.n; ++k) {
    if (p.flags[k] == 0) continue;
    const float* col = &p.colours[size_t{k} * 4];
    visible.push_back(Visible{k, p.offsets[k], p.scales[k], p.gammas[k], {col[0], col[1], col[2]}});
  }
  return visible;
}

}  // namespace

int RenderFloatColorMix(uint8_t* dst, uint32_t dstRowBytes, const float* src, uint32_t srcRowBytes,
                        uint32_t comps, const SKvLut* lut, uint32_t width, uint64_t count,
                        float fMin, float fMax) {
  if (!dst || !src || !lut) return KV_ERR_ARGUMENT;
  // A width of 0 is handled here, before it is used as a divisor below.
  if (width == 0) return count == 0 ? KV_OK : KV_ERR_ARGUMENT;
  // A count that is not a multiple of width drops the partial last row.
  const size_t rows = static_cast<size_t>(count / width);
  const Rows<const float> in = MakeRows(src, srcRowBytes, size_t{comps} * width);
  const Rows<uint8_t> out = MakeRows(dst, dstRowBytes, size_t{3} * width);
  if (!in.Fits(rows) || !out.Fits(rows)) return KV_ERR_ARGUMENT;

  FloatMixParams params;
  if (const int rc = PrepareFloatColorMixParams(params, *lut, comps); rc != KV_OK) return rc;
  // For example, fMin -2 and fMax 6 give range 8, while fMin 2 and fMax 6 give range 6, because a
  // positive minimum is not subtracted.
  const float hi = (fMin == 0.0f && fMax == 0.0f) ? 1.0f : fMax;
  const float range = hi - std::min(0.0f, fMin);
  // Also rejects a range so small that its reciprocal overflows to infinity.
  const bool shown = params.span > 0 && range > 0.0f && std::isfinite(1.0f / range);
  std::vector<Visible> visible;
  try {
    if (shown) visible = VisibleEntries(params);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  const uint8_t* palette = KV_PaletteTable(lut->m_iGradient);
  // When nothing is shown, the renderer gets range 1 and an empty list, so every sum stays 0 and
  // only the palette applies.
  const FloatMixRenderer renderer(visible, comps, shown ? range : 1.0f, palette);
  for (size_t r = 0; r < rows; ++r)
    renderer.Row(out.Row(r), in.Row(r) + (shown ? params.first : 0), width);
  return KV_OK;
}
