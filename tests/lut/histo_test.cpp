#include "lut/histo.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo_kernels.h"
#include "lut/row_bands.h"
#include "support/test_buffers.h"
#include "support/test_histo.h"
#include "support/test_planes.h"

using kvtest::Blocks;
using kvtest::Histo;
using kvtest::PicBuf;
using kvtest::Plane;
using kvtest::ReadBlocks;
using kvtest::ReferenceCount;

namespace {

// A picture of random samples over every bit of its sample type, so that
// 9..15-bit pictures carry bits above their significant ones, as damaged
// files do.
void MakePicture(PicBuf* pic, uint32_t width, uint32_t height, uint32_t bits, uint32_t comps,
                 uint32_t seed) {
  ASSERT_EQ(KV_PicBufAlloc(pic, width, height, 0, bits, comps, false), KV_OK);
  std::mt19937 rng(seed);
  for (uint64_t i = 0; i < pic->uiSize; ++i) pic->bytes()[i] = static_cast<uint8_t>(rng());
}

Blocks Reference(const SKvPicBuf& pic, const SKvHisto& h, uint32_t x, uint32_t y, uint32_t width,
                 uint32_t height) {
  const uint32_t bytes = pic.uiBpc > 8 ? 2 : 1;
  const uint8_t* start =
      static_cast<const uint8_t*>(pic.pData) + y * pic.uiWidthBytes + x * pic.uiComp * bytes;
  if (bytes == 1)
    return ReferenceCount(start, pic.uiWidthBytes, pic.uiComp, pic.uiBpc, h.uiEveryX, h.uiEveryY,
                          width, uint64_t{width} * height);
  return ReferenceCount(reinterpret_cast<const uint16_t*>(start), pic.uiWidthBytes, pic.uiComp,
                        pic.uiBpc, h.uiEveryX, h.uiEveryY, width, uint64_t{width} * height);
}

struct Layout {
  uint32_t width, height, bits, comps, elemSize, everyX, everyY;
};

// Small pictures, odd steps, pictures large enough for the fill to count
// alternate pixels into a second set of blocks, and (the last three) large
// enough to be counted in bands of rows on several threads.
const Layout kLayouts[] = {
    {7, 3, 8, 1, 4, 1, 1},      {9, 5, 8, 3, 8, 2, 3},       {5, 4, 8, 4, 4, 1, 2},
    {6, 3, 8, 5, 8, 3, 1},      {7, 3, 8, 2, 4, 1, 1},       {11, 4, 12, 1, 8, 1, 1},
    {8, 6, 12, 3, 4, 1, 1},     {8, 6, 9, 4, 8, 4, 5},       {5, 3, 16, 7, 4, 1, 1},
    {13, 2, 16, 1, 4, 100, 1},  {300, 100, 8, 3, 4, 1, 1},   {301, 70, 12, 1, 4, 1, 1},
    {257, 90, 12, 4, 8, 1, 1},  {520, 520, 16, 1, 8, 1, 1},  {300, 240, 12, 3, 4, 3, 1},
    {129, 140, 10, 4, 4, 1, 1}, {1030, 520, 12, 4, 4, 1, 1}, {1100, 1500, 16, 1, 8, 1, 2},
    {1200, 900, 8, 3, 8, 3, 1},
};

}  // namespace

// Every supported layout counts exactly what a plain loop counts, in every
// block, with masked samples, both bin widths and any sampling steps.
TEST(Histo, ComputeMatchesPlainCountForEveryLayout) {
  uint32_t seed = 1;
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(testing::Message()
                 << l.width << "x" << l.height << " bits " << l.bits << " comps " << l.comps
                 << " elem " << l.elemSize << " step " << l.everyX << "," << l.everyY);
    PicBuf pic;
    MakePicture(&pic, l.width, l.height, l.bits, l.comps, seed++);
    Histo h;
    ASSERT_EQ(l.elemSize == 4 ? KV_HistoAlloc32(&h, &pic) : KV_HistoAlloc64(&h, &pic), KV_OK);
    h.uiEveryX = l.everyX;
    h.uiEveryY = l.everyY;
    ASSERT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
    const Blocks want = Reference(pic, h, 0, 0, l.width, l.height);
    EXPECT_EQ(ReadBlocks(h), want);
    // Counting again without clearing doubles every bin.
    ASSERT_EQ(KV_HistoCompute(&h, &pic, false), KV_OK);
    Blocks twice = want;
    for (auto& block : twice)
      for (auto& v : block) v *= 2;
    EXPECT_EQ(ReadBlocks(h), twice);
    for (uint32_t c = 0; c < l.comps; ++c)
      EXPECT_EQ(KV_HistoGetBin(&h, c, 5), int64_t(twice[l.comps > 1 ? c + 1 : 0][5]));
  }
}

// The record's block layout and the cases that pin the counting rules down.
TEST(Histo, BlockLayoutAndCountingRules) {
  PicBuf mono;
  ASSERT_EQ(KV_PicBufAlloc(&mono, 2, 1, 0, 12, 1, true), KV_OK);
  Histo h;
  ASSERT_EQ(KV_HistoAlloc32(&h, &mono), KV_OK);
  EXPECT_EQ(h.ppHistoComps[0], h.pHisto);
  EXPECT_EQ(h.uiTotalWidth, 2u);
  // A 12-bit sample with bits above bit 11 set counts in its low bits.
  static_cast<uint16_t*>(mono.pData)[0] = 4096 + 291;
  static_cast<uint16_t*>(mono.pData)[1] = 0xFFFF;
  ASSERT_EQ(KV_HistoCompute(&h, &mono, true), KV_OK);
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 291), 1);
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 4095), 1);

  struct Mean {
    uint32_t comps;
    std::vector<uint8_t> pixel;
    uint32_t meanBin;
  };
  for (const Mean& m : {Mean{3, {10, 20, 31}, 20}, Mean{4, {1, 2, 3, 5}, 2},
                        Mean{5, {255, 255, 255, 255, 250}, 254}}) {
    PicBuf pic;
    ASSERT_EQ(KV_PicBufAlloc(&pic, 1, 1, 0, 8, m.comps, true), KV_OK);
    std::copy(m.pixel.begin(), m.pixel.end(), pic.bytes());
    Histo rgb;
    ASSERT_EQ(KV_HistoAlloc64(&rgb, &pic), KV_OK);
    ASSERT_EQ(KV_HistoCompute(&rgb, &pic, true), KV_OK);
    const Blocks b = ReadBlocks(rgb);
    ASSERT_EQ(b.size(), m.comps + 1);
    EXPECT_EQ(b[0][m.meanBin], 1u);
    for (uint32_t c = 0; c < m.comps; ++c) EXPECT_EQ(b[c + 1][m.pixel[c]], 1u);
  }
}

// Rows are pixel count / width (the rest is not counted) and the steps pick
// pixels 0, everyX, ... of rows 0, everyY, ...
TEST(Histo, FillRowsAndSteps) {
  Plane<uint8_t> p(7, 3, 1);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 7; ++x) p.at(x, y) = static_cast<uint8_t>(y * 7 + x);
  std::vector<uint32_t> bins(256);
  void* comp = bins.data();
  ASSERT_EQ(KV_HistoFill(&comp, bins.data(), 4, p.data(), p.rowBytes(), 1, 8, 1, 1, 7, 20), KV_OK);
  for (uint32_t v = 0; v < 21; ++v) EXPECT_EQ(bins[v], v < 14 ? 1u : 0u) << v;

  Plane<uint16_t> q(4, 7, 1);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 4; ++x) q.at(x, y) = static_cast<uint16_t>(y * 4 + x);
  std::vector<uint64_t> wide(1024);
  ASSERT_EQ(KV_HistoFill16(wide.data(), 8, q.data(), q.rowBytes(), 10, 2, 3, 4, 28), KV_OK);
  std::vector<uint64_t> want(1024);
  for (uint32_t v : {0, 2, 12, 14, 24, 26}) want[v] = 1;
  EXPECT_EQ(wide, want);
}

// A rectangle counts only its pixels and is clipped at the picture's right
// and bottom edges; shaping resets it to the whole picture; modes other than
// 0 and 1 count nothing.
TEST(Histo, RectangleAndModes) {
  PicBuf pic;
  MakePicture(&pic, 40, 30, 12, 3, 7);
  Histo h;
  ASSERT_EQ(KV_HistoAlloc32(&h, &pic), KV_OK);
  EXPECT_EQ(h.uiWidth, 40u);
  EXPECT_EQ(h.uiHeight, 30u);
  struct Rect {
    uint32_t x, y, w, h, cw, ch;
  };
  for (const Rect& r : {Rect{3, 4, 10, 5, 10, 5}, Rect{35, 25, 100, 100, 5, 5},
                        Rect{0, 29, 0xFFFFFFFF, 0xFFFFFFFF, 40, 1}, Rect{40, 0, 5, 5, 0, 0},
                        Rect{0, 30, 5, 5, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    h.uiMode = 1;
    h.uiX = r.x;
    h.uiY = r.y;
    h.uiWidth = r.w;
    h.uiHeight = r.h;
    ASSERT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
    Blocks want(4, std::vector<uint64_t>(4096));
    if (r.cw) want = Reference(pic, h, r.x, r.y, r.cw, r.ch);
    EXPECT_EQ(ReadBlocks(h), want);
  }
  h.uiMode = 0;
  ASSERT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
  const Blocks whole = ReadBlocks(h);
  EXPECT_EQ(whole, Reference(pic, h, 0, 0, 40, 30));
  h.uiMode = 2;
  ASSERT_EQ(KV_HistoCompute(&h, &pic, false), KV_OK);
  EXPECT_EQ(ReadBlocks(h), whole);
  ASSERT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
  EXPECT_EQ(ReadBlocks(h), Blocks(4, std::vector<uint64_t>(4096)));
}

// Shaping keeps a record of the same shape, and reshapes for another
// element size, depth or component count.
TEST(Histo, ShapingAndFree) {
  PicBuf a, b;
  MakePicture(&a, 3, 2, 10, 3, 1);
  MakePicture(&b, 3, 2, 8, 1, 2);
  Histo h;
  ASSERT_EQ(KV_HistoAlloc32(&h, &a), KV_OK);
  KV_HistoClear(&h);
  void* bins = h.pHisto;
  ASSERT_EQ(KV_HistoAlloc32(&h, &a), KV_OK);
  EXPECT_EQ(h.pHisto, bins);
  ASSERT_EQ(KV_HistoAlloc64(&h, &a), KV_OK);
  EXPECT_EQ(h.uiElemSize, 8u);
  ASSERT_EQ(KV_HistoCompute(&h, &a, true), KV_OK);
  EXPECT_EQ(ReadBlocks(h), Reference(a, h, 0, 0, 3, 2));
  // Compute reshapes by the record's element size.
  ASSERT_EQ(KV_HistoCompute(&h, &b, true), KV_OK);
  EXPECT_EQ(h.uiElemSize, 8u);
  EXPECT_EQ(h.uiComp, 1u);
  EXPECT_EQ(ReadBlocks(h), Reference(b, h, 0, 0, 3, 2));
  KV_HistoFree(&h);
  EXPECT_EQ(h.pHisto, nullptr);
  EXPECT_EQ(h.ppHistoComps, nullptr);
  EXPECT_EQ(h.uiBpc, 8u);
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 0), KV_ERR_INVALID_DATA);
  ASSERT_EQ(KV_HistoAlloc32(&h, &b), KV_OK);
  EXPECT_NE(h.pHisto, nullptr);
}

// Bad records, pictures, steps and arguments are refused without counting
// or reading outside the buffers.
TEST(Histo, RefusesBadInput) {
  PicBuf pic;
  MakePicture(&pic, 6, 4, 12, 1, 3);
  Histo fresh;
  // A record never shaped has no element size: nothing to count into.
  EXPECT_EQ(KV_HistoCompute(&fresh, &pic, true), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_HistoCompute(nullptr, &pic, true), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoComputeNoResult(&fresh, &pic, true), KV_OK);
  EXPECT_EQ(KV_HistoAlloc32(nullptr, &pic), KV_ERR_ARGUMENT);

  Histo h;
  ASSERT_EQ(KV_HistoAlloc32(&h, &pic), KV_OK);
  // A step of 0 would never leave the row.
  h.uiEveryX = 0;
  EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_ERR_ARGUMENT);
  h.uiEveryX = 1;
  h.uiEveryY = 0;
  EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_ERR_ARGUMENT);
  h.uiEveryY = 1;
  // A picture whose block is shorter than its rows.
  pic.uiSize -= 1;
  EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_ERR_INVALID_DATA);
  pic.uiSize += 1;
  const uint32_t rowBytes = pic.uiWidthBytes;
  pic.uiWidthBytes = 4;
  EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_ERR_INVALID_DATA);
  pic.uiWidthBytes = rowBytes;

  // Bin access out of range, and shape fields changed by hand.
  EXPECT_EQ(KV_HistoGetBin(nullptr, 0, 0), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoGetBin(&h, 1, 0), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 4096), KV_ERR_ARGUMENT);
  h.uiBpc = 13;
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 5000), KV_ERR_INVALID_DATA);
  KV_HistoClear(&h);  // refused: would clear past the bins
  h.uiBpc = 12;
  h.uiElemSize = 2;
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_ERR_NOT_SUPPORTED);
}

// Depths without a bin shape (above 16 bits: 2^32 bins would be asked for)
// and pictures without components leave the record without bins.
TEST(Histo, RefusesDepthsWithoutBins) {
  for (uint32_t bits : {0u, 17u, 32u}) {
    SKvPicBuf pic{};
    pic.uiWidth = pic.uiHeight = 1;
    pic.uiBpc = static_cast<uint8_t>(bits);
    pic.uiComp = 1;
    Histo h;
    EXPECT_EQ(KV_HistoAlloc32(&h, &pic), KV_ERR_NOT_SUPPORTED) << bits;
    EXPECT_EQ(h.pHisto, nullptr);
  }
  PicBuf grey;
  MakePicture(&grey, 2, 2, 8, 1, 4);
  Histo h;
  ASSERT_EQ(KV_HistoAlloc64(&h, &grey), KV_OK);
  grey.uiComp = 0;
  EXPECT_EQ(KV_HistoCompute(&h, &grey, true), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(h.pHisto, nullptr);
  // Depths below 8 bits are shaped but not counted.
  grey.uiComp = 1;
  grey.uiBpc = 6;
  EXPECT_EQ(KV_HistoCompute(&h, &grey, true), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ReadBlocks(h), Blocks(1, std::vector<uint64_t>(64)));
}

// The raw fill entry points check what they are given.
TEST(Histo, FillArguments) {
  Plane<uint16_t> p(4, 3, 3);
  p.Randomize(16, 9);
  std::vector<uint32_t> blocks(4 * 4096);
  void* comp[3] = {&blocks[4096], &blocks[2 * 4096], &blocks[3 * 4096]};
  void* const* none = nullptr;
  struct Case {
    const char* what;
    int rc;
    int got;
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(p.data());
  const Case cases[] = {
      {"null data", KV_ERR_INVALID_DATA,
       KV_HistoFill(comp, blocks.data(), 4, nullptr, p.rowBytes(), 3, 12, 1, 1, 4, 12)},
      {"null blocks", KV_ERR_INVALID_DATA,
       KV_HistoFillComps(none, 4, p.data(), p.rowBytes(), 3, 12, 4, 12)},
      {"null combined", KV_ERR_INVALID_DATA,
       KV_HistoFill(comp, nullptr, 4, p.data(), p.rowBytes(), 3, 12, 1, 1, 4, 12)},
      {"no rows", KV_OK,
       KV_HistoFill(comp, blocks.data(), 2, p.data(), p.rowBytes(), 3, 12, 1, 1, 4, 3)},
      {"zero width", KV_OK,
       KV_HistoFill(comp, blocks.data(), 4, p.data(), p.rowBytes(), 3, 12, 1, 1, 0, 12)},
      {"element size", KV_ERR_NOT_SUPPORTED,
       KV_HistoFill(comp, blocks.data(), 2, p.data(), p.rowBytes(), 3, 12, 1, 1, 4, 12)},
      {"no components", KV_ERR_NOT_SUPPORTED,
       KV_HistoFill(comp, blocks.data(), 4, p.data(), p.rowBytes(), 0, 12, 1, 1, 4, 12)},
      {"7 bits", KV_ERR_NOT_SUPPORTED,
       KV_HistoFill(comp, blocks.data(), 4, p.data(), p.rowBytes(), 3, 7, 1, 1, 4, 12)},
      {"17 bits", KV_ERR_NOT_SUPPORTED,
       KV_HistoFillComps(comp, 4, p.data(), p.rowBytes(), 3, 17, 4, 12)},
      {"step 0", KV_ERR_ARGUMENT,
       KV_HistoFill(comp, blocks.data(), 4, p.data(), p.rowBytes(), 3, 12, 1, 0, 4, 12)},
      {"overlapping rows", KV_ERR_ARGUMENT,
       KV_HistoFill(comp, blocks.data(), 4, p.data(), 8, 3, 12, 1, 1, 4, 12)},
      {"odd u16 start", KV_ERR_ARGUMENT,
       KV_HistoFill(comp, blocks.data(), 4, bytes + 1, p.rowBytes(), 3, 12, 1, 1, 4, 4)},
      {"shift up", KV_ERR_ARGUMENT,
       KV_HistoFillShift(comp, 4, 13, p.data(), p.rowBytes(), 3, 12, 4, 12)},
      {"shift 8 bits", KV_ERR_NOT_SUPPORTED,
       KV_HistoFillShift(comp, 4, 4, p.data(), p.rowBytes(), 3, 8, 4, 12)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.rc) << c.what;
  EXPECT_EQ(blocks, std::vector<uint32_t>(4 * 4096));
}

// The component-only and shifting fills against the plain count; shifted
// samples are masked first, so bits above the significant ones never reach
// past the smaller blocks.
TEST(Histo, ComponentAndShiftFills) {
  for (uint32_t comps : {1u, 3u, 4u, 6u}) {
    SCOPED_TRACE(comps);
    Plane<uint16_t> p(37, 9, comps);
    p.Randomize(16, comps);
    std::vector<std::vector<uint64_t>> blocks(comps, std::vector<uint64_t>(1024));
    std::vector<void*> ptrs;
    for (auto& b : blocks) ptrs.push_back(b.data());
    ASSERT_EQ(KV_HistoFillComps(ptrs.data(), 8, p.data(), p.rowBytes(), comps, 10, 37, 37 * 9),
              KV_OK);
    Blocks want = ReferenceCount(p.data(), p.rowBytes(), comps, 10, 1, 1, 37, 37 * 9);
    if (comps > 1) want.erase(want.begin());
    EXPECT_EQ(blocks, want);

    for (uint32_t bits : {12u, 16u}) {
      std::vector<std::vector<uint32_t>> shifted(comps, std::vector<uint32_t>(64));
      std::vector<void*> sp;
      for (auto& b : shifted) sp.push_back(b.data());
      ASSERT_EQ(KV_HistoFillShift(sp.data(), 4, 6, p.data(), p.rowBytes(), comps, bits, 37, 37 * 9),
                KV_OK);
      for (uint32_t c = 0; c < comps; ++c)
        for (uint32_t v = 0; v < 64; ++v) {
          uint32_t n = 0;
          for (uint32_t y = 0; y < 9; ++y)
            for (uint32_t x = 0; x < 37; ++x)
              n += ((p.at(x, y, c) & ((1u << bits) - 1)) >> (bits - 6)) == v;
          ASSERT_EQ(shifted[c][v], n) << bits << " " << c << " " << v;
        }
    }
  }
  Plane<uint32_t> wide(5, 2, 3);
  wide.Randomize(32, 5);
  std::vector<std::vector<uint64_t>> blocks(3, std::vector<uint64_t>(256));
  void* ptrs[3] = {blocks[0].data(), blocks[1].data(), blocks[2].data()};
  ASSERT_EQ(KV_HistoFillShift(ptrs, 8, 8, wide.data(), wide.rowBytes(), 3, 20, 5, 10), KV_OK);
  for (uint32_t c = 0; c < 3; ++c) {
    std::vector<uint64_t> want(256);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 5; ++x) ++want[(wide.at(x, y, c) & 0xFFFFF) >> 12];
    EXPECT_EQ(blocks[c], want);
  }
}

// Large pictures are counted in bands of rows on the shared row pool: the
// bins are those of one thread, whatever the thread count, for whole
// pictures and rectangles, with steps that do not divide the bands.
TEST(Histo, BandsCountWhatOneThreadCounts) {
  PicBuf pic;
  MakePicture(&pic, 1500, 1001, 12, 3, 77);
  for (uint32_t mode : {0u, 1u}) {
    for (uint32_t everyY : {1u, 7u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " step " << everyY);
      Blocks counted[3];
      const uint32_t threads[3] = {1, 3, 16};
      for (int k = 0; k < 3; ++k) {
        kv::detail::SetMixThreadLimit(threads[k]);
        Histo h;
        ASSERT_EQ(KV_HistoAlloc32(&h, &pic), KV_OK);
        h.uiMode = mode;
        h.uiX = 3;
        h.uiY = 101;
        h.uiWidth = 1400;
        h.uiHeight = 899;
        h.uiEveryY = everyY;
        ASSERT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
        counted[k] = ReadBlocks(h);
      }
      kv::detail::SetMixThreadLimit(0);
      EXPECT_EQ(counted[1], counted[0]);
      EXPECT_EQ(counted[2], counted[0]);
    }
  }
}
