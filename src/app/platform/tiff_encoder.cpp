#include "app/platform/tiff_encoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace {

// A growing byte buffer that libtiff writes into as if it were a file.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

tmsize_t ReadProc(thandle_t, void*, tmsize_t) {
  return 0;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  auto& file = *static_cast<MemoryFile*>(handle);
  if (size < 0) return -1;
  const uint64_t end = file.position + uint64_t(size);
  if (end > file.bytes.size()) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.position, data, size_t(size));
  file.position = end;
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto& file = *static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = file.bytes.size();
  file.position = base + offset;
  return file.position;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->bytes.size();
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

bool Describes(const TiffRows& r) {
  if (r.data == nullptr || r.width == 0 || r.height == 0) return false;
  if (r.bitsPerSample != 8 && r.bitsPerSample != 16) return false;
  if (r.storedSamples != 1 && r.storedSamples != 3) return false;
  if (r.samplesPerPixel < r.storedSamples) return false;
  const uint64_t pixelBytes = uint64_t{r.samplesPerPixel} * (r.bitsPerSample / 8);
  return r.bytesPerRow / pixelBytes >= r.width;
}

}  // namespace

std::vector<uint8_t> KvEncodeTiff(const TiffRows& rows) {
  if (!Describes(rows)) return {};
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("memory", "w", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                              SizeProc, MapProc, UnmapProc);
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
  if (!ok) return {};
  return std::move(file.bytes);
}
