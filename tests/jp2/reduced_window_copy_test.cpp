#include <gtest/gtest.h>

#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_error.h"
#include "jp2/kdu_simple_file_source.h"
#include "jp2/reduced_window_copy.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

// A stored picture whose sample is its column in the low byte and its row in
// the high byte (16-bit) or its column (8-bit), per component c plus 100 c.
template <typename T>
std::vector<T> Stored(uint32_t w, uint32_t h, uint32_t comps) {
  std::vector<T> out(size_t(w) * h * comps);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < comps; ++c)
        out[(size_t(y) * w + x) * comps + c] = T(sizeof(T) == 2 ? (y << 8 | x) + 100 * c : x);
  return out;
}

TEST(ReducedWindowCopy, SamplesTheGridOfTheHalvedImage) {
  // 1024 x 1024 shown at 256 x 256 from a 128 x 128 picture: two halvings,
  // a grid of 2 and a centre offset of 1, so column c takes (1 + c) / 2.
  const std::vector<uint16_t> src = Stored<uint16_t>(128, 128, 3);
  std::vector<uint16_t> dst(8 * 3 * 4, 0xFFFF);
  ASSERT_EQ(KV_CopyReducedWindow(reinterpret_cast<uint8_t*>(dst.data()), 8, 4, 8 * 3 * 2, 256, 256,
                                 10, 20, reinterpret_cast<const uint8_t*>(src.data()), 128, 128,
                                 128 * 3 * 2, 3, 12, 1024, 1024),
            KV_OK);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 8; ++c)
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t sx = (1 + 10 + c) / 2, sy = (1 + 20 + r) / 2;
        EXPECT_EQ(dst[(r * 8 + c) * 3 + k], (sy << 8 | sx) + 100 * k) << r << "," << c;
      }
  // Rows 0 and 1 of the window map to one source row: the second is a copy.
  EXPECT_TRUE(std::equal(dst.begin() + 24, dst.begin() + 48, dst.begin() + 48) ||
              std::equal(dst.begin(), dst.begin() + 24, dst.begin() + 24));
}

TEST(ReducedWindowCopy, WindowBeyondTheImageAndLargerTargets) {
  const std::vector<uint8_t> src = Stored<uint8_t>(64, 64, 1);
  std::vector<uint8_t> dst(16 * 4, 0xEE);
  // Window at column 250 of a 256-wide image: 6 columns written.
  ASSERT_EQ(KV_CopyReducedWindow(dst.data(), 16, 4, 16, 256, 256, 250, 0, src.data(), 64, 64, 64, 1,
                                 8, 256, 256),
            KV_OK);
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 6; ++c) EXPECT_LT(dst[r * 16 + c], 64);
    for (uint32_t c = 6; c < 16; ++c) EXPECT_EQ(dst[r * 16 + c], 0xEE);
  }
  // A target larger than the full image: no halving, the full image's grid.
  ASSERT_EQ(KV_CopyReducedWindow(dst.data(), 16, 4, 16, 512, 512, 0, 0, src.data(), 64, 64, 64, 1,
                                 8, 256, 256),
            KV_OK);
  EXPECT_EQ(dst[0], 0);
  // Centre offset 2 (half a stored column of 4): column 15 is full column 9.
  EXPECT_EQ(dst[15], 2);
}

TEST(ReducedWindowCopy, RefusesWhatItCannotCopy) {
  const std::vector<uint8_t> src(64, 1);
  std::vector<uint8_t> dst(64, 0xEE);
  struct Case {
    uint32_t comps, bits, srcW, dstRow;
    int result;
  } cases[] = {
      {2, 8, 8, 8, KV_ERR_NOT_SUPPORTED}, {1, 24, 8, 8, KV_ERR_NOT_SUPPORTED},
      {1, 8, 0, 8, KV_ERR_ARGUMENT},      {1, 8, 8, 3, KV_ERR_ARGUMENT},
      {3, 8, 8, 8, KV_ERR_ARGUMENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KV_CopyReducedWindow(dst.data(), 4, 4, c.dstRow, 8, 8, 0, 0, src.data(), c.srcW, 8, 8,
                                   c.comps, c.bits, 8, 8),
              c.result);
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0xEE));
  }
}

// Both JPEG 2000 formats hand the copy on unchanged: the same pixels as the
// free function, and its refusal with nothing written.
TEST(ReducedWindowCopy, TheFormatsForwardToIt) {
  CKvImageFormatJP2 jp2;
  CKvImageFormatND nd;
  const std::vector<uint8_t> src = Stored<uint8_t>(32, 32, 3);
  std::vector<uint8_t> expected(12 * 3 * 5, 0xEE);
  ASSERT_EQ(KV_CopyReducedWindow(expected.data(), 12, 5, 36, 100, 100, 7, 3, src.data(), 32, 32, 96,
                                 3, 8, 400, 400),
            KV_OK);
  for (const CKvImageFormatJPEG2000Base* format : {static_cast<CKvImageFormatJPEG2000Base*>(&jp2),
                                                   static_cast<CKvImageFormatJPEG2000Base*>(&nd)}) {
    std::vector<uint8_t> dst(expected.size(), 0xEE);
    EXPECT_EQ(format->CopyReducedWindow(dst.data(), 12, 5, 36, 100, 100, 7, 3, src.data(), 32, 32,
                                        96, 3, 8, 400, 400),
              KV_OK);
    EXPECT_EQ(dst, expected);
    std::vector<uint8_t> refused(expected.size(), 0xEE);
    EXPECT_EQ(format->CopyReducedWindow(refused.data(), 12, 5, 36, 100, 100, 7, 3, src.data(), 32,
                                        32, 96, 2, 8, 400, 400),
              KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(refused, std::vector<uint8_t>(expected.size(), 0xEE));
  }
}

TEST(SimpleFileSource, ReadsSeeksAndCloses) {
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  CKvByteArray array(bytes.data(), bytes.size(), 1024);
  kdu_simple_file_source source;
  uint8_t buf[600];
  EXPECT_EQ(source.read(buf, 600), 0);
  source.set_byte_array(&array);
  EXPECT_EQ(source.read(buf, 600), 600);
  EXPECT_EQ(source.get_remaining_bytes(), 400);
  EXPECT_EQ(source.read(buf, 600), 400);
  EXPECT_EQ(buf[0], uint8_t(600));
  EXPECT_EQ(source.read(buf, 600), 0);
  EXPECT_TRUE(source.seek(998));
  EXPECT_EQ(source.get_pos(), 998);
  EXPECT_EQ(source.read(buf, 600), 2);
  EXPECT_FALSE(source.seek(-1));
  EXPECT_TRUE(source.close());
  EXPECT_FALSE(source.has_data());
  EXPECT_EQ(source.read(buf, 600), 0);

  // A file is read from where it stood when it was set, and closed with the source.
  kvtest::TempDir dir;
  const std::string path = dir.file("raw.j2k");
  kvtest::WriteFileBytes(path, bytes);
  FILE* file = nullptr;
  ASSERT_EQ(KV_OpenFile(kvtest::Wide(path).c_str(), KV_FILE_READ, 0, 0, &file), KV_OK);
  ASSERT_EQ(KV_SeekFile(file, 100, KV_SEEK_BEGIN), KV_OK);
  {
    kdu_simple_file_source from_file;
    from_file.set_file(file);
    EXPECT_EQ(from_file.get_remaining_bytes(), 900);
    EXPECT_TRUE(from_file.seek(10));
    EXPECT_EQ(from_file.read(buf, 3), 3);
    EXPECT_EQ(buf[0], 110);
    EXPECT_EQ(from_file.get_pos(), 13);
  }
  EXPECT_EQ(kvtest::ReadFileBytes(path), bytes);
}

}  // namespace
