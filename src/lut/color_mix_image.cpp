// The image kernels of colour mixing: mixed colours as 3-byte pixels.

#include <cmath>
#include <cstring>

#include "lut/color_mix.h"
#include "lut/color_mix_core.h"
#include "lut/color_mix_image.h"
#include "lut/lut.h"
#include "lut/palette.h"

namespace kv::detail {

namespace {

// Exposure colours of the components of the span, blue, green, red: the
// record's bytes, or with its flag byte set the complement of each
// component's own mixing colour.
void ResolveMixExposure(std::vector<uint8_t>& out, const uint8_t* record, const MixSetup& m) {
  // One 3-byte entry per span component, indexed like keep. Record bytes 0..2 are copied as blue,
  // green, red, and byte 3 is the flag.
  out.assign(size_t{m.span} * 3, 0);
  for (uint32_t k = 0; k < m.span; ++k) {
    const float* col = &m.colours[size_t{k} * 4];
    // col[2 - b] turns the red-first mixing colour into the blue-first output order. For example,
    // a blue fraction of 0.5 gives 255 - 127 = 128.
    for (int b = 0; b < 3; ++b)
      out[size_t{k} * 3 + b] =
          record[3] == 0 ? record[b]
                         : static_cast<uint8_t>(255 - static_cast<int>(col[2 - b] * 255.0f));
  }
}

// Clamps y x 255 to 0..255 and truncates, so 0.5 gives 127, and a not-a-number y fails v > 0 and
// gives 0.
inline uint8_t ToByte(float y) {
  const float v = y * 255.0f;
  return static_cast<uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
}

}  // namespace

template <class TS>
int ColorMixImage(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t bpc,
                  uint32_t srcRowBytes, uint32_t comps, const SKvLut* lut, uint32_t width,
                  uint32_t count, const uint8_t* palette) {
  // At least one pCompParam record is needed because component 0's dGamma is read below.
  if (!dst || !src || !lut || !lut->pCompParam || lut->m_uiCompParamCount == 0)
    return KV_ERR_ARGUMENT;
  // The bit count is capped at the sample type's width, so bpc 12 on 8-bit samples uses 8 bits.
  const uint32_t bits = bpc < 8 * sizeof(TS) ? bpc : 8 * sizeof(TS);
  // top is both the mask ANDed into visible samples and the value that counts as over-exposed.
  const uint32_t top = static_cast<uint32_t>(SampleMask<TS>(bits));
  MixSetup m;
  std::vector<uint8_t> over, under;
  // PrepareLutMix and the exposure tables allocate, so a bad_alloc from either becomes the
  // out-of-memory result.
  try {
    if (!PrepareLutMix(m, *lut, comps, top)) return KV_ERR_ARGUMENT;
    if (lut->pOverExpColor)
      ResolveMixExposure(over, static_cast<const uint8_t*>(lut->pOverExpColor), m);
    if (lut->pUnderExpColor)
      ResolveMixExposure(under, static_cast<const uint8_t*>(lut->pUnderExpColor), m);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // With offset 0, scale 1 and colour fraction 1, a sample equal to top gives y = 1, which is byte
  // 255.
  m.scale = SafeScale(1.0, top);
  const float gamma = static_cast<float>(lut->pCompParam[0].dGamma);
  const bool hasOver = lut->pOverExpColor != nullptr, hasUnder = lut->pUnderExpColor != nullptr;

  const Rows<uint8_t> out = MakeRows(dst, dstRowBytes, size_t{3} * width);
  // The destination rows are checked before any pixel is written; ForMixRows handles a width of 0.
  if (width != 0 && !out.Fits(count / width)) return KV_ERR_ARGUMENT;
  return ForMixRows(src, srcRowBytes, comps, width, count, GetMixThreadCount(),
                    [&](uint32_t, size_t y, const TS* row) {
                      uint8_t* d = out.Row(y);
                      // p starts at component m.first so that k indexes keep, colours and the
                      // exposure tables alike.
                      const TS* p = row + m.first;
                      float acc[4];
                      for (uint32_t x = 0; x < width; ++x, p += comps, d += 3) {
                        if (hasOver || hasUnder) {
                          const uint8_t* colour = nullptr;
                          // The lowest visible component whose masked sample is 0 or top wins,
                          // with under tested before over; hidden components are skipped.
                          for (uint32_t k = 0; k < m.span && !colour; ++k) {
                            if (m.keep[k] == 0) continue;
                            const uint32_t v = p[k] & m.keep[k];
                            if (hasUnder && v == 0)
                              colour = &under[size_t{k} * 3];
                            else if (hasOver && v == top)
                              colour = &over[size_t{k} * 3];
                          }
                          if (colour) {
                            std::memcpy(d, colour, 3);
                            continue;
                          }
                        }
                        MixPixel(p, m, acc);
                        for (int l = 0; l < 3; ++l) {
                          float v = acc[l] * m.scale;
                          // Gamma is applied only to positive values, so pow never sees a negative
                          // base.
                          if (gamma != 1.0f && v > 0.0f) v = std::pow(v, gamma);
                          // acc is red first, so d[2] takes red and d[0] blue.
                          d[2 - l] = ToByte(v);
                        }
                        // Exposure colours skip this step through the continue above. Each palette
                        // entry is 3 bytes, and blue reads its third byte.
                        if (palette) {
                          d[0] = palette[d[0] * 3 + 2];
                          d[1] = palette[d[1] * 3 + 1];
                          d[2] = palette[d[2] * 3];
                        }
                      }
                    });
}

// These explicit instantiations cover the two integer sample types of the entry points.
template int ColorMixImage(uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t,
                           const SKvLut*, uint32_t, uint32_t, const uint8_t*);
template int ColorMixImage(uint8_t*, uint32_t, const uint16_t*, uint32_t, uint32_t, uint32_t,
                           const SKvLut*, uint32_t, uint32_t, const uint8_t*);

}  // namespace kv::detail

namespace {

// The palette the LUT names, or null: -1 and indexes outside the palette
// list mean none.
const uint8_t* MixPalette(const SKvLut* lut) {
  return lut && lut->m_iGradient != -1 ? KV_PaletteTable(lut->m_iGradient) : nullptr;
}

}  // namespace

int KV_ColorMixToRGB16(uint8_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t bpc,
                       uint32_t srcRowBytes, uint32_t comps, const SKvLut* lut, uint32_t width,
                       uint32_t count) {
  // A null LUT gives a null palette here and then -4 from the kernel.
  return kv::detail::ColorMixImage(dst, dstRowBytes, src, bpc, srcRowBytes, comps, lut, width,
                                   count, MixPalette(lut));
}

int KV_ColorMixToRGB8(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t bpc,
                      uint32_t srcRowBytes, uint32_t comps, const SKvLut* lut, uint32_t width,
                      uint32_t count) {
  return kv::detail::ColorMixImage(dst, dstRowBytes, src, bpc, srcRowBytes, comps, lut, width,
                                   count, MixPalette(lut));
}
