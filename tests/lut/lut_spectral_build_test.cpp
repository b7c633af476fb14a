/*
 * Tests how a LUT's per-component mixing records (offset, scale, gamma, colour) are built from
 * spectral LUT parameters. KV_LutBuildSpectral takes an SKvLutParam made by SpectralParam. It
 * either allocates the LUT or fills records already made with KV_LutAlloc and
 * KV_LutAllocCompParam. The KV_LutBuildFromLutParamSpectral* functions take the grouped,
 * custom-colour and true-colour parameter classes and set up the LUT format themselves.
 * ExpectRecords checks every record against an expected offset, scale and colour, and against one
 * shared gamma. In the traced cases, a record's offset is the negated parameter offset and its
 * scale the gain divided by the build scale, then adjusted for groups, ordinary channels and node
 * interpolation.
 */
#include "lut/lut_spectral_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/result_codes.h"
#include "imaging/hsi.h"
#include "lut/lut.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_tables.h"

namespace {

using kv::detail::kLutComponents;
using kv::detail::kLutShared;

// The colour that the class builds give to ordinary, non-spectral channels.
constexpr uint32_t kWhite = 0xFFFFFF;

// One distinct colour per component; 0x010203 times 300 still fits in 32 bits.
std::vector<uint32_t> Colours(uint32_t n) {
  std::vector<uint32_t> c;
  for (uint32_t i = 0; i < n; ++i) c.push_back(0x010203u * (i + 1));
  return c;
}

// Spectral parameters: n spectral components of comps, one group per run of
// `groups` (sizes), group g's offset g + 1 and gain 2 (g + 1).
std::unique_ptr<SKvLutParam> SpectralParam(uint32_t mode, uint32_t n, uint32_t comps,
                                           const std::vector<uint32_t>& groups) {
  auto p = std::make_unique<SKvLutParam>();
  p->SetColorSpace(4, 0, comps, n);
  SKvLUTDataSpectral& s = p->sLutDataSpectral;
  s.m_uiSpectralColorMode = mode;
  uint32_t c = 0;
  for (uint32_t g = 0; g < groups.size(); ++g)
    for (uint32_t k = 0; k < groups[g]; ++k) p->sCompLutParam[c++].uiGroup = g;
  // The group count follows the number of runs, and components past the sum of the runs keep their
  // default uiGroup.
  s.m_uiGroupCount = static_cast<uint32_t>(groups.size());
  EXPECT_EQ(s.ResizeGroups(s.m_uiGroupCount), KV_OK);
  for (uint32_t g = 0; g < groups.size(); ++g) {
    s.SetOffset(g, g + 1.0);
    s.SetGain(g, 2.0 * (g + 1));
  }
  // Every record's dGamma is expected to equal this value.
  p->dGammaSrc = 0.8;
  return p;
}

struct Record {
  double offset, scale;
  uint32_t colour;
};

// The records must exist and number exactly want.size(). Gamma and colour are compared exactly,
// offsets and scales to within a few ulps.
void ExpectRecords(const SKvLut& lut, const std::vector<Record>& want, double gamma) {
  ASSERT_NE(lut.pCompParam, nullptr);
  ASSERT_EQ(lut.m_uiCompParamCount, want.size());
  for (size_t c = 0; c < want.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(lut.pCompParam[c].dOffset, want[c].offset);
    EXPECT_DOUBLE_EQ(lut.pCompParam[c].dScale, want[c].scale);
    EXPECT_EQ(lut.pCompParam[c].dGamma, gamma);
    EXPECT_EQ(lut.pCompParam[c].uiColor, want[c].colour);
  }
}

TEST(LutBuildSpectral, AllocatesRecordsAndTakesTheSpectralValues) {
  // True colour: one offset and gain for every spectral component.
  auto p = SpectralParam(KV_SPECTRAL_TRUE_COLOR, 4, 4, {4});
  // These replace group 0's helper values. Offset 10 and gain 3 with build scale 2 give records of
  // (-10, 3 / 2 = 1.5).
  p->sLutDataSpectral.SetOffset(0, 10.0);
  p->sLutDataSpectral.SetGain(0, 3.0);
  // Cleared so the check below shows that the build writes the spectral count, 4, back into the
  // parameters.
  p->sLutDataSpectral.m_uiLutNonTransmittedComponentCount = 0;
  SKvLut lut;
  const std::vector<uint32_t> colours = Colours(4);
  ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 4, 4, 2.0), KV_OK);
  EXPECT_EQ(lut.uiSrcComp, 4);
  EXPECT_EQ(p->sLutDataSpectral.m_uiLutNonTransmittedComponentCount, 4u);
  // True-colour mode keeps no palette, so the gradient is -1.
  EXPECT_EQ(lut.m_iGradient, -1);
  std::vector<Record> want;
  for (uint32_t c = 0; c < 4; ++c) want.push_back({-10.0, 1.5, colours[c]});
  ExpectRecords(lut, want, 0.8);
}

TEST(LutBuildSpectral, PaletteOnlyInGreyScaleMode) {
  // A palette is kept only in grey-scale mode and only while the gradient fits in a byte (0 to
  // 255). 256 or any other mode gives -1.
  struct Case {
    uint32_t mode, gradient;
    int32_t want;
  } cases[] = {{KV_SPECTRAL_GRAY_SCALE, 5, 5},
               {KV_SPECTRAL_GRAY_SCALE, 255, 255},
               {KV_SPECTRAL_GRAY_SCALE, 256, -1},
               {KV_SPECTRAL_TRUE_COLOR, 5, -1},
               {KV_SPECTRAL_GROUPED_COLORS, 5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gradient);
    auto p = SpectralParam(c.mode, 3, 3, {3});
    p->uiGradient = c.gradient;
    SKvLut lut;
    const std::vector<uint32_t> colours = Colours(3);
    ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 3, 3, 1.0), KV_OK);
    EXPECT_EQ(lut.m_iGradient, c.want);
  }
}

TEST(LutBuildSpectral, GroupedGainsWeightedByVisibleComponents) {
  // Groups of 3 and 5 (S = 8), all visible: x 8 / 6 and x 8 / 10. Group
  // offsets 1 and 2, gains 2 and 4.
  auto p = SpectralParam(KV_SPECTRAL_GROUPED_COLORS, 8, 8, {3, 5});
  SKvLut lut;
  // The records are preallocated for 8 source components, so the build fills them instead of
  // allocating.
  ASSERT_EQ(KV_LutAlloc(&lut, 12, 8, 8, 3), KV_OK);
  ASSERT_NE(KV_LutAllocCompParam(&lut), nullptr);
  const std::vector<uint32_t> colours = Colours(8);
  ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 8, 8, 1.0), KV_OK);
  std::vector<Record> want;
  for (uint32_t c = 0; c < 8; ++c)
    want.push_back(c < 3 ? Record{-1.0, 2.0 * 8 / 6, colours[c]} : Record{-2.0, 4.0 * 8 / 10, colours[c]});
  ExpectRecords(lut, want, 0.8);

  // Group 1's first component hidden: it keeps its gain; 7 visible.
  lut.aCompMask.Set(3, false);
  ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 8, 8, 1.0), KV_OK);
  // With 7 visible, group 0 becomes 2 x 7 / 6 = 2.333, while every component of group 1, the
  // hidden one included, takes the bare gain 4.
  for (uint32_t c = 0; c < 8; ++c) want[c].scale = c < 3 ? 2.0 * 7 / 6 : 4.0;
  ExpectRecords(lut, want, 0.8);
}

TEST(LutBuildSpectral, TransmittedComponentsTakeTheirOwnWindow) {
  // 3 spectral components and 2 transmitted ones of a 12-bit LUT: the
  // spectral part is halved, each transmitted component gets
  // (min source - min destination at 12 bits, max dst / max src x 0.5).
  auto p = SpectralParam(KV_SPECTRAL_TRUE_COLOR, 3, 5, {3});
  // With transmitted components present, gain 4 over build scale 2 is halved again: 4 / 2 x 0.5 =
  // 1.
  p->sLutDataSpectral.SetGain(0, 4.0);
  p->SetCompMinSrc(3, 0.25);
  p->SetCompMaxSrc(3, 0.5);
  p->SetCompMaxDst(3, 0.75);
  p->SetCompMinSrc(4, 0.0);
  p->SetCompMinDst(4, 0.5);  // above the source minimum: a negative offset
  p->SetCompMaxSrc(4, 0.0);  // no source range: a large finite gain
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 12, 5, 8, 3), KV_OK);
  ASSERT_NE(KV_LutAllocCompParam(&lut), nullptr);
  const std::vector<uint32_t> colours = Colours(5);
  ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 3, 5, 2.0), KV_OK);
  // The expected offsets come from the parameters' own 12-bit conversions rather than being
  // hard-coded.
  const double off3 = double(p->GetCompMinSrcAtBpc(3, 12)) - p->GetCompMinDstAtBpc(3, 12);
  const double off4 = double(p->GetCompMinSrcAtBpc(4, 12)) - p->GetCompMinDstAtBpc(4, 12);
  EXPECT_LT(off4, 0.0);
  // Component 3 gets 0.75 / 0.5 x 0.5 = 0.75. Component 4 has no source range, so its gain is
  // capped at 100000 before halving. Neither transmitted record is divided by the build scale 2.
  ExpectRecords(lut,
                {{-1.0, 1.0, colours[0]},
                 {-1.0, 1.0, colours[1]},
                 {-1.0, 1.0, colours[2]},
                 {-off3, p->GetCompMaxDst(3) / p->GetCompMaxSrc(3) * 0.5, colours[3]},
                 {-off4, 100000.0 * 0.5, colours[4]}},
                0.8);
}

TEST(LutBuildSpectral, ScaleThatIsNoPositiveNumberCountsAsOne) {
  // No visible spectral component gives a scale of 0: the gains stay finite.
  for (double scale : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(scale);
    auto p = SpectralParam(KV_SPECTRAL_TRUE_COLOR, 2, 2, {2});
    SKvLut lut;
    const std::vector<uint32_t> colours = Colours(2);
    ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 2, 2, scale), KV_OK);
    // Group 0's gain 2 divided by a scale taken as 1 stays 2.
    EXPECT_EQ(lut.pCompParam[0].dScale, 2.0);
    EXPECT_EQ(lut.pCompParam[1].dScale, 2.0);
  }
}

TEST(LutBuildSpectral, CountsBeyondTheArraysStayInside) {
  // 200 spectral components: the spectral data describes the first 192; the
  // others are neutral (offset 0, gain 1) and nothing is read past an array.
  auto p = SpectralParam(KV_SPECTRAL_TRUE_COLOR, 200, 200, {192});
  SKvLut lut;
  const std::vector<uint32_t> colours = Colours(200);
  ASSERT_EQ(KV_LutBuildSpectral(&lut, p.get(), colours.data(), 200, 200, 1.0), KV_OK);
  // Records are made for all 200 components, although the spectral arrays stop at 192.
  ASSERT_EQ(lut.m_uiCompParamCount, 200u);
  // Component 191 is the last one in group 0: offset 1 and gain 2, from the helper.
  EXPECT_EQ(lut.pCompParam[191].dOffset, -1.0);
  EXPECT_EQ(lut.pCompParam[191].dScale, 2.0);
  EXPECT_EQ(lut.pCompParam[199].dOffset, 0.0);
  EXPECT_EQ(lut.pCompParam[199].dScale, 1.0);
  EXPECT_EQ(lut.pCompParam[199].uiColor, colours[199]);

  // Records past the picture's components: the colours (comps of them) are
  // not read past their end, and those records add nothing.
  SKvLut wide;
  // Six records, but only four components and four colours are passed in. The two extra records
  // keep their zeroed allocation.
  ASSERT_EQ(KV_LutAlloc(&wide, 8, 6, 8, 3), KV_OK);
  ASSERT_NE(KV_LutAllocCompParam(&wide), nullptr);
  const std::vector<uint32_t> four = Colours(4);
  ASSERT_EQ(KV_LutBuildSpectral(&wide, p.get(), four.data(), 4, 4, 1.0), KV_OK);
  for (uint32_t c = 4; c < 6; ++c) {
    EXPECT_EQ(wide.pCompParam[c].dScale, 0.0);
    EXPECT_EQ(wide.pCompParam[c].uiColor, 0u);
  }

  // A component count a LUT cannot hold, with no records to fill.
  SKvLut none;
  std::vector<uint32_t> many = Colours(300);
  // 300 is more components than a LUT can hold, and 0 gives no records. In both cases the target's
  // records stay unallocated.
  EXPECT_EQ(KV_LutBuildSpectral(&none, p.get(), many.data(), 300, 300, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutBuildSpectral(&none, p.get(), many.data(), 0, 0, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(none.pCompParam, nullptr);
}

TEST(LutBuildSpectral, NullArgumentsWriteNothing) {
  auto p = SpectralParam(KV_SPECTRAL_TRUE_COLOR, 2, 2, {2});
  SKvLut lut;
  const std::vector<uint32_t> colours = Colours(2);
  EXPECT_EQ(KV_LutBuildSpectral(nullptr, p.get(), colours.data(), 2, 2, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutBuildSpectral(&lut, nullptr, colours.data(), 2, 2, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutBuildSpectral(&lut, p.get(), nullptr, 2, 2, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(lut.pCompParam, nullptr);
  // Still the value SpectralParam left, so none of the failed calls wrote it.
  EXPECT_EQ(p->sLutDataSpectral.m_uiLutNonTransmittedComponentCount, 2u);
}

// ------------------------------------------------------------ from classes

// 8-bit classes over `spectral` one-component spectral channels and
// `ordinary` one-component ordinary channels.
std::vector<uint32_t> OneEach(uint32_t channels) {
  // One component per channel, in the form of the per-channel component table that Create takes.
  return std::vector<uint32_t>(channels, 1);
}

TEST(LutBuildFromClass, GroupedSharesGainsBySize) {
  // Groups of 3 and 5 (S = 8) and one ordinary channel; scale 2.
  CKvLutParamSpectralGrouped g;
  const uint32_t sizes[] = {3, 5};
  const std::vector<uint32_t> table = OneEach(9);
  // Two groups of 3 and 5 over 8 spectral components, 9 components in all, with a 12-bit source.
  ASSERT_EQ(g.Create(2, sizes, 8, 9, 9, table.data(), 12), KV_OK);
  g.SetOffset(0, 1.0);
  g.SetGain(0, 3.0);
  g.SetOffset(1, 2.0);
  g.SetGain(1, 5.0);
  g.SetOffset(2, 8.0);  // the ordinary channel's entry
  g.SetGain(2, 6.0);
  // The records drop a group colour's top byte, so 0x11223344 becomes 0x223344.
  g.SetGroupColor(0, 0x11223344);
  g.SetGroupColor(1, 0x00556677);
  g.SetGamma(1.5);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildFromLutParamSpectralGrouped(&lut, &g, 2.0), KV_OK);
  EXPECT_EQ(lut.uiSrcBpc, 12);
  EXPECT_EQ(lut.uiSrcComp, 9);
  EXPECT_EQ(lut.uiDstBpc, 8);
  EXPECT_EQ(lut.uiDstComp, 3);
  EXPECT_EQ(lut.aCompMask.GetCount(0), 9u);
  std::vector<Record> want;
  // Group 0: 3 x 8 / (3 x 2) / 2 = 2; group 1: 5 x 8 / (5 x 2) / 2 = 2. Each gain is spread by its
  // group size and the group count, then divided by the scale.
  for (uint32_t c = 0; c < 3; ++c) want.push_back({-1.0, 3.0 * 8 / (3 * 2) / 2, 0x223344});
  for (uint32_t c = 3; c < 8; ++c) want.push_back({-2.0, 5.0 * 8 / (5 * 2) / 2, 0x556677});
  // The ordinary channel gets offset -(8 / 2 x 0.5) = -2 and gain 6 / 2 x 0.5 = 1.5, in white.
  want.push_back({-(8.0 / 2 * 0.5), 6.0 / 2 * 0.5, kWhite});
  ExpectRecords(lut, want, 1.5);
}

TEST(LutBuildFromClass, GroupedWithoutSizesOrBeyondTheLutFormats) {
  CKvLutParamSpectralGrouped none;
  const std::vector<uint32_t> table = OneEach(2);
  ASSERT_EQ(none.Create(0, nullptr, 2, 2, 2, table.data(), 8), KV_OK);
  SKvLut lut;
  EXPECT_EQ(KV_LutBuildFromLutParamSpectralGrouped(&lut, &none, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(lut.uiSrcComp, 2);  // re-created before the sizes were looked at

  // A 32-bit class has no table format: the failure is reported.
  CKvLutParamSpectralGrouped deep;
  const uint32_t sizes[] = {2};
  ASSERT_EQ(deep.Create(1, sizes, 2, 2, 2, table.data(), 32), KV_OK);
  SKvLut other;
  EXPECT_EQ(KV_LutBuildFromLutParamSpectralGrouped(&other, &deep, 1.0), KV_ERR_ARGUMENT);
  EXPECT_EQ(other.pCompParam, nullptr);
  EXPECT_EQ(KV_LutBuildFromLutParamSpectralGrouped(nullptr, &deep, 1.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutBuildFromLutParamSpectralGrouped(&other, nullptr, 1.0), KV_ERR_INVALID_DATA);
}

class CustomColourBuild : public ::testing::Test {
 protected:
  // Each custom-colour test starts with a freshly created acos table installed.
  void SetUp() override { KV_SetAcosTable(KV_CreateAcosTable()); }
};

TEST_F(CustomColourBuild, NodesInterpolatedOverTheSpectralComponents) {
  // 3 nodes over 9 spectral components sit at 0, 4 and 8.
  CKvLutParamSpectralCustomColor p;
  const std::vector<uint32_t> table = OneEach(9);
  // 3 nodes over 9 channels of one component each, with 8-bit depth.
  ASSERT_EQ(p.Create(3, 9, 9, 9, table.data(), 8), KV_OK);
  const double offsets[] = {0.0, 4.0, 8.0}, gains[] = {1.0, 3.0, 2.0};
  for (uint32_t k = 0; k < 3; ++k) {
    p.SetOffset(k, offsets[k]);
    p.SetGain(k, gains[k]);
  }
  p.SetNodeColor(0, 0x0000FF);
  p.SetNodeColor(2, 0xFF0000);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildFromLutParamSpectralCustomColor(&lut, &p, 1.0), KV_OK);
  std::vector<uint32_t> colours(9);
  ASSERT_EQ(p.GetComponentColors(colours.data()), KV_OK);
  // The gains are linear between nodes: 1 to 3 over components 0 to 4 in steps of 0.5, then 3 to 2
  // over components 4 to 8 in steps of 0.25. The offsets 0, 4, 8 interpolate the same way to c.
  const double wantGain[9] = {1.0, 1.5, 2.0, 2.5, 3.0, 2.75, 2.5, 2.25, 2.0};
  std::vector<Record> want;
  // The expected colours are read back from the class rather than worked out here.
  for (uint32_t c = 0; c < 9; ++c) want.push_back({-double(c), wantGain[c], colours[c]});
  ExpectRecords(lut, want, 1.0);
}

TEST_F(CustomColourBuild, OneNodeNoNodesAndMoreNodesThanComponents) {
  // The last table has a spectral channel without components: 3 nodes over
  // 2 components, two of them at component 0.
  struct Case {
    uint32_t nodes;
    std::vector<uint32_t> table;
  } cases[] = {{1, {1, 1, 1, 1}}, {0, {1, 1, 1, 1}}, {4, {1, 1, 1, 1}}, {3, {1, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    const auto channels = static_cast<uint32_t>(c.table.size());
    uint32_t s = 0;
    for (uint32_t n : c.table) s += n;
    CKvLutParamSpectralCustomColor p;
    ASSERT_EQ(p.Create(c.nodes, channels, channels, s, c.table.data(), 8), KV_OK);
    // The gains are set up to GetNodeCount, so the case with no nodes sets none.
    for (uint32_t k = 0; k < p.GetNodeCount(); ++k) p.SetGain(k, 2.0 + k);
    SKvLut lut;
    ASSERT_EQ(KV_LutBuildFromLutParamSpectralCustomColor(&lut, &p, 1.0), KV_OK);
    for (uint32_t k = 0; k < s; ++k) {
      EXPECT_TRUE(std::isfinite(lut.pCompParam[k].dScale));
      // One node spreads its gain of 2 over every component; no nodes leave the neutral 1.
      if (c.nodes < 2) {
        EXPECT_EQ(lut.pCompParam[k].dScale, c.nodes ? 2.0 : 1.0);
      }
    }
    // With two or more nodes, the last component takes the last node's gain, 2 + nodes - 1.
    if (c.nodes >= 2) {
      EXPECT_EQ(lut.pCompParam[s - 1].dScale, 2.0 + c.nodes - 1);
    }
  }
}

TEST(LutBuildFromClass, TrueColourPaletteAndOrdinaryChannels) {
  struct Case {
    int32_t palette;
    uint8_t layout;
    int32_t gradient;
  } cases[] = {{300, kLutComponents, 44}, {3, kLutShared, 3}, {-1, kLutComponents, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palette);
    // 4 spectral components in 2 channels, 2 ordinary channels of 1.
    CKvLutParamSpectralTrueColor p;
    const uint32_t table[] = {2, 2, 1, 1};
    // Two spectral channels of 2 components each and two one-component ordinary channels: 6
    // components, 10-bit.
    ASSERT_EQ(p.Create(2, 4, 6, table, 10), KV_OK);
    p.SetGradient(c.palette);
    p.SetOffset(0, 4.0);
    p.SetGain(0, 8.0);
    p.SetOffset(1, 6.0);
    p.SetGain(1, 10.0);
    p.SetOffset(2, 2.0);
    p.SetGain(2, 12.0);
    const std::vector<uint32_t> colours = Colours(6);
    SKvLut lut;
    ASSERT_EQ(KV_LutBuildFromLutParamSpectralTrueColor(&lut, &p, colours.data(), 2.0), KV_OK);
    EXPECT_EQ(lut.m_shape.uiLayout, c.layout);
    EXPECT_EQ(lut.m_iGradient, c.gradient);
    std::vector<Record> want;
    // Spectral records get offset -4 and gain 8 / 2 x 0.5 = 2; the gain is halved because ordinary
    // channels exist.
    for (uint32_t k = 0; k < 4; ++k) want.push_back({-4.0, 8.0 / 2 * 0.5, colours[k]});
    // Ordinary channels 4 and 5 take entries 1 and 2: offsets -0.75 and -0.25, gains 1.25 and 1.5.
    want.push_back({-(6.0 / 2 * 0.5 / 2), 10.0 / 2 * 0.5 / 2, colours[4]});
    want.push_back({-(2.0 / 2 * 0.5 / 2), 12.0 / 2 * 0.5 / 2, colours[5]});
    ExpectRecords(lut, want, 1.0);
  }
  // Without ordinary channels the spectral gain is not halved.
  CKvLutParamSpectralTrueColor only;
  const uint32_t table[] = {3};
  ASSERT_EQ(only.Create(1, 1, 3, table, 8), KV_OK);
  only.SetGain(0, 6.0);
  const std::vector<uint32_t> colours = Colours(3);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildFromLutParamSpectralTrueColor(&lut, &only, colours.data(), 3.0), KV_OK);
  // Gain 6 over scale 3 gives 2, with no halving.
  EXPECT_EQ(lut.pCompParam[2].dScale, 2.0);
  // A null colour array is refused.
  EXPECT_EQ(KV_LutBuildFromLutParamSpectralTrueColor(&lut, &only, nullptr, 3.0),
            KV_ERR_INVALID_DATA);
}

}  // namespace
