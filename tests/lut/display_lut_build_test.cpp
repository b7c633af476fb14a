/*
 * Checks the display LUT builders and picture-buffer helpers against tables made independently.
 * Curve fills a single-component table with the gamma or window fill at equal source and
 * destination depth. The helpers then compare each built component with that curve, either scaled
 * by a colour or mapped through a palette. Tests cover multichannel, mono, three-component and
 * parameter-class builds, shared versus per-component layouts, builds without parameters, refused
 * arguments, and applying, copying and clearing picture buffers.
 */
#include "lut/display_lut_build.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/lut.h"
#include "lut/lut_fill.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_tables.h"
#include "lut/palette.h"
#include "lut/range_mask.h"
#include "support/display_luts.h"

using kvtest::LutEntry;

namespace {

// The curve a builder is expected to use, made by the gamma fill itself
// (whose values have tests of their own) into a (bpc, 1, bpc, 1) table.
std::vector<uint32_t> Curve(uint32_t bpc, uint32_t srcLow, uint32_t dstLow, uint32_t srcHigh,
                            uint32_t dstHigh, double gamma, bool window = false) {
  // Equal source and destination depth puts the curve on the 0 to 2^bpc - 1 scale that Coloured
  // and ExpectPalette divide or index by.
  SKvLut t;
  EXPECT_EQ(KV_LutAllocMono(&t, bpc, bpc), KV_OK);
  EXPECT_EQ(window ? KV_LutFillGammaWindow(&t, 0, srcLow, dstLow, srcHigh, dstHigh, gamma)
                   : KV_LutFillGamma(&t, 0, srcLow, dstLow, srcHigh, dstHigh, gamma),
            KV_OK);
  // One value per source level, read from channel 0 of the single component.
  std::vector<uint32_t> out(1u << bpc);
  for (uint32_t v = 0; v < out.size(); ++v) out[v] = LutEntry(t, 0, v, 0);
  return out;
}

uint32_t Packed(const SKvLut& lut, uint32_t c, uint32_t v) {
  // Channel 0 lands in bits 0 to 7, matching Coloured's blue byte.
  return LutEntry(lut, c, v, 0) | LutEntry(lut, c, v, 1) << 8 | LutEntry(lut, c, v, 2) << 16;
}

// Entry of colour col for curve value t: blue, green, red x t / max.
uint32_t Coloured(uint32_t col, uint32_t t, uint32_t max) {
  // Colours keep red in bits 0 to 7 and blue in 16 to 23. Each byte is scaled by t / max with a
  // floor: red 255 at t = 2048 of 4095 gives 127.
  const uint32_t b = (col >> 16 & 0xFF) * t / max, g = (col >> 8 & 0xFF) * t / max,
                 r = (col & 0xFF) * t / max;
  // Repacked blue-first to match Packed's channel order.
  return b | g << 8 | r << 16;
}

void ExpectColoured(const SKvLut& lut, uint32_t c, const std::vector<uint32_t>& curve,
                    uint32_t col) {
  // curve.size() is 2^bpc, so max is the top level, 4095 at 12 bits.
  const uint32_t max = static_cast<uint32_t>(curve.size() - 1);
  for (uint32_t v = 0; v < curve.size(); ++v)
    ASSERT_EQ(Packed(lut, c, v), Coloured(col, curve[v], max)) << "component " << c << " " << v;
}

void ExpectPalette(const SKvLut& lut, uint32_t c, const std::vector<uint32_t>& curve,
                   int32_t palette) {
  // The palette is indexed by the curve value against n levels.
  const uint32_t n = static_cast<uint32_t>(curve.size());
  for (uint32_t v = 0; v < n; ++v)
    ASSERT_EQ(Packed(lut, c, v), KV_PaletteColor8(palette, curve[v], n)) << c << " " << v;
}

// Component c's window as effective levels at bpc.
struct Levels {
  uint32_t srcLow, dstLow, srcHigh, dstHigh;
  double gamma;
};

// Per-component effective levels at bpc, from which the expected curve is rebuilt.
Levels EffectiveAt(const SKvLutParam& p, uint32_t c, uint32_t bpc) {
  return {p.GetEffMinSrcAtBpc(c, bpc), p.GetEffMinDstAtBpc(c, bpc), p.GetEffMaxSrcAtBpc(c, bpc),
          p.GetEffMaxDstAtBpc(c, bpc), p.GetEffGamma(c)};
}

std::vector<uint32_t> CurveOf(const Levels& l, uint32_t bpc) {
  return Curve(bpc, l.srcLow, l.dstLow, l.srcHigh, l.dstHigh, l.gamma);
}

// Components 0 and 2 share window and gamma, so they must share one curve and differ only by
// colour. Component 1's lower destination maximum gives it a different curve.
TEST(DisplayLutMultichannel, ComponentsGetTheirOwnCurvesAndColours) {
  SKvLutParam p;
  p.SetCompMinSrc(0, 0.1);
  p.SetCompMaxSrc(0, 0.8);
  p.SetCompGammaSrc(0, 1.5);
  // Component 1: the same source window and gamma, another destination range.
  p.SetCompMinSrc(1, 0.1);
  p.SetCompMaxSrc(1, 0.8);
  p.SetCompGammaSrc(1, 1.5);
  p.SetCompMaxDst(1, 0.5);
  // Component 2: the same settings as component 0.
  p.SetCompMinSrc(2, 0.1);
  p.SetCompMaxSrc(2, 0.8);
  p.SetCompGammaSrc(2, 1.5);
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF8000};
  SKvLut lut;
  // A 12-bit source gives each of the three components an 8-bit, three-value entry per level.
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &p, 12, 3, colours, false, false, nullptr), KV_OK);
  EXPECT_EQ(lut.uiSrcBpc, 12u);
  EXPECT_EQ(lut.uiSrcComp, 3u);
  EXPECT_EQ(lut.uiDstBpc, 8u);
  EXPECT_EQ(lut.uiDstComp, 3u);
  const auto c0 = CurveOf(EffectiveAt(p, 0, 12), 12), c1 = CurveOf(EffectiveAt(p, 1, 12), 12);
  EXPECT_NE(c0, c1);
  ExpectColoured(lut, 0, c0, colours[0]);
  ExpectColoured(lut, 1, c1, colours[1]);
  ExpectColoured(lut, 2, c0, colours[2]);

  // A rebuild into the same shape keeps the tables; a palette colours every
  // component from its own curve.
  void* const tables = lut.pLut;
  // pLut was captured to check that a same-shape rebuild reuses the tables; a nonzero gradient
  // switches colouring to palette 2.
  p.uiGradient = 2;
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &p, 12, 3, colours, false, false, nullptr), KV_OK);
  EXPECT_EQ(lut.pLut, tables);
  ExpectPalette(lut, 1, c1, 2);
}

// Zero components with null colours yields one white component whose window comes from the global
// SetMaxSrc.
TEST(DisplayLutMultichannel, NoComponentsMeansOneWhiteComponent) {
  SKvLutParam p;
  p.SetMaxSrc(0.5);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &p, 8, 0, nullptr, false, false, nullptr), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 1u);
  ExpectColoured(lut, 0, Curve(8, 0, 0, p.GetMaxSrcAtBpc(8), 255, 1.0), 0xFFFFFF);
}

TEST(DisplayLutMultichannel, MonoUsesThePaletteOnlyForIndicesUpTo255) {
  SKvLutParam p;
  p.SetMinSrc(0.2);
  const auto curve = Curve(10, p.GetMinSrcAtBpc(10), 0, p.GetMaxSrcAtBpc(10), 1023, 1.0);
  const uint32_t red = 0x0000FF;
  SKvLut lut;
  // Preallocated with a cleared mask, so the test sees whether each build sets the mask.
  KV_LutAlloc(&lut, 10, 1, 8, 3);
  lut.aCompMask.SetSize(1);
  lut.aCompMask.Clear();
  // Going by the expectations, 300 (above 255) is not taken as a palette: the red colour is used
  // and the mask bit stays clear. 5 uses palette 5 and sets the bit.
  p.uiGradient = 300;
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 10, &red, nullptr), KV_OK);
  ExpectColoured(lut, 0, curve, red);
  EXPECT_FALSE(lut.aCompMask.IsSet(0));
  p.uiGradient = 5;
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 10, &red, nullptr), KV_OK);
  ExpectPalette(lut, 0, curve, 5);
  EXPECT_TRUE(lut.aCompMask.IsSet(0));
}

TEST(DisplayLutMultichannel, OutsideModesOfOneComponent) {
  SKvLutParam p;
  p.SetMinSrc(0.25);
  p.SetMaxSrc(0.75);
  p.SetMinDst(0.1);
  const uint32_t lo = p.GetMinSrcAtBpc(8), hi = p.GetMaxSrcAtBpc(8);
  const uint32_t dlo = p.GetMinDstAtBpc(8), dhi = p.GetMaxDstAtBpc(8);
  SKvLut lut;
  // Outside mode 1 is expected to match the window fill, not the plain gamma fill.
  p.uiOutside = 1;  // window: the destination minimum outside
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 8, nullptr, nullptr), KV_OK);
  ExpectColoured(lut, 0, Curve(8, lo, dlo, hi, dhi, 1.0, true), 0xFFFFFF);

  // Mode 2 with palette 1 is compared with the palette-range fill built from a grey curve of the
  // same levels.
  p.uiOutside = 2;  // palette over the window, grey outside
  p.uiGradient = 1;
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 8, nullptr, nullptr), KV_OK);
  SKvLut grey, want;
  KV_LutAllocMono(&grey, 8, 8);
  KV_LutFillGamma(&grey, 0, lo, dlo, hi, dhi, 1.0);
  KV_LutAlloc(&want, 8, 1, 8, 3);
  ASSERT_EQ(KV_LutFillPaletteRange8(&want, &grey, 1, dlo, dhi, lo, hi), KV_OK);
  for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(Packed(lut, 0, v), Packed(want, 0, v)) << v;
}

// Grey-scale spectral mode with identical settings for all four components is expected to build
// one shared table.
TEST(DisplayLutMultichannel, SpectralGreyScalePaletteSharesOneTableOnlyWhenItCan) {
  SKvLutParam p;
  p.sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_GRAY_SCALE;
  p.uiGradient = 6;
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &p, 9, 4, nullptr, true, false, nullptr), KV_OK);
  EXPECT_EQ(lut.m_shape.uiLayout, kv::detail::kLutShared);
  const auto neutral = CurveOf(EffectiveAt(p, 0, 9), 9);
  for (uint32_t c = 0; c < 4; ++c) ExpectPalette(lut, c, neutral, 6);
  EXPECT_EQ(lut.aCompMask.GetSize(), 4u);  // a new shared table had no mask

  // One component with its own window: each component keeps its own table.
  p.SetCompMaxSrc(3, 0.5);
  // A distinct window on component 3 forces separate tables, while component 0 keeps the neutral
  // curve.
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &p, 9, 4, nullptr, true, false, nullptr), KV_OK);
  EXPECT_EQ(lut.m_shape.uiLayout, kv::detail::kLutComponents);
  ExpectPalette(lut, 0, neutral, 6);
  ExpectPalette(lut, 3, CurveOf(EffectiveAt(p, 3, 9), 9), 6);
}

// Minimum equal to maximum gives a window without width, so the curve steps at one level.
TEST(DisplayLutMultichannel, WindowsWithoutWidthAreThresholds) {
  SKvLutParam p;
  p.SetMinSrc(0.5);
  p.SetMaxSrc(0.5);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 8, nullptr, nullptr), KV_OK);
  const uint32_t at = p.GetMinSrcAtBpc(8);
  // One level below the threshold is black and one above is white; the level itself is not
  // checked.
  EXPECT_EQ(Packed(lut, 0, at - 1), 0u);
  EXPECT_EQ(Packed(lut, 0, at + 1), 0xFFFFFFu);
  // Maximum below minimum for component 1 still gives white at the top level.
  p.SetCompMaxSrc(1, 0.0);  // component 1: maximum below minimum
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, &p, 8, 2, nullptr, false, false, nullptr), KV_OK);
  EXPECT_EQ(Packed(lut, 1, 255), 0xFFFFFFu);
}

// Without parameters each component is a straight ramp in its colour: green at 255 is 0x00FF00,
// and red at 51 lands 51 in the third byte.
TEST(DisplayLutMultichannel, WithoutParametersTheSourceIsColouredOrCopied) {
  const uint32_t colours[] = {0x0000FF, 0x00FF00};
  SKvLut ramps;
  ASSERT_EQ(KV_LutBuildMultichannel(&ramps, nullptr, 8, 2, colours, false, false, nullptr), KV_OK);
  EXPECT_EQ(Packed(ramps, 1, 255), 0x00FF00u);
  EXPECT_EQ(Packed(ramps, 0, 51), 51u << 16);

  SKvLut curves;  // one curve value per component
  // Going by the expectations, value k becomes component k's curve. Component 0 at 0 reads 255 - 0
  // and shows it as red; component 1 at 200 reads 100 and shows it as green.
  KV_LutAlloc(&curves, 8, 1, 8, 2);
  for (uint32_t v = 0; v < 256; ++v) {
    kvtest::SetLutEntry(curves, 0, v, 0, 255 - v);
    kvtest::SetLutEntry(curves, 0, v, 1, v / 2);
  }
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, nullptr, 8, 2, colours, false, false, &curves), KV_OK);
  EXPECT_EQ(Packed(lut, 0, 0), 0xFFu << 16);
  EXPECT_EQ(Packed(lut, 1, 200), 100u << 8);

  // A source of another layout at the same depth is taken over as it is.
  SKvLut other;
  // Same 8-bit depth with three components: taken over, overriding the requested two.
  ASSERT_TRUE(kvtest::MakeDisplayLut(other, 8, 3, 8, 255, 4));
  ASSERT_EQ(KV_LutBuildMultichannel(&lut, nullptr, 8, 2, colours, false, false, &other), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 3u);
  for (uint32_t v = 0; v < 256; v += 17) EXPECT_EQ(Packed(lut, 2, v), Packed(other, 2, v));
  // One whose depth differs is refused with the colouring's code.
  SKvLut deeper;
  // Depth 10 against the requested 8 is refused with KV_ERR_ARGUMENT.
  ASSERT_TRUE(kvtest::MakeDisplayLut(deeper, 10, 3, 8, 255, 5));
  EXPECT_EQ(KV_LutBuildMultichannel(&lut, nullptr, 8, 2, colours, false, false, &deeper),
            KV_ERR_ARGUMENT);
}

// Starts from a valid 8-bit mono LUT so each refusal can be checked against its pointer and depth.
TEST(DisplayLutMultichannel, RefusedArgumentsChangeNothing) {
  SKvLutParam p;
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 8, nullptr, nullptr), KV_OK);
  void* const tables = lut.pLut;
  // Depth 0 and depths above 16 are refused by both builders with KV_ERR_INVALID_DATA.
  for (uint32_t bpc : {0u, 17u, 32u}) {
    EXPECT_EQ(KV_LutBuildMultichannel(&lut, &p, bpc, 2, nullptr, false, false, nullptr),
              KV_ERR_INVALID_DATA);
    EXPECT_EQ(KV_LutBuildRGB(&lut, &p, bpc, nullptr, nullptr, true), KV_ERR_INVALID_DATA);
  }
  EXPECT_EQ(lut.pLut, tables);
  EXPECT_EQ(lut.uiSrcBpc, 8u);
  // A null LUT is invalid data, while 256 components is an argument error.
  EXPECT_EQ(KV_LutBuildMultichannel(nullptr, &p, 8, 1, nullptr, false, false, nullptr),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutBuildMultichannel(&lut, &p, 8, 256, nullptr, false, false, nullptr),
            KV_ERR_ARGUMENT);  // more components than a LUT holds
}

// ---- three components -------------------------------------------------

TEST(DisplayLutRGB, AllVisibleBuildsInColourAsPerChannelCurves) {
  // Component 0's source maximum and component 2's gamma differ, so each channel's curve is
  // distinct.
  SKvLutParam p;
  p.SetCompMaxSrc(0, 0.6);
  p.SetCompGammaSrc(2, 0.5);
  CKvRangeMask all(3, 0, 2, 1);
  SKvLut lut;
  // With all three shown, the colour build uses one source component carrying three output values.
  ASSERT_EQ(KV_LutBuildRGB(&lut, &p, 10, nullptr, &all, false), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 1u);
  EXPECT_EQ(lut.uiDstComp, 3u);
  for (uint32_t c = 0; c < 3; ++c) {
    // Value c of each entry is component c's curve, made for 8-bit values.
    SKvLut t;
    // Reference: channel c filled with component c's curve, source levels at 10 bits and
    // destination levels at 8.
    KV_LutAlloc(&t, 10, 1, 8, 3);
    KV_LutFillGamma(&t, c, p.GetEffMinSrcAtBpc(c, 10), p.GetEffMinDstAtBpc(c, 8),
                    p.GetEffMaxSrcAtBpc(c, 10), p.GetEffMaxDstAtBpc(c, 8), p.GetEffGamma(c));
    for (uint32_t v = 0; v < 1024; ++v) ASSERT_EQ(LutEntry(lut, 0, v, c), LutEntry(t, 0, v, c));
  }
  EXPECT_TRUE(lut.aCompMask == all);
}

TEST(DisplayLutRGB, GreyBuildShowsVisibleComponentsInWhite) {
  SKvLutParam p;
  p.SetCompMinSrc(2, 0.3);
  CKvRangeMask some(3, 0, 2, 2);  // components 0 and 2
  SKvLut lut;
  // Grey build: three components, the shown ones white and the hidden one all zero.
  ASSERT_EQ(KV_LutBuildRGB(&lut, &p, 9, nullptr, &some, false), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 3u);
  for (uint32_t c : {0u, 2u})
    ExpectColoured(lut, c, CurveOf(EffectiveAt(p, c, 9), 9), 0xFFFFFF);
  for (uint32_t v = 0; v < 512; ++v) ASSERT_EQ(Packed(lut, 1, v), 0u);
  EXPECT_TRUE(lut.aCompMask == some);
  // The same mask in colour: channel colours.
  ASSERT_EQ(KV_LutBuildRGB(&lut, &p, 9, nullptr, &some, true), KV_OK);
  // Colour build of the same mask: one source component, the hidden channel a zero curve.
  EXPECT_EQ(lut.uiSrcComp, 1u);
  EXPECT_EQ(LutEntry(lut, 0, 511, 1), 0u);  // component 1 hidden: zero curve
  EXPECT_EQ(LutEntry(lut, 0, 511, 0), 255u);
}

TEST(DisplayLutRGB, WithoutParametersColourRampsOrTheSourceColoured) {
  SKvLut lut;
  // With null parameters each of the three components is a ramp in its own channel.
  ASSERT_EQ(KV_LutBuildRGB(&lut, nullptr, 8, nullptr, nullptr, false), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 3u);
  EXPECT_EQ(Packed(lut, 0, 255), 0xFFu);        // blue in value 0
  EXPECT_EQ(Packed(lut, 2, 255), 0xFFu << 16);  // red in value 2
  EXPECT_EQ(lut.aCompMask.GetSize(), 129u);     // a fresh LUT already shows every component
}

TEST(DisplayLutRGB, FromTheClassWithTwoChannelsInGrey) {
  // Created at 12 bits. Component 0's window ends at 3000; component 2 has a lower destination
  // maximum and gamma 1.3.
  CKvLutParamRGB p;
  ASSERT_EQ(p.Create(12), KV_OK);
  p.SetMax(0, 3000);
  p.SetMaxDst(2, 2000);
  p.SetGamma(2, 1.3);
  SKvLut lut;
  // Mask 0b101 shows components 0 and 2, which are built in white, with component 1 left zero.
  ASSERT_EQ(KV_LutBuildFromLutParamRGB(&lut, &p, 0b101, false), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 3u);
  ExpectColoured(lut, 0, Curve(12, 0, 0, 3000, 4095, 1.0), 0xFFFFFF);
  ExpectColoured(lut, 2, Curve(12, 0, 0, 4095, p.GetMaxDstAtBpc(2, 12), 1.3), 0xFFFFFF);
  for (uint32_t v = 0; v < 4096; v += 7) ASSERT_EQ(Packed(lut, 1, v), 0u);
  EXPECT_TRUE(lut.aCompMask.IsSet(0));
  EXPECT_FALSE(lut.aCompMask.IsSet(1));
  EXPECT_TRUE(lut.aCompMask.IsSet(2));

  // All three bits give the colour build with one source component.
  ASSERT_EQ(KV_LutBuildFromLutParamRGB(&lut, &p, 0b111, false), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 1u);  // all three: colour
  // Never created, so it has no depth and is refused like a null parameter.
  CKvLutParamRGB shallow;
  EXPECT_EQ(KV_LutBuildFromLutParamRGB(&lut, &shallow, 7, true), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutBuildFromLutParamRGB(&lut, nullptr, 7, true), KV_ERR_INVALID_DATA);
}

TEST(DisplayLutMCH, ComponentsTakeTheirChannelsWindow) {
  // Going by the expectations, components 0 and 1 follow channel 0's window and component 2
  // follows channel 1's.
  CKvLutParamMCH p;
  const uint32_t table[] = {2, 1};
  ASSERT_EQ(p.Create(2, 3, table, 10), KV_OK);
  p.SetMax(0, 600);
  p.SetMin(1, 100);
  p.SetGamma(1, 2.0);
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildFromLutParamMCH(&lut, &p, colours), KV_OK);
  // Channel 0 maps 0 to 600 onto 0 to 1023; channel 1 starts at 100 with gamma 2.
  const auto ch0 = Curve(10, 0, 0, 600, 1023, 1.0), ch1 = Curve(10, 100, 0, 1023, 1023, 2.0);
  ExpectColoured(lut, 0, ch0, colours[0]);
  ExpectColoured(lut, 1, ch0, colours[1]);
  ExpectColoured(lut, 2, ch1, colours[2]);

  // Creation without channels succeeds, but building from it is refused.
  CKvLutParamMCH tableless;
  ASSERT_EQ(tableless.Create(0, 3, nullptr, 8), KV_OK);
  EXPECT_EQ(KV_LutBuildFromLutParamMCH(&lut, &tableless, nullptr), KV_ERR_INVALID_DATA);
  CKvLutParamMCH fresh;  // never created: no depth
  EXPECT_EQ(KV_LutBuildFromLutParamMCH(&lut, &fresh, nullptr), KV_ERR_INVALID_DATA);
}

TEST(DisplayLutMCH, OneComponentWithPaletteOverItsWholeRange) {
  CKvLutParamMCH p;
  const uint32_t table[] = {1};
  // Window 40 to 200, palette 9, outside mode 2, compared with the palette-range fill over the
  // whole 0 to 255 destination.
  ASSERT_EQ(p.Create(1, 1, table, 8), KV_OK);
  p.SetMin(0, 40);
  p.SetMax(0, 200);
  p.SetGradient(9);
  p.SetOutside(2);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildFromLutParamMCH(&lut, &p, nullptr), KV_OK);
  SKvLut grey, want;
  KV_LutAllocMono(&grey, 8, 8);
  KV_LutFillGamma(&grey, 0, 40, 0, 200, 255, 1.0);
  KV_LutAlloc(&want, 8, 1, 8, 3);
  ASSERT_EQ(KV_LutFillPaletteRange8(&want, &grey, 9, 0, 255, 40, 200), KV_OK);
  for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(Packed(lut, 0, v), Packed(want, 0, v)) << v;
  EXPECT_TRUE(lut.aCompMask.IsSet(0));
}

// ---- picture buffers ------------------------------------------------------

struct Pic : SKvPicBuf {
  // Allocates on construction and frees in the destructor.
  Pic(uint32_t w, uint32_t h, uint32_t bpc, uint32_t comps) {
    KV_PicBufInit(this);
    EXPECT_EQ(KV_PicBufAlloc(this, w, h, 0, bpc, comps, true), KV_OK);
  }
  ~Pic() { KV_PicBufFree(this); }
  template <class T>
  T* Row(uint32_t y) {
    // Rows are uiWidthBytes apart; T indexes samples within a row.
    return reinterpret_cast<T*>(static_cast<uint8_t*>(pData) + size_t{y} * uiWidthBytes);
  }
};

TEST(DisplayLutPicBuf, ApplyPicksTheConversionByLayout) {
  // Both are 5 by 3; the grey samples reach 3602, inside the 4096 levels.
  Pic grey(5, 3, 12, 1), rgb(5, 3, 8, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) grey.Row<uint16_t>(y)[x] = static_cast<uint16_t>(x * 900 + y);
  SKvLutParam p;
  SKvLut lut;
  const uint32_t green = 0x00FF00;
  ASSERT_EQ(KV_LutBuildMono(&lut, &p, 12, &green, nullptr), KV_OK);
  ASSERT_EQ(KV_PicBufApplyLut(&rgb, &grey, &lut), KV_OK);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      const uint32_t v = x * 900 + y;
      EXPECT_EQ(rgb.Row<uint8_t>(y)[3 * x + 1], LutEntry(lut, 0, v, 1));
      // Byte 0 is blue, zero for a green colour.
      EXPECT_EQ(rgb.Row<uint8_t>(y)[3 * x], 0u);
    }

  // Same layout on both sides: every component through the one table.
  Pic two(4, 2, 8, 2), twoOut(4, 2, 8, 2);
  // Two samples per pixel, so index 5 of row 1 is pixel 2's second sample.
  two.Row<uint8_t>(1)[5] = 10;
  SKvLut inverse;
  KV_LutAllocMono(&inverse, 8, 8);
  // Falling fill: 10 maps to 245 and the untouched 0 to 255.
  KV_LutFillLinear(&inverse, 0, 0, 255, 255, 0);
  ASSERT_EQ(KV_PicBufApplyLut(&twoOut, &two, &inverse), KV_OK);
  EXPECT_EQ(twoOut.Row<uint8_t>(1)[5], 245u);
  EXPECT_EQ(twoOut.Row<uint8_t>(0)[0], 255u);

  Pic deep(5, 3, 16, 3), one(5, 3, 8, 1), small(4, 3, 8, 3);
  // A 16-bit three-component source onto an 8-bit single-component destination is unsupported;
  // width 4 against 5 is an argument error.
  EXPECT_EQ(KV_PicBufApplyLut(&one, &deep, &lut), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_PicBufApplyLut(&small, &grey, &lut), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufApplyLut(nullptr, &grey, &lut), KV_ERR_ARGUMENT);
  // A block shorter than the rows it claims is not written through.
  Pic cut(5, 3, 8, 3);
  // uiSize shrunk to one row for the refusal, then restored so the destructor sees the full block.
  cut.uiSize = cut.uiWidthBytes;
  EXPECT_EQ(KV_PicBufApplyLut(&cut, &grey, &lut), KV_ERR_ARGUMENT);
  cut.uiSize = uint64_t{cut.uiWidthBytes} * 3;
}

TEST(DisplayLutPicBuf, CopyCompsKeepsTheLeadingSamplesAndClearsTheRest) {
  // three's row y holds 100y + i + 1 across its nine samples.
  Pic three(3, 2, 16, 3), four(4, 3, 16, 4), two(2, 2, 16, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t i = 0; i < 9; ++i) three.Row<uint16_t>(y)[i] = static_cast<uint16_t>(100 * y + i + 1);
  // Row 0 of four is prefilled so untouched and cleared samples can be told apart.
  for (uint32_t i = 0; i < 16; ++i) four.Row<uint16_t>(0)[i] = 0xEEEE;
  ASSERT_EQ(KV_PicBufCopyComps(&four, &three), KV_OK);
  EXPECT_EQ(four.Row<uint16_t>(0)[4], 4u);  // pixel 1, sample 0
  EXPECT_EQ(four.Row<uint16_t>(0)[7], 0u);  // fourth sample cleared
  EXPECT_EQ(four.Row<uint16_t>(0)[12], 0xEEEEu);  // past the common width: untouched
  // Row 1, pixel 0, sample 2: 100 + 2 + 1.
  EXPECT_EQ(four.Row<uint16_t>(1)[2], 103u);
  // With fewer components each pixel keeps its first two samples, so pixel 1 of row 1 takes 104
  // and 105.
  ASSERT_EQ(KV_PicBufCopyComps(&two, &three), KV_OK);
  EXPECT_EQ(two.Row<uint16_t>(1)[2], 104u);
  EXPECT_EQ(two.Row<uint16_t>(1)[3], 105u);

  Pic bytes(3, 2, 8, 3);
  // Differing depths are refused.
  EXPECT_EQ(KV_PicBufCopyComps(&bytes, &three), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufCopyComps(nullptr, &three), KV_ERR_INVALID_DATA);
  // A size below the rows claimed is refused, then restored before the destructor.
  four.uiSize = 8;
  EXPECT_EQ(KV_PicBufCopyComps(&four, &three), KV_ERR_INVALID_DATA);
  four.uiSize = uint64_t{four.uiWidthBytes} * 3;
}

TEST(DisplayLutPicBuf, ZeroDataClearsTheWholeBlock) {
  Pic p(3, 3, 8, 1);
  // Every byte is set first, so a missed byte would show.
  for (uint64_t i = 0; i < p.uiSize; ++i) static_cast<uint8_t*>(p.pData)[i] = 0x77;
  ASSERT_EQ(KV_PicBufZeroData(&p), KV_OK);
  for (uint64_t i = 0; i < p.uiSize; ++i) ASSERT_EQ(static_cast<uint8_t*>(p.pData)[i], 0u);
  EXPECT_EQ(KV_PicBufZeroData(nullptr), KV_ERR_INVALID_DATA);
  // Initialised but given a size without any allocation; refused.
  SKvPicBuf broken;
  KV_PicBufInit(&broken);
  broken.uiSize = 10;
  EXPECT_EQ(KV_PicBufZeroData(&broken), KV_ERR_INVALID_DATA);
}

}  // namespace
