/*
 * Checks SKvLutParam, the LUT parameter record that holds a global window, a destination range and
 * a gamma, plus 192 per-component entries and spectral group data. Global levels are stored as
 * 16-bit values and rescaled to any depth on read. Per-component windows are fractions inside the
 * global window, and the effective getters combine the two. The tests cover defaults, equality
 * with a gamma tolerance, Reset, deep copies whose spectral part points back at its own record,
 * layout-gated copying, merging the global window into the components, and the one-group selection
 * check.
 */
#include "lut/lut_param.h"

#include "lut/range_mask.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The record is large; keep it off the test's stack.
std::unique_ptr<SKvLutParam> NewParam() {
  return std::make_unique<SKvLutParam>();
}

TEST(LutParam, DefaultsAreNeutral) {
  auto p = NewParam();
  EXPECT_TRUE(p->IsDefault());
  EXPECT_TRUE(*p == *NewParam());
  // The spectral part keeps a pointer back to the record that owns it.
  EXPECT_EQ(p->sLutDataSpectral.m_pLutParam, p.get());
  EXPECT_EQ(p->uiMaxSrc, 65535);
  EXPECT_EQ(p->uiOverExpColor, 0xFFu);
  EXPECT_EQ(p->sCompLutParam[191].uiMaxDst, 65535);
  EXPECT_EQ(p->sCompLutParam[191].fMaxSrc, 1.0f);
  EXPECT_EQ(p->sLutDataSpectral.m_uiGroupCount, 3u);
  EXPECT_EQ(p->sLutDataSpectral.GetSpectralColorMode(), 0u);
}

TEST(LutParam, GlobalAccessorsAndDepths) {
  auto p = NewParam();
  // SetMinSrc takes a fraction and stores it as 16 bits: 1.0 gives 65535, and 0.5 gives 32767.5
  // truncated to 32767, which reads as 127 at 8 bits.
  p->SetMinSrc(1.0);
  EXPECT_EQ(p->uiMinSrc, 65535);
  EXPECT_EQ(p->GetMinSrcAtBpc(8), 255u);
  EXPECT_EQ(p->GetMinSrcAtBpc(12), 4095u);
  p->SetMinSrc(0.5);
  EXPECT_EQ(p->uiMinSrc, 32767);
  EXPECT_EQ(p->GetMinSrcAtBpc(8), 127u);
  // Values outside 0..1 and depths past 32 bits are held at the ends.
  p->SetMaxSrc(3.0);
  EXPECT_EQ(p->uiMaxSrc, 65535);
  p->SetMinDst(-2.0);
  EXPECT_EQ(p->uiMinDst, 0);
  // Depths past 32 are held at 32 bits, so the full maximum reads as 0xFFFFFFFF.
  EXPECT_EQ(p->GetMaxSrcAtBpc(40), 4294967295u);
  // In float mode the getters read the float window instead, clamping below at 0 and truncating:
  // -5.5 gives 0 and 300.7 gives 300.
  p->bIsFloat = true;
  p->fMinSrc = -5.5f;
  p->fMaxSrc = 300.7f;
  EXPECT_EQ(p->GetMinSrcAtBpc(8), 0u);
  EXPECT_EQ(p->GetMaxSrcAtBpc(8), 300u);
  p->SetMaxSrc(12.5);
  EXPECT_EQ(p->fMaxSrc, 12.5f);
}

TEST(LutParam, EffectiveWindow) {
  auto p = NewParam();
  // Global window 16384..49152 out of 65535; component 3 at its default 0..1 has the same
  // effective window.
  p->uiMinSrc = 16384;
  p->uiMaxSrc = 49152;
  EXPECT_DOUBLE_EQ(p->GetEffMinSrc(3), 16384 / 65535.0);
  EXPECT_DOUBLE_EQ(p->GetEffMaxSrc(3), 49152 / 65535.0);
  // A component minimum of 65535, the fraction 1, puts the effective minimum at the global
  // maximum; at 8 bits 49152 / 65535 x 255 = 191.25 reads as 191.
  p->sCompLutParam[3].uiMinSrc = 65535;
  EXPECT_DOUBLE_EQ(p->GetEffMinSrc(3), 49152 / 65535.0);
  EXPECT_EQ(p->GetEffMinSrcAtBpc(3, 8), 191u);
  EXPECT_FLOAT_EQ(p->GetEffMinSrcValue(3, 8), 49152 / 65535.0f * 255.0f);
  // The effective gamma is the product of the two: 2.0 x 0.25 = 0.5.
  p->dGammaSrc = 2.0;
  p->sCompLutParam[3].dGammaSrc = 0.25;
  EXPECT_DOUBLE_EQ(p->GetEffGamma(3), 0.5);
  // A component destination maximum of 0 makes the effective maximum 0 whatever the global value
  // is.
  p->uiMaxDst = 32768;
  p->sCompLutParam[3].uiMaxDst = 0;
  EXPECT_EQ(p->GetEffMaxDstAtBpc(3, 16), 0u);

  auto f = NewParam();
  f->bIsFloat = true;
  f->fMinSrc = 10.0f;
  f->fMaxSrc = 110.0f;
  f->SetCompMinSrc(2, 0.25);
  // Float window 10..110 with a component minimum of 0.25 gives 10 + 0.25 x 100 = 35 as a value.
  EXPECT_FLOAT_EQ(f->GetEffMinSrcValue(2, 8), 35.0f);
  EXPECT_EQ(f->GetEffMinSrcAtBpc(2, 8), 28u);  // trunc(0.25 x 110 + 0.5)
  EXPECT_EQ(f->GetCompMinSrcAtBpc(2, 8), 28u);
}

// Component indices past the 192 entries answer for a neutral component and
// are not written (ASan would see any access past the table).
TEST(LutParam, ComponentIndexPastTheTable) {
  auto p = NewParam();
  p->uiMinSrc = 1000;
  // For out-of-table indices, including 0xFFFFFFFF, setters change nothing and getters give min 0
  // and gamma 1, so the effective minimum is the global 1000 / 65535.
  for (uint32_t comp : {192u, 254u, 0xFFFFFFFFu}) {
    p->SetCompMinSrc(comp, 0.5);
    p->SetCompMaxDst(comp, 0.1);
    p->SetCompGammaSrc(comp, 4.0);
    EXPECT_EQ(p->GetCompMinSrc(comp), 0.0);
    EXPECT_EQ(p->GetCompGammaSrc(comp), 1.0);
    EXPECT_DOUBLE_EQ(p->GetEffMinSrc(comp), 1000 / 65535.0);
  }
  EXPECT_FALSE(p->IsDefault());  // only the global minimum moved
  p->uiMinSrc = 0;
  EXPECT_TRUE(p->IsDefault());
}

TEST(LutParam, DefaultnessAndEquality) {
  struct Case {
    const char* name;
    std::function<void(SKvLutParam&)> change;
    bool stillDefault, stillEqual;
  } cases[] = {
      {"gamma within tolerance", [](SKvLutParam& p) { p.dGammaSrc = 1.0005; }, true, true},
      {"gamma past tolerance", [](SKvLutParam& p) { p.dGammaSrc = 1.002; }, false, false},
      {"component gamma", [](SKvLutParam& p) { p.sCompLutParam[100].dGammaSrc = 1.5; }, false,
       false},
      {"component group", [](SKvLutParam& p) { p.sCompLutParam[7].uiGroup = 2; }, true, false},
      {"palette", [](SKvLutParam& p) { p.uiGradient = 4; }, true, false},
      {"exposure colour", [](SKvLutParam& p) { p.uiUnderExpColor = 9; }, true, false},
      {"float window ignored for integers", [](SKvLutParam& p) { p.fMaxSrc = 7.0f; }, true, true},
      {"float window",
       [](SKvLutParam& p) {
         p.bIsFloat = true;
         p.fMaxSrc = 7.0f;
       },
       false, false},
      {"destination", [](SKvLutParam& p) { p.uiMaxDst = 100; }, false, false},
      {"group count", [](SKvLutParam& p) { p.sLutDataSpectral.m_uiGroupCount = 2; }, true, false},
      {"true-colour gain", [](SKvLutParam& p) { p.sLutDataSpectral.SetGain(0, 2.0); }, true, false},
      {"grey-scale gain ignored in true colour",
       [](SKvLutParam& p) { *p.sLutDataSpectral.m_ppdGain[KV_SPECTRAL_GRAY_SCALE] = 2.0; }, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = NewParam();
    auto changed = NewParam();
    c.change(*changed);
    EXPECT_EQ(changed->IsDefault(), c.stillDefault);
    EXPECT_EQ(*changed == *base, c.stillEqual);
    // Both directions are checked so that equality is seen to be symmetric.
    EXPECT_EQ(*base == *changed, c.stillEqual);
  }
  auto a = NewParam();
  auto b = NewParam();
  for (SKvLutParam* p : {a.get(), b.get()})
    p->sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
  b->sLutDataSpectral.SetGain(2, 2.0);
  EXPECT_TRUE(*a == *b);  // a has no per-group arrays yet: nothing to compare
  // Once a has per-group arrays, b's gain 2.0 on group 2 shows up as a difference.
  a->sLutDataSpectral.ResizeGroups(3);
  EXPECT_FALSE(*a == *b);
}

TEST(LutParam, ResetKeepsGroupsAndColours) {
  auto p = NewParam();
  p->uiMinSrc = 500;
  p->dGammaSrc = 3.0;
  // Component 4 gets non-default values, including group 2, which Reset must keep.
  p->sCompLutParam[4] = {10, 20, 2.0, 30, 40, 2, 0.5f, 0.6f};
  p->bColorOverExp = true;
  p->uiOverExpColor = 0x00FF00;
  p->uiGradient = 3;
  p->sLutDataSpectral.SetGain(0, 5.0);
  // Reset returns the windows and gammas to default and the spectral gains to 1, but keeps groups,
  // exposure colours and the gradient.
  p->Reset();
  EXPECT_TRUE(p->IsDefault());
  EXPECT_EQ(p->sCompLutParam[4].uiGroup, 2u);
  EXPECT_TRUE(p->bColorOverExp);
  EXPECT_EQ(p->uiOverExpColor, 0x00FF00u);
  EXPECT_EQ(p->uiGradient, 3u);
  EXPECT_EQ(p->sLutDataSpectral.GetGain(0), 1.0);
}

TEST(LutParam, CopiesAreDeepAndPointAtThemselves) {
  auto src = NewParam();
  src->sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_CUSTOM_COLORS;
  src->sLutDataSpectral.SetColor(1, 0x123456);
  src->sLutDataSpectral.SetGain(1, 4.0);
  src->uiMinSrc = 77;
  auto dst = NewParam();
  *dst = *src;
  // Assignment points the spectral back-pointer at the destination and gives it its own colour
  // array.
  EXPECT_EQ(dst->sLutDataSpectral.m_pLutParam, dst.get());
  EXPECT_NE(dst->sLutDataSpectral.m_pCustomColors, src->sLutDataSpectral.m_pCustomColors);
  EXPECT_TRUE(*dst == *src);
  dst->sLutDataSpectral.SetGain(1, 9.0);
  // Changing the copy's gain leaves the source's gain at 4.0.
  EXPECT_EQ(src->sLutDataSpectral.GetGain(1), 4.0);
  EXPECT_FALSE(*dst == *src);

  auto copy = std::make_unique<SKvLutParam>(*src);
  EXPECT_EQ(copy->sLutDataSpectral.m_pLutParam, copy.get());
  EXPECT_EQ(copy->sLutDataSpectral.m_pCustomColors[1], 0x123456u);
  EXPECT_EQ(copy->uiMinSrc, 77);
  *copy = *copy;
  EXPECT_TRUE(*copy == *src);
}

TEST(LutParam, CopyIfSameLayoutAndColourSpace) {
  auto dst = NewParam();
  dst->SetColorSpace(1, 0, 5, 5);
  // After SetColorSpace(1, 0, 5, 5) the record counts one LUT component and one non-transmitted
  // component.
  EXPECT_EQ(dst->uiLutComponentCount, 1u);
  EXPECT_EQ(dst->sLutDataSpectral.m_uiLutNonTransmittedComponentCount, 1u);
  auto src = NewParam();
  src->SetColorSpace(4, 0, 6, 6);
  src->uiMinSrc = 99;
  // The layouts differ, so nothing is copied and the minimum stays 0; after matching the layout
  // the minimum 99 is copied.
  dst->CopyIfSameLayout(*src);
  EXPECT_EQ(dst->uiMinSrc, 0);
  dst->SetColorSpace(4, 0, 6, 6);
  dst->CopyIfSameLayout(*src);
  EXPECT_EQ(dst->uiMinSrc, 99);
  // Regrouped afterwards: six components in three groups.
  EXPECT_EQ(dst->sCompLutParam[5].uiGroup, 2u);
  auto colours = NewParam();
  colours->uiGradient = 6;
  colours->uiOutside = 2;
  colours->bColorUnderExp = true;
  // CopyColorSettings brings over the gradient, the outside mode and the exposure flags without
  // touching the window.
  dst->CopyColorSettings(*colours);
  EXPECT_EQ(dst->uiGradient, 6u);
  EXPECT_EQ(dst->uiOutside, 2);
  EXPECT_TRUE(dst->bColorUnderExp);
  EXPECT_EQ(dst->uiMinSrc, 99);
}

TEST(LutParam, MergeGlobalIntoComponents) {
  auto p = NewParam();
  p->uiMinSrc = 16384;
  p->uiMaxSrc = 49152;
  p->dGammaSrc = 2.0;
  p->uiMaxDst = 32768;
  p->sCompLutParam[1].dGammaSrc = 1.5;
  p->sCompLutParam[1].uiMaxSrc = 0;  // the component's maximum at the global minimum
  // After the merge the global window is 0..65535 with gamma 1, and each component holds its own
  // window composed with the former global one: component 1's gamma becomes 1.5 x 2.0 = 3.0, and
  // its max of 0 maps to the global minimum 16384.
  p->MergeGlobalIntoComponents();
  EXPECT_EQ(p->uiMinSrc, 0);
  EXPECT_EQ(p->uiMaxSrc, 65535);
  EXPECT_EQ(p->dGammaSrc, 1.0);
  EXPECT_EQ(p->sCompLutParam[0].uiMinSrc, 16384);
  EXPECT_EQ(p->sCompLutParam[0].uiMaxSrc, 49152);
  EXPECT_EQ(p->sCompLutParam[0].uiMaxDst, 32768);
  EXPECT_EQ(p->sCompLutParam[0].dGammaSrc, 2.0);
  EXPECT_EQ(p->sCompLutParam[1].dGammaSrc, 3.0);
  EXPECT_EQ(p->sCompLutParam[1].uiMaxSrc, 16384);
  // The float fractions are rewritten too: 1.0 for component 0's full window and 0.0 for component
  // 1's collapsed one.
  EXPECT_FLOAT_EQ(p->sCompLutParam[0].fMaxSrc, 1.0f);
  EXPECT_FLOAT_EQ(p->sCompLutParam[1].fMaxSrc, 0.0f);
  // Effective values are unchanged by the merge.
  EXPECT_NEAR(p->GetEffMaxSrc(0), 49152 / 65535.0, 1e-4);

  // An empty global window does not divide by zero.
  auto empty = NewParam();
  empty->uiMinSrc = empty->uiMaxSrc = 1000;
  empty->MergeGlobalIntoComponents();
  EXPECT_EQ(empty->sCompLutParam[0].fMinSrc, 0.0f);

  auto f = NewParam();
  f->bIsFloat = true;
  f->dGammaSrc = 2.0;
  f->sCompLutParam[0].fMinSrc = 0.3f;
  // In float mode the record is default after the merge, though a gamma of 2.0 and a component
  // float minimum were set.
  f->MergeGlobalIntoComponents();
  EXPECT_TRUE(f->IsDefault());
}

TEST(LutParam, SelectionInOneGroup) {
  auto p = NewParam();
  p->SetColorSpace(4, 0, 6, 6);
  p->sLutDataSpectral.UpdateGroups(nullptr, true);  // groups 0,0,1,1,2,2
  struct Case {
    uint32_t mode;
    CKvRangeMask selection;
    bool result;
    uint32_t first;  // 99 = untouched
  } cases[] = {
      {KV_SPECTRAL_GROUPED_COLORS, CKvRangeMask(6, 0, 1, 1), true, 0},
      {KV_SPECTRAL_GROUPED_COLORS, CKvRangeMask(6, 2, 3, 1), true, 2},
      {KV_SPECTRAL_GROUPED_COLORS, CKvRangeMask(6, 1, 2, 1), false, 1},
      {KV_SPECTRAL_GROUPED_COLORS, CKvRangeMask(6, 0, 4, 4), true, 0},  // the run from 0 is {0}
      {KV_SPECTRAL_GROUPED_COLORS, CKvRangeMask(300, 250, 260, 1), false, 250},
      {KV_SPECTRAL_CUSTOM_COLORS, CKvRangeMask(6, 0, 1, 1), false, 99},
  };
  // In grouped mode a selection that reaches past the components fails but still writes its first
  // index; custom-colour mode answers false and writes nothing, so first stays 99.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    p->sLutDataSpectral.m_uiSpectralColorMode = c.mode;
    uint32_t first = 99;
    EXPECT_EQ(p->IsSelectionInOneGroup(c.selection, &first), c.result);
    EXPECT_EQ(first, c.first);
  }
  p->sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
  // With 255 non-transmitted components all in group 0, a selection reaching index 254, past the
  // 192 table entries, is still answered as one group.
  p->sLutDataSpectral.m_uiLutNonTransmittedComponentCount = 255;
  for (auto& comp : p->sCompLutParam) comp.uiGroup = 0;
  EXPECT_TRUE(p->IsSelectionInOneGroup(CKvRangeMask(255, 0, 254, 1), nullptr));
}

}  // namespace
