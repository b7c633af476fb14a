/*
 * Decodes exported TIFF and JPEG 2000 files back into a GreyImage of one component in row order,
 * and rebuilds from the fixture writer's plane the samples an export should hold, so tests can
 * compare the two. Each reader reports a problem both as a gtest failure and by returning false.
 * FolderListing sorts names so listings compare the same whatever order the directory yields.
 */
#include "support/export_readback.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_source.h"
#include "metadata/image_attributes.h"
#include "support/nd2_fixture.h"

namespace kvtest {

bool ReadTiffGrey(const std::string& path, GreyImage* image) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr) << path;
  if (tif == nullptr) return false;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // Only single-sample, minimum-is-black images of 8 or 16 bits pass; otherwise the size fields
  // are still filled in, but the loop below stops at once and no samples are read.
  bool ok = samples == 1 && (bits == 8 || bits == 16) && photometric == PHOTOMETRIC_MINISBLACK;
  EXPECT_TRUE(ok) << path << ": " << samples << " samples of " << bits << " bits";
  // One buffer of libtiff's scanline size serves every row, and each read overwrites it.
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  image->width = width;
  image->height = height;
  image->bits = bits;
  image->samples.clear();
  for (uint32_t y = 0; ok && y < height; ++y) {
    // A failed row read ends both loops, so samples can hold fewer than width × height values when
    // false comes back.
    ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
    for (uint32_t x = 0; ok && x < width; ++x) {
      // An 8-bit sample is byte x of the row; for 16 bits the two bytes at 2x are copied over that
      // start value in memory order.
      uint16_t v = row[x];
      if (bits == 16) std::memcpy(&v, row.data() + 2 * x, 2);
      image->samples.push_back(v);
    }
  }
  TIFFClose(tif);
  return ok;
}

bool ReadJp2Grey(const std::string& path, GreyImage* image) {
  const std::filesystem::path p(path);
  jp2_source source;
  source.open(p.wstring().c_str());
  EXPECT_TRUE(source.exists()) << path;
  if (!source.exists()) return false;
  std::unique_ptr<IKvJ2kDecoder> decoder = KV_GetJ2kCodec()->create_decoder();
  // The && chain stops at the first step that fails: open with default limits, then a single
  // component, then a decode of the full dims.
  bool ok = decoder->open(&source, SKvJ2kDecodeLimits()) == KV_OK &&
            decoder->get_num_components() == 1 && decoder->decode(decoder->get_dims(), 0) == KV_OK;
  EXPECT_TRUE(ok) << path;
  if (!ok) return false;
  const SKvJ2kPlane plane = decoder->get_plane(0);
  image->width = uint32_t(plane.iWidth);
  image->height = uint32_t(plane.iHeight);
  image->bits = uint32_t(plane.iPrecision);
  image->samples.clear();
  for (int32_t y = 0; y < plane.iHeight; ++y)
    for (int32_t x = 0; x < plane.iWidth; ++x)
      image->samples.push_back(uint16_t(plane.pData[y * plane.iRowGap + x]));
  return true;
}

std::vector<uint16_t> FixtureComponent(const SKvImageAttributes& a, uint32_t seq, uint32_t comp,
                                       int shift) {
  const std::vector<uint8_t> plane = Nd2Plane(a, seq);
  // Samples take two bytes when more than 8 bits are held in memory, else one.
  const uint32_t sampleBytes = a.uiBpcInMemory > 8 ? 2 : 1;
  std::vector<uint16_t> out;
  for (uint32_t y = 0; y < a.uiHeight; ++y) {
    for (uint32_t x = 0; x < a.uiWidth; ++x) {
      // For a two-component 16-bit image, component 1 of pixel (3, y) starts (3 × 2 + 1) × 2 = 14
      // bytes into row y.
      const size_t at = size_t(y) * a.uiWidthBytes + (size_t(x) * a.uiComp + comp) * sampleBytes;
      uint16_t v = plane[at];
      if (sampleBytes == 2) std::memcpy(&v, &plane[at], 2);
      // The shift is done in int and cut back to 16 bits, so 0x0FFF << 4 gives 0xFFF0.
      out.push_back(uint16_t(v << shift));
    }
  }
  return out;
}

std::vector<std::string> FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvtest
