#include "lut/lut_param_convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/result_codes.h"
#include "lut/lut_group_mask.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/range_mask.h"

namespace {

// Parameters with n spectral components of comps in groups of the given
// sizes; group g has offset 10 (g + 1), gain g + 2 and colours 0x10 + g
// (grouped) and 0x20 + g (custom); component c's window is c / 16 .. 1.
std::unique_ptr<SKvLutParam> Param(uint32_t mode, uint32_t n, uint32_t comps,
                                   const std::vector<uint32_t>& groups) {
  auto p = std::make_unique<SKvLutParam>();
  p->SetColorSpace(4, 0, comps, n);
  SKvLUTDataSpectral& s = p->sLutDataSpectral;
  s.m_uiSpectralColorMode = mode;
  uint32_t c = 0;
  for (uint32_t g = 0; g < groups.size(); ++g)
    for (uint32_t k = 0; k < groups[g]; ++k) p->sCompLutParam[c++].uiGroup = g;
  s.m_uiGroupCount = static_cast<uint32_t>(groups.size());
  EXPECT_EQ(s.ResizeGroups(s.m_uiGroupCount), KV_OK);
  for (uint32_t g = 0; g < groups.size(); ++g) {
    s.SetOffset(g, 10.0 * (g + 1));
    s.SetGain(g, g + 2.0);
    s.m_pGroupedColors[g] = 0x10 + g;
    s.m_pCustomColors[g] = 0x20 + g;
  }
  for (uint32_t k = 0; k < comps; ++k) p->SetCompMinSrc(k, k / 16.0);
  p->dGammaSrc = 0.7;
  p->uiGradient = 6;
  return p;
}

TEST(LutParamToRGB, EffectiveWindowsAndRefusedDepth) {
  auto p = Param(KV_SPECTRAL_TRUE_COLOR, 0, 3, {});
  p->SetCompMaxSrc(1, 0.5);
  p->SetCompGammaSrc(2, 2.0);
  CKvLutParamRGB rgb;
  ASSERT_EQ(KV_LutParamToRGB(&rgb, p.get(), 12), KV_OK);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(rgb.GetMin(k), p->GetEffMinSrcAtBpc(k, 12));
    EXPECT_EQ(rgb.GetMax(k), p->GetEffMaxSrcAtBpc(k, 12));
    EXPECT_EQ(rgb.GetMaxDst(k), p->GetEffMaxDstAtBpc(k, 12));
    EXPECT_EQ(rgb.GetGamma(k), p->GetEffGamma(k));
  }
  EXPECT_LT(rgb.GetMax(1), 4095u);
  // A depth the class refuses is reported, not answered with success.
  CKvLutParamRGB fresh;
  EXPECT_EQ(KV_LutParamToRGB(&fresh, p.get(), 7), KV_ERR_INVALID_DATA);
  EXPECT_EQ(fresh.GetBpc(), 0u);
  EXPECT_EQ(KV_LutParamToRGB(nullptr, p.get(), 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutParamToRGB(&fresh, nullptr, 8), KV_ERR_INVALID_DATA);
}

TEST(LutParamToMCH, GlobalWindowForOneComponentFirstComponentOtherwise) {
  auto p = Param(KV_SPECTRAL_TRUE_COLOR, 0, 5, {});
  p->SetMinSrc(0.25);
  p->uiOutside = 2;
  CKvLutParamMCH one;
  ASSERT_EQ(KV_LutParamToMCH(&one, p.get(), 1, 1, nullptr, 8), KV_OK);
  EXPECT_EQ(one.GetMin(0), p->GetMinSrcAtBpc(8));
  EXPECT_EQ(one.GetGamma(0), 0.7);
  EXPECT_EQ(one.GetGradient(), 6u);
  EXPECT_EQ(one.GetOutside(), 2u);

  const uint32_t table[] = {2, 2, 1};
  CKvLutParamMCH mch;
  ASSERT_EQ(KV_LutParamToMCH(&mch, p.get(), 3, 5, table, 10), KV_OK);
  const uint32_t first[] = {0, 2, 4};
  for (uint32_t ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(mch.GetMin(ch), p->GetEffMinSrcAtBpc(first[ch], 10));
    EXPECT_EQ(mch.GetMax(ch), p->GetEffMaxSrcAtBpc(first[ch], 10));
  }
  const uint32_t bad[] = {2, 2};
  EXPECT_EQ(KV_LutParamToMCH(&mch, p.get(), 2, 5, bad, 10), KV_ERR_INVALID_DATA);
}

TEST(LutParamToSpectral, GroupedTakesGroupsAndOrdinaryChannels) {
  // 8 spectral one-component channels in groups of 3, 5 and a transmitted
  // channel whose source maximum is 0.
  auto p = Param(KV_SPECTRAL_GROUPED_COLORS, 8, 9, {3, 5});
  p->SetCompMaxSrc(8, 0.0);
  const std::vector<uint32_t> table(9, 1);
  CKvLutParamSpectralGrouped g;
  ASSERT_EQ(KV_LutParamToSpectralGrouped(&g, p.get(), 8, 9, 9, table.data(), 8), KV_OK);
  ASSERT_EQ(g.GetGroupCount(), 2u);
  EXPECT_EQ(g.puiGroupSize[0], 3u);
  EXPECT_EQ(g.puiGroupSize[1], 5u);
  EXPECT_EQ(g.GetOffset(0), 10.0);
  EXPECT_EQ(g.GetGain(1), 3.0);
  EXPECT_EQ(g.GetGroupColor(1), 0x11u);
  EXPECT_EQ(g.GetOffset(2), double(p->GetEffMinSrcAtBpc(8, 8)));
  EXPECT_EQ(g.GetGain(2), 100000.0);
  EXPECT_EQ(g.GetGamma(), 0.7);

  // The parameters now hold groups of 4 and 4: an object of 2 groups takes
  // the new sizes.
  auto q = Param(KV_SPECTRAL_GROUPED_COLORS, 8, 9, {4, 4});
  ASSERT_EQ(KV_LutParamToSpectralGrouped(&g, q.get(), 8, 9, 9, table.data(), 8), KV_OK);
  EXPECT_EQ(g.puiGroupSize[0], 4u);
  EXPECT_EQ(g.puiGroupSize[1], 4u);

  // Ordinary channels need the component table.
  EXPECT_EQ(KV_LutParamToSpectralGrouped(&g, p.get(), 8, 9, 9, nullptr, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutParamToSpectralGrouped(nullptr, p.get(), 8, 9, 9, table.data(), 8),
            KV_ERR_INVALID_DATA);
}

TEST(LutParamToSpectral, OrdinaryChannelReadsItsFirstComponent) {
  // One spectral channel of 4 components, then an ordinary channel: its
  // window is component 4's, not component 1's.
  auto p = Param(KV_SPECTRAL_TRUE_COLOR, 4, 5, {4});
  const uint32_t table[] = {4, 1};
  CKvLutParamSpectralTrueColor t;
  ASSERT_EQ(KV_LutParamToSpectralTrueColor(&t, p.get(), 1, 2, 5, table, 8), KV_OK);
  EXPECT_EQ(t.GetOffset(1), double(p->GetEffMinSrcAtBpc(4, 8)));
  EXPECT_NE(t.GetOffset(1), double(p->GetEffMinSrcAtBpc(1, 8)));
  EXPECT_EQ(t.GetOffset(0), 10.0);
  EXPECT_EQ(t.GetGain(0), 2.0);
  EXPECT_EQ(t.GetGradient(), 6);
  EXPECT_EQ(t.GetGamma(), 0.7);
}

TEST(LutParamToSpectral, CustomColourNodesAndNoGroups) {
  auto p = Param(KV_SPECTRAL_CUSTOM_COLORS, 6, 6, {2, 2, 2});
  const std::vector<uint32_t> table(6, 1);
  CKvLutParamSpectralCustomColor c;
  ASSERT_EQ(KV_LutParamToSpectralCustomColor(&c, p.get(), 6, 6, 6, table.data(), 8), KV_OK);
  ASSERT_EQ(c.GetNodeCount(), 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(c.GetOffset(k), 10.0 * (k + 1));
    EXPECT_EQ(c.GetGain(k), k + 2.0);
    EXPECT_EQ(c.GetNodeColor(k), 0x20u + k);
  }

  // No spectral component: no group. Grouped sets only the gamma, true
  // colour keeps entry 0 instead of taking the -1 of a missing group.
  auto none = Param(KV_SPECTRAL_GROUPED_COLORS, 0, 2, {});
  const std::vector<uint32_t> two(2, 1);
  CKvLutParamSpectralGrouped g;
  ASSERT_EQ(KV_LutParamToSpectralGrouped(&g, none.get(), 0, 2, 2, two.data(), 8), KV_OK);
  EXPECT_EQ(g.GetGroupCount(), 0u);
  EXPECT_EQ(g.GetBpc(), 0u);
  EXPECT_EQ(g.GetGamma(), 0.7);
  CKvLutParamSpectralTrueColor t;
  ASSERT_EQ(KV_LutParamToSpectralTrueColor(&t, none.get(), 0, 2, 2, two.data(), 8), KV_OK);
  EXPECT_EQ(t.GetOffset(0), 0.0);
  EXPECT_EQ(t.GetGain(0), 1.0);
}

TEST(LutParamToSpectral, ParametersAreOnlyRead) {
  // A single run of 8 components differs from the 3 groups the record
  // claims: the conversion regroups its own copy.
  auto p = Param(KV_SPECTRAL_GROUPED_COLORS, 8, 8, {8});
  p->sLutDataSpectral.m_uiGroupCount = 3;
  const std::vector<uint32_t> table(8, 1);
  CKvLutParamSpectralGrouped g;
  ASSERT_EQ(KV_LutParamToSpectralGrouped(&g, p.get(), 8, 8, 8, table.data(), 8), KV_OK);
  EXPECT_EQ(g.GetGroupCount(), 3u);
  EXPECT_EQ(p->sLutDataSpectral.m_uiGroupCount, 3u);
  for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(p->sCompLutParam[c].uiGroup, 0u);
}

// ----------------------------------------------------------- mask translation

std::vector<uint32_t> Members(const CKvRangeMask& m) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < m.GetSize(); ++i)
    if (m.IsSet(i)) out.push_back(i);
  return out;
}

CKvRangeMask MaskOf(uint32_t size, const std::vector<uint32_t>& members) {
  CKvRangeMask m;
  m.SetSize(size);
  for (uint32_t i : members) m.Set(i, true);
  return m;
}

TEST(LutGroupMask, ComponentsToGroupsAndBack) {
  // Groups {0, 1}, {2, 3}, {4, 5} and transmitted components 6, 7.
  auto p = Param(KV_SPECTRAL_GROUPED_COLORS, 6, 8, {2, 2, 2});
  struct Case {
    std::vector<uint32_t> comps, groups, back;
  } cases[] = {
      {{0, 5}, {0, 2}, {0, 1, 4, 5}},
      {{3, 7}, {1, 3}, {2, 3, 6, 7}},
      // The last transmitted component decides the pseudo-group; a visible
      // transmitted component marks no spectral group.
      {{6}, {}, {}},
      {{7}, {3}, {6, 7}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.comps));
    const CKvRangeMask comps = MaskOf(8, c.comps);
    CKvRangeMask groups, back;
    ASSERT_EQ(KV_LutCompMaskToGroupMask(&groups, &comps, p.get(), 8), KV_OK);
    EXPECT_EQ(groups.GetSize(), 4u);
    EXPECT_EQ(Members(groups), c.groups);
    ASSERT_EQ(KV_LutGroupMaskToCompMask(&back, &groups, p.get(), 8), KV_OK);
    EXPECT_EQ(back.GetSize(), 8u);
    EXPECT_EQ(Members(back), c.back);
  }
  // Without transmitted components there is no pseudo-group.
  CKvRangeMask groups;
  const CKvRangeMask all = MaskOf(6, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(KV_LutCompMaskToGroupMask(&groups, &all, p.get(), 6), KV_OK);
  EXPECT_EQ(Members(groups), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(groups.GetSize(), 3u);
}

TEST(LutGroupMask, StoredGroupsOutsideTheCountAndWrongModes) {
  auto p = Param(KV_SPECTRAL_CUSTOM_COLORS, 4, 4, {2, 2});
  p->sCompLutParam[3].uiGroup = 0xFFFFFFFF;  // as read from a damaged record
  p->sCompLutParam[2].uiGroup = 7;
  CKvRangeMask groups;
  const CKvRangeMask all = MaskOf(4, {0, 1, 2, 3});
  ASSERT_EQ(KV_LutCompMaskToGroupMask(&groups, &all, p.get(), 4), KV_OK);
  EXPECT_EQ(groups.GetSize(), 2u);
  EXPECT_EQ(Members(groups), (std::vector<uint32_t>{0}));
  // A group count read from a file cannot size a mask past the components.
  p->sLutDataSpectral.m_uiGroupCount = 0xFFFFFFFF;
  ASSERT_EQ(KV_LutCompMaskToGroupMask(&groups, &all, p.get(), 4), KV_OK);
  EXPECT_EQ(groups.GetSize(), KV_LUT_MAX_COMPONENTS);

  for (uint32_t mode : {KV_SPECTRAL_TRUE_COLOR, KV_SPECTRAL_GRAY_SCALE}) {
    p->sLutDataSpectral.m_uiSpectralColorMode = mode;
    EXPECT_EQ(KV_LutCompMaskToGroupMask(&groups, &all, p.get(), 4), KV_ERR_INVALID_DATA);
    EXPECT_EQ(KV_LutGroupMaskToCompMask(&groups, &all, p.get(), 4), KV_ERR_INVALID_DATA);
  }
  EXPECT_EQ(KV_LutCompMaskToGroupMask(nullptr, &all, p.get(), 4), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutGroupMaskToCompMask(&groups, nullptr, p.get(), 4), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutGroupMaskToCompMask(&groups, &all, nullptr, 4), KV_ERR_INVALID_DATA);
}

}  // namespace
