/*
 * Checks every LUT display kernel against a plain scalar model of the same conversion. Model masks
 * each raw sample to its depth. The first shown component sitting at 0 or at the top value picks
 * an exposure record for the whole pixel. Otherwise the pixel folds the shown components' LUT
 * entries in index order. kKernels wraps each kernel behind one Call-taking lambda, so
 * RunAgainstModel can build a cached LUT, random samples and a visibility mask once, then compare
 * every output pixel and the untouched padding. Smaller tests pin the screen table, fold order,
 * the 16-bit folds, flagged exposure and refused or empty calls.
 */
#include "lut/display_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "lut/screen_blend.h"
#include "support/display_luts.h"
#include "support/test_planes.h"

using kvtest::LutEntry;
using kvtest::Plane;

namespace {

// ---- The plain scalar model every kernel is compared with ----------------

enum class Fold { Screen8, Screen16, Root16 };

// Folds entry b into the running value a. Screen8 floors the product term: 3 and 5 give 8 - 15/255
// = 8, then 8 and 35 give 43 - 280/255 = 42. Screen16 divides by the source top, so at 12 bits
// 2048 and 2048 give 4096 - 1024 = 3072. Root16 rounds a + b - sqrt(ab): 900 and 100 give 700, and
// 65535 and 1 give 65280. Under all three folds a zero operand returns the other one, which is why
// a pixel's output can start at 0.
uint32_t FoldPair(Fold f, uint32_t a, uint32_t b, uint32_t top) {
  switch (f) {
    case Fold::Screen8:
      return a + b - a * b / 255;
    case Fold::Screen16:
      return a + b - a * b / top;
    case Fold::Root16:
      return static_cast<uint16_t>(static_cast<double>(a + b) -
                                   std::sqrt(static_cast<double>(a) * b) + 0.5);
  }
  // Reached only for a value outside the three enumerators.
  return 0;
}

// Reference conversion for one kernel configuration. over and under stay null unless the kernel
// kind takes that record, so Plain kernels are modelled without exposure.
struct Model {
  const SKvLut* lut;
  uint32_t n, bits;
  Fold fold;
  std::vector<bool> shown;
  const uint8_t* over;  // records in use, or null
  const uint8_t* under;

  // Largest sample at the depth, e.g. 4095 at 12 bits; it is also the Screen16 divisor.
  uint32_t Top() const { return (1u << bits) - 1; }

  // Byte 3 of a record is its flag. A flag of 0 uses the record's own byte k; anything else uses
  // 255 minus channel k of component c's top entry, so a top entry 0, 255, 0 marks as 255, 0, 255.
  uint32_t ExposureValue(const uint8_t* record, uint32_t c, uint32_t k) const {
    return record[3] == 0 ? record[k] : 255 - LutEntry(*lut, c, Top(), k);
  }

  // Output values of one pixel whose raw samples are s[0..n-1].
  std::vector<uint32_t> Pixel(const uint32_t* raw) const {
    // Starting at 0 makes the first fold return the first shown entry unchanged; with no component
    // shown the pixel stays black.
    std::vector<uint32_t> out(3, 0);
    std::vector<uint32_t> s(n);
    // Bits above the depth are file data the kernels must ignore, so they are dropped before both
    // the exposure test and the table lookup.
    for (uint32_t c = 0; c < n; ++c) s[c] = raw[c] & Top();
    for (uint32_t c = 0; c < n; ++c) {
      if (!shown[c]) continue;
      // Only shown components can trigger exposure. The lowest-indexed one whose sample is 0 (with
      // an under record) or the top value (with an over record) decides. A sample cannot be both,
      // so the order of the two tests does not change the result.
      const uint8_t* hit = (under && s[c] == 0) ? under : (over && s[c] == Top()) ? over : nullptr;
      if (hit) {
        for (uint32_t k = 0; k < 3; ++k) out[k] = ExposureValue(hit, c, k);
        // An exposed pixel skips the fold entirely, so later components never contribute.
        return out;
      }
    }
    // Ascending component order matters because the screen fold is not associative: 3, 5, 35 gives
    // 42, while 3 folded with (5, 35) gives 43.
    for (uint32_t c = 0; c < n; ++c)
      if (shown[c])
        for (uint32_t k = 0; k < 3; ++k)
          out[k] = FoldPair(fold, out[k], LutEntry(*lut, c, s[c], k), Top());
    return out;
  }
};

// ---- Every named kernel under one calling convention ---------------------

struct Call {
  // Superset of every kernel's arguments; each lambda passes only the fields its kernel takes.
  void* dst;
  uint32_t dstRowBytes;
  const void* src;
  uint32_t srcBits, srcRowBytes, n;
  const void* tables;
  // Visibility bits, component c at bit c % 64 of word c / 64.
  const uint64_t* visible;
  const uint8_t* over;
  const uint8_t* under;
  // width is pixels per row; count is the pixel total handed to the kernel with it.
  uint32_t width, count;
};

// Which exposure records a kernel variant takes: none, under only, over only, or both.
enum class Kind { Plain, Under, Over, Exposure };

// One row per kernel. comps is the fixed component count, or 0 for the N variants that take n.
// wordSource marks 16-bit samples and wordOutput marks 16-bit RGB.
struct Kernel {
  const char* name;
  int (*fn)(const Call&);
  Kind kind;
  bool wordSource;
  uint32_t comps;  // 0 for the N kernels
  bool wordOutput;
};

// Argument fragments shared by the kernel signatures: destination, source pointer in its sample
// type, then either one-level tables (x1 kernels, no mask) or per-component tables followed by the
// visibility words.
#define D8(c) static_cast<uint8_t*>(c.dst), c.dstRowBytes
#define S8(c) static_cast<const uint8_t*>(c.src)
#define S16(c) static_cast<const uint16_t*>(c.src)
#define T1(c) static_cast<const uint8_t* const*>(c.tables)
#define TN(c) static_cast<const uint8_t* const* const*>(c.tables)
#define A_U8X1(c) D8(c), S8(c), c.srcRowBytes, T1(c)
#define A_U16X1(c) D8(c), S16(c), c.srcBits, c.srcRowBytes, T1(c)
#define A_U8XK(c) D8(c), S8(c), c.srcRowBytes, TN(c), c.visible
// The N forms insert the component count before srcRowBytes for byte sources and after it for word
// sources.
#define A_U8XN(c) D8(c), S8(c), c.n, c.srcRowBytes, TN(c), c.visible
#define A_U16XK(c) D8(c), S16(c), c.srcBits, c.srcRowBytes, TN(c), c.visible
#define A_U16XN(c) D8(c), S16(c), c.srcBits, c.srcRowBytes, c.n, TN(c), c.visible
// Expands to four kKernels entries for one base kernel: plain, Under, Over and Exposure. The
// records go between the base arguments and width/count, with Exposure taking over before under;
// all four write 8-bit output.
#define KINDS(Name, Args, Word, K)                                                                   \
  {#Name, [](const Call& c) { return Name(Args(c), c.width, c.count); }, Kind::Plain, Word, K,                                               \
   false},                                                                                           \
      {#Name "Under",                                                                                \
       [](const Call& c) { return Name##Under(Args(c), c.under, c.width, c.count); },                \
       Kind::Under,                                                                                  \
       Word,                                                                                         \
       K,                                                                                            \
       false},                                                                                       \
      {#Name "Over",                                                                                 \
       [](const Call& c) { return Name##Over(Args(c), c.over, c.width, c.count); },                  \
       Kind::Over,                                                                                   \
       Word,                                                                                         \
       K,                                                                                            \
       false},                                                                                       \
  {                                                                                                  \
#Name "Exposure",                                                                                \
        [](const Call&                                                                               \
               c) { return Name##Exposure(Args(c), c.over, c.under, c.width, c.count); },            \
                                                                                       Kind::        \
                                                                                           Exposure, \
                                                                                       Word, K,      \
                                                                                       false         \
  }
// The 16-bit output variants exist only as Plain kernels and take srcRowBytes before srcBits, the
// reverse of the 8-bit word-source order.
#define RGB16(K)                                                                                  \
  {                                                                                               \
    "KV_LutRGB16FromU16x" #K,                                                                     \
        [](const Call& c) {                                                                       \
          return KV_LutRGB16FromU16x##K(                                                          \
              static_cast<uint16_t*>(c.dst), c.dstRowBytes, S16(c), c.srcRowBytes, c.srcBits,     \
              static_cast<const uint16_t* const* const*>(c.tables), c.visible, c.width, c.count); \
        },                                                                                        \
        Kind::Plain, true, K, true                                                                \
  }

// Fourteen base kernels times four kinds plus seven 16-bit output kernels make 63 entries, all
// driven by the one model test below.
const Kernel kKernels[] = {
    KINDS(KV_LutRGB8FromU8x1, A_U8X1, false, 1),
    KINDS(KV_LutRGB8FromU8x2, A_U8XK, false, 2),
    KINDS(KV_LutRGB8FromU8x3, A_U8XK, false, 3),
    KINDS(KV_LutRGB8FromU8x4, A_U8XK, false, 4),
    KINDS(KV_LutRGB8FromU8x5, A_U8XK, false, 5),
    KINDS(KV_LutRGB8FromU8x6, A_U8XK, false, 6),
    KINDS(KV_LutRGB8FromU8xN, A_U8XN, false, 0),
    KINDS(KV_LutRGB8FromU16x1, A_U16X1, true, 1),
    KINDS(KV_LutRGB8FromU16x2, A_U16XK, true, 2),
    KINDS(KV_LutRGB8FromU16x3, A_U16XK, true, 3),
    KINDS(KV_LutRGB8FromU16x4, A_U16XK, true, 4),
    KINDS(KV_LutRGB8FromU16x5, A_U16XK, true, 5),
    KINDS(KV_LutRGB8FromU16x6, A_U16XK, true, 6),
    KINDS(KV_LutRGB8FromU16xN, A_U16XN, true, 0),
    {"KV_LutRGB16FromU16x1",
     [](const Call& c) {
       // The single-component 16-bit kernel takes one-level tables and no visibility mask, like
       // the 8-bit x1 forms.
       return KV_LutRGB16FromU16x1(static_cast<uint16_t*>(c.dst), c.dstRowBytes, S16(c),
                                   c.srcRowBytes, c.srcBits,
                                   static_cast<const uint16_t* const*>(c.tables), c.width, c.count);
     },
     Kind::Plain, true, 1, true},
    RGB16(2),
    RGB16(3),
    RGB16(4),
    RGB16(5),
    RGB16(6),
    {"KV_LutRGB16FromU16xN",
     [](const Call& c) {
       return KV_LutRGB16FromU16xN(
           static_cast<uint16_t*>(c.dst), c.dstRowBytes, S16(c), c.n, c.srcRowBytes, c.srcBits,
           static_cast<const uint16_t* const* const*>(c.tables), c.visible, c.width, c.count);
     },
     Kind::Plain, true, 0, true},
};

// LUTs shared by the runs, by format.
const SKvLut& CachedLut(uint32_t bits, uint32_t n, bool wordOutput) {
  // Function-local map keeping one LUT per (depth, components, output width) for the whole run, so
  // every kernel and kind with that format reuses it. unique_ptr keeps each LUT's address fixed as
  // the map grows.
  static std::map<std::tuple<uint32_t, uint32_t, bool>, std::unique_ptr<SKvLut>> luts;
  auto& slot = luts[{bits, n, wordOutput}];
  if (!slot) {
    // Built only on the first request for this key; the last argument, bits * 100 + n, varies with
    // the depth and count.
    slot = std::make_unique<SKvLut>();
    // 16-bit entries stay on the source scale, as a LUT of equal depths makes them.
    EXPECT_TRUE(kvtest::MakeDisplayLut(*slot, bits, n, wordOutput ? bits : 8,
                                       wordOutput ? (1u << bits) - 1 : 255, bits * 100 + n));
  }
  return *slot;
}

// Samples with every bit of their storage random (file data above the
// significant bits included), many of them exposed at 0 or the top value.
template <class T>
Plane<T> Samples(uint32_t width, uint32_t rows, uint32_t n, uint32_t bits, uint32_t seed) {
  Plane<T> p(width, rows, n);
  std::mt19937 rng(seed);
  const uint32_t top = (1u << bits) - 1;
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t i = 0; i < width * n; ++i) {
      // Keeps every bit of the storage type, not only the significant ones.
      uint32_t v = rng() & T(~T(0));
      // Per sample, a 1-in-16 pick clears the significant bits (masked value 0, an under hit) and
      // another sets them all (masked value top, an over hit). The bits above stay random: at 12
      // bits, v &= ~4095 keeps only bits 12 to 15.
      const uint32_t pick = rng() % 16;
      if (pick == 0) v &= ~top;
      if (pick == 1) v |= top;
      p.at(0, y, i) = static_cast<T>(v);
    }
  return p;
}

template <class TS, class TD>
void RunAgainstModel(const Kernel& k, uint32_t n, uint32_t bits, uint32_t visibility,
                     bool flagged) {
  const uint32_t width = 600, rows = 2;  // wider than one scratch chunk
  // The destination type decides 16-bit output, so the LUT is fetched with matching entries.
  const bool wordOut = std::is_same_v<TD, uint16_t>;
  const SKvLut& lut = CachedLut(bits, n, wordOut);
  // The seed changes with n, depth and visibility, so each run sees different samples.
  Plane<TS> src = Samples<TS>(width, rows, n, bits, n * 7 + bits + visibility);
  // Prefilled with 0xA5, padding included, which the final check expects unchanged.
  Plane<TD> dst(width, rows, 3, 3, TD(0xA5));

  // Starts with every component hidden and no records; the loop and the kind checks below fill
  // them in.
  Model m{&lut, n, bits, Fold::Screen8, std::vector<bool>(n), nullptr, nullptr};
  // 16-bit output uses the root fold for N kernels and the screen fold on the source scale for
  // fixed counts.
  if (wordOut) m.fold = (k.comps == 0) ? Fold::Root16 : Fold::Screen16;
  uint64_t words[4] = {};
  // Example: n = 7 with visibility 1 hides components 1 and 4, so words[0] = 0x6D; n = 70 also
  // sets bits in words[1].
  for (uint32_t c = 0; c < n; ++c) {
    // 0: all shown; 1: every third hidden; 2: none shown.
    const bool on = n == 1 || visibility == 0 || (visibility == 1 && c % 3 != 1);
    m.shown[c] = on;
    if (on || (visibility != 2 && n == 1)) words[c / 64] |= uint64_t{1} << (c % 64);
  }
  // Clearing the mask while the model still shows the one component checks that x1 kernels do not
  // read the mask.
  if (n == 1 && visibility == 2) words[0] = 0;  // a lone component ignores the mask
  // The flag flips the two records in opposite senses. Unflagged, over uses its own bytes and
  // under the complement of the top entry; flagged, the reverse, so each record is tested both
  // ways.
  const uint8_t over[4] = {200, 10, 20, uint8_t(flagged ? 1 : 0)};
  const uint8_t under[4] = {5, 6, 7, uint8_t(flagged ? 0 : 1)};
  // The model gets a record only when the kernel takes it.
  if (k.kind == Kind::Over || k.kind == Kind::Exposure) m.over = over;
  if (k.kind == Kind::Under || k.kind == Kind::Exposure) m.under = under;

  // count is one more than the full rows' pixels; the loops below compare only those rows, and the
  // padding check expects nothing else written.
  const Call call{dst.data(), dst.rowBytes(), src.data(), bits,  src.rowBytes(), n,
                  lut.pLut,   words,          over,       under, width,          width * rows + 1};
  // A failing ASSERT returns only from this helper; the caller checks HasFatalFailure.
  ASSERT_EQ(k.fn(call), KV_OK);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Raw samples keep their high bits so the model's own masking is exercised.
      std::vector<uint32_t> raw(n);
      for (uint32_t c = 0; c < n; ++c) raw[c] = src.at(x, y, c);
      const auto want = m.Pixel(raw.data());
      for (uint32_t ch = 0; ch < 3; ++ch)
        ASSERT_EQ(dst.at(x, y, ch), want[ch]) << "pixel " << x << "," << y << " channel " << ch;
    }
  EXPECT_TRUE(dst.PaddingIs(TD(0xA5)));
}

}  // namespace

// Every display kernel, every kind, against the scalar model: byte and 9-,
// 12- and 16-bit sources (samples with file data above their significant
// bits), all, some and no components shown, exposure records with and
// without their flag byte, 8- and 16-bit output.
TEST(DisplayKernels, EveryKernelMatchesTheScalarModel) {
  for (const Kernel& k : kKernels) {
    // Seventy components need a second mask word, exercising bits past 64.
    const std::vector<uint32_t> counts =
        k.comps ? std::vector<uint32_t>{k.comps} : std::vector<uint32_t>{7, 9, 70};
    const std::vector<uint32_t> depths =
        k.wordSource ? std::vector<uint32_t>{9, 12, 16} : std::vector<uint32_t>{8};
    for (uint32_t n : counts)
      for (uint32_t bits : depths)
        for (uint32_t visibility = 0; visibility < 3; ++visibility)
          for (bool flagged : {false, true}) {
            // Plain kernels take no records, so the flag would only repeat a run.
            if (k.kind == Kind::Plain && flagged) continue;
            if (bits == 16 && n > 9) continue;  // keeps the 16-bit tables small
            SCOPED_TRACE(testing::Message()
                         << k.name << " n=" << n << " bits=" << bits << " visibility=" << visibility
                         << " flagged=" << flagged);
            if (k.wordOutput) {
              RunAgainstModel<uint16_t, uint16_t>(k, n, bits, visibility, flagged);
            } else if (k.wordSource) {
              RunAgainstModel<uint16_t, uint8_t>(k, n, bits, visibility, flagged);
            } else {
              RunAgainstModel<uint8_t, uint8_t>(k, n, bits, visibility, flagged);
            }
            // Stops at the first fatal failure instead of reporting one per remaining combination.
            if (HasFatalFailure()) return;
          }
  }
}

// The table form equals the model's Screen8: 255 - floor((255-a)(255-b)/255) expands to a + b -
// floor(ab/255). At 16, 16: 239 * 239 = 57121, which divided by 255 gives 224, so the entry is 31.
TEST(ScreenBlend, TableHoldsTheRoundedUpScreenValue) {
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t v = g_aScreenBlend[a][b];
      ASSERT_EQ(v, 255 - (255 - a) * (255 - b) / 255) << a << "," << b;
      ASSERT_EQ(v, g_aScreenBlend[b][a]);
      ASSERT_GE(v, std::max(a, b));
    }
  EXPECT_EQ(g_aScreenBlend[0][77], 77);
  EXPECT_EQ(g_aScreenBlend[255][3], 255);
  EXPECT_EQ(g_aScreenBlend[1][1], 2);
  EXPECT_EQ(g_aScreenBlend[16][16], 31);
  EXPECT_EQ(g_aScreenBlend[64][64], 112);
  EXPECT_EQ(g_aScreenBlend[128][128], 192);
  EXPECT_EQ(g_aScreenBlend[100][200], 222);
  EXPECT_EQ(g_aScreenBlend[254][254], 255);
  EXPECT_EQ(g_aScreenBlend[1][254], 255);
  // 3 then 5 gives 8, and 8 then 35 gives 42; 5 then 35 gives 40, and 3 then 40 gives 43.
  EXPECT_EQ(g_aScreenBlend[g_aScreenBlend[3][5]][35], 42);  // not associative:
  EXPECT_EQ(g_aScreenBlend[3][g_aScreenBlend[5][35]], 43);  // order matters
}

// Entries 3, 5 and 35 fold in component order to 42 (not 43).
TEST(DisplayKernels, FoldsInComponentOrder) {
  // Only sample 9 matters here, where every channel of component c is set to entry[c].
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 8, 3, 8, 0, 1));
  const uint8_t entry[3] = {3, 5, 35};
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t k = 0; k < 3; ++k) kvtest::SetLutEntry(lut, c, 9, k, entry[c]);
  const uint8_t src[3] = {9, 9, 9};
  uint8_t dst[3] = {};
  // Mask 7 shows components 0 to 2; width and count of 1 convert a single pixel.
  const uint64_t all = 7;
  ASSERT_EQ(KV_LutRGB8FromU8x3(dst, 3, src, 3, static_cast<const uint8_t* const* const*>(lut.pLut),
                               &all, 1, 1),
            KV_OK);
  EXPECT_EQ(dst[0], 42);
  EXPECT_EQ(dst[2], 42);
}

// The 16-bit folds: S on the source scale for 2..6 components, G for any
// other count, each folded from the lowest component up.
TEST(DisplayKernels, SixteenBitFoldsMatchTheirExamples) {
  struct Case {
    uint32_t bits;
    std::vector<uint32_t> entries;
    uint32_t want;
  };
  // At 12 bits, 1 and 10 fold to 11, then 11 and 379 give 390 - floor(4169/4095) = 389.
  const Case screen[] = {{16, {65535, 77}, 65535},
                         {16, {0, 4321}, 4321},
                         {12, {2048, 2048}, 3072},
                         {12, {4095, 17}, 4095},
                         {12, {1, 10, 379}, 389}};
  // Root folding of 100, 200, 300 gives round(300 - 141.42) = 159, then round(459 - 218.40) = 241.
  // The zero entries leave each running value unchanged.
  const Case root[] = {{16, {900, 100, 0, 0, 0, 0, 0}, 700},
                       {16, {65535, 0, 0, 0, 0, 0, 0}, 65535},
                       {16, {1000, 1000, 0, 0, 0, 0, 0}, 1000},
                       {16, {100, 200, 300, 0, 0, 0, 0}, 241},
                       {16, {65535, 1, 0, 0, 0, 0, 0}, 65280}};
  for (bool useRoot : {false, true})
    for (const Case& c : useRoot ? std::vector<Case>(std::begin(root), std::end(root))
                                 : std::vector<Case>(std::begin(screen), std::end(screen))) {
      const uint32_t n = static_cast<uint32_t>(c.entries.size());
      SKvLut lut;
      ASSERT_TRUE(kvtest::MakeDisplayLut(lut, c.bits, n, c.bits, 0, 1));
      for (uint32_t comp = 0; comp < n; ++comp)
        for (uint32_t k = 0; k < 3; ++k) kvtest::SetLutEntry(lut, comp, 0, k, c.entries[comp]);
      // Every sample is 0, so each component reads the entry set at value 0.
      const std::vector<uint16_t> src(n, 0);
      uint16_t dst[3] = {};
      const uint64_t all = (uint64_t{1} << n) - 1;
      // With G, components whose entries are 0 are hidden: G(a, 0) = a anyway.
      const auto tables = static_cast<const uint16_t* const* const*>(lut.pLut);
      // Row bytes follow from n 16-bit samples per pixel (2n) and three 16-bit outputs (6).
      const int rc =
          useRoot  ? KV_LutRGB16FromU16xN(dst, 6, src.data(), n, 2 * n, c.bits, tables, &all, 1, 1)
          : n == 2 ? KV_LutRGB16FromU16x2(dst, 6, src.data(), 4, c.bits, tables, &all, 1, 1)
                   : KV_LutRGB16FromU16x3(dst, 6, src.data(), 6, c.bits, tables, &all, 1, 1);
      ASSERT_EQ(rc, KV_OK);
      EXPECT_EQ(dst[1], c.want) << (useRoot ? "G " : "S ") << c.entries[0] << "," << c.entries[1];
    }
}

// A flagged over record marks each component in the complement of its own
// top entry: a green top entry 0, 255, 0 marks in 255, 0, 255.
TEST(DisplayKernels, FlaggedExposureTakesTheComplementOfTheTopEntry) {
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 12, 2, 8, 255, 5));
  const uint8_t green[3] = {0, 255, 0};
  for (uint32_t k = 0; k < 3; ++k) kvtest::SetLutEntry(lut, 1, 4095, k, green[k]);
  // Pixel 0 has component 1 at 4095, the 12-bit top, so the over record decides it; pixel 1 stops
  // one short and is folded.
  const uint16_t src[4] = {100, 4095, 100, 4094};
  uint8_t dst[6] = {};
  const uint64_t all = 3;
  // With flag byte 1, the record's own colour bytes 1, 2, 3 go unused.
  const uint8_t over[4] = {1, 2, 3, 1};
  ASSERT_EQ(KV_LutRGB8FromU16x2Over(dst, 6, src, 12, 8,
                                    static_cast<const uint8_t* const* const*>(lut.pLut), &all, over,
                                    2, 2),
            KV_OK);
  EXPECT_EQ(dst[0], 255);
  EXPECT_EQ(dst[1], 0);
  EXPECT_EQ(dst[2], 255);
  // Pixel 1, channel 0, is the screen fold of both components' entries.
  EXPECT_EQ(dst[3], g_aScreenBlend[LutEntry(lut, 0, 100, 0)][LutEntry(lut, 1, 4094, 0)]);
}

// More than 255 components are refused before anything is written; zero
// rows and zero components write nothing.
TEST(DisplayKernels, RefusesAndEmptyCallsWriteNothing) {
  // A nonzero fill shows any write.
  uint8_t dst[3] = {9, 9, 9};
  const uint8_t src[3] = {};
  const uint64_t all[5] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
  const uint8_t* const* tables[1] = {};
  // 256 components exceeds the limit of 255.
  EXPECT_EQ(KV_LutRGB8FromU8xN(dst, 3, src, 256, 256, tables, all, 1, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutRGB8FromU8xN(dst, 3, src, 0, 3, tables, all, 1, 1), KV_OK);
  EXPECT_EQ(KV_LutRGB8FromU8x3(dst, 3, src, 3, tables, all, 0, 1), KV_OK);
  // A count below the width leaves no whole row to convert.
  EXPECT_EQ(KV_LutRGB8FromU8x3(dst, 3, src, 3, tables, all, 2, 1), KV_OK);
  EXPECT_EQ(dst[0], 9);
}
