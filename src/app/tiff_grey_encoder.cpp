// Grey TIFF images in memory through libtiff's client I/O.

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/export_image_encoder.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"

namespace {

// A growable byte stream that libtiff writes into and reads back from.
struct MemoryStream {
  // Points at the caller's output vector, which libtiff's writes grow in place; position may lie
  // past the end after a seek.
  std::vector<uint8_t>* bytes;
  uint64_t position = 0;
};

MemoryStream& Stream(thandle_t handle) {
  return *static_cast<MemoryStream*>(handle);
}

// Reads at or past the end return 0 bytes rather than an error.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryStream& s = Stream(handle);
  if (size <= 0 || s.position >= s.bytes->size()) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(size), s.bytes->size() - s.position);
  std::memcpy(buffer, s.bytes->data() + s.position, n);
  s.position += n;
  return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryStream& s = Stream(handle);
  if (size < 0) return -1;
  // A failed resize throws; the exception is turned into -1 here so that it does not propagate
  // through libtiff's C code.
  try {
    const uint64_t end = s.position + uint64_t(size);
    if (end > s.bytes->size()) s.bytes->resize(end);
    std::memcpy(s.bytes->data() + s.position, buffer, size_t(size));
    s.position = end;
    return size;
  } catch (const std::exception&) {
    return -1;
  }
}

// Any whence other than SEEK_CUR or SEEK_END counts from the start.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  MemoryStream& s = Stream(handle);
  const uint64_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.bytes->size() : 0;
  s.position = base + offset;
  return s.position;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return Stream(handle).bytes->size();
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are not for the user; failures come back as results.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) {
  // Returning non-zero tells libtiff the message is handled, so it is not passed on to its global
  // handlers as well.
  return 1;
}

class TiffGreyEncoder final : public ExportImageEncoder {
 public:
  const char* extension() const override { return "tif"; }

  int encode(const SKvPicBuf& grey, std::vector<uint8_t>* out) override {
    if (out == nullptr || !kv::detail::IsGreyPicture(grey)) return KV_ERR_ARGUMENT;
    // Clearing first matters because writes only grow the vector: bytes of an earlier, longer file
    // would otherwise remain after the new one.
    out->clear();
    MemoryStream stream{out};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return KV_ERR_NO_MEMORY;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
    TIFF* tif = TIFFClientOpenExt("export", "w", &stream, ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc, options);
    // The options are needed only by the open call, so they are freed right after it.
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) return KV_ERR_INVALID_DATA;
    // Flushing after WriteImage pushes libtiff's buffered data into out; TIFFClose still runs on
    // failure, to free the handle.
    const bool written = WriteImage(tif, grey) && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    return written ? KV_OK : KV_ERR_INVALID_DATA;
  }

 private:
  static bool WriteImage(TIFF* tif, const SKvPicBuf& grey) {
    // Depths above 8 bits, such as 12, are stored as 16-bit samples as they are, without
    // rescaling.
    const uint16_t bits = grey.uiBpc > 8 ? 16 : 8;
    if (TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, grey.uiWidth) != 1 ||
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, grey.uiHeight) != 1 ||
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) != 1 ||
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t{1}) != 1 ||
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) != 1 ||
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != 1 ||
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != 1 ||
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) != 1)
      return false;
    // IsGreyPicture has already checked that each row of uiWidthBytes covers the width's samples
    // and that all rows lie inside uiSize.
    auto* rows = static_cast<uint8_t*>(grey.pData);
    for (uint32_t y = 0; y < grey.uiHeight; ++y) {
      if (TIFFWriteScanline(tif, rows + uint64_t{y} * grey.uiWidthBytes, y, 0) != 1) return false;
    }
    return TIFFWriteDirectory(tif) == 1;
  }
};

}  // namespace

namespace kv::detail {

// For example, a 640-wide 12-bit picture needs uiWidthBytes of at least 1280, and uiWidthBytes *
// uiHeight must stay within uiSize; the 64-bit products cannot overflow.
bool IsGreyPicture(const SKvPicBuf& picture) {
  const uint32_t sampleBytes = picture.uiBpc > 8 ? 2 : 1;
  return picture.pData != nullptr && picture.uiComp == 1 && picture.uiBpc >= 1 &&
         picture.uiBpc <= 16 && picture.uiWidth > 0 && picture.uiHeight > 0 &&
         uint64_t{picture.uiWidth} * sampleBytes <= picture.uiWidthBytes &&
         uint64_t{picture.uiWidthBytes} * picture.uiHeight <= picture.uiSize;
}

}  // namespace kv::detail

// Each call makes a new encoder, which keeps no state between encode calls.
std::unique_ptr<ExportImageEncoder> MakeTiffGreyEncoder() {
  return std::make_unique<TiffGreyEncoder>();
}
