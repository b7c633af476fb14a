// Bilinear reduction of 4-byte pixels: flat pictures stay flat, halving
// takes the mean of each two by two block, and a reduction told of its rows
// as they are written (in any runs, from several threads) makes the same
// pixels as one made whole at the end.

#include "imaging/bilinear_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using kv::detail::BilinearReduction;

struct Picture {
  Picture(uint32_t w, uint32_t h, uint32_t pad = 0)
      : width(w), height(h), rowBytes(size_t{w} * 4 + pad), bytes(rowBytes * h, 0) {}
  uint8_t* At(uint32_t x, uint32_t y) { return bytes.data() + y * rowBytes + size_t{x} * 4; }
  uint32_t width, height;
  size_t rowBytes;
  std::vector<uint8_t> bytes;
};

Picture Noise(uint32_t w, uint32_t h) {
  Picture p(w, h, 12);
  for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = uint8_t((i * 2654435761u) >> 13);
  return p;
}

// The reduction made at the end alone (nothing told).
Picture Whole(Picture& src, uint32_t w, uint32_t h) {
  Picture dst(w, h, 4);
  BilinearReduction r(src.bytes.data(), src.rowBytes, src.width, src.height, dst.bytes.data(),
                      dst.rowBytes, w, h);
  EXPECT_TRUE(r.ok());
  r.Finish();
  return dst;
}

}  // namespace

TEST(BilinearReduce, FlatStaysFlatAndHalvingAveragesBlocks) {
  Picture flat(37, 23);
  for (uint32_t y = 0; y < flat.height; ++y)
    for (uint32_t x = 0; x < flat.width; ++x) {
      const uint8_t pixel[4] = {17, 200, 0, 255};
      std::copy(pixel, pixel + 4, flat.At(x, y));
    }
  Picture reduced = Whole(flat, 9, 5);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 9; ++x) {
      const uint8_t* p = reduced.At(x, y);
      ASSERT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{17, 200, 0, 255}));
    }

  // Halving samples between the four pixels of each block: their mean, each
  // byte alone, rounded after the rows are mixed and again after the
  // columns (1 and 2 mix to 2, 3 and 4 to 4, those to 3).
  Picture checks(4, 2);
  const uint8_t values[2][4] = {{1, 3, 10, 10}, {2, 4, 250, 251}};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) std::fill(checks.At(x, y), checks.At(x, y) + 4, values[y][x]);
  Picture half = Whole(checks, 2, 1);
  EXPECT_EQ(half.At(0, 0)[0], 3);
  // 10 and 250 mix to 130, 10 and 251 to 131, those to 131 (130.5 up).
  EXPECT_EQ(half.At(1, 0)[2], 131);
}

TEST(BilinearReduce, RowsToldAsWrittenMakeTheSamePixels) {
  Picture src = Noise(301, 257);
  for (const auto& size : {std::pair<uint32_t, uint32_t>{75, 64}, {150, 200}, {1, 1}, {301, 1}}) {
    const Picture whole = Whole(src, size.first, size.second);
    // Runs of 16 rows from four threads, then the rest at the end; runs of
    // 1 row alone never hold both rows a reduced row samples.
    for (const size_t run : {size_t{16}, size_t{1}, size_t{src.height}}) {
      Picture told(size.first, size.second, 4);
      BilinearReduction r(src.bytes.data(), src.rowBytes, src.width, src.height, told.bytes.data(),
                          told.rowBytes, size.first, size.second);
      std::vector<std::thread> threads;
      for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
          for (size_t first = t * run; first < src.height; first += 4 * run)
            r.RowsWritten(first, std::min<size_t>(src.height, first + run));
        });
      for (std::thread& t : threads) t.join();
      r.Finish();
      EXPECT_EQ(told.bytes, whole.bytes) << size.first << "x" << size.second << " run " << run;
    }
  }
}

TEST(BilinearReduce, NothingForSizesItCannotMake) {
  Picture src = Noise(8, 8);
  Picture dst(16, 16);
  const std::vector<uint8_t> before = dst.bytes;
  for (const auto& size : {std::pair<uint32_t, uint32_t>{9, 4}, {4, 9}, {0, 4}, {4, 0}}) {
    BilinearReduction r(src.bytes.data(), src.rowBytes, 8, 8, dst.bytes.data(), dst.rowBytes,
                        size.first, size.second);
    EXPECT_FALSE(r.ok());
    r.RowsWritten(0, 8);
    r.Finish();
  }
  BilinearReduction none(nullptr, 32, 8, 8, dst.bytes.data(), dst.rowBytes, 4, 4);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(dst.bytes, before);
}
