/*
 * Checks the global palette list and its lookups through the KV_Palette functions. It covers the
 * thirteen named tables, sampled entries of each, packing of entries into 8- and
 * 16-bit-per-channel colours, clamping of requests outside the list or a table, and whole copies
 * of the 768-byte current palette. The list and the current palette are process-wide state, so the
 * last test puts the starting current palette back for any test that runs after it.
 */
#include "lut/palette.h"

#include <gtest/gtest.h>

#include <array>

#include "base/kv_string.h"
#include "base/result_codes.h"

namespace {

struct Rgb {
  uint32_t r, g, b;
};

// Channels 0, 1 and 2 of one entry go to r, g and b.
Rgb EntryOf(int32_t palette, uint32_t i) {
  return {KV_PaletteChannel(palette, i, 0), KV_PaletteChannel(palette, i, 1),
          KV_PaletteChannel(palette, i, 2)};
}

TEST(Palette, ListHoldsThirteenNamedPalettesFromTheStart) {
  const wchar_t* names[] = {L"Default",         L"Rainbow",   L"Iron",        L"Green Fire",
                            L"Green Fire Blue", L"Red Fire",  L"Red Hot",     L"Magenta Hot",
                            L"Brown",           L"Lemon Hot", L"Yellow Pale", L"Rainbow Contrast",
                            L"Rainbow Dark"};
  // The count is checked right after the build call and again at the end, so the failed name
  // lookup in between must not change it.
  EXPECT_EQ(KV_PaletteBuild(), KV_OK);
  ASSERT_EQ(KV_PaletteCount(), 13u);
  for (uint32_t i = 0; i < 13; ++i) {
    CKvStringW name;
    ASSERT_EQ(KV_PaletteGetName(name, i), KV_OK);
    EXPECT_TRUE(name == names[i]) << i;
    EXPECT_NE(KV_PaletteTable(static_cast<int32_t>(i)), nullptr);
  }
  // The string starts non-empty so the test can see that a failed lookup clears it instead of
  // leaving its old text.
  CKvStringW name(L"kept?");
  EXPECT_EQ(KV_PaletteGetName(name, 13), KV_ERR_INVALID_DATA);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(KV_PaletteCount(), 13u);
}

TEST(Palette, KeyColoursSitWhereTheyBelong) {
  const struct Key {
    int32_t palette;
    uint32_t entry;
    Rgb rgb;
  } keys[] = {
      {0, 0, {0, 0, 0}},          {0, 200, {200, 200, 200}},  {1, 0, {99, 5, 150}},
      {1, 32, {40, 49, 180}},     {1, 64, {1, 129, 156}},     {1, 128, {74, 210, 34}},
      {1, 192, {193, 155, 2}},    {1, 255, {255, 59, 67}},    {2, 0, {40, 0, 0}},
      {2, 120, {199, 0, 0}},      {2, 220, {247, 189, 0}},    {2, 255, {255, 255, 255}},
      {3, 0, {0, 0, 0}},          {3, 63, {0, 153, 153}},     {3, 127, {0, 255, 0}},
      {3, 191, {255, 255, 0}},    {3, 255, {255, 255, 255}},  {4, 63, {0, 85, 170}},
      {4, 127, {0, 255, 0}},      {4, 191, {255, 255, 0}},    {5, 0, {0, 0, 31}},
      {5, 64, {146, 0, 210}},     {5, 128, {240, 79, 0}},     {5, 192, {255, 205, 0}},
      {5, 248, {255, 255, 255}},  {5, 255, {255, 255, 255}},  {6, 0, {0, 0, 0}},
      {6, 88, {255, 3, 0}},       {6, 168, {255, 255, 6}},    {6, 248, {255, 255, 255}},
      {6, 255, {255, 255, 255}},  {7, 63, {102, 0, 102}},     {7, 127, {255, 0, 255}},
      {7, 191, {255, 102, 255}},  {7, 255, {255, 255, 255}},  {8, 0, {9, 2, 2}},
      {8, 64, {142, 60, 1}},      {8, 128, {188, 101, 13}},   {8, 192, {221, 132, 40}},
      {8, 255, {253, 246, 238}},  {9, 0, {0, 0, 0}},          {9, 83, {248, 170, 0}},
      {9, 84, {255, 175, 0}},     {9, 169, {255, 255, 0}},    {9, 255, {255, 255, 255}},
      {10, 127, {255, 255, 102}}, {10, 255, {255, 255, 204}}, {11, 0, {0, 0, 255}},
      {11, 51, {0, 255, 255}},    {11, 102, {0, 255, 0}},     {11, 153, {255, 255, 0}},
      {11, 204, {255, 32, 32}},   {11, 255, {255, 63, 255}},  {12, 0, {0, 0, 0}},
      {12, 10, {31, 13, 87}},     {12, 20, {63, 27, 174}},
  };
  // Each failure names the palette and entry, for example 1/128, so a mismatch shows which table
  // went wrong.
  for (const Key& k : keys) {
    const Rgb got = EntryOf(k.palette, k.entry);
    EXPECT_EQ(got.r, k.rgb.r) << k.palette << "/" << k.entry;
    EXPECT_EQ(got.g, k.rgb.g) << k.palette << "/" << k.entry;
    EXPECT_EQ(got.b, k.rgb.b) << k.palette << "/" << k.entry;
  }
  // "Rainbow Dark" is "Rainbow" from entry 20 on, and a fade of entry 20 before.
  for (uint32_t i = 0; i < 256; ++i) {
    const Rgb dark = EntryOf(12, i), rainbow = EntryOf(1, i), at20 = EntryOf(1, 20);
    if (i >= 20) {
      EXPECT_EQ(dark.r, rainbow.r) << i;
      EXPECT_EQ(dark.b, rainbow.b) << i;
    } else {
      // Below entry 20 only green is checked, with integer division: entry 10 must hold half of
      // Rainbow's entry-20 green, rounded down. At and above 20 only red and blue are compared.
      EXPECT_EQ(dark.g, at20.g * i / 20) << i;
    }
  }
}

TEST(Palette, ColoursArePackedInDestinationOrder) {
  // Color8 puts channel 2 in the low byte, channel 1 in the next and channel 0 above it, as entry
  // {99, 5, 150} shows. Default's entry 128 is 0x80 in all three.
  EXPECT_EQ(KV_PaletteColor8(0, 128, 256), 0x808080u);
  EXPECT_EQ(KV_PaletteColor8(1, 0, 256), 150u | 5u << 8 | 99u << 16);
  // Index (value x 256) / entries: value 2048 of 4096 entries is entry 128.
  EXPECT_EQ(KV_PaletteColor8(2, 2048, 4096), KV_PaletteColor8(2, 128, 256));
  // Color16 scales each 0..255 channel by max/256 into 16-bit fields, so blue 150 becomes 150 ×
  // 4096 / 256 = 2400. A max of 256 gives the same value as the 8-bit packing.
  const uint64_t wide = KV_PaletteColor16(1, 0, 256, 4096);
  EXPECT_EQ(wide & 0xFFFF, 150u * 4096 / 256);
  EXPECT_EQ(wide >> 16 & 0xFFFF, 5u * 4096 / 256);
  EXPECT_EQ(wide >> 32 & 0xFFFF, 99u * 4096 / 256);
  EXPECT_EQ(KV_PaletteColor16(1, 0, 256, 256), KV_PaletteColor8(1, 0, 256));
}

TEST(Palette, RequestsOutsideTheListOrTheTableStayInside) {
  // Palette indices outside the list read as grey.
  EXPECT_EQ(KV_PaletteColor8(13, 77, 256), 0x4D4D4Du);
  EXPECT_EQ(KV_PaletteColor8(-1, 77, 256), 0x4D4D4Du);
  EXPECT_EQ(KV_PaletteColor8(300, 77, 256), 0x4D4D4Du);
  EXPECT_EQ(KV_PaletteTable(13), nullptr);
  EXPECT_EQ(KV_PaletteChannel(99, 300, 0), 300u);
  // Values past the entries and zero entries hold the index inside the table.
  EXPECT_EQ(KV_PaletteColor8(1, 5000, 256), KV_PaletteColor8(1, 255, 256));
  EXPECT_EQ(KV_PaletteColor8(1, 5, 0), KV_PaletteColor8(1, 0, 256));
  EXPECT_EQ(KV_PaletteChannel(1, 300, 0), KV_PaletteChannel(1, 255, 0));
  EXPECT_EQ(KV_PaletteChannel(1, 0, 3), 0u);
  // Blue 67 of Rainbow's entry 255, scaled to a max of 2^20, is 67 × 4096 = 274432, far past 16
  // bits, so the field saturates at 0xFFFF.
  EXPECT_EQ(KV_PaletteColor16(1, 255, 256, 1u << 20) & 0xFFFF, 0xFFFFu);
}

TEST(Palette, CurrentPaletteIsCopiedAsAWhole) {
  // 768 bytes are 256 entries of three channels; in the starting palette, green equals the entry
  // index.
  std::array<uint8_t, 768> start{}, mine{}, back{};
  ASSERT_EQ(KV_PaletteGetCurrent(start.data()), KV_OK);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(start[3 * i + 1], i);
  // i × 7 truncated to a byte gives a pattern unlike the starting palette, so a copy that kept any
  // old byte would be caught.
  for (uint32_t i = 0; i < 768; ++i) mine[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(KV_PaletteSetCurrent(mine.data()), KV_OK);
  ASSERT_EQ(KV_PaletteGetCurrent(back.data()), KV_OK);
  EXPECT_EQ(back, mine);
  EXPECT_EQ(KV_PaletteSetCurrent(nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PaletteGetCurrent(nullptr), KV_ERR_INVALID_DATA);
  // Restores the starting palette because the current palette is shared with every later test.
  ASSERT_EQ(KV_PaletteSetCurrent(start.data()), KV_OK);
}

}  // namespace
