/*
 * Fills a MixSetup, the per-call tables that the mix kernels read. The LUT form covers the span of
 * components from the first visible one to the last, giving hidden components in between a zero
 * keep mask. The colour form covers every component, with masks and colour bytes supplied by the
 * caller. Both forms reset the setup first, so nothing from an earlier call survives, and both
 * report failure through false.
 */
#include <new>

#include "lut/color_mix_core.h"
#include "lut/lut.h"

namespace kv::detail {

namespace {

// Sizes all four per-component arrays to span, with four colour floats each, offset 0 and scale 1.
// On allocation failure it returns false and leaves span unchanged.
bool Resize(MixSetup& m, uint32_t span) {
  try {
    m.keep.assign(span, 0);
    m.colours.assign(size_t{span} * 4, 0.0f);
    m.offsets.assign(span, 0.0f);
    m.scales.assign(span, 1.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m.span = span;
  return true;
}

// Red, green, blue and fourth byte of a colour (red in bits 0-7) / 255.
void SetColour(float* out, uint32_t colour) {
  // For example, colour 0x00FF8000 gives red 0, green 128/255 (about 0.502), blue 1 and a fourth
  // value of 0.
  for (int l = 0; l < 4; ++l) out[l] = static_cast<float>(((colour >> (8 * l)) & 0xFFu) / 255.0);
}

}  // namespace

bool PrepareLutMix(MixSetup& m, const SKvLut& lut, uint32_t comps, uint32_t sampleMask) {
  m = MixSetup{};
  // first starts past the last component, so it stays there when nothing is visible.
  m.first = comps;
  uint32_t last = 0;
  for (uint32_t c = 0; c < comps; ++c) {
    if (!lut.aCompMask.IsSet(c)) continue;
    if (m.visible++ == 0) m.first = c;
    last = c;
  }
  if (m.visible == 0) return true;
  // The parameter array must reach the last visible index, since the loop below reads every entry
  // from first through last.
  if (!lut.pCompParam || lut.m_uiCompParamCount <= last) return false;
  if (!Resize(m, last - m.first + 1)) return false;
  for (uint32_t k = 0; k < m.span; ++k) {
    const uint32_t c = m.first + k;
    const SKvParam& p = lut.pCompParam[c];
    m.keep[k] = lut.aCompMask.IsSet(c) ? sampleMask : 0;
    SetColour(&m.colours[size_t{k} * 4], p.uiColor);
    m.offsets[k] = static_cast<float>(p.dOffset);
    m.scales[k] = static_cast<float>(p.dScale);
  }
  return true;
}

template <class M>
bool PrepareColourMix(MixSetup& m, const uint8_t* colours, const M* masks, uint32_t comps,
                      uint32_t sampleMask) {
  m = MixSetup{};
  if (!Resize(m, comps)) return false;
  for (uint32_t c = 0; c < comps; ++c) {
    m.keep[c] = static_cast<uint32_t>(masks[c]) & sampleMask;
    if (masks[c] != 0) ++m.visible;
    for (int l = 0; l < 4; ++l)
      m.colours[size_t{c} * 4 + l] = static_cast<float>(colours[4 * c + l] / 255.0);
  }
  return true;
}

// Instantiated for 8-, 16- and 32-bit masks, which the integer and float callers pass.
template bool PrepareColourMix(MixSetup&, const uint8_t*, const uint8_t*, uint32_t, uint32_t);
template bool PrepareColourMix(MixSetup&, const uint8_t*, const uint16_t*, uint32_t, uint32_t);
template bool PrepareColourMix(MixSetup&, const uint8_t*, const uint32_t*, uint32_t, uint32_t);

}  // namespace kv::detail
