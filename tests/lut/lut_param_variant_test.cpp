/*
 * Tests how SKvLutParam and SKvRatioParam records are written to and read back from CKvVariant
 * item trees. KV_LutParamToVariant writes a form of named items, and KV_LutParamFromVariant reads
 * such a form into a record that already exists. Fill gives the record non-default values so that
 * a round trip can be compared field by field. Other tests build variants by hand. They check how
 * the reader treats missing items, other value types, out-of-range counts and unknown modes, and
 * how the writer limits the number of component items.
 */
#include "lut/lut_param_variant.h"

#include <gtest/gtest.h>

#include "base/result_codes.h"
#include "base/variant.h"
#include "lut/lut_param.h"

namespace {

// A record with something other than its default in every field of the form.
void Fill(SKvLutParam& p) {
  p.uiGradient = 5;
  p.uiOutside = 2;
  p.uiMinSrc = 1000;
  p.uiMaxSrc = 60000;
  p.dGammaSrc = 1.7;
  p.uiMinDst = 12;
  p.uiMaxDst = 50000;
  p.uiColorSpace = 3;
  p.uiRepresentation = 2;
  p.uiLutComponentCount = 6;
  p.bColorOverExp = true;
  p.uiOverExpColor = 0x00FF00;
  p.bColorUnderExp = true;
  p.uiUnderExpColor = 0x123456;
  p.bIsFloat = true;  // not part of the form
  p.fMinSrc = 0.25f;
  // Each component slot gets its own values, and the groups cycle 0, 1, 2, so a reader that drops
  // or shifts a slot is caught.
  for (uint32_t i = 0; i < KV_LUT_MAX_COMPONENTS; ++i) {
    SKvCompLutParam& c = p.sCompLutParam[i];
    c.uiMinSrc = static_cast<uint16_t>(i * 3);
    c.uiMaxSrc = static_cast<uint16_t>(65535 - i);
    c.dGammaSrc = 1.0 + i / 64.0;
    c.uiMinDst = static_cast<uint16_t>(i);
    c.uiMaxDst = static_cast<uint16_t>(60000 + i);
    c.uiGroup = i % 3;
  }
  SKvLUTDataSpectral& s = p.sLutDataSpectral;
  // The group arrays are sized to 3 before anything below writes to them. An ASSERT inside a void
  // helper returns only from Fill, so the calling test goes on even if this fails.
  ASSERT_EQ(s.ResizeGroups(3), KV_OK);
  s.m_uiGroupCount = 3;
  s.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
  // Modes 0 and 3 are written only through their first element and only when they are allocated.
  // Modes 1 and 2 are indexed per group in the loop below.
  if (s.m_ppdGain[0]) *s.m_ppdGain[0] = 2.5;
  if (s.m_ppdOffset[3]) *s.m_ppdOffset[3] = -7.0;
  for (uint32_t g = 0; g < 3; ++g) {
    s.m_pGroupedColors[g] = 0x01000000 | (0x10 << g);
    s.m_pCustomColors[g] = 0x20 << g;
    s.m_ppdGain[1][g] = 1.5 + g;
    s.m_ppdOffset[1][g] = -1.0 - g;
    s.m_ppdGain[2][g] = 3.5 + g;
    s.m_ppdOffset[2][g] = 4.0 + g;
  }
}

TEST(LutParamVariant, RecordReadsBackFromItsForm) {
  SKvLutParam p;
  Fill(p);
  CKvVariant v;
  ASSERT_EQ(KV_LutParamToVariant(v, p), KV_OK);
  SKvLutParam back;
  ASSERT_EQ(KV_LutParamFromVariant(back, v), KV_OK);
  EXPECT_EQ(back.uiGradient, 5u);
  EXPECT_EQ(back.uiOutside, 2);
  EXPECT_EQ(back.uiMinSrc, 1000u);
  EXPECT_EQ(back.uiMaxSrc, 60000u);
  EXPECT_EQ(back.dGammaSrc, 1.7);
  EXPECT_EQ(back.uiMinDst, 12u);
  EXPECT_EQ(back.uiMaxDst, 50000u);
  EXPECT_EQ(back.uiColorSpace, 3u);
  EXPECT_EQ(back.uiRepresentation, 2u);
  EXPECT_EQ(back.uiLutComponentCount, 6u);
  EXPECT_TRUE(back.bColorOverExp);
  EXPECT_EQ(back.uiOverExpColor, 0x00FF00u);
  EXPECT_TRUE(back.bColorUnderExp);
  EXPECT_EQ(back.uiUnderExpColor, 0x123456u);
  EXPECT_FALSE(back.bIsFloat);  // the float window keeps the reader's defaults
  EXPECT_EQ(back.fMinSrc, 0.0f);
  for (uint32_t i = 0; i < KV_LUT_MAX_COMPONENTS; ++i) {
    const SKvCompLutParam &a = p.sCompLutParam[i], &b = back.sCompLutParam[i];
    ASSERT_EQ(b.uiMinSrc, a.uiMinSrc) << i;
    ASSERT_EQ(b.uiMaxSrc, a.uiMaxSrc) << i;
    ASSERT_EQ(b.dGammaSrc, a.dGammaSrc) << i;
    ASSERT_EQ(b.uiMinDst, a.uiMinDst) << i;
    ASSERT_EQ(b.uiMaxDst, a.uiMaxDst) << i;
    ASSERT_EQ(b.uiGroup, a.uiGroup) << i;
  }
  // The per-group loop below indexes 0 to 2, so exactly 3 allocated groups must come back, not
  // just a count of 3.
  const SKvLUTDataSpectral &s = p.sLutDataSpectral, &t = back.sLutDataSpectral;
  EXPECT_EQ(t.m_uiGroupCount, 3u);
  ASSERT_EQ(t.m_uiGroupAlloc, 3u);
  EXPECT_EQ(t.m_uiSpectralColorMode, KV_SPECTRAL_GROUPED_COLORS);
  // The single-value modes are compared only where the source allocated them, as Fill wrote them.
  for (uint32_t mode : {0u, 3u})
    if (s.m_ppdGain[mode]) {
      EXPECT_EQ(*t.m_ppdGain[mode], *s.m_ppdGain[mode]);
      EXPECT_EQ(*t.m_ppdOffset[mode], *s.m_ppdOffset[mode]);
    }
  for (uint32_t g = 0; g < 3; ++g) {
    EXPECT_EQ(t.m_pGroupedColors[g], s.m_pGroupedColors[g]);
    EXPECT_EQ(t.m_pCustomColors[g], s.m_pCustomColors[g]);
    for (uint32_t mode : {1u, 2u}) {
      EXPECT_EQ(t.m_ppdGain[mode][g], s.m_ppdGain[mode][g]);
      EXPECT_EQ(t.m_ppdOffset[mode][g], s.m_ppdOffset[mode][g]);
    }
  }
}

// 300 does not fit in a byte. The form stores 300 - 256 = 44, and the reader returns that.
TEST(LutParamVariant, WriterKeepsTheTargetsTypeChangeSettingAndGradientByte) {
  SKvLutParam p;
  p.uiGradient = 300;
  CKvVariant v(kv_uint32{9}, CKvStringW(L"old"));
  // The target starts as a plain uint32 named old. Both calls read false, one before the writer
  // and one after, so the writer leaves the setting as it found it.
  EXPECT_FALSE(v.EnableTypeChange(false));
  ASSERT_EQ(KV_LutParamToVariant(v, p), KV_OK);
  EXPECT_FALSE(v.EnableTypeChange(false));
  EXPECT_TRUE(v.GetItem(L"uiGradient") == kv_uint32{44});
  SKvLutParam back;
  KV_LutParamFromVariant(back, v);
  EXPECT_EQ(back.uiGradient, 44u);
}

// Each case maps a non-transmitted count to the number of component items written. 0 gives all
// 192, 1 and 2 give at least 3, and larger counts give one more, up to 192. For example, 10 gives
// 11 items, a00 to a10.
TEST(LutParamVariant, ComponentItemsFollowTheTransmittedCount) {
  const struct Case {
    uint32_t nonTransmitted, items;
  } cases[] = {{0, 192}, {1, 3}, {2, 3}, {10, 11}, {191, 192}, {250, 192}};
  for (const Case& c : cases) {
    SKvLutParam p;
    p.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = c.nonTransmitted;
    CKvVariant v;
    ASSERT_EQ(KV_LutParamToVariant(v, p), KV_OK);
    const CKvVariant* comps = v.FindItem(L"sCompLutParam");
    ASSERT_NE(comps, nullptr);
    EXPECT_EQ(comps->GetItemCount(), static_cast<int>(c.items)) << c.nonTransmitted;
    CKvStringW last;
    // Item names are a followed by the index padded to two digits, so the last of 3 is a02 and the
    // last of 192 is a191.
    last.Format(L"a%02i", static_cast<int>(c.items - 1));
    EXPECT_NE(comps->FindItem(last.GetString()), nullptr) << c.nonTransmitted;
  }
}

TEST(LutParamVariant, ReaderKeepsWhatIsMissingAndConvertsOtherTypes) {
  CKvVariant list;
  list.EnableTypeChange(true);
  list.AddItem(CKvVariant(1000.0, CKvStringW(L"uiMinSrc")));
  list.AddItem(CKvVariant(kv_uint32{0x12345678}, CKvStringW(L"uiMaxDst")));
  list.AddItem(CKvVariant(L"text", CKvStringW(L"dGammaSrc")));
  SKvLutParam p;
  // The form has no component items, so this value set before reading must survive it.
  p.sCompLutParam[4].uiMinDst = 77;
  ASSERT_EQ(KV_LutParamFromVariant(p, list), KV_OK);
  EXPECT_EQ(p.uiMinSrc, 1000u);
  EXPECT_EQ(p.uiMaxDst, 0x5678u);  // low 16 bits
  EXPECT_EQ(p.dGammaSrc, 0.0);     // not a number: 0.0
  EXPECT_EQ(p.uiMaxSrc, 65535u);   // missing: kept
  EXPECT_EQ(p.sCompLutParam[4].uiMinDst, 77u);
}

TEST(LutParamVariant, StoredSpectralValuesStayInsideTheRecord) {
  CKvVariant list;
  list.EnableTypeChange(true);
  // An all-ones group count is more than the record can hold; the check below expects the
  // allocation to stop at KV_LUT_MAX_COMPONENTS.
  list.AddItem(CKvVariant(kv_uint32{0xFFFFFFFF}, CKvStringW(L"uiGroupCount")));
  CKvVariant spectral;
  spectral.EnableTypeChange(true);
  spectral.MakeEmptyList();
  spectral.SetName(CKvStringW(L"sLutDataSpectral"));
  spectral.AddItem(CKvVariant(kv_uint32{9}, CKvStringW(L"uiSpectralColorMode")));
  CKvVariant group;
  group.EnableTypeChange(true);
  group.MakeEmptyList();
  // aGroup191 names the last slot under that cap, so reading its colour shows the arrays were
  // grown to full size.
  group.SetName(CKvStringW(L"aGroup191"));
  group.AddItem(CKvVariant(kv_uint32{0xABCDEF}, CKvStringW(L"uiColorGroup")));
  spectral.AddItem(group);
  list.AddItem(spectral);
  SKvLutParam p;
  // Preset so that the unknown mode 9 can be seen to leave it unchanged.
  p.sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_CUSTOM_COLORS;
  ASSERT_EQ(KV_LutParamFromVariant(p, list), KV_OK);
  const SKvLUTDataSpectral& s = p.sLutDataSpectral;
  EXPECT_EQ(s.m_uiSpectralColorMode, KV_SPECTRAL_CUSTOM_COLORS);  // 9 is no mode
  EXPECT_EQ(s.m_uiGroupAlloc, KV_LUT_MAX_COMPONENTS);
  EXPECT_EQ(s.m_pGroupedColors[191], 0xABCDEFu);
}

TEST(LutParamVariant, RatioParametersDropStoredOffsets) {
  SKvRatioParam r;
  // A default record has dMax 2.0, which the truncation case at the end expects to keep.
  EXPECT_EQ(r.dMax, 2.0);
  r.uiNumer = 3;
  r.uiDenom = 1;
  r.uiNumOffset = 5;
  r.uiDenOffset = 6;
  r.dMin = 0.5;
  r.dMax = 4.0;
  CKvVariant v;
  ASSERT_EQ(KV_RatioParamToVariant(v, r), KV_OK);
  // The writer does store the offsets; only the reader discards them.
  EXPECT_TRUE(v.GetItem(L"uiNumOffset") == kv_uint32{5});
  SKvRatioParam back;
  // Preset to 9 to show that the reader writes 0 rather than leaving the field alone.
  back.uiNumOffset = 9;
  ASSERT_EQ(KV_RatioParamFromVariant(back, v), KV_OK);
  EXPECT_EQ(back.uiNumer, 3u);
  EXPECT_EQ(back.uiDenom, 1u);
  EXPECT_EQ(back.uiNumOffset, 0u);
  EXPECT_EQ(back.uiDenOffset, 0u);
  EXPECT_EQ(back.dMin, 0.5);
  EXPECT_EQ(back.dMax, 4.0);

  CKvVariant wide;
  wide.EnableTypeChange(true);
  // The form holds only uiNumer, so the other fields keep their defaults, and 300 is cut to 300 -
  // 256 = 44.
  wide.AddItem(CKvVariant(kv_uint32{300}, CKvStringW(L"uiNumer")));
  SKvRatioParam cut;
  KV_RatioParamFromVariant(cut, wide);
  EXPECT_EQ(cut.uiNumer, 44u);  // truncated to the field
  EXPECT_EQ(cut.dMax, 2.0);
}

}  // namespace
