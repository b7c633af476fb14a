/*
 * Exercises the spectral record kept in a LUT parameter block: how components are split into
 * groups, per-group gain, offset and colour under the true-colour, grouped, custom and unknown
 * modes, enabling and removing groups, and copying. Each fixture test starts from a fresh
 * SKvLutParam and reaches its sLutDataSpectral through m_param. WithComponents sets the component
 * count through SetColorSpace, and most tests then call UpdateGroups before any group-wise call.
 * The last test runs without the fixture and checks the HSI colour and node interpolation helpers
 * directly.
 */
#include "lut/lut_param.h"

#include "base/result_codes.h"
#include "imaging/hsi.h"
#include "lut/range_mask.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Packed with red in the low byte and blue in the high byte; these are also the default group
// colours the tests expect.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

class SpectralTest : public ::testing::Test {
 protected:
  // Installed before every test; the fixture-free interpolation test at the end installs the table
  // itself.
  void SetUp() override { KV_SetAcosTable(KV_CreateAcosTable()); }

  // A record with n spectral components, all in group 0.
  SKvLUTDataSpectral& WithComponents(uint32_t n, uint32_t mode = KV_SPECTRAL_TRUE_COLOR) {
    // Only the effect on the component count n is relied on; the record reads that count from the
    // parameter block, so changing it later changes results without touching the record.
    m_param->SetColorSpace(4, 0, n, n);
    m_param->sLutDataSpectral.m_uiSpectralColorMode = mode;
    return m_param->sLutDataSpectral;
  }

  // Reads back the uiGroup that UpdateGroups or RemoveGroup wrote for each of the first n
  // components.
  std::vector<uint32_t> Groups(uint32_t n) const {
    std::vector<uint32_t> g;
    for (uint32_t c = 0; c < n; ++c) g.push_back(m_param->sCompLutParam[c].uiGroup);
    return g;
  }

  // Held by pointer so looping tests can swap in a fresh block, and so a fresh record, for each
  // case.
  std::unique_ptr<SKvLutParam> m_param = std::make_unique<SKvLutParam>();
};

TEST_F(SpectralTest, FreshRecord) {
  SKvLUTDataSpectral& s = m_param->sLutDataSpectral;
  // A record whose block has no components still reports three groups, and a null ends array is
  // accepted.
  EXPECT_EQ(s.UpdateGroups(nullptr, false), 3u);
  EXPECT_EQ(s.GetGain(0), 1.0);
  EXPECT_EQ(s.GetOffset(0), 0.0);
  // Index 3 is past those three groups, so both getters return -1.0 rather than a stored value.
  EXPECT_EQ(s.GetGain(3), -1.0);
  EXPECT_EQ(s.GetOffset(3), -1.0);
  SKvLUTDataSpectral standalone;
  ASSERT_EQ(standalone.ResizeGroups(5), KV_OK);
  // Groups 0 to 2 default to blue, green and red, and any group past the third to blue.
  const uint32_t want[5] = {kBlue, kGreen, kRed, kBlue, kBlue};
  for (uint32_t g = 0; g < 5; ++g) {
    EXPECT_EQ(standalone.m_pGroupedColors[g], want[g]);
    EXPECT_EQ(standalone.m_pCustomColors[g], want[g]);
    EXPECT_EQ(standalone.m_ppdGain[KV_SPECTRAL_GROUPED_COLORS][g], 1.0);
    EXPECT_EQ(standalone.m_ppdOffset[KV_SPECTRAL_CUSTOM_COLORS][g], 0.0);
  }
  // Growing keeps the values already there.
  standalone.m_pGroupedColors[4] = 0x123456;
  ASSERT_EQ(standalone.ResizeGroups(7), KV_OK);
  EXPECT_EQ(standalone.m_pGroupedColors[4], 0x123456u);
  EXPECT_EQ(standalone.m_pGroupedColors[6], kBlue);
  // A count read from a file cannot size the arrays past the components.
  ASSERT_EQ(standalone.ResizeGroups(100000), KV_OK);
  // The allocation is held at KV_LUT_MAX_COMPONENTS however large the request.
  EXPECT_EQ(standalone.m_uiGroupAlloc, KV_LUT_MAX_COMPONENTS);
}

// Components are split into at most three runs, and ends[g] receives the last component index of
// group g. The remainder goes to the first group: seven components give runs of 3, 2 and 2, so
// ends are 2, 4 and 6.
TEST_F(SpectralTest, Regrouping) {
  struct Case {
    uint32_t n;
    std::vector<uint32_t> groups, ends;
  } cases[] = {
      {6, {0, 0, 1, 1, 2, 2}, {1, 3, 5}},
      {2, {0, 1}, {0, 1}},
      {1, {0}, {0}},
      {7, {0, 0, 0, 1, 1, 2, 2}, {2, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // A fresh block per case keeps one case's group numbers from reaching the next.
    m_param = std::make_unique<SKvLutParam>();
    SKvLUTDataSpectral& s = WithComponents(c.n);
    // Sized for the largest component count so UpdateGroups can write every group end.
    uint32_t ends[KV_LUT_MAX_COMPONENTS] = {};
    EXPECT_EQ(s.UpdateGroups(ends, true), c.ends.size());
    EXPECT_EQ(Groups(c.n), c.groups);
    EXPECT_EQ(std::vector<uint32_t>(ends, ends + c.ends.size()), c.ends);
  }
}

// Component counts up to 255 count only the 192 components that exist.
TEST_F(SpectralTest, ComponentCountPastTheTable) {
  // With 255 requested but only 192 components in the table, the three groups take 64 each, so
  // group 2 ends at 191.
  SKvLUTDataSpectral& s = WithComponents(255, KV_SPECTRAL_GROUPED_COLORS);
  uint32_t ends[KV_LUT_MAX_COMPONENTS] = {};
  EXPECT_EQ(s.UpdateGroups(ends, true), 3u);
  EXPECT_EQ(ends[2], 191u);
  CKvRangeMask enabled;
  s.GetEnabledComponents(enabled);
  EXPECT_EQ(enabled.GetCount(-1), 192u);
  std::vector<uint32_t> colours(KV_LUT_MAX_COMPONENTS);
  // The capacity of 255 is not reached: writing stops after the 192 components that exist, the
  // last of them in the red third group.
  EXPECT_EQ(s.GetComponentColors(colours.data(), 255, false, false), 192u);
  EXPECT_EQ(colours[191], kRed);
  std::vector<double> offsets(KV_LUT_MAX_COMPONENTS), gains(KV_LUT_MAX_COMPONENTS);
  s.GetComponentGainOffset(offsets.data(), gains.data());
  EXPECT_EQ(gains[191], 1.0);
  // Indices past the existing components return 0xFFFFFF without reading the table.
  EXPECT_EQ(s.GetComponentColor(200, false), 0xFFFFFFu);
  EXPECT_EQ(s.GetComponentColor(254, false), 0xFFFFFFu);
  EXPECT_EQ(s.GetComponentColor(255, false), 0xFFFFFFu);
}

// True-colour mode keeps one gain and offset for all groups, grouped mode one per group, and
// custom mode treats the groups as nodes and interpolates across components.
TEST_F(SpectralTest, GainAndOffsetByMode) {
  SKvLUTDataSpectral& s = WithComponents(6);
  s.SetGain(2, 3.0);
  EXPECT_EQ(s.GetGain(0), 3.0);  // one value for all groups in true colour
  // Index 5 is past the three groups, so the offset stays at its default.
  s.SetOffset(5, 9.0);           // past the group count: ignored
  EXPECT_EQ(s.GetOffset(0), 0.0);
  s.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
  // Regrouping after the mode switch gives groups 0 to 2 with two components each.
  s.UpdateGroups(nullptr, true);
  s.SetGain(1, 2.0);
  s.SetOffset(2, -4.0);
  EXPECT_EQ(s.GetGain(0), 1.0);
  EXPECT_EQ(s.GetGain(1), 2.0);
  std::vector<double> offsets(6), gains(6);
  s.GetComponentGainOffset(offsets.data(), gains.data());
  // Components 2 and 3 form group 1, so only they pick up gain 2; components 4 and 5 pick up group
  // 2's offset.
  EXPECT_EQ(gains, (std::vector<double>{1, 1, 2, 2, 1, 1}));
  EXPECT_EQ(offsets, (std::vector<double>{0, 0, 0, 0, -4, -4}));
  s.ResetGroupGainOffset(1);
  EXPECT_EQ(s.GetGain(1), 1.0);
  s.ResetGainOffset();
  EXPECT_EQ(s.GetOffset(2), 0.0);

  s.m_uiSpectralColorMode = KV_SPECTRAL_CUSTOM_COLORS;
  // ResizeGroups sizes the arrays only; the group count is set separately.
  s.ResizeGroups(2);
  s.m_uiGroupCount = 2;
  s.SetGain(1, 3.0);
  std::vector<double> nodeGains(5), nodeOffsets(5);
  // The component count changes to five without regrouping, so the two node gains, 1 and 3, spread
  // over five components in steps of (3 - 1) / 4 = 0.5.
  m_param->SetColorSpace(4, 0, 5, 5);
  s.GetComponentGainOffset(nodeOffsets.data(), nodeGains.data());
  EXPECT_EQ(nodeGains, (std::vector<double>{1, 1.5, 2, 2.5, 3}));

  // Mode 9 matches none of the known modes.
  s.m_uiSpectralColorMode = 9;  // unknown mode from a file
  EXPECT_EQ(s.GetGain(0), -1.0);
  s.SetGain(0, 5.0);
  s.GetComponentGainOffset(nodeOffsets.data(), nodeGains.data());
  // In the unknown mode GetGain reports -1.0, and every component still gets the neutral gain 1.0
  // despite SetGain(0, 5.0).
  EXPECT_EQ(nodeGains, (std::vector<double>(5, 1.0)));
}

TEST_F(SpectralTest, EnablingAndRemovingGroups) {
  SKvLUTDataSpectral& s = WithComponents(6, KV_SPECTRAL_GROUPED_COLORS);
  s.UpdateGroups(nullptr, true);
  s.SetGroupEnabled(1, false);
  EXPECT_FALSE(s.IsGroupEnabled(1));
  EXPECT_TRUE(s.IsGroupEnabled(2));
  // Group 3 does not exist, so it reads as not enabled.
  EXPECT_FALSE(s.IsGroupEnabled(3));
  EXPECT_EQ(s.GetEnabledGroupCount(), 2u);
  CKvRangeMask groups, components;
  s.GetEnabledGroups(groups);
  // The group mask is sized to the three groups and the component mask to the six components;
  // disabling group 1 clears its components 2 and 3.
  EXPECT_EQ(groups.GetSize(), 3u);
  EXPECT_TRUE(groups.IsSet(0) && !groups.IsSet(1) && groups.IsSet(2));
  s.GetEnabledComponents(components);
  EXPECT_EQ(components.GetSize(), 6u);
  EXPECT_EQ(components.GetCount(-1), 4u);
  EXPECT_FALSE(components.IsSet(2) || components.IsSet(3));
  s.SetGroupEnabled(1, true);
  // Toggling the enabled state leaves the group's colour bytes as they were.
  EXPECT_EQ(s.m_pGroupedColors[1], kGreen);
  // The record has three groups at this point.
  EXPECT_TRUE(s.HasSeveralGroups(2));
  EXPECT_FALSE(s.HasSeveralGroups(3));
  EXPECT_FALSE(s.CanAddGroup(4));
  EXPECT_TRUE(s.CanAddGroup(3));

  s.SetGain(2, 7.0);
  uint32_t count = 0;
  // Group 2 moves down to index 1 with its colour and gain, and group 1's components join group 0.
  // The new group count is written through the pointer.
  ASSERT_EQ(s.RemoveGroup(1, &count), KV_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(s.m_pGroupedColors[1], kRed);  // red moved down
  EXPECT_EQ(s.GetGain(1), 7.0);
  EXPECT_EQ(Groups(6), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(s.RemoveGroup(2, nullptr), KV_ERR_INVALID_DATA);
  ASSERT_EQ(s.RemoveGroup(0, nullptr), KV_OK);
  // The single remaining group cannot be removed, and count keeps its earlier value.
  EXPECT_EQ(s.RemoveGroup(0, &count), KV_ERR_INVALID_DATA);  // the last group stays
  EXPECT_EQ(count, 2u);
}

// Component colours come from their group's colour. The first flag asks for a high-byte marker on
// the disabled group's components, and the second dims those colours instead.
TEST_F(SpectralTest, GroupedColoursOfComponents) {
  SKvLUTDataSpectral& s = WithComponents(6, KV_SPECTRAL_GROUPED_COLORS);
  s.UpdateGroups(nullptr, true);
  s.SetGroupEnabled(1, false);
  uint32_t colours[8];
  // The fill value shows which slots were written.
  std::fill(std::begin(colours), std::end(colours), 0xDEADu);
  EXPECT_EQ(s.GetComponentColors(colours, 8, false, false), 6u);
  EXPECT_EQ(colours[0], kBlue);
  // Component 2 is in the disabled group 1, yet with both flags off only the colour bytes come
  // back.
  EXPECT_EQ(colours[2], kGreen);  // flag byte cleared
  EXPECT_EQ(colours[5], kRed);
  EXPECT_EQ(colours[6], 0xDEADu);
  s.GetComponentColors(colours, 8, true, false);
  EXPECT_EQ(colours[3], 0xFF000000u | kGreen);
  s.GetComponentColors(colours, 8, true, true);
  EXPECT_EQ(colours[3] >> 24, 0u);  // dimmed colours carry no flag
  EXPECT_LT(colours[3] & 0xFF00, 0xFF00u);
  EXPECT_EQ(colours[2], colours[3]);
  EXPECT_EQ(s.GetComponentColor(3, true), 0xFF000000u | kGreen);
  // The caller's capacity bounds the writing.
  std::fill(std::begin(colours), std::end(colours), 0xDEADu);
  // The capacity of 4 caps the count at 4, below the six components.
  EXPECT_EQ(s.GetComponentColors(colours, 4, false, false), 4u);
  EXPECT_EQ(colours[4], 0xDEADu);
  EXPECT_EQ(s.GetComponentColors(nullptr, 4, false, false), 0u);
}

// Each group acts as a colour node, and component colours are interpolated between node 0 (red)
// and node 1 (green).
TEST_F(SpectralTest, CustomColoursInterpolateBetweenNodes) {
  // Two nodes: the components form two runs of groups.
  SKvLUTDataSpectral& s = WithComponents(20, KV_SPECTRAL_CUSTOM_COLORS);
  // Groups are assigned directly, without UpdateGroups, giving two runs of ten components.
  for (uint32_t c = 10; c < 20; ++c) m_param->sCompLutParam[c].uiGroup = 1;
  s.m_uiGroupCount = 2;
  s.SetColor(0, kRed);
  s.SetColor(1, kGreen);
  uint32_t colours[20];
  ASSERT_EQ(s.GetComponentColors(colours, 20, false, false), 20u);
  EXPECT_EQ(colours[0], kRed);
  EXPECT_EQ(colours[19], kGreen);
  // Green is reached at component 18 already, not only at the last component.
  EXPECT_EQ(colours[18], kGreen);  // reached a little early
  EXPECT_NE(colours[17], kGreen);
  EXPECT_NE(colours[9], kRed);
  EXPECT_NE(colours[9], kGreen);
  // One component: one node, whatever the nodes were.
  m_param->SetColorSpace(4, 0, 1, 1);
  ASSERT_EQ(s.GetComponentColors(colours, 20, false, false), 1u);
  // Only the low 24 bits are compared, since a stored colour may carry a high byte.
  EXPECT_EQ(colours[0], s.m_pCustomColors[0] & 0xFFFFFF);
}

// A group count of 0 or one far past the arrays (both can come from a
// file) writes neutral values and reads nothing past the arrays.
TEST_F(SpectralTest, StoredGroupCountsOutOfReach) {
  // Each of the four components is put in its own group, so group indices reach 3 while the stored
  // count is 0 or 1000.
  for (uint32_t stored : {0u, 1000u}) {
    SCOPED_TRACE(stored);
    m_param = std::make_unique<SKvLutParam>();
    SKvLUTDataSpectral& s = WithComponents(4, KV_SPECTRAL_GROUPED_COLORS);
    for (uint32_t c = 0; c < 4; ++c) m_param->sCompLutParam[c].uiGroup = c;
    s.m_uiGroupCount = stored;
    EXPECT_EQ(s.GetGain(500), -1.0);
    s.SetGain(500, 2.0);
    s.SetColor(500, 1);
    EXPECT_FALSE(s.IsGroupEnabled(500));
    uint32_t colours[4];
    s.m_uiSpectralColorMode = KV_SPECTRAL_CUSTOM_COLORS;
    // In custom mode the count is rebuilt from the four components before any colour is read.
    EXPECT_EQ(s.GetComponentColors(colours, 4, false, false), 4u);  // regroups the four components
    double offsets[4], gains[4];
    s.GetComponentGainOffset(offsets, gains);
    EXPECT_EQ(gains[3], 1.0);
  }
  SKvLUTDataSpectral& s = WithComponents(3, KV_SPECTRAL_GROUPED_COLORS);
  s.m_uiGroupCount = 0;
  // With no components and no groups left, reads report -1.0 and removal fails.
  m_param->SetColorSpace(4, 0, 0, 0);
  EXPECT_EQ(s.GetGain(0), -1.0);
  EXPECT_EQ(s.RemoveGroup(0, nullptr), KV_ERR_INVALID_DATA);
}

// A copy gets its own arrays, sized to the three groups, and no link to a parameter block.
// Changing the copy leaves the original alone.
TEST_F(SpectralTest, CopyKeepsOwnArrays) {
  SKvLUTDataSpectral& s = WithComponents(6, KV_SPECTRAL_GROUPED_COLORS);
  s.UpdateGroups(nullptr, true);
  s.SetGain(2, 5.0);
  *s.m_ppdGain[KV_SPECTRAL_GRAY_SCALE] = 3.0;
  SKvLUTDataSpectral copy(s);
  EXPECT_EQ(copy.m_pLutParam, nullptr);
  EXPECT_EQ(copy.m_uiGroupAlloc, 3u);
  EXPECT_EQ(copy.m_ppdGain[KV_SPECTRAL_GROUPED_COLORS][2], 5.0);
  EXPECT_EQ(*copy.m_ppdGain[KV_SPECTRAL_GRAY_SCALE], 3.0);
  copy.m_ppdGain[KV_SPECTRAL_GROUPED_COLORS][2] = 1.0;
  EXPECT_EQ(s.GetGain(2), 5.0);
  SKvLUTDataSpectral empty;
  // Assigning from an empty record frees the copy's arrays.
  copy = empty;
  EXPECT_EQ(copy.m_uiGroupAlloc, 0u);
  EXPECT_EQ(copy.m_pGroupedColors, nullptr);
}

// The fraction is in units of 1/65536: 0 gives the first colour, 65536 the second, and larger
// values stay at the second. Equal colours give back the same colour.
TEST(SpectralInterpolation, HsiEndpointsAndNodes) {
  KV_SetAcosTable(KV_CreateAcosTable());
  struct Case {
    uint32_t a, b, f, want;
  } cases[] = {
      {kRed, kGreen, 0, kRed},       {kRed, kGreen, 65536, kGreen}, {kRed, kGreen, 900000, kGreen},
      {kGreen, kBlue, 65536, kBlue}, {kRed, kRed, 30000, kRed},     {0, 0, 30000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(KV_ColorInterpolateHSI(c.a, c.b, c.f), c.want);
  }
  const double values[3] = {0.0, 10.0, 4.0};
  const uint32_t positions[3] = {0, 2, 5};
  double out[6] = {};
  // Values at positions 0, 2 and 5 are filled in linearly: 0 to 10 over two steps gives 5, and 10
  // to 4 over three steps gives 8 and 6.
  KV_InterpolateNodes(values, out, 3, positions);
  EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{0, 5, 10, 8, 6, 4}));
}

}  // namespace
