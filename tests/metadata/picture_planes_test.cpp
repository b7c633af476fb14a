/*
 * Tests one plane description's defaults and copying, the mapping between modality masks and the
 * numeric codes of the older forms, and how a list owns its plane and sample-setting arrays.
 * Further tests cover the spectral check, the visible-component count and GetCompColors.
 * GetCompColors fills one colour per component from the plane colours, an optional visible mask,
 * the keep flag and an optional LUT. MakeList builds lists whose list-level component count is the
 * sum of the plane specs. Colors pre-fills its output with 0xDEADBEEF, so any entry the call
 * leaves alone stands out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"
#include "lut/lut_param.h"
#include "lut/range_mask.h"
#include "metadata/picture_planes.h"

namespace {

// A list of planes with the given component counts, colours and masks.
struct PlaneSpec {
  uint32_t comps;
  uint32_t color;
  uint64_t mask;
};

// Create does not set the list's component count, so it is summed from the specs here.
SKvPicturePlanes MakeList(std::initializer_list<PlaneSpec> specs, uint32_t samples = 1) {
  SKvPicturePlanes list;
  EXPECT_EQ(list.Create(static_cast<uint32_t>(specs.size()), samples), KV_OK);
  uint32_t i = 0;
  for (const PlaneSpec& s : specs) {
    list.sPlane[i].uiCompCount = s.comps;
    list.sPlane[i].uiColor = s.color;
    list.sPlane[i].uiModalityMask = s.mask;
    list.uiCompCount += s.comps;
    ++i;
  }
  return list;
}

std::vector<uint32_t> Colors(const SKvPicturePlanes& list, const CKvRangeMask* visible, bool keep,
                             SKvLutParam* lut = nullptr) {
  // The array is sized by the list's component count, which GetCompColors also receives as the
  // capacity.
  std::vector<uint32_t> out(list.uiCompCount, 0xDEADBEEF);
  EXPECT_EQ(list.GetCompColors(out.data(), static_cast<uint32_t>(out.size()), visible, keep, lut),
            KV_OK);
  return out;
}

CKvRangeMask Visible(uint32_t size, std::initializer_list<uint32_t> members) {
  CKvRangeMask mask;
  mask.SetSize(size);
  for (uint32_t m : members) mask.Set(m, true);
  return mask;
}

constexpr uint64_t kSpectral = KV_MODALITY_SPECTRAL;
constexpr uint64_t kBright = KV_MODALITY_BRIGHTFIELD;

}  // namespace

TEST(PicturePlaneDesc, ConstructedAndCopied) {
  SKvPicturePlaneDesc plane;
  // A constructed plane holds one component, mask 1, white and -1 for the pinhole diameter and the
  // channel series index; the lite reader starts from zero components and colour 0 instead.
  EXPECT_EQ(plane.uiCompCount, 1u);
  EXPECT_EQ(plane.uiModalityMask, 1u);
  EXPECT_EQ(plane.uiColor, 0xFFFFFFu);
  EXPECT_EQ(plane.dPinholeDiameter, -1.0);
  EXPECT_EQ(plane.iChannelSeriesIndex, -1);
  EXPECT_EQ(plane.uiSampleIndex, 0u);

  plane.sDescription = L"DAPI";
  plane.pFluorescentProbe.m_sName = L"dye";
  plane.sizeObjFullChip = {2048, 1536};
  SKvPicturePlaneDesc copy;
  // Assignment returns a result code, and the copy keeps its own strings, so changing the source
  // afterwards leaves it unchanged.
  EXPECT_EQ(copy = plane, KV_OK);
  plane.sDescription = L"changed";
  EXPECT_EQ(copy.sDescription, L"DAPI");
  EXPECT_EQ(copy.pFluorescentProbe.m_sName, L"dye");
  EXPECT_EQ(copy.sizeObjFullChip.cy, 1536);
}

TEST(PicturePlaneDesc, ModalityCodesAndMaskCheck) {
  struct Code {
    uint32_t code;
    uint64_t mask;
  };
  // Codes map to masks through a fixed table; unknown codes such as 12 and 999 give 0x101, the
  // same mask as code 0.
  const Code codes[] = {{0, 0x101},     {1, 0x102},     {2, 0x201},  {3, 0x401},    {4, 0x801},
                        {5, 0x10201},   {6, 0x11},      {7, 0x21},   {8, 0x200201}, {9, 0x800201},
                        {10, 0x400201}, {11, 0x800201}, {12, 0x101}, {999, 0x101}};
  for (const Code& c : codes) EXPECT_EQ(KV_ModalityMaskFromCode(c.code), c.mask) << c.code;

  struct Written {
    uint64_t mask;
    uint32_t code;
  };
  // The reverse mapping does not always return the original code: codes 9 and 11 both read as
  // 0x800201, which is written back as 11, and mask 0x1 gives code 0 although code 0 reads as
  // 0x101.
  const Written written[] = {{0x200201, 8}, {0x10201, 5}, {0x400201, 10}, {0x800201, 11},
                             {0x401, 3},    {0x801, 4},   {0x1001, 4},    {0x201, 2},
                             {0x11, 6},     {0x21, 7},    {0x102, 1},     {0x1, 0}};
  for (const Written& c : written)
    EXPECT_EQ(KV_ModalityCodeFromMask(c.mask), c.code) << std::hex << c.mask;

  // The second argument is the plane's component count, which decides whether a
  // widefield-plus-brightfield mask becomes brightfield (2) or falls back to 1.
  EXPECT_EQ(KV_CheckModalityMask(0x200201, 1), 0x200201u);
  EXPECT_EQ(KV_CheckModalityMask(0x3, 3), 2u);  // widefield and brightfield together
  EXPECT_EQ(KV_CheckModalityMask(0x3, 1), 1u);
  EXPECT_EQ(KV_CheckModalityMask(0x0, 1), 1u);                      // neither
  EXPECT_EQ(KV_CheckModalityMask(0x300001, 1), 1u);                 // two spectral kinds
  EXPECT_EQ(KV_CheckModalityMask(0x31, 1), 1u);                     // two contrast methods
  EXPECT_EQ(KV_CheckModalityMask(0x601, 1), 1u);                    // two confocal kinds
  EXPECT_EQ(KV_CheckModalityMask(0x8000000001, 1), 0x8000000001u);  // bits outside the groups pass
  EXPECT_EQ(KV_IsWidefieldFluorescence(0x201), 1u);
  EXPECT_EQ(KV_IsWidefieldFluorescence(0x102), 0u);
}

TEST(PicturePlanes, CreateClearCopyOwnTheirArrays) {
  SKvPicturePlanes list;
  EXPECT_EQ(list.Create(3, 2), KV_OK);
  EXPECT_EQ(list.uiCount, 3u);
  EXPECT_EQ(list.uiSampleCount, 2u);
  ASSERT_NE(list.sPlane, nullptr);
  list.uiCompCount = 3;
  list.sDescription = L"list";
  // A second Create releases the first arrays (the leak checker watches).
  EXPECT_EQ(list.Create(2, 0), KV_OK);
  EXPECT_EQ(list.uiCount, 2u);
  EXPECT_EQ(list.sSampleSetting, nullptr);
  EXPECT_EQ(list.uiCompCount, 3u);  // left for the caller to set
  EXPECT_EQ(list.Create(0, 0), KV_OK);
  EXPECT_EQ(list.sPlane, nullptr);

  SKvPicturePlanes two = MakeList({{1, 0xFF, 1}, {1, 0xFF00, 1}});
  two.sDescription = L"two";
  two.eRepresentation = 3;
  SKvPicturePlanes three = MakeList({{1, 0, 1}, {1, 0, 1}, {1, 0, 1}});
  // Copy replaces the target's three planes with the source's two and takes the list-level fields
  // as well; changing the source afterwards shows the planes are not shared.
  EXPECT_EQ(three.Copy(two), KV_OK);
  EXPECT_EQ(three.uiCount, 2u);
  EXPECT_EQ(three.uiCompCount, 2u);
  EXPECT_EQ(three.sPlane[1].uiColor, 0xFF00u);
  EXPECT_EQ(three.sDescription, L"two");
  EXPECT_EQ(three.eRepresentation, 3);
  two.sPlane[1].uiColor = 7;
  EXPECT_EQ(three.sPlane[1].uiColor, 0xFF00u);

  // A source without sample settings or without planes copies as it is.
  SKvPicturePlanes noSamples = MakeList({{3, 0, 2}}, 0);
  EXPECT_EQ(three.Copy(noSamples), KV_OK);
  EXPECT_EQ(three.uiCount, 1u);
  EXPECT_EQ(three.uiSampleCount, 0u);
  EXPECT_EQ(three.sSampleSetting, nullptr);
  SKvPicturePlanes empty;
  EXPECT_EQ(three.Copy(empty), KV_OK);
  EXPECT_EQ(three.uiCount, 0u);
  EXPECT_EQ(three.sPlane, nullptr);
  // Copying a list onto itself is checked on the empty list left by the previous copy.
  EXPECT_EQ(three.Copy(three), KV_OK);

  // Copies made by construction and assignment are independent.
  SKvPicturePlanes copied(two);
  SKvPicturePlanes assigned;
  assigned = two;
  // Clear empties the source and zeroes its counts, while both copies keep their own planes.
  two.Clear();
  EXPECT_EQ(copied.uiCount, 2u);
  EXPECT_EQ(assigned.sPlane[0].uiColor, 0xFFu);
  EXPECT_EQ(two.sPlane, nullptr);
  EXPECT_EQ(two.uiSampleCount, 0u);
}

TEST(PicturePlanes, SampleSettingsAndNames) {
  SKvPicturePlanes list = MakeList({{1, 0, 1}, {1, 0, 1}}, 1);
  list.sPlane[1].uiSampleIndex = 1;
  EXPECT_EQ(list.GetSampleSetting(0), &list.sSampleSetting[0]);
  EXPECT_EQ(list.GetSampleSetting(1), nullptr);  // index past the sample settings
  EXPECT_EQ(list.GetSampleSetting(2), nullptr);
  // Names come back empty when the sample settings hold none, and also for index 5, past both
  // arrays.
  EXPECT_TRUE(list.GetCameraName(0).IsEmpty());
  EXPECT_TRUE(list.GetOpticalConfigName(5).IsEmpty());
}

TEST(PicturePlanes, SpectralAndVisibleComponents) {
  SKvPicturePlanes spectral =
      MakeList({{1, 0, kSpectral}, {1, 0, kSpectral}, {1, 0, kSpectral}, {1, 0, kBright}});
  EXPECT_TRUE(spectral.IsSpectral());
  spectral.eRepresentation = 2;
  EXPECT_FALSE(spectral.IsSpectral());
  EXPECT_TRUE(spectral.IsRepresentation2());
  EXPECT_FALSE(MakeList({{1, 0, kBright}, {1, 0, kBright}}).IsSpectral());
  EXPECT_FALSE(MakeList({{1, 0, KV_MODALITY_SPECTRAL_OTHER}}).IsSpectral());  // no bit 21
  EXPECT_TRUE(MakeList({{1, 0, KV_MODALITY_SPECTRAL_OTHER}, {1, 0, kSpectral}}).IsSpectral());
  EXPECT_FALSE(MakeList({{1, 0, kSpectral}, {3, 0, kBright}}).IsSpectral());  // colour brightfield
  EXPECT_FALSE(SKvPicturePlanes().IsSpectral());

  SKvPicturePlanes mixed = MakeList({{1, 0, 1}, {1, 0, kBright}, {1, 0, 1}});
  // Components of one-component brightfield planes are not counted, and neither are hidden ones:
  // with components 0 and 1 shown, only component 0 remains.
  EXPECT_EQ(mixed.GetVisibleCompCount(nullptr), 2u);
  const CKvRangeMask first = Visible(3, {0, 1});
  EXPECT_EQ(mixed.GetVisibleCompCount(&first), 1u);
  // A three-component brightfield plane counts all three of its components.
  EXPECT_EQ(MakeList({{3, 0, kBright}}).GetVisibleCompCount(nullptr), 3u);
}

TEST(PicturePlanes, ComponentColours) {
  struct Case {
    const char* what;
    SKvPicturePlanes list;
    bool hasVisible;
    CKvRangeMask visible;
    bool keep;
    std::vector<uint32_t> expected;
  };
  // With no mask each component takes its plane's colour, and an RGB plane gives each component
  // its own channel of that colour: 0xFFFF has no blue, so component 0 gets 0, then 0xFF00 and
  // 0xFF. With a mask and keep set, shown components keep that colour and hidden ones get 0.
  // Without keep, the expected results are white in most places. A two-component plane's entries
  // stay at the fill value.
  Case cases[] = {
      {"rgb all visible", MakeList({{3, 0xFFFF, 2}}), false, {}, false, {0, 0xFF00, 0xFF}},
      {"rgb green hidden",
       MakeList({{3, 0xFFFF, 2}}),
       true,
       Visible(3, {0, 2}),
       false,
       {0xFFFFFF, 0, 0xFFFFFF}},
      {"rgb green hidden, kept",
       MakeList({{3, 0xFF00FF, 2}}),
       true,
       Visible(3, {0, 2}),
       true,
       {0xFF0000, 0, 0xFF}},
      {"one of two shown",
       MakeList({{1, 0xFF, 1}, {1, 0xFF00, 1}}),
       true,
       Visible(2, {0}),
       false,
       {0xFFFFFF, 0xFFFFFF}},
      {"one of two shown, kept",
       MakeList({{1, 0xFF, 1}, {1, 0xFF00, 1}}),
       true,
       Visible(2, {0}),
       true,
       {0xFF, 0}},
      {"two of three shown",
       MakeList({{1, 0xFF, 1}, {1, 0xFF00, 1}, {1, 0xFF0000, 1}}),
       true,
       Visible(3, {0, 1}),
       false,
       {0xFFFFFF, 0xFFFFFF, 0}},
      {"all shown", MakeList({{1, 0xFF, 1}, {1, 0xFF00, 1}}), false, {}, false, {0xFF, 0xFF00}},
      {"two-component plane left alone",
       MakeList({{2, 0xFF, 1}, {1, 0xFF00, 1}}),
       false,
       {},
       false,
       {0xDEADBEEF, 0xDEADBEEF, 0xFF00}},
      {"spectral without LUT",
       MakeList({{1, 0x12, kSpectral}, {1, 0x34, kSpectral}}),
       true,
       Visible(2, {0, 1}),
       false,
       {0x12, 0x34}},
      {"spectral without LUT, dimmed",
       MakeList({{1, 0x12, kSpectral}, {1, 0x34, kSpectral}, {1, 0x56, kSpectral}}),
       true,
       Visible(3, {0, 1}),
       false,
       {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
  };
  for (Case& c : cases)
    EXPECT_EQ(Colors(c.list, c.hasVisible ? &c.visible : nullptr, c.keep), c.expected) << c.what;
}

TEST(PicturePlanes, SpectralColoursFromTheLut) {
  SKvPicturePlanes list =
      MakeList({{1, 0x11, kSpectral}, {1, 0x22, kSpectral}, {1, 0x33, kSpectral}});
  SKvLutParam lut;
  lut.sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_GROUPED_COLORS;
  // Grouped mode with two non-transmitted components yields a table of two colours, which the
  // first two spectral components take in order.
  lut.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = 2;
  uint32_t table[KV_SPECTRAL_COLOR_TABLE_SIZE];
  ASSERT_EQ(
      lut.sLutDataSpectral.GetComponentColors(table, KV_SPECTRAL_COLOR_TABLE_SIZE, false, false),
      2u);
  // Components past the LUT's spectral colours keep their own colour.
  EXPECT_EQ(Colors(list, nullptr, true, &lut), (std::vector<uint32_t>{table[0], table[1], 0x33}));

  // Grey-scale mode paints every spectral component white, and true-colour mode leaves each
  // plane's own colour.
  lut.sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_GRAY_SCALE;
  EXPECT_EQ(Colors(list, nullptr, true, &lut),
            (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
  lut.sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_TRUE_COLOR;
  EXPECT_EQ(Colors(list, nullptr, true, &lut), (std::vector<uint32_t>{0x11, 0x22, 0x33}));
}

TEST(PicturePlanes, ColoursStayInsideTheCallersArray) {
  // A spectral list longer than the colour table, and a capacity smaller
  // than the components it claims.
  SKvPicturePlanes wide;
  ASSERT_EQ(wide.Create(300, 1), KV_OK);
  for (uint32_t i = 0; i < 300; ++i) wide.sPlane[i].uiModalityMask = kSpectral;
  wide.uiCompCount = 300;
  SKvLutParam lut;
  lut.sLutDataSpectral.m_uiSpectralColorMode = KV_SPECTRAL_CUSTOM_COLORS;
  // Custom mode over 300 spectral planes checks that components past the LUT's colour table fall
  // back to the plane colour instead of being read from beyond the table.
  lut.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = 250;
  std::vector<uint32_t> out(300, 0);
  ASSERT_EQ(wide.GetCompColors(out.data(), 300, nullptr, true, &lut), KV_OK);
  EXPECT_EQ(out[299], 0xFFFFFFu);  // past the table: the plane's own colour

  SKvPicturePlanes rgb = MakeList({{3, 0xFFFFFF, 2}, {3, 0xFFFFFF, 2}});
  rgb.uiCompCount = 2;  // claims fewer components than its planes hold
  std::vector<uint32_t> small(3, 0xDEADBEEF);
  // The capacity of 2 limits the writes even though the planes hold six components, so the third
  // entry keeps its fill; a null array is rejected with KV_ERR_INVALID_DATA.
  ASSERT_EQ(rgb.GetCompColors(small.data(), 2, nullptr, true, nullptr), KV_OK);
  EXPECT_EQ(small[2], 0xDEADBEEFu);
  EXPECT_EQ(rgb.GetCompColors(nullptr, 2, nullptr, true, nullptr), KV_ERR_INVALID_DATA);
}
