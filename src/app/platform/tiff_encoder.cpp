/*
 * Writes interleaved 8- or 16-bit pixel rows as an uncompressed TIFF into a memory buffer through
 * libtiff. The rows are first checked to describe their own data. Each row is then packed into a
 * scratch line that holds only the stored samples of each pixel, and written as one scanline. The
 * buffer's bytes become the result only once libtiff has closed the file.
 */
#include "app/platform/tiff_encoder.h"

#include <cstring>

#include "app/platform/tiff_memory_file.h"

namespace {

bool Describes(const TiffRows& r) {
  if (r.data == nullptr || r.width == 0 || r.height == 0) return false;
  if (r.bitsPerSample != 8 && r.bitsPerSample != 16) return false;
  if (r.storedSamples != 1 && r.storedSamples != 3) return false;
  if (r.samplesPerPixel < r.storedSamples) return false;
  const uint64_t pixelBytes = uint64_t{r.samplesPerPixel} * (r.bitsPerSample / 8);
  // Dividing rather than multiplying avoids overflow; for example, 8-bit RGBA rows 100 wide need
  // bytesPerRow of at least 400, and 399 / 4 = 99 fails.
  return r.bytesPerRow / pixelBytes >= r.width;
}

}  // namespace

std::vector<uint8_t> KvEncodeTiff(const TiffRows& rows) {
  if (!Describes(rows)) return {};
  TiffMemoryFile file;
  TIFF* tiff = KvOpenTiffMemoryFile(file, "w");
  if (tiff == nullptr) return {};
  const uint32_t sampleBytes = rows.bitsPerSample / 8u;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, rows.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(rows.storedSamples));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(rows.bitsPerSample));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               rows.storedSamples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<uint8_t> line(uint64_t{rows.width} * rows.storedSamples * sampleBytes);
  const uint64_t pixelBytes = uint64_t{rows.samplesPerPixel} * sampleBytes;
  const uint64_t keptBytes = uint64_t{rows.storedSamples} * sampleBytes;
  bool ok = true;
  for (uint32_t y = 0; y < rows.height && ok; ++y) {
    const uint8_t* src = rows.data + uint64_t{y} * rows.bytesPerRow;
    for (uint32_t x = 0; x < rows.width; ++x)
      std::memcpy(line.data() + x * keptBytes, src + x * pixelBytes, keptBytes);
    ok = TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
  }
  TIFFClose(tiff);
  // TIFFClose writes the file's remaining parts into file.bytes, so the bytes are taken only after
  // it.
  if (!ok) return {};
  return std::move(file.bytes);
}
