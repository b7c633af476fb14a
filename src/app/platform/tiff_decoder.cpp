#include "app/platform/tiff_decoder.h"

#include "app/platform/tiff_memory_file.h"

namespace {

// QImage addresses rows and pixels with int.
constexpr uint32_t kMaxDecodedSide = 32767;

}  // namespace

QImage KvDecodeTiff(std::vector<uint8_t> bytes) {
  TiffMemoryFile file{std::move(bytes), 0};
  TIFF* tiff = KvOpenTiffMemoryFile(file, "r");
  if (tiff == nullptr) return {};
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  QImage image;
  if (width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide)
    image = QImage(int(width), int(height), QImage::Format_ARGB32);
  // libtiff fills a packed raster (red in the low byte), which becomes
  // QRgb values row by row.
  if (!image.isNull() && image.bytesPerLine() == qsizetype(width) * 4 &&
      TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(image.bits()),
                                ORIENTATION_TOPLEFT, 0) == 1) {
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const uint32_t p = row[x];
        row[x] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
      }
    }
  } else {
    image = QImage();
  }
  TIFFClose(tiff);
  return image;
}
