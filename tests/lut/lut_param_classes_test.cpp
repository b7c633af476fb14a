/*
 * Checks the LUT parameter classes. CKvLutParamRGB and CKvLutParamMCH hold per-channel windows and
 * gammas at a bit depth, and the three spectral classes add offsets, gains and node or group
 * colours. Each Create call rescales stored levels from the old depth to the new one. A refused
 * Create or ReadLite must leave the object equal to a copy taken before it. The lite tests write
 * each class with WriteLite, detach the writer into a reader and read it back, and also feed
 * hand-built damaged documents to ReadLite.
 */
#include "lut/lut_param_classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/lite_variant.h"
#include "base/result_codes.h"

namespace {

// White as a 24-bit colour; the spectral classes report it for unset or unknown nodes and groups
// and for components outside the spectral channels.
constexpr uint32_t kWhite = 0xFFFFFF;

TEST(LutParamRGB, CreateRescalesEachLevelFromItsOwnDepth) {
  CKvLutParamRGB p;
  EXPECT_EQ(p.GetMaxDstAtBpc(0, 8), 0u);  // not created: no division by a zero range
  // At 12 bits the full range is 0..4095, so every channel's max and destination max start at
  // 4095.
  ASSERT_EQ(p.Create(12), KV_OK);
  for (uint32_t ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(p.GetMin(ch), 0u);
    EXPECT_EQ(p.GetMax(ch), 4095u);
    EXPECT_EQ(p.GetMaxDst(ch), 4095u);
  }
  ASSERT_EQ(p.SetMin(1, 1000), KV_OK);
  ASSERT_EQ(p.SetMaxDst(2, 99999), KV_OK);  // limited to max
  EXPECT_EQ(p.GetMaxDst(2), 4095u);
  // Going from 12 to 8 bits scales each level by 255/4095 and rounds, so the minimum 1000 becomes
  // trunc(1000 / 4095 x 255 + 0.5) = trunc(62.77) = 62.
  ASSERT_EQ(p.Create(8), KV_OK);
  EXPECT_EQ(p.GetMax(0), 255u);
  EXPECT_EQ(p.GetMaxDst(0), 255u);
  EXPECT_EQ(p.GetMin(1), static_cast<uint32_t>(1000.0 / 4095 * 255 + 0.5));
  ASSERT_EQ(p.Create(16), KV_OK);
  EXPECT_EQ(p.GetMax(2), 65535u);
  EXPECT_EQ(p.GetMaxDst(2), 65535u);
  // GetMaxDstAtBpc rescales the 16-bit destination maximum to the depth asked for: 65535 reads as
  // 255 at 8 bits and 1023 at 10 bits, even for channel index 3.
  EXPECT_EQ(p.GetMaxDstAtBpc(0, 8), 255u);
  EXPECT_EQ(p.GetMaxDstAtBpc(3, 10), 1023u);
  // Only channels 0..2 exist, so setters refuse index 3 while getters answer with neutral values:
  // the full max and gamma 1.
  EXPECT_EQ(p.SetMin(3, 0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(p.GetMax(3), 65535u);
  EXPECT_EQ(p.GetGamma(3), 1.0);

  CKvLutParamRGB shallow;
  // Depths below 8 or above 32 are refused and leave the depth at 0.
  EXPECT_EQ(shallow.Create(7), KV_ERR_INVALID_DATA);
  EXPECT_EQ(shallow.GetBpc(), 0u);
  EXPECT_EQ(shallow.Create(40), KV_ERR_INVALID_DATA);  // levels are 32-bit values
}

TEST(LutParamMCH, CreateKeepsRescaledChannelsAndAddsNeutralOnes) {
  CKvLutParamMCH p;
  const uint32_t table3[] = {2, 2, 1};
  // Table {2, 2, 1} splits 5 components over 3 channels; its entries must sum to the component
  // count.
  ASSERT_EQ(p.Create(3, 5, table3, 12), KV_OK);
  ASSERT_EQ(p.SetMin(0, 100), KV_OK);
  ASSERT_EQ(p.SetMax(1, 2000), KV_OK);
  ASSERT_EQ(p.SetGamma(2, 1.5), KV_OK);
  const uint32_t table4[] = {2, 2, 1, 0};
  // Re-creating with 4 channels at 16 bits keeps channels 0..2, rescaled from 12 to 16 bits, and
  // gives the new channel 3 a neutral window and gamma.
  ASSERT_EQ(p.Create(4, 5, table4, 16), KV_OK);
  EXPECT_EQ(p.GetChannelCount(), 4u);
  // Worked example: 100 at 12 bits becomes trunc(100 / 4095 x 65535 + 0.5) = trunc(1600.87) =
  // 1600.
  const auto rescaled = [](double v) { return static_cast<uint32_t>(v / 4095 * 65535 + 0.5); };
  EXPECT_EQ(p.GetMin(0), rescaled(100));
  EXPECT_EQ(p.GetMax(1), rescaled(2000));
  EXPECT_EQ(p.GetGamma(2), 1.5);
  EXPECT_EQ(p.GetMin(3), 0u);
  EXPECT_EQ(p.GetMax(3), 65535u);
  EXPECT_EQ(p.GetGamma(3), 1.0);
  const uint32_t* table = nullptr;
  ASSERT_EQ(p.GetCompTable(&table), KV_OK);
  EXPECT_EQ(std::vector<uint32_t>(table, table + 4), std::vector<uint32_t>(table4, table4 + 4));
  // A null output pointer is refused.
  EXPECT_EQ(p.GetCompTable(nullptr), KV_ERR_INVALID_DATA);
}

TEST(LutParamMCH, RefusedCreateLeavesTheObjectAsItWas) {
  CKvLutParamMCH p;
  const uint32_t table[] = {2, 2, 1};
  ASSERT_EQ(p.Create(3, 5, table, 8), KV_OK);
  ASSERT_EQ(p.SetMin(2, 7), KV_OK);
  // Snapshot that is compared with operator== after each refused Create.
  const CKvLutParamMCH before = p;
  const uint32_t shortSum[] = {2, 2};
  // Entries that wrap round a 32-bit sum to the component count.
  const uint32_t wrapping[] = {0xFFFFFFFFu, 6};
  struct Case {
    uint32_t channels, components;
    const uint32_t* table;
    uint32_t bpc;
  } cases[] = {{2, 5, shortSum, 8}, {2, 5, wrapping, 8}, {3, 5, table, 7}, {3, 5, table, 33}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.Create(c.channels, c.components, c.table, c.bpc), KV_ERR_INVALID_DATA);
    EXPECT_TRUE(p == before);
  }
  EXPECT_EQ(p.GetChannelCount(), 3u);
  EXPECT_EQ(p.GetMin(2), 7u);
}

TEST(LutParamMCH, SettersLimitValuesAndRefuseChannelsOutside) {
  CKvLutParamMCH p;
  // A component count of 0 with no table is accepted.
  ASSERT_EQ(p.Create(2, 0, nullptr, 8), KV_OK);
  // Values past the depth are limited, so 70000 at 8 bits is stored as 255.
  EXPECT_EQ(p.SetMin(1, 70000), KV_OK);
  EXPECT_EQ(p.GetMin(1), 255u);
  EXPECT_EQ(p.SetMax(2, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(p.SetGamma(2, 2.0), KV_ERR_INVALID_DATA);
  // Getters on an unknown channel answer as a neutral channel: min 0, max 255 at this depth, gamma
  // 1.
  EXPECT_EQ(p.GetMin(9), 0u);
  EXPECT_EQ(p.GetMax(9), 255u);
  EXPECT_EQ(p.GetGamma(9), 1.0);
}

TEST(LutParamMCH, CopyEqualityResetAndDefault) {
  CKvLutParamMCH p;
  const uint32_t table[] = {1, 3};
  ASSERT_EQ(p.Create(2, 4, table, 10), KV_OK);
  // A freshly created object is default; after the max, gradient and outside setters it is not.
  EXPECT_TRUE(p.IsDefault());
  p.SetMax(0, 500);
  p.SetGradient(5);
  p.SetOutside(2);
  EXPECT_FALSE(p.IsDefault());
  CKvLutParamMCH copy(p);
  EXPECT_TRUE(copy == p);
  copy.SetGamma(1, 0.5);
  EXPECT_FALSE(copy == p);
  CKvLutParamMCH other;
  other = copy;
  EXPECT_TRUE(other == copy);
  other.Reset();
  EXPECT_TRUE(other.IsDefault());
  EXPECT_EQ(other.GetGradient(), 5u);  // reset touches the contrast only
  // Assigning a default-constructed object drops the channels to 0, and such an empty object also
  // counts as default.
  other = CKvLutParamMCH();
  EXPECT_EQ(other.GetChannelCount(), 0u);
  EXPECT_TRUE(other.IsDefault());
}

TEST(LutParamSpectral, CreateRefusesMoreSpectralChannelsThanChannels) {
  CKvLutParamSpectralTrueColor t;
  CKvLutParamSpectralCustomColor c;
  CKvLutParamSpectralGrouped g;
  const uint32_t sizes[] = {1, 1};
  // Each spectral class refuses 3 spectral channels over 2 channels; the three Create signatures
  // order their arguments differently.
  EXPECT_EQ(t.Create(3, 2, 0, nullptr, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(c.Create(2, 3, 2, 0, nullptr, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(g.Create(2, sizes, 3, 2, 0, nullptr, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(g.Create(2, nullptr, 2, 3, 0, nullptr, 8), KV_ERR_INVALID_DATA);  // sizes needed
  // After the refusals nothing was created: no channels, offset 0, and the gain setter refuses.
  EXPECT_EQ(t.GetChannelCount(), 0u);
  EXPECT_EQ(t.GetOffset(0), 0.0);
  EXPECT_EQ(t.SetGain(0, 2.0), KV_ERR_INVALID_DATA);
}

TEST(LutParamSpectral, TrueColourEntriesStayWhileTheOtherChannelsStay) {
  CKvLutParamSpectralTrueColor p;
  EXPECT_EQ(p.GetGradient(), -1);
  const uint32_t table[] = {3, 2, 1, 1};
  // Two spectral channels of 4 hold components 3 + 2 = 5; the gain entries are one shared spectral
  // entry plus one per other channel, so 1 + 2 = 3 entries with indices 0..2.
  ASSERT_EQ(p.Create(2, 4, 7, table, 12), KV_OK);
  EXPECT_EQ(p.GetSpectralComponentCount(), 5u);
  ASSERT_EQ(p.SetGain(2, 3.0), KV_OK);  // three entries: spectral, channel 2, channel 3
  EXPECT_EQ(p.SetGain(3, 3.0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(p.GetGain(3), 1.0);
  // With 3 of 5 channels spectral there are still two other channels, so the entry count stays 3
  // and gain 3.0 survives; with 3 of 4 only one other channel remains and the entries start again
  // at gain 1.
  ASSERT_EQ(p.Create(3, 5, 7, nullptr, 16), KV_OK);  // still two other channels
  EXPECT_EQ(p.GetGain(2), 3.0);
  ASSERT_EQ(p.Create(3, 4, 7, nullptr, 16), KV_OK);  // one other channel: entries anew
  EXPECT_EQ(p.GetGain(1), 1.0);
  EXPECT_EQ(p.SetGain(2, 1.0), KV_ERR_INVALID_DATA);
}

TEST(LutParamSpectral, GroupedCreateKeepsAtMostOneGroupPerSpectralChannel) {
  CKvLutParamSpectralGrouped p;
  const uint32_t sizes[] = {2, 1, 3, 9, 9};
  const uint32_t table[] = {2, 1, 3, 0};
  // Sizes {2, 1, 3, 9, 9} name five groups, yet only three are kept because there are three
  // spectral channels; the entries are then those 3 groups plus 1 other channel.
  ASSERT_EQ(p.Create(5, sizes, 3, 4, 6, table, 8), KV_OK);
  EXPECT_EQ(p.GetGroupCount(), 3u);
  EXPECT_EQ(p.SetOffset(3, 4.0), KV_OK);  // 3 groups + 1 other channel
  EXPECT_EQ(p.SetOffset(4, 4.0), KV_ERR_INVALID_DATA);
  const uint32_t* stored = nullptr;
  ASSERT_EQ(p.GetGroupSizes(&stored), KV_OK);
  EXPECT_EQ(std::vector<uint32_t>(stored, stored + 3), (std::vector<uint32_t>{2, 1, 3}));
  EXPECT_EQ(p.GetGroupColor(0), kWhite);
  // Colours keep only their low 24 bits, so 0x12345678 is stored as 0x345678.
  EXPECT_EQ(p.SetGroupColor(1, 0x12345678), KV_OK);
  EXPECT_EQ(p.GetGroupColor(1), 0x345678u);
  EXPECT_EQ(p.SetGroupColor(7, 1), KV_OK);  // ignored
  EXPECT_EQ(p.GetGroupColor(7), kWhite);
  // Same layout: the stored groups stay and the new sizes are not read.
  ASSERT_EQ(p.Create(5, nullptr, 3, 4, 6, table, 8), KV_OK);
  EXPECT_EQ(p.GetGroupColor(1), 0x345678u);
  EXPECT_EQ(p.GetOffset(3), 4.0);
}

TEST(LutParamSpectral, CopiesCompareEqualAndResetRestoresDefaults) {
  CKvLutParamSpectralCustomColor p;
  const uint32_t table[] = {4, 1};
  // Three nodes requested over one spectral channel are cut to one node.
  ASSERT_EQ(p.Create(3, 1, 2, 5, table, 10), KV_OK);
  EXPECT_EQ(p.GetNodeCount(), 1u);
  EXPECT_TRUE(p.IsDefault());
  p.SetNodeColor(0, 0xFF);
  p.SetOffset(1, 2.5);
  p.SetGamma(0.8);
  EXPECT_FALSE(p.IsDefault());
  CKvLutParamSpectralCustomColor copy(p);
  EXPECT_TRUE(copy == p);
  copy.SetNodeColor(0, 0xFF00);
  EXPECT_FALSE(copy == p);
  copy = p;
  EXPECT_TRUE(copy == p);
  copy.Reset();
  EXPECT_TRUE(copy.IsDefault());
  EXPECT_EQ(copy.GetNodeColor(0), 0xFFu);  // colours stay

  CKvLutParamSpectralGrouped g;
  const uint32_t sizes[] = {1, 1};
  ASSERT_EQ(g.Create(2, sizes, 2, 2, 0, nullptr, 8), KV_OK);
  CKvLutParamSpectralGrouped h;
  h = g;
  EXPECT_TRUE(h == g);
  const uint32_t other[] = {2, 1};
  // Writes a group size through the public member so the equality check is seen to compare sizes.
  h.puiGroupSize[0] = other[0];
  EXPECT_FALSE(h == g);
}

TEST(LutParamSpectral, ComponentColoursSpreadNodesOverTheSpectralComponents) {
  CKvLutParamSpectralCustomColor p;
  const uint32_t table[] = {5, 2};
  // Two nodes over one spectral channel of five components are cut to one.
  ASSERT_EQ(p.Create(2, 1, 2, 7, table, 8), KV_OK);
  ASSERT_EQ(p.GetNodeCount(), 1u);  // one spectral channel holds at most one node
  CKvLutParamSpectralCustomColor q;
  const uint32_t table2[] = {1, 4, 2};
  // Table {1, 4, 2} with 2 spectral channels gives 1 + 4 = 5 spectral components; the first node
  // colours component 0 and the last colours component 4, and components 1..3 are blended between
  // them.
  ASSERT_EQ(q.Create(2, 2, 3, 7, table2, 8), KV_OK);
  q.SetNodeColor(0, 0x0000FF);  // red
  q.SetNodeColor(1, 0xFF0000);  // blue
  // Sized to all 7 components: the 2 components of the ordinary channel come back white.
  uint32_t colours[7];
  ASSERT_EQ(q.GetComponentColors(colours), KV_OK);
  EXPECT_EQ(colours[0], 0x0000FFu);
  EXPECT_EQ(colours[4], 0xFF0000u);
  for (uint32_t i = 1; i < 4; ++i) {
    EXPECT_NE(colours[i], 0x0000FFu) << i;
    EXPECT_NE(colours[i], 0xFF0000u) << i;
    EXPECT_EQ(colours[i] & 0x00FF00, 0u) << i;  // hues between red and blue pass magenta
  }
  EXPECT_EQ(colours[5], kWhite);
  EXPECT_EQ(colours[6], kWhite);
  EXPECT_EQ(q.GetComponentColors(nullptr), KV_ERR_INVALID_DATA);
}

TEST(LutParamSpectral, ComponentColoursOfDegenerateLayouts) {
  // One spectral component under two nodes: the node span is zero.
  CKvLutParamSpectralCustomColor one;
  const uint32_t table[] = {1, 1, 1};
  // Table {1, 1, 1} gives 2 spectral components for the two nodes.
  ASSERT_EQ(one.Create(2, 2, 3, 3, table, 8), KV_OK);
  ASSERT_EQ(one.GetSpectralComponentCount(), 2u);
  const uint32_t single[] = {1, 0, 2};
  // Table {1, 0, 2} leaves one spectral component for two nodes: it takes node 0's colour, and
  // component 1 belongs to the ordinary channel and is white.
  ASSERT_EQ(one.Create(2, 2, 3, 3, single, 8), KV_OK);
  one.SetNodeColor(0, 0x00FF00);
  uint32_t colours[3] = {1, 2, 3};
  ASSERT_EQ(one.GetComponentColors(colours), KV_OK);
  EXPECT_EQ(colours[0], 0x00FF00u);
  EXPECT_EQ(colours[1], kWhite);

  // No nodes: every component white rather than left unwritten.
  CKvLutParamSpectralCustomColor none;
  ASSERT_EQ(none.Create(0, 1, 2, 2, nullptr, 8), KV_OK);
  uint32_t two[2] = {1, 2};
  ASSERT_EQ(none.GetComponentColors(two), KV_OK);
  EXPECT_EQ(two[0], kWhite);
  EXPECT_EQ(two[1], kWhite);

  // An unchecked table (component count 0) never writes past the count.
  CKvLutParamSpectralCustomColor unchecked;
  const uint32_t big[] = {50, 50};
  ASSERT_EQ(unchecked.Create(2, 2, 2, 0, big, 8), KV_OK);
  uint32_t guard = 7;
  ASSERT_EQ(unchecked.GetComponentColors(&guard), KV_OK);
  EXPECT_EQ(guard, 7u);
}

// ---- lite form ------------------------------------------------------------

template <class P>
int RoundTrip(const P& p, P* back) {
  // Writes p, moves the written document into a reader and reads it into back; a failed detach is
  // reported as KV_ERR_FAIL.
  CKvLiteVariantW w;
  if (int rc = p.WriteLite(w); rc != KV_OK) return rc;
  CKvLiteVariantR r;
  if (!w.DetachToReader(r)) return KV_ERR_FAIL;
  return back->ReadLite(r);
}

TEST(LutParamClassesLite, EveryClassReadsBackWhatItWrote) {
  CKvLutParamMCH mch;
  const uint32_t t3[] = {2, 2, 1};
  ASSERT_EQ(mch.Create(3, 5, t3, 12), KV_OK);
  mch.SetMin(1, 300);
  mch.SetMax(2, 4000);
  mch.SetGamma(0, 0.7);
  mch.SetOutside(2);
  mch.SetGradient(4);
  CKvLutParamMCH mchBack;
  ASSERT_EQ(RoundTrip(mch, &mchBack), KV_OK);
  // Equality after the round trip covers every value set above, including outside and gradient.
  EXPECT_TRUE(mchBack == mch);

  CKvLutParamRGB rgb;
  ASSERT_EQ(rgb.Create(10), KV_OK);
  rgb.SetMaxDst(1, 800);
  rgb.SetGamma(2, 2.2);
  CKvLutParamRGB rgbBack;
  ASSERT_EQ(RoundTrip(rgb, &rgbBack), KV_OK);
  EXPECT_TRUE(rgbBack == rgb);

  CKvLutParamSpectralTrueColor tc;
  ASSERT_EQ(tc.Create(2, 3, 5, t3, 16), KV_OK);
  tc.SetOffset(1, -12.25);
  tc.SetGain(0, 1.75);
  tc.SetGradient(7);
  CKvLutParamSpectralTrueColor tcBack;
  ASSERT_EQ(RoundTrip(tc, &tcBack), KV_OK);
  EXPECT_TRUE(tcBack == tc);
  EXPECT_EQ(tcBack.GetGradient(), 7);

  CKvLutParamSpectralCustomColor cc;
  ASSERT_EQ(cc.Create(2, 2, 3, 5, t3, 8), KV_OK);
  cc.SetNodeColor(1, 0xFF00FF);
  cc.SetOffset(2, 0.5);  // offsets are doubles in the form, not integers
  CKvLutParamSpectralCustomColor ccBack;
  ASSERT_EQ(RoundTrip(cc, &ccBack), KV_OK);
  EXPECT_TRUE(ccBack == cc);

  CKvLutParamSpectralGrouped gr;
  const uint32_t sizes[] = {3, 1};
  ASSERT_EQ(gr.Create(2, sizes, 2, 3, 5, t3, 14), KV_OK);
  gr.SetGroupColor(0, 0x00FF00);
  gr.SetGain(2, 4.0);
  CKvLutParamSpectralGrouped grBack;
  ASSERT_EQ(RoundTrip(gr, &grBack), KV_OK);
  EXPECT_TRUE(grBack == gr);
}

// A document with the class level filled by fill, read into a prepared
// multichannel object.
int ReadMch(const std::function<void(CKvLiteVariantW&)>& fill, CKvLutParamMCH* p) {
  // The fields go inside a level named after the class, since ReadLite refuses a document without
  // that level, as the empty-reader checks below show.
  CKvLiteVariantW w;
  w.StartLevel(L"CKvLutParamMCH");
  fill(w);
  w.EndLevel();
  CKvLiteVariantR r;
  if (!w.DetachToReader(r)) return KV_ERR_FAIL;
  return p->ReadLite(r);
}

// One aChannel item holding its component count and a minimum of 1.
void Channel(CKvLiteVariantW& w, uint32_t comp) {
  w.StartLevel(L"");
  w.AddUInt32(comp, L"puiComp");
  w.AddUInt32(1, L"uiMin");
  w.EndLevel();
}

TEST(LutParamClassesLite, DamagedFormsAreRefusedAndChangeNothing) {
  const struct Case {
    const char* what;
    std::function<void(CKvLiteVariantW&)> fill;
  } cases[] = {
      {"unknown version", [](CKvLiteVariantW& w) { w.AddInt32(2, L"version"); }},
      {"huge channel count, no items",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(8, L"m_uiBpc");
         // A count of 0xFFFFFFFF with no channel items must be refused with the object unchanged.
         w.AddUInt32(0xFFFFFFFF, L"m_uiChannelCount");
       }},
      {"fewer channel items than the count",
       [](CKvLiteVariantW& w) {
         w.AddUInt32(8, L"m_uiBpc");
         w.AddUInt32(3, L"m_uiChannelCount");
         w.StartLevel(L"aChannel");
         Channel(w, 1);
         w.EndLevel();
       }},
      {"table not summing to the components",
       [](CKvLiteVariantW& w) {
         // One channel claiming 3 components against a component count of 4.
         w.AddUInt32(8, L"m_uiBpc");
         w.AddUInt32(1, L"m_uiChannelCount");
         w.AddUInt32(4, L"m_uiCompCount");
         w.StartLevel(L"aChannel");
         Channel(w, 3);
         w.EndLevel();
       }},
      {"depth below 8", [](CKvLiteVariantW& w) { w.AddUInt32(4, L"m_uiBpc"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKvLutParamMCH p;
    // Each case starts from a one-channel 8-bit object with min 9, so any partial read would show
    // as a difference from before.
    ASSERT_EQ(p.Create(1, 1, nullptr, 8), KV_OK);
    p.SetMin(0, 9);
    const CKvLutParamMCH before = p;
    EXPECT_EQ(ReadMch(c.fill, &p), KV_ERR_INVALID_DATA);
    EXPECT_TRUE(p == before);
  }
  CKvLiteVariantR empty;
  CKvLutParamRGB rgb;
  EXPECT_EQ(rgb.ReadLite(empty), KV_ERR_INVALID_DATA);  // no class level
  CKvLutParamSpectralGrouped g;
  EXPECT_EQ(g.ReadLite(empty), KV_ERR_INVALID_DATA);
}

TEST(LutParamClassesLite, StoredNodesMustFitTheSpectralChannels) {
  CKvLiteVariantW w;
  w.StartLevel(L"CKvLutParamSpectralCustomColor");
  w.AddUInt32(8, L"m_uiBpc");
  w.AddUInt32(1, L"m_uiChannelCount");
  w.AddUInt32(1, L"m_uiSpectralChannelCount");
  w.AddUInt32(2, L"m_uiNodeCount");  // two nodes over one spectral channel
  w.StartLevel(L"aNode");
  for (int i = 0; i < 2; ++i) {
    w.StartLevel(L"");
    w.AddUInt32(0xFF, L"uiColor");
    w.EndLevel();
  }
  w.EndLevel();
  w.StartLevel(L"aChannel");
  w.StartLevel(L"");
  w.EndLevel();
  w.EndLevel();
  w.EndLevel();
  CKvLiteVariantR r;
  ASSERT_NE(w.DetachToReader(r), nullptr);
  CKvLutParamSpectralCustomColor p;
  // Two nodes cannot fit one spectral channel, so the read is refused.
  EXPECT_EQ(p.ReadLite(r), KV_ERR_INVALID_DATA);
  // The refused read leaves the object with no nodes.
  EXPECT_EQ(p.GetNodeCount(), 0u);
}

}  // namespace
