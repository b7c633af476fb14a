#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "lut/histo_analysis.h"
#include "support/test_buffers.h"
#include "support/test_histo.h"

using kvtest::Blocks;
using kvtest::Histo;
using kvtest::PicBuf;
using kvtest::ReadBlocks;

namespace {

void Counted(Histo* h, uint32_t bits, uint32_t comps, uint32_t elemSize, uint32_t seed) {
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 9, 7, 0, bits, comps, false), KV_OK);
  std::mt19937 rng(seed);
  for (uint64_t i = 0; i < pic.uiSize; ++i) pic.bytes()[i] = static_cast<uint8_t>(rng());
  ASSERT_EQ(elemSize == 4 ? KV_HistoAlloc32(h, &pic) : KV_HistoAlloc64(h, &pic), KV_OK);
  h->uiEveryX = 2;
  ASSERT_EQ(KV_HistoCompute(h, &pic, true), KV_OK);
}

}  // namespace

// A copy takes the source's shape, area fields and bins into a destination
// of any shape (or none), keeping the destination's own pointers.
TEST(HistoCombine, CopyReshapesAndCopies) {
  struct Case {
    uint32_t bits, comps, elemSize;
  };
  for (const Case& from : {Case{8, 1, 4}, Case{12, 3, 8}}) {
    for (const Case& to : {Case{0, 0, 0}, Case{8, 1, 4}, Case{10, 4, 4}}) {
      Histo src, dst;
      Counted(&src, from.bits, from.comps, from.elemSize, 3);
      if (to.bits) Counted(&dst, to.bits, to.comps, to.elemSize, 4);
      int user = 0;
      dst.pUserParam = &user;
      ASSERT_EQ(KV_HistoCopy(&dst, &src), KV_OK);
      EXPECT_EQ(ReadBlocks(dst), ReadBlocks(src));
      EXPECT_EQ(dst.uiEveryX, 2u);
      EXPECT_EQ(dst.uiTotalWidth, 9u);
      EXPECT_EQ(dst.pUserParam, &user);
      EXPECT_EQ(KV_HistoGetBin(&dst, from.comps - 1, 3), KV_HistoGetBin(&src, from.comps - 1, 3));
    }
  }
  Histo a, unshaped;
  Counted(&a, 8, 3, 4, 1);
  EXPECT_EQ(KV_HistoCopy(&a, &a), KV_OK);
  EXPECT_EQ(KV_HistoCopy(&a, &unshaped), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoCopy(nullptr, &a), KV_ERR_ARGUMENT);
}

// Adding sums every block once (a one-component record's single block is
// not added twice) and refuses records of different shapes.
TEST(HistoCombine, AddSumsBlocks) {
  for (uint32_t comps : {1u, 3u}) {
    Histo a, b;
    Counted(&a, 10, comps, 8, 5);
    Counted(&b, 10, comps, 8, 6);
    Blocks want = ReadBlocks(a);
    const Blocks other = ReadBlocks(b);
    for (size_t k = 0; k < want.size(); ++k)
      for (size_t v = 0; v < want[k].size(); ++v) want[k][v] += other[k][v];
    ASSERT_EQ(KV_HistoAdd(&a, &b), KV_OK);
    EXPECT_EQ(ReadBlocks(a), want);
  }
  Histo a, b, c;
  Counted(&a, 10, 3, 4, 1);
  Counted(&b, 9, 3, 4, 2);
  Counted(&c, 10, 3, 8, 2);
  const Blocks before = ReadBlocks(a);
  EXPECT_EQ(KV_HistoAdd(&a, &b), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoAdd(&a, &c), KV_ERR_INVALID_DATA);
  EXPECT_EQ(ReadBlocks(a), before);

  // The raw form: a missing destination block is refused before anything is
  // added; an element size other than 4 and 8 adds nothing.
  std::vector<uint32_t> src(4, 1), dst(4, 0);
  const void* srcComps[1] = {src.data()};
  EXPECT_EQ(KV_HistoAddBins(src.data(), srcComps, nullptr, nullptr, 2, 1, 4), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoAccumulate(src.data(), srcComps, dst.data(), nullptr, 2, 1, 2), KV_OK);
  EXPECT_EQ(dst, std::vector<uint32_t>(4, 0));
  EXPECT_EQ(KV_HistoAccumulate(src.data(), srcComps, dst.data(), nullptr, 2, 1, 4), KV_OK);
  EXPECT_EQ(dst, std::vector<uint32_t>(4, 1));
}
