// The reduced size a reader offers for a wanted size, and the resizing of
// 8-bit RGB pictures with padded rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_input_file.h"
#include "support/chunk_file_builder.h"
#include "support/j2k_test_streams.h"
#include "support/test_paths.h"

namespace {

struct ReleaseReader {
  void operator()(CKvJP2InputFile* reader) const { reader->Release(); }
};
using ReaderPtr = std::unique_ptr<CKvJP2InputFile, ReleaseReader>;

// A raw 256 x 128 code-stream of the given resolution levels at path.
ReaderPtr OpenCodestream(CKvImageFormatJP2& format, const std::string& path, int32_t levels) {
  siz_params siz;
  siz.components = 1;
  siz.set_dims({128, 256});
  siz.precision = {8};
  siz.levels = levels;
  std::vector<uint8_t> samples(256 * 128, 77);
  kvtest::VectorTarget target;
  if (kvtest::EncodePlane(siz, samples.data(), target) != KV_OK) return nullptr;
  kvtest::WriteFileBytes(path, target.bytes);
  CKvJP2InputFile* reader = nullptr;
  if (CKvJP2InputFile::Open(&format, CKvStringW(kvtest::Wide(path).c_str()), &reader) != KV_OK)
    return nullptr;
  reader->AddRef();
  return ReaderPtr(reader);
}

kdu_dims Dims(int32_t w, int32_t h) {
  kdu_dims d;
  d.size = {h, w};
  return d;
}

TEST(Jp2ReducedSize, HalvesWithinTheCodestreamsLevels) {
  kvtest::TempDir dir;
  CKvImageFormatJP2 format;
  struct Case {
    int32_t levels;
    uint32_t w, h;
    kdu_dims full;
    uint32_t factor, rw, rh;
  } cases[] = {
      {5, 60, 30, Dims(256, 128), 4, 64, 32},     // stops before falling short
      {5, 1, 1, Dims(256, 128), 32, 8, 4},        // as far as the levels go
      {2, 1, 1, Dims(256, 128), 4, 64, 32},       // fewer levels, fewer halvings
      {5, 300, 10, Dims(256, 128), 1, 256, 128},  // wider than the image
      {5, 100, 100, Dims(1024, 1024), 8, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels << " " << c.w << "x" << c.h);
    ReaderPtr reader = OpenCodestream(format, dir.file("levels.j2k"), c.levels);
    ASSERT_NE(reader, nullptr);
    uint32_t w = c.w, h = c.h;
    EXPECT_EQ(reader->GetReducedSize(&w, &h, c.full), c.factor);
    EXPECT_EQ(w, c.rw);
    EXPECT_EQ(h, c.rh);
  }
}

TEST(Jp2ReducedSize, RefusesWhatGivesNoSize) {
  kvtest::TempDir dir;
  CKvImageFormatJP2 format;
  const std::string path = dir.file("gone.j2k");
  ReaderPtr reader = OpenCodestream(format, path, 5);
  ASSERT_NE(reader, nullptr);
  uint32_t w = 0, h = 10;
  EXPECT_EQ(reader->GetReducedSize(&w, &h, Dims(256, 128)), 0u);
  w = 10;
  EXPECT_EQ(reader->GetReducedSize(&w, nullptr, Dims(256, 128)), 0u);
  EXPECT_EQ(reader->GetReducedSize(&w, &h, Dims(0, 128)), 0u);
  EXPECT_EQ(reader->GetReducedSize(&w, &h, Dims(-256, 128)), 0u);
  // The file is read again for the levels: one that no longer holds a
  // code-stream gives no size, and the wanted one stays.
  kvtest::WriteFileBytes(path, std::vector<uint8_t>(40, 0));
  EXPECT_EQ(reader->GetReducedSize(&w, &h, Dims(256, 128)), 0u);
  EXPECT_EQ(w, 10u);
  EXPECT_EQ(h, 10u);
}

TEST(Jp2ReducedSize, ResizesPaddedRgbRows) {
  // 3 x 2 pixels (rows of 9 bytes padded to 12) doubled to 6 x 4 (rows of
  // 18 bytes padded to 20): every pixel repeated, padding left alone.
  std::vector<uint8_t> src(12 * 2, 0);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      for (uint32_t k = 0; k < 3; ++k) src[y * 12 + x * 3 + k] = uint8_t(100 * k + 10 * y + x);
  std::vector<uint8_t> dst(20 * 4, 0xEE);
  ASSERT_EQ(ResizeRGB8(dst.data(), src.data(), 6, 4, 3, 2), KV_OK);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 6; ++x)
      for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(dst[y * 20 + x * 3 + k], 100 * k + 10 * (y / 2) + x / 2) << x << "," << y;
    EXPECT_EQ(dst[y * 20 + 18], 0xEE);
    EXPECT_EQ(dst[y * 20 + 19], 0xEE);
  }
  // Rows whose padded length does not fit 32 bits, and missing pictures.
  EXPECT_EQ(ResizeRGB8(dst.data(), src.data(), 0x60000000u, 1, 3, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(ResizeRGB8(nullptr, src.data(), 6, 4, 3, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(ResizeRGB8(dst.data(), nullptr, 6, 4, 3, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(dst[0], 0);
}

}  // namespace
