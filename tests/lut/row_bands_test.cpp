// Balanced bands on the shared row pool: a few bands a thread, every row
// worked exactly once, the four-byte display conversion the same bytes on
// any thread count and telling each row it wrote once, and work posted
// ahead of need done beside work someone waits for.

#include "lut/row_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "lut/lut.h"
#include "lut/lut_apply_mix.h"
#include "lut/lut_tables.h"

namespace {

// Gives each component of a 12-bit display LUT tables of its own.
void FillDisplayTables(SKvLut& lut, uint32_t comps) {
  for (uint32_t c = 0; c < comps; ++c) {
    uint8_t* const* e = kv::detail::LutEntryPointers<uint8_t>(lut, c);
    for (uint32_t v = 0; v < 4096; ++v)
      for (uint32_t k = 0; k < 3; ++k) e[v][k] = static_cast<uint8_t>((v >> 4) + c * 50 + k * 7);
  }
}

// 12-bit samples without a pattern the bands could line up with.
std::vector<uint16_t> NoisySamples(size_t count) {
  std::vector<uint16_t> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<uint16_t>(((i * 2654435761u) >> 9) & 0xFFF);
  return samples;
}

}  // namespace

// One band for one thread, a few a thread otherwise, never more than rows.
TEST(BalancedRowBands, AFewBandsAThread) {
  struct Case {
    size_t rows;
    uint32_t threads, bands;
  };
  for (const Case& c : {Case{2048, 1, 1}, Case{2048, 0, 1}, Case{2048, 2, 8}, Case{2048, 8, 32},
                        Case{10, 8, 10}, Case{0, 8, 1}, Case{1, 8, 1}, Case{1u << 20, 0xFFFFFFFFu,
                                                                             1u << 20}})
    EXPECT_EQ(kv::detail::BalancedRowBandCount(c.rows, c.threads), c.bands)
        << c.rows << " rows, " << c.threads << " threads";
}

// The bands of a balanced count cover every row exactly once, in order,
// whichever threads take them, on pools of several sizes.
TEST(BalancedRowBands, EveryRowWorkedOnce) {
  for (const uint32_t workers : {0u, 1u, 3u, 7u}) {
    kv::detail::RowBandPool pool(workers);
    for (const size_t rows : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{1001}}) {
      const uint32_t bands = kv::detail::BalancedRowBandCount(rows, workers + 1);
      std::vector<std::atomic<int>> worked(rows);
      std::vector<std::atomic<int>> bandsWorked(bands);
      pool.Run(rows, bands, [&](uint32_t k, kv::detail::RowBand band) {
        ++bandsWorked[k];
        EXPECT_LE(band.first, band.end);
        for (size_t y = band.first; y < band.end; ++y) ++worked[y];
      });
      for (size_t y = 0; y < rows; ++y) EXPECT_EQ(worked[y].load(), 1) << rows << " row " << y;
      for (uint32_t k = 0; k < bands; ++k) EXPECT_EQ(bandsWorked[k].load(), 1) << k;
    }
  }
}

// The display conversion into four-byte pixels splits its rows into
// balanced bands (more bands than threads, rows not a multiple of them):
// the same bytes on 1, 2, 3 and 8 threads, and every pixel written.
TEST(BalancedRowBands, DisplayConversionSameOnAnyThreadCount) {
  const uint32_t width = 512, rows = 1031, comps = 4, rowBytes = width * 4 + 12;
  const std::vector<uint16_t> src = NoisySamples(size_t{width} * rows * comps);
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 12, comps, 8, 3), KV_OK);
  FillDisplayTables(lut, comps);
  const auto convert = [&](uint32_t threads) {
    kv::detail::SetMixThreadLimit(threads);
    std::vector<uint8_t> out(size_t{rowBytes} * rows, 0);
    EXPECT_EQ(KV_LutApplyMixRGBA8(out.data(), rowBytes, src.data(), comps, 12, width * comps * 2,
                                  &lut, width, width * rows),
              KV_OK);
    kv::detail::SetMixThreadLimit(0);
    return out;
  };
  const std::vector<uint8_t> one = convert(1);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x)
      ASSERT_EQ(one[size_t{y} * rowBytes + x * 4 + 3], 255) << x << "," << y;
  for (const uint32_t threads : {2u, 3u, 8u}) EXPECT_EQ(convert(threads), one) << threads;
}

// Told of the rows as it writes them (a few at a time, while they are in
// the cache), the conversion tells every row exactly once, each run after
// it is written, and writes the same bytes as untold; red or blue first.
TEST(BalancedRowBands, DisplayConversionTellsEachRowOnceWritten) {
  const uint32_t width = 64, rows = 301, comps = 3, rowBytes = width * 4;
  const std::vector<uint16_t> src = NoisySamples(size_t{width} * rows * comps);
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 12, comps, 8, 3), KV_OK);
  FillDisplayTables(lut, comps);
  for (const bool blueFirst : {false, true}) {
    std::vector<uint8_t> untold(size_t{rowBytes} * rows, 0);
    ASSERT_EQ(
        kv::detail::LutApplyMixFourBytes(blueFirst, untold.data(), rowBytes, src.data(), comps, 12,
                                         width * comps * 2, &lut, width, width * rows, nullptr),
        KV_OK);
    std::vector<uint8_t> told(size_t{rowBytes} * rows, 0);
    std::vector<int> times(rows, 0);
    std::mutex lock;
    bool writtenBefore = true;
    const kv::detail::RowsWritten written = [&](size_t first, size_t end) {
      const std::lock_guard<std::mutex> hold(lock);
      for (size_t y = first; y < end; ++y) {
        ++times[y];
        writtenBefore = writtenBefore && told[y * rowBytes + 3] == 255;
      }
    };
    ASSERT_EQ(
        kv::detail::LutApplyMixFourBytes(blueFirst, told.data(), rowBytes, src.data(), comps, 12,
                                         width * comps * 2, &lut, width, width * rows, &written),
        KV_OK);
    EXPECT_EQ(told, untold) << blueFirst;
    EXPECT_TRUE(writtenBefore) << blueFirst;
    EXPECT_EQ(std::count(times.begin(), times.end(), 1), int(rows)) << blueFirst;
  }
}

// Bands posted ahead of need (a read of the next plane) and bands someone
// waits for, posted at once from two threads into one pool, are each
// worked exactly once.
TEST(BalancedRowBands, WorkAheadOfNeedAndWorkWaitedForBothDone) {
  kv::detail::RowBandPool pool(3);
  std::vector<std::atomic<int>> ahead(4000), waited(4000);
  std::thread reader([&] {
    const kv::detail::AheadOfNeed mark;
    for (int k = 0; k < 20; ++k)
      pool.Run(ahead.size(), 16, [&](uint32_t, kv::detail::RowBand band) {
        for (size_t i = band.first; i < band.end; ++i) ++ahead[i];
      });
  });
  for (int k = 0; k < 20; ++k)
    pool.Run(waited.size(), 16, [&](uint32_t, kv::detail::RowBand band) {
      for (size_t i = band.first; i < band.end; ++i) ++waited[i];
    });
  reader.join();
  for (size_t i = 0; i < ahead.size(); ++i) {
    ASSERT_EQ(ahead[i].load(), 20) << i;
    ASSERT_EQ(waited[i].load(), 20) << i;
  }
}
