/*
 * Checks the lookup-table kernels by comparing their output with the table entry of each source
 * sample masked to its significant depth. Macros wrap each kernel family into one std::function
 * signature. The case lists feed CheckPerComponent and CheckOneSource, and Tables supplies
 * reproducible tables of exactly 2^bits entries, either flat or one pointer per entry. Hand-built
 * tests then trace exposure marking, where a sample at 0 or at the depth's maximum replaces the
 * pixel with an under or over colour whose fourth byte selects a flagged form, and also the
 * grey-source and scaled renderers. Checked planes must keep their 0xA5 padding.
 */
#include "imaging/lut_kernels.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "lut/lut_apply.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// Tables of exactly 2^bits entries (so a read past them is caught), filled
// with reproducible values: a flat table of each value width and an entry
// table of `comps` values per entry.
struct Tables {
  // Seeding from bits and comps makes every run with the same pair build identical tables, so a
  // failure reproduces. For example, bits 8 and comps 3 give seed 8 * 31 + 3 = 251.
  Tables(uint32_t bits, uint32_t comps) : entries(size_t{1} << bits) {
    std::mt19937 rng(bits * 31 + comps);
    flat8.resize(entries);
    flat16.resize(entries);
    values8.resize(entries * comps);
    values16.resize(entries * comps);
    // Each 32-bit draw is truncated to the value width, so entries are spread over the whole range
    // of that width.
    for (auto& v : flat8) v = static_cast<uint8_t>(rng());
    for (auto& v : flat16) v = static_cast<uint16_t>(rng());
    for (auto& v : values8) v = static_cast<uint8_t>(rng());
    for (auto& v : values16) v = static_cast<uint16_t>(rng());
    // Entry v points at values[v * comps], the start of its comps consecutive values. values8 and
    // values16 reach full size before this loop and must not grow afterwards, or these pointers
    // would dangle.
    for (size_t i = 0; i < entries; ++i) {
      entry8.push_back(&values8[i * comps]);
      entry16.push_back(&values16[i * comps]);
    }
  }
  // Always 2^bits. The flat tables hold this many values and the value arrays hold entries *
  // comps.
  size_t entries;
  std::vector<uint8_t> flat8, values8;
  std::vector<uint16_t> flat16, values16;
  // One pointer per entry; entry8.data() is the pointer table handed to the entry-table kernels.
  std::vector<const uint8_t*> entry8;
  std::vector<const uint16_t*> entry16;

  // What the table gives component c for source value v.
  uint32_t Out(bool entryTable, bool wide, uint32_t c, uint32_t v) const {
    // An entry table gives component c its own column of entry v. A flat table ignores c and gives
    // every component the same value, e.g. flat8[v] for each of R, G and B.
    if (entryTable) return wide ? entry16[v][c] : entry8[v][c];
    return wide ? flat16[v] : flat8[v];
  }
};

// A kernel applying a table to every component, under one signature.
using PerComponentFn = std::function<int(void* dst, uint32_t dstRowBytes, const void* src,
                                         uint32_t srcRowBytes, const Tables& t, uint32_t comps,
                                         uint32_t bits, uint32_t width, uint32_t pixelCount)>;

// Describes one kernel under test. The two width flags pick 16-bit or 8-bit sample types in the
// checker, and entryTable tells Tables::Out which table to read back.
struct PerComponentCase {
  std::string name;
  bool wideSrc, wideDst, entryTable;
  uint32_t comps;  // 0: any count (tested with 5)
  PerComponentFn fn;
};

// The lambda casts the plane pointers to TS and TD and calls Name as (dst, dstRowBytes, src, bits,
// srcRowBytes, table, extras, width, count). The variadic part is spliced straight after the table
// pointer, so a case passes an empty argument before its extras: ", , comps" expands to
// "t.entry8.data() , comps", which names the lambda's own comps. (void)comps keeps that parameter
// used when nothing is spliced.
#define KV_CONVERT_CASE(Name, WS, WD, Entry, Comps, TS, TD, Table, ...)                    \
  PerComponentCase {                                                                       \
#Name, WS, WD, Entry, Comps,                                                             \
        [](void* d, uint32_t dr, const void* s, uint32_t sr, const Tables& t, uint32_t comps, \
           uint32_t bits, uint32_t w, uint32_t n) {                                          \
          (void)comps;                                                                       \
          return Name(static_cast<TD*>(d), dr, static_cast<const TS*>(s), bits, sr,          \
                      t.Table.data() __VA_ARGS__, w, n);                                     \
        } \
  }
// Same-depth kernels use one type for source and destination. They take the source row bytes
// before the table, then comps and bits after it; comps is always forwarded, so no splice is
// needed.
#define KV_APPLY_CASE(Name, Wide, Entry, Comps, T, Table)                                  \
  PerComponentCase {                                                                       \
#Name, Wide, Wide, Entry, Comps,                                                         \
        [](void* d, uint32_t dr, const void* s, uint32_t sr, const Tables& t, uint32_t comps, \
           uint32_t bits, uint32_t w, uint32_t n) {                                          \
          return Name(static_cast<T*>(d), dr, static_cast<const T*>(s), sr, t.Table.data(),  \
                      comps, bits, w, n);                                                    \
        } \
  }

// A Comps of 0 marks kernels that take the component count as an argument. The exposure case
// passes null over and under colours, so it is checked as a plain table lookup.
std::vector<PerComponentCase> PerComponentCases() {
  using u8 = uint8_t;
  using u16 = uint16_t;
  return {
      KV_CONVERT_CASE(KV_LutApply16To8, true, false, false, 1, u16, u8, flat8),
      KV_CONVERT_CASE(KV_LutApply16To8RGB, true, false, true, 3, u16, u8, entry8),
      KV_CONVERT_CASE(KV_LutApply16To8RGBOneTable, true, false, false, 3, u16, u8, flat8),
      KV_CONVERT_CASE(KV_LutApply16To8RGBA, true, false, true, 4, u16, u8, entry8),
      KV_CONVERT_CASE(KV_LutApply16To8RGBAOneTable, true, false, false, 4, u16, u8, flat8),
      KV_CONVERT_CASE(KV_LutApply16To8Comp, true, false, true, 0, u16, u8, entry8, , comps),
      KV_CONVERT_CASE(KV_LutApply16To8CompOneTable, true, false, false, 0, u16, u8, flat8, , comps),
      KV_CONVERT_CASE(KV_LutApply16To8RGBExposure, true, false, true, 3, u16, u8, entry8, , nullptr,
                      nullptr),
      KV_CONVERT_CASE(KV_LutApply8To16, false, true, false, 1, u8, u16, flat16),
      KV_CONVERT_CASE(KV_LutApply8To16RGB, false, true, true, 3, u8, u16, entry16),
      KV_CONVERT_CASE(KV_LutApply8To16RGBOneTable, false, true, false, 3, u8, u16, flat16),
      KV_CONVERT_CASE(KV_LutApply8To16RGBA, false, true, true, 4, u8, u16, entry16),
      KV_CONVERT_CASE(KV_LutApply8To16RGBAOneTable, false, true, false, 4, u8, u16, flat16),
      KV_CONVERT_CASE(KV_LutApply8To16Comp, false, true, true, 0, u8, u16, entry16, , comps),
      KV_CONVERT_CASE(KV_LutApply8To16CompOneTable, false, true, false, 0, u8, u16, flat16, ,
                      comps),
      KV_CONVERT_CASE(KV_LutApply16To16, true, true, false, 1, u16, u16, flat16),
      KV_CONVERT_CASE(KV_LutApply16To16RGB, true, true, true, 3, u16, u16, entry16),
      KV_CONVERT_CASE(KV_LutApply16To16RGBOneTable, true, true, false, 3, u16, u16, flat16),
      KV_CONVERT_CASE(KV_LutApply16To16RGBA, true, true, true, 4, u16, u16, entry16),
      KV_CONVERT_CASE(KV_LutApply16To16RGBAOneTable, true, true, false, 4, u16, u16, flat16),
      KV_CONVERT_CASE(KV_LutApply16To16Comp, true, true, true, 0, u16, u16, entry16, , comps),
      KV_CONVERT_CASE(KV_LutApply16To16CompOneTable, true, true, false, 0, u16, u16, flat16, ,
                      comps),
      KV_APPLY_CASE(KV_LutApply8, false, false, 1, u8, flat8),
      KV_APPLY_CASE(KV_LutApply8RGB, false, true, 3, u8, entry8),
      KV_APPLY_CASE(KV_LutApply8RGBOneTable, false, false, 3, u8, flat8),
      KV_APPLY_CASE(KV_LutApply8RGBA, false, true, 4, u8, entry8),
      KV_APPLY_CASE(KV_LutApply8RGBAOneTable, false, false, 4, u8, flat8),
      KV_APPLY_CASE(KV_LutApply8Comp, false, true, 0, u8, entry8),
      KV_APPLY_CASE(KV_LutApply8CompOneTable, false, false, 0, u8, flat8),
      KV_APPLY_CASE(KV_LutApply16, true, false, 1, u16, flat16),
      KV_APPLY_CASE(KV_LutApply16RGB, true, true, 3, u16, entry16),
      KV_APPLY_CASE(KV_LutApply16RGBOneTable, true, false, 3, u16, flat16),
      KV_APPLY_CASE(KV_LutApply16RGBA, true, true, 4, u16, entry16),
      KV_APPLY_CASE(KV_LutApply16RGBAOneTable, true, false, 4, u16, flat16),
      KV_APPLY_CASE(KV_LutApply16Comp, true, true, 0, u16, entry16),
      KV_APPLY_CASE(KV_LutApply16CompOneTable, true, false, 0, u16, flat16),
  };
}

// Runs a kernel over a random plane whose samples use every bit of their
// storage (so most exceed the significant depth) and compares each output
// with the table value of the masked sample.
template <class TS, class TD>
void CheckPerComponent(const PerComponentCase& k, uint32_t bits) {
  // Kernels that take any count are run with 5 components, one more than the widest fixed layout.
  const uint32_t comps = k.comps ? k.comps : 5;
  const Tables tables(bits, comps);
  // 70 x 4 pixels: tables of up to 256 entries are packed for the call.
  Plane<TS> src(70, 4, comps);
  src.Randomize(8 * sizeof(TS), bits);
  Plane<TD> dst(70, 4, comps);
  // The width of 70 sets the row length and the count of 280 = 70 x 4 covers the whole plane, so
  // the row stride is crossed three times.
  ASSERT_EQ(
      k.fn(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), tables, comps, bits, 70, 280),
      KV_OK);
  // For bits 12 the mask is 0xFFF, so a sample of 0xF123 must give the table value of entry 0x123.
  // At bits 16 the mask keeps every bit.
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 70; ++x)
      for (uint32_t c = 0; c < comps; ++c)
        ASSERT_EQ(dst.at(x, y, c), tables.Out(k.entryTable, k.wideDst, c, src.at(x, y, c) & mask))
            << k.name << " bits " << bits << " at " << x << "," << y << "," << c;
  // TD(0xA5A5) is 0xA5 for 8-bit destinations and 0xA5A5 for 16-bit ones, so one expression names
  // the padding pattern of both widths.
  EXPECT_TRUE(dst.PaddingIs(TD(0xA5A5))) << k.name;
}

}  // namespace

TEST(LutKernels, EveryLayoutMatchesTheTableOfTheMaskedSample) {
  for (const PerComponentCase& k : PerComponentCases()) {
    // Wide sources are tried at 8 and 16 bits and also at 9 and 12, where samples carry bits above
    // the depth. Narrow sources are tried at 8 and at 5.
    const std::vector<uint32_t> depths =
        k.wideSrc ? std::vector<uint32_t>{8, 9, 12, 16} : std::vector<uint32_t>{8, 5};
    for (uint32_t bits : depths) {
      // Exactly one of the four width combinations matches each case, and it picks the template
      // types that the lambda's casts expect.
      if (k.wideSrc && k.wideDst) CheckPerComponent<uint16_t, uint16_t>(k, bits);
      if (k.wideSrc && !k.wideDst) CheckPerComponent<uint16_t, uint8_t>(k, bits);
      if (!k.wideSrc && k.wideDst) CheckPerComponent<uint8_t, uint16_t>(k, bits);
      if (!k.wideSrc && !k.wideDst) CheckPerComponent<uint8_t, uint8_t>(k, bits);
    }
  }
}

// A 12-bit plane holding 65535 (bits above the depth set by the file) must
// render through a 4096-entry table without reading past it.
TEST(LutKernels, TwelveBitPlaneWithSixteenBitValuesRenders) {
  // Entry i holds i >> 4, so the last entry, 4095, gives 255, and any read past entry 4095 would
  // fall outside the table.
  std::vector<uint8_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i >> 4);
  // Masked to 12 bits these samples are 4095, 4095, 0 and 0x234, which give 255, 255, 0 and 0x23
  // through the table.
  const uint16_t src[] = {65535, 4095, 4096, 0x1234};
  uint8_t dst[4];
  // Arguments: 4 destination row bytes, 12 significant bits, 8 source row bytes for four 16-bit
  // samples, then width 4 and count 4.
  ASSERT_EQ(KV_LutApply16To8(dst, 4, src, 12, 8, table.data(), 4, 4), KV_OK);
  EXPECT_EQ(dst[0], 255);
  EXPECT_EQ(dst[1], 255);
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[3], 0x23);
  uint8_t rgb[12];
  // A one-component source (component 0 of 1) rendered to RGB through one table repeats each value
  // in three bytes, so rgb[11] is the last pixel's third byte, 0x23.
  ASSERT_EQ(KV_LutComp16ToRGBOneTable(rgb, 12, src, 1, 12, 8, 0, table.data(), 4, 4), KV_OK);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[11], 0x23);
}

namespace {

// An RGB entry table over `bits` whose entry v holds (v, v, v) >> (bits - 8).
struct GreyEntries {
  // The shift needs bits >= 8. At 12 bits entry 4095 holds (255, 255, 255) and entry 100 holds (6,
  // 6, 6); at 8 bits every entry is the identity.
  explicit GreyEntries(uint32_t bits) : values(size_t{3} << bits) {
    for (size_t v = 0; v < (size_t{1} << bits); ++v) {
      for (int c = 0; c < 3; ++c) values[v * 3 + c] = static_cast<uint8_t>(v >> (bits - 8));
      entries.push_back(&values[v * 3]);
    }
  }
  std::vector<uint8_t> values;
  std::vector<const uint8_t*> entries;
};

// Copying three bytes into a vector lets EXPECT_EQ print the whole pixel on a mismatch.
std::vector<uint8_t> Pixel(const uint8_t* p) {
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST(LutKernels, RgbExposureTestsComponentTwoFirst) {
  const GreyEntries lut(12);
  // Bytes 0 to 2 are the colour. A fourth byte of 0 writes that colour, while a fourth byte of 1
  // marks the pixel instead: the component that hit becomes 0 and the others 255, as traced below.
  const uint8_t over[] = {1, 2, 3, 0}, under[] = {4, 5, 6, 0};
  const uint8_t overFlag[] = {1, 2, 3, 1}, underFlag[] = {4, 5, 6, 1};
  // Six 12-bit RGB pixels: (0, 100, 4095), (0, 100, 200), (4095, 7, 8), (9, 4095, 10), (50, 60,
  // 70) and (0xFFFF, 1, 2). The 36 row bytes hold them as one row.
  const uint16_t src[] = {0, 100,  4095, 0,  100, 200, 4095,   7, 8,
                          9, 4095, 10,   50, 60,  70,  0xFFFF, 1, 2};
  uint8_t dst[18];
  // Width 6 and count 6 render the single row. Pixel 0 holds both a 0 and a maximum, so the colour
  // it takes shows which component is tested first.
  ASSERT_EQ(
      KV_LutApply16To8RGBExposure(dst, 18, src, 12, 36, lut.entries.data(), over, under, 6, 6),
      KV_OK);
  EXPECT_EQ(Pixel(dst), Pixel(over));       // component 2 at the maximum first
  EXPECT_EQ(Pixel(dst + 3), Pixel(under));  // 0 in component 0, after 2 and 1 pass
  EXPECT_EQ(Pixel(dst + 6), Pixel(over));
  // (50, 60, 70) >> 4 through the grey table gives (3, 3, 4).
  EXPECT_EQ(Pixel(dst + 12), (std::vector<uint8_t>{3, 3, 4}));  // no hit: the table
  EXPECT_EQ(Pixel(dst + 15), Pixel(over));                      // 65535 masks to the 12-bit maximum

  ASSERT_EQ(KV_LutApply16To8RGBExposure(dst, 18, src, 12, 36, lut.entries.data(), overFlag,
                                        underFlag, 6, 6),
            KV_OK);
  // With flagged colours, pixel 0 hits in component 2 and becomes (255, 255, 0). Pixels 1 and 2
  // hit in component 0, and pixel 3 hits in component 1.
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{255, 255, 0}));
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{0, 255, 255}));
  EXPECT_EQ(Pixel(dst + 6), (std::vector<uint8_t>{0, 255, 255}));
  EXPECT_EQ(Pixel(dst + 9), (std::vector<uint8_t>{255, 0, 255}));

  // One colour: only its tests. The over form leaves zeros to the table.
  ASSERT_EQ(KV_LutApply16To8RGBOver(dst, 18, src, 12, 36, lut.entries.data(), over, 6, 6), KV_OK);
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{0, 6, 12}));
  ASSERT_EQ(KV_LutApply16To8RGBUnder(dst, 18, src, 12, 36, lut.entries.data(), under, 6, 6), KV_OK);
  // The under-only form never tests the maximum, so pixel 0's zero in component 0 now takes the
  // under colour.
  EXPECT_EQ(Pixel(dst), Pixel(under));
  EXPECT_EQ(Pixel(dst + 6), (std::vector<uint8_t>{255, 0, 0}));  // maximum left to the table
  // A null over colour makes the combined kernel act as the under-only form, so pixel 2's maximum
  // again goes to the table.
  ASSERT_EQ(
      KV_LutApply16To8RGBExposure(dst, 18, src, 12, 36, lut.entries.data(), nullptr, under, 6, 6),
      KV_OK);
  EXPECT_EQ(Pixel(dst + 6), (std::vector<uint8_t>{255, 0, 0}));
}

TEST(LutKernels, OneTableOverIgnoresZerosAndFlags) {
  std::vector<uint8_t> table(4096);
  // Entry i holds i / 16 + 1, so entry 0 gives 1.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i / 16 + 1);
  // The fourth byte is 1, yet the pixel at 4095 takes the colour itself rather than the 0/255
  // marking that the entry-table kernels apply.
  const uint8_t over[] = {9, 8, 7, 1};
  const uint16_t src[] = {0, 0, 0, 4095, 5, 5};
  uint8_t dst[6];
  // 12 bits with 12 source row bytes give two pixels of three 16-bit samples, rendered with width
  // 2 and count 2.
  ASSERT_EQ(KV_LutApply16To8RGBOneTableOver(dst, 6, src, 12, 12, table.data(), over, 2, 2), KV_OK);
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(LutKernels, SameDepthExposure) {
  const GreyEntries lut(8);
  const uint8_t over[] = {1, 2, 3, 0}, under[] = {4, 5, 6, 0}, overFlag[] = {1, 2, 3, 1};
  // Pixels (255, 0, 128), (10, 20, 255) and (255, 20, 30) at 8 bits, where 255 is the maximum.
  const uint8_t src[] = {255, 0, 128, 10, 20, 255, 255, 20, 30};
  uint8_t dst[9];
  // Same-depth arguments put comps 3 and bits 8 before width 3 and count 3. Source and destination
  // rows are both 9 bytes.
  ASSERT_EQ(KV_LutApply8RGBExposure(dst, 9, src, 9, lut.entries.data(), over, under, 3, 8, 3, 3),
            KV_OK);
  EXPECT_EQ(Pixel(dst), Pixel(under));  // component 1 at 0 before component 0 at 255
  EXPECT_EQ(Pixel(dst + 3), Pixel(over));
  ASSERT_EQ(KV_LutApply8RGBOver(dst, 9, src, 9, lut.entries.data(), overFlag, 3, 8, 3, 3), KV_OK);
  // Pixel 2 hits 255 in component 0, so the flagged over colour marks it as (0, 255, 255).
  EXPECT_EQ(Pixel(dst + 6), (std::vector<uint8_t>{0, 255, 255}));
  ASSERT_EQ(KV_LutApply8RGBUnder(dst, 9, src, 9, lut.entries.data(), under, 3, 8, 3, 3), KV_OK);
  // Pixel 1 has no zero, so the under-only form gives the identity table's (10, 20, 255) despite
  // its maximum.
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{10, 20, 255}));
}

namespace {

// A kernel rendering one source component into `dstComps` destination
// components, under one signature.
using OneSourceFn =
    std::function<int(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, const void* src,
                      uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes, uint32_t srcComp,
                      const Tables& t, uint32_t width, uint32_t pixelCount)>;
// Describes one kernel that renders a chosen source component. wideSrc picks 16-bit source
// samples; the destination is always 8-bit.
struct OneSourceCase {
  std::string name;
  bool wideSrc, entryTable;
  uint32_t dstComps;  // 0: any count (tested with 5)
  OneSourceFn fn;
};

// The lambda calls Name as (dst, extras, dstRowBytes, src, srcComps, bits, srcRowBytes, srcComp,
// table, width, count). The variadic part follows dst directly, so ", , dc" inserts the
// destination count for the Comp kernels, and (void)dc keeps that parameter used for the rest.
#define KV_ONE_COMP_CASE(Name, Wide, Entry, DstComps, TS, Table, ...)                          \
  OneSourceCase {                                                                              \
#Name, Wide, Entry, DstComps,                                                                \
        [](uint8_t* d, uint32_t dc, uint32_t dr, const void* s, uint32_t sc, uint32_t bits,      \
           uint32_t sr, uint32_t comp, const Tables& t, uint32_t w, uint32_t n) {                \
          (void)dc;                                                                              \
          return Name(d __VA_ARGS__, dr, static_cast<const TS*>(s), sc, bits, sr, comp,          \
                      t.Table.data(), w, n);                                                     \
        } \
  }

// Every kernel here reads an 8-bit table, 16-bit sources included, so Tables::Out is asked for
// narrow values.
std::vector<OneSourceCase> OneSourceCases() {
  using u8 = uint8_t;
  using u16 = uint16_t;
  return {
      KV_ONE_COMP_CASE(KV_LutComp8ToGrayOneTable, false, false, 1, u8, flat8),
      KV_ONE_COMP_CASE(KV_LutComp8ToRGBOneTable, false, false, 3, u8, flat8),
      KV_ONE_COMP_CASE(KV_LutComp8ToCompOneTable, false, false, 0, u8, flat8, , dc),
      KV_ONE_COMP_CASE(KV_LutComp8ToRGB, false, true, 3, u8, entry8),
      KV_ONE_COMP_CASE(KV_LutComp8ToComp, false, true, 0, u8, entry8, , dc),
      KV_ONE_COMP_CASE(KV_LutComp16ToGrayOneTable, true, false, 1, u16, flat8),
      KV_ONE_COMP_CASE(KV_LutComp16ToRGBOneTable, true, false, 3, u16, flat8),
      KV_ONE_COMP_CASE(KV_LutComp16ToCompOneTable, true, false, 0, u16, flat8, , dc),
      KV_ONE_COMP_CASE(KV_LutComp16ToRGB, true, true, 3, u16, entry8),
      KV_ONE_COMP_CASE(KV_LutComp16ToComp, true, true, 0, u16, entry8, , dc),
  };
}

template <class TS>
void CheckOneSource(const OneSourceCase& k, uint32_t bits, uint32_t srcComps, uint32_t srcComp) {
  const uint32_t dstComps = k.dstComps ? k.dstComps : 5;
  // Entry tables here have one value per destination component, so they are sized by dstComps
  // rather than by the source count.
  const Tables tables(bits, dstComps);
  Plane<TS> src(70, 4, srcComps);
  src.Randomize(8 * sizeof(TS), bits + srcComps);
  Plane<uint8_t> dst(70, 4, dstComps);
  ASSERT_EQ(k.fn(dst.data(), dstComps, dst.rowBytes(), src.data(), srcComps, bits, src.rowBytes(),
                 srcComp, tables, 70, 280),
            KV_OK);
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 70; ++x)
      for (uint32_t c = 0; c < dstComps; ++c)
        ASSERT_EQ(dst.at(x, y, c), tables.Out(k.entryTable, false, c, src.at(x, y, srcComp) & mask))
            << k.name << " bits " << bits << " comps " << srcComps << "/" << srcComp;
  EXPECT_TRUE(dst.PaddingIs(0xA5)) << k.name;
  // Component index srcComps is one past the last, e.g. 3 of 3, and must be refused with
  // KV_ERR_ARGUMENT.
  EXPECT_EQ(k.fn(dst.data(), dstComps, dst.rowBytes(), src.data(), srcComps, bits, src.rowBytes(),
                 srcComps, tables, 70, 280),
            KV_ERR_ARGUMENT);
}

}  // namespace

TEST(LutKernels, OneComponentKernelsReadTheirComponent) {
  // srcComp steps by 2, giving {0} for one component, {0, 2} for three and four, and {0, 2, 4} for
  // six.
  for (const OneSourceCase& k : OneSourceCases())
    for (uint32_t srcComps : {1u, 3u, 4u, 6u})
      for (uint32_t srcComp = 0; srcComp < srcComps; srcComp += 2) {
        if (k.wideSrc) {
          // 16-bit sources are tried at 8, 12 and 16 bits; 8-bit sources at 8 and 6.
          for (uint32_t bits : {8u, 12u, 16u}) CheckOneSource<uint16_t>(k, bits, srcComps, srcComp);
        } else {
          for (uint32_t bits : {8u, 6u}) CheckOneSource<uint8_t>(k, bits, srcComps, srcComp);
        }
      }
}

TEST(LutKernels, GreySourceKernels) {
  for (uint32_t bits : {8u, 12u}) {
    // Five values per entry cover the widest destination, the 5-component Comp planes.
    const Tables t(bits, 5);
    Plane<uint16_t> src16(5, 2, 1);
    src16.Randomize(16, bits);
    Plane<uint8_t> src8(5, 2, 1);
    src8.Randomize(8, bits);
    Plane<uint8_t> rgb8(5, 2, 3), comp8(5, 2, 5), one8(5, 2, 3), rgb8w(5, 2, 3);
    Plane<uint16_t> rgb16(5, 2, 3), comp16(5, 2, 5);
    const uint32_t mask = (1u << bits) - 1;
    // The 8-bit source kernels run only at 8 bits; at 12 bits only the 16-bit source kernels are
    // checked.
    if (bits == 8) {
      // Arguments: 8 significant bits, then width 5 and count 10 for the 5 x 2 plane.
      ASSERT_EQ(KV_LutGray8ToRGB8(rgb8.data(), rgb8.rowBytes(), src8.data(), 8, src8.rowBytes(),
                                  t.entry8.data(), 5, 10),
                KV_OK);
      ASSERT_EQ(KV_LutGray8ToRGB8OneTable(one8.data(), one8.rowBytes(), src8.data(), 8,
                                          src8.rowBytes(), t.flat8.data(), 5, 10),
                KV_OK);
      // The 5 after the destination pointer is the destination component count.
      ASSERT_EQ(KV_LutGray8ToComp8(comp8.data(), 5, comp8.rowBytes(), src8.data(), 8,
                                   src8.rowBytes(), t.entry8.data(), 5, 10),
                KV_OK);
    }
    ASSERT_EQ(KV_LutGray16ToRGB8(rgb8w.data(), rgb8w.rowBytes(), src16.data(), bits,
                                 src16.rowBytes(), t.entry8.data(), 5, 10),
              KV_OK);
    ASSERT_EQ(KV_LutGray16ToRGB16(rgb16.data(), rgb16.rowBytes(), src16.data(), bits,
                                  src16.rowBytes(), t.entry16.data(), 5, 10),
              KV_OK);
    ASSERT_EQ(KV_LutGray16ToComp16(comp16.data(), 5, comp16.rowBytes(), src16.data(), bits,
                                   src16.rowBytes(), t.entry16.data(), 5, 10),
              KV_OK);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 5; ++x) {
        // g8 is used unmasked because it is only read at 8 bits, where every 8-bit sample is a
        // valid index. g16 is masked to the depth.
        const uint32_t g8 = src8.at(x, y), g16 = src16.at(x, y) & mask;
        for (uint32_t c = 0; c < 5; ++c) {
          // The RGB planes have three components, so only the Comp planes are checked at c of 3
          // and 4.
          if (c < 3 && bits == 8) {
            ASSERT_EQ(rgb8.at(x, y, c), t.entry8[g8][c]);
            ASSERT_EQ(one8.at(x, y, c), t.flat8[g8]);
          }
          if (bits == 8) {
            ASSERT_EQ(comp8.at(x, y, c), t.entry8[g8][c]);
          }
          if (c < 3) {
            ASSERT_EQ(rgb8w.at(x, y, c), t.entry8[g16][c]);
            ASSERT_EQ(rgb16.at(x, y, c), t.entry16[g16][c]);
          }
          ASSERT_EQ(comp16.at(x, y, c), t.entry16[g16][c]);
        }
      }
  }
}

TEST(LutKernels, OneComponentExposureUsesTheComplementOfTheTop) {
  std::vector<uint8_t> table(256);
  // Entry i holds i / 2, so the top entry, 255, gives 127.
  for (size_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i / 2);
  // The under colour is flagged and the over colour is not.
  const uint8_t under[] = {1, 2, 3, 1}, over[] = {7, 8, 9, 0};
  const uint8_t src[] = {0, 9, 255, 9, 40, 9};  // two components, component 0 rendered
  uint8_t dst[9];
  // Arguments: 9 destination row bytes, 2 source components, 8 bits, 6 source row bytes and
  // component 0, then width 3 and count 3. The rendered values are 0, 255 and 40.
  ASSERT_EQ(
      KV_LutComp8ToRGBOneTableExposure(dst, 9, src, 2, 8, 6, 0, table.data(), over, under, 3, 3),
      KV_OK);
  // A flagged colour here writes the complement of the top table value into every component: ~127
  // is 128.
  const uint8_t top = static_cast<uint8_t>(~table[255]);
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{top, top, top}));
  EXPECT_EQ(Pixel(dst + 3), Pixel(over));
  // 40 through the table gives 20.
  EXPECT_EQ(Pixel(dst + 6), (std::vector<uint8_t>{20, 20, 20}));
  ASSERT_EQ(KV_LutComp8ToRGBOneTableUnder(dst, 9, src, 2, 8, 6, 0, table.data(), under, 3, 3),
            KV_OK);
  // The under-only form leaves 255 to the table, which gives 255 / 2 = 127.
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{127, 127, 127}));
  ASSERT_EQ(KV_LutComp8ToRGBOneTableOver(dst, 9, src, 2, 8, 6, 0, table.data(), over, 3, 3), KV_OK);
  // The over-only form leaves the zero to the table, and entry 0 is 0.
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{0, 0, 0}));

  // Entry tables, 16-bit source with four components, component 2 rendered.
  const GreyEntries lut(12);
  // Three pixels of four components whose component 2 is 4095, 0 and 0xF000.
  const uint16_t src16[] = {1, 2, 4095, 3, 1, 2, 0, 3, 1, 2, 0xF000, 3};
  const uint8_t overFlag[] = {0, 0, 0, 5};
  // Arguments: 4 source components, 12 bits, 24 source row bytes and component 2. The fourth byte,
  // 5, is nonzero and marks like a flag.
  ASSERT_EQ(KV_LutComp16ToRGBExposure(dst, 9, src16, 4, 12, 24, 2, lut.entries.data(), overFlag,
                                      nullptr, 3, 3),
            KV_OK);
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{0, 0, 0}));  // ~(255, 255, 255)
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(Pixel(dst + 6), (std::vector<uint8_t>{0, 0, 0}));  // 0xF000 masks to 0
  ASSERT_EQ(KV_LutComp16ToRGBUnder(dst, 9, src16, 4, 12, 24, 2, lut.entries.data(), under, 3, 3),
            KV_OK);
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{255, 255, 255}));  // the maximum goes to the table
  EXPECT_EQ(Pixel(dst + 3), (std::vector<uint8_t>{0, 0, 0}));    // ~entry(4095)
  ASSERT_EQ(KV_LutComp16ToRGBOver(dst, 9, src16, 4, 12, 24, 2, lut.entries.data(), over, 3, 3),
            KV_OK);
  EXPECT_EQ(Pixel(dst), Pixel(over));
  // With both colours null and 8 significant bits, only success is expected; no output is
  // compared.
  ASSERT_EQ(KV_LutComp16ToRGBOneTableExposure(dst, 9, src16, 4, 8, 24, 2, table.data(), nullptr,
                                              nullptr, 1, 1),
            KV_OK);
  EXPECT_EQ(
      KV_LutComp8ToRGBExposure(dst, 9, src, 2, 8, 6, 0, lut.entries.data(), nullptr, nullptr, 0, 5),
      KV_OK);
  // At 8 bits the first pixel's 4095 masks to 255, the maximum, so the over colour replaces it.
  ASSERT_EQ(KV_LutComp16ToRGBOneTableOver(dst, 9, src16, 4, 8, 24, 2, table.data(), over, 1, 1),
            KV_OK);
  EXPECT_EQ(Pixel(dst), Pixel(over));  // 4095 masks to 255 at 8 bits
  ASSERT_EQ(KV_LutComp16ToRGBOneTableUnder(dst, 9, src16, 4, 8, 24, 2, table.data(), under, 1, 1),
            KV_OK);
  // The temporary GreyEntries lives until the end of the full expression, so its entry pointers
  // stay valid for the call.
  ASSERT_EQ(
      KV_LutComp8ToRGBOver(dst, 9, src, 2, 8, 6, 0, GreyEntries(8).entries.data(), over, 3, 3),
      KV_OK);
  EXPECT_EQ(Pixel(dst + 3), Pixel(over));
  // The over array is passed as the under colour. Its fourth byte is 0, so pixel 0's zero takes
  // the colour unchanged.
  ASSERT_EQ(
      KV_LutComp8ToRGBUnder(dst, 9, src, 2, 8, 6, 0, GreyEntries(8).entries.data(), over, 3, 3),
      KV_OK);
  EXPECT_EQ(Pixel(dst), Pixel(over));
}

TEST(LutKernels, ScaledRenderers) {
  const GreyEntries lut(12);
  const uint16_t src[] = {4095, 2048, 16};
  const uint8_t over[] = {1, 2, 3, 0};
  uint8_t dst[9];
  // A word of 1 lets the scale apply; with 0, as below, the table values come out unscaled.
  const uint64_t visible = 1;
  ASSERT_EQ(
      KV_LutComp16ToRGBScaled(dst, 9, src, 1, 12, 6, 0, lut.entries.data(), 0.5, &visible, 3, 3),
      KV_OK);
  EXPECT_EQ(Pixel(dst), (std::vector<uint8_t>{128, 128, 128}));  // 255 x 128 / 255
  // Sample 2048 gives entry 128, which the scale of 0.5 turns into 128 * 128 / 255 = 64.
  EXPECT_EQ(dst[3], 128 * 128 / 255);
  ASSERT_EQ(KV_LutComp16ToRGBScaledOver(dst, 9, src, 1, 12, 6, 0, lut.entries.data(), over, 4.0,
                                        &visible, 3, 3),
            KV_OK);
  // Sample 4095 is at the maximum, so the over colour wins regardless of scaling.
  EXPECT_EQ(Pixel(dst), Pixel(over));
  // Entry 128 scaled by 4 exceeds 255 and is held at 255.
  EXPECT_EQ(dst[3], 255);
  // Sample 16 gives entry 1, which scales to 4.
  EXPECT_EQ(dst[6], 4);
  const uint64_t hidden = 0;
  ASSERT_EQ(KV_LutComp16ToRGBScaledOver(dst, 9, src, 1, 12, 6, 0, lut.entries.data(), over, 4.0,
                                        &hidden, 3, 3),
            KV_OK);
  EXPECT_EQ(dst[3], 128);  // unscaled
  // The over marking still applies when scaling is turned off.
  EXPECT_EQ(Pixel(dst), Pixel(over));
}

// Exposure marking on planes large enough for the tables to be packed for
// the call, against a reference model of the rules.
TEST(LutKernels, ExposureOnPackedTablesMatchesTheRules) {
  // Eight-bit tables with three values per entry, so entry 255 is the top.
  const Tables t(8, 3);
  Plane<uint8_t> src(70, 4, 3);
  src.Randomize(8, 11);
  // x steps by 3, so x % 3 is always 0. On row 1, component 0 of pixels 0, 6, 12 and so on is set
  // to 255, and of pixels 3, 9, 15 and so on to 0.
  for (uint32_t x = 0; x < 70; x += 3) src.at(x, 1, x % 3) = (x % 2) ? 0 : 255;
  // The over colour is flagged and the under colour is not.
  const uint8_t over[] = {1, 2, 3, 1}, under[] = {4, 5, 6, 0};
  Plane<uint8_t> rgb(70, 4, 3), one(70, 4, 3);
  ASSERT_EQ(KV_LutApply8RGBExposure(rgb.data(), rgb.rowBytes(), src.data(), src.rowBytes(),
                                    t.entry8.data(), over, under, 3, 8, 70, 280),
            KV_OK);
  // Renders source component 1 of the three into RGB, with the same tables and colours.
  ASSERT_EQ(KV_LutComp8ToRGBExposure(one.data(), one.rowBytes(), src.data(), 3, 8, src.rowBytes(),
                                     1, t.entry8.data(), over, under, 70, 280),
            KV_OK);
  // What the flagged over colour writes in the one-component kernel: the complement of entry 255,
  // per component.
  const uint8_t top[3] = {uint8_t(~t.entry8[255][0]), uint8_t(~t.entry8[255][1]),
                          uint8_t(~t.entry8[255][2])};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 70; ++x) {
      uint8_t want[3];
      bool hit = false;
      // Model of the three-component rule: components 2, 1 and 0 are tested in that order, and the
      // first 0 or 255 decides. A 0 copies the under colour; a 255 marks the pixel with 0 at the
      // hit component and 255 elsewhere.
      for (int k = 2; k >= 0 && !hit; --k) {
        const uint8_t v = src.at(x, y, k);
        if (v == 0) {
          std::copy(under, under + 3, want), hit = true;
        } else if (v == 255) {
          for (int c = 0; c < 3; ++c) want[c] = c == k ? 0 : 255;
          hit = true;
        }
      }
      for (uint32_t c = 0; c < 3; ++c) {
        // With no hit, each component goes through its own column of the entry table.
        if (!hit) want[c] = t.entry8[src.at(x, y, c)][c];
        ASSERT_EQ(rgb.at(x, y, c), want[c]) << x << "," << y;
        const uint8_t g = src.at(x, y, 1);
        // Model of the one-component rule, applied to component 1.
        const uint8_t oneWant = g == 255 ? top[c] : g == 0 ? under[c] : t.entry8[g][c];
        ASSERT_EQ(one.at(x, y, c), oneWant) << x << "," << y;
      }
    }
  EXPECT_TRUE(rgb.PaddingIs(0xA5));
  EXPECT_TRUE(one.PaddingIs(0xA5));
}
