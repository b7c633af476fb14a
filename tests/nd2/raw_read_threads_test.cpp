// Playback reads the next raw plane in bands on the shared row pool while
// the current one is converted in bands on the same pool: both callers'
// results must be those each gets alone. Run under ThreadSanitizer by
// kvtests_tsan.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "lut/lut.h"
#include "lut/lut_tables.h"
#include "lut/row_bands.h"
#include "nd2/file_io.h"
#include "nd2/file_memo_wrapper.h"

namespace {

constexpr uint32_t kWidth = 256, kRows = 96, kComps = 4, kBits = 12;

// A file of more bytes than one band of a read takes, in the process's
// temporary folder, removed when done.
struct PatternFile {
  std::string path = "/tmp/kv_raw_read_threads_" + std::to_string(getpid()) + ".bin";
  std::vector<uint8_t> bytes = std::vector<uint8_t>(uint64_t{9} << 20);
  PatternFile() {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 13));
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~PatternFile() { std::remove(path.c_str()); }
};

std::vector<uint8_t> Convert(const std::vector<uint16_t>& plane, const SKvLut& lut) {
  std::vector<uint8_t> rgba(size_t{kWidth} * kRows * 4);
  EXPECT_EQ(KV_ConvertToRGBA8(rgba.data(), kWidth * 4, plane.data(), kComps, kBits,
                              kWidth * kComps * 2, kWidth, kWidth * kRows, &lut),
            KV_OK);
  return rgba;
}

}  // namespace

TEST(RawReadThreads, BandedReadBesideBandedConversion) {
  PatternFile file;
  CKvFileMemoWrapper reader;
  const std::wstring wide(file.path.begin(), file.path.end());
  ASSERT_EQ(reader.OpenFile(wide.c_str(), KV_FILE_READ | KV_FILE_EXISTING, true), KV_OK);

  std::vector<uint16_t> plane(size_t{kWidth} * kRows * kComps);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint16_t>((i * 37) & 0xFFF);
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, kBits, kComps, 8, 3), KV_OK);
  for (uint32_t c = 0; c < kComps; ++c) {
    uint8_t* const* e = kv::detail::LutEntryPointers<uint8_t>(lut, c);
    for (uint32_t v = 0; v < (1u << kBits); ++v)
      for (uint32_t k = 0; k < 3; ++k) e[v][k] = static_cast<uint8_t>((v * (k + 3) + c * 51) >> 4);
  }
  kv::detail::SetMixThreadLimit(1);
  const std::vector<uint8_t> alone = Convert(plane, lut);
  kv::detail::SetMixThreadLimit(4);

  bool readsMatch = true;
  std::thread ahead([&] {
    std::vector<uint8_t> got(file.bytes.size() - 3);
    for (int k = 0; k < 4; ++k)
      readsMatch = readsMatch && reader.ReadAt(got.data(), 3, got.size()) == KV_OK &&
                   std::equal(got.begin(), got.end(), file.bytes.begin() + 3);
  });
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Convert(plane, lut), alone) << k;
  ahead.join();
  kv::detail::SetMixThreadLimit(0);
  EXPECT_TRUE(readsMatch);
}
