#include "app/windows/qt_images.h"

#include <cstring>

namespace {

void FreePixels(void* pixels) {
  delete[] static_cast<uint8_t*>(pixels);
}

// A copy of the buffer as an image of the format, when the sizes describe a
// buffer of bytesPerPixel-byte pixels.
QImage Wrap(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
            int32_t bytesPerPixel, QImage::Format format) {
  if (buffer == nullptr || width <= 0 || height <= 0 ||
      int64_t{bytesPerRow} < int64_t{width} * bytesPerPixel)
    return QImage();
  return QImage(static_cast<const uchar*>(buffer), width, height, bytesPerRow, format).copy();
}

// Bits per component rounded up to whole bytes: 8 or 16, else 0.
int32_t ComponentBytes(int32_t bits) {
  if (bits <= 0) return 0;
  const int32_t bytes = (bits + 7) / 8;
  return bytes <= 2 ? bytes : 0;
}

// The fourth component of every pixel at its largest value, for formats
// that ignore it (Qt requires it opaque there).
void MakeOpaque(QImage& image, int32_t componentBytes) {
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x)
      std::memset(row + (int64_t{x} * 4 + 3) * componentBytes, 0xFF, size_t(componentBytes));
  }
}

}  // namespace

QImage toQImage(RgbaImage&& image) {
  if (image.isNull() || image.width > INT32_MAX || image.height > INT32_MAX ||
      image.bytesPerRow > INT32_MAX)
    return QImage();
  // Blue-first pixels are Qt's native 32-bit format (0xffRRGGBB words on
  // little-endian machines), which it paints without a conversion.
  const QImage::Format format = image.blueFirst ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
  uint8_t* pixels = image.pixels.release();
  return QImage(pixels, int(image.width), int(image.height), int(image.bytesPerRow), format,
                FreePixels, pixels);
}

QImage imageFromGrayBuffer(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
                           int32_t bitsPerComponent) {
  const int32_t bytes = ComponentBytes(bitsPerComponent);
  if (bytes == 0) return QImage();
  return Wrap(buffer, width, height, bytesPerRow, bytes,
              bytes == 1 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16);
}

QImage imageFromRGBABuffer(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
                           int32_t bitsPerComponent, bool hasAlpha) {
  const int32_t bytes = ComponentBytes(bitsPerComponent);
  if (bytes == 0) return QImage();
  const QImage::Format format =
      bytes == 1 ? (hasAlpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888)
                 : (hasAlpha ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBX64);
  QImage image = Wrap(buffer, width, height, bytesPerRow, bytes * 4, format);
  if (!hasAlpha) MakeOpaque(image, bytes);
  return image;
}

QImage imageFromRGBABuffer(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
                           int32_t bitsPerComponent) {
  return imageFromRGBABuffer(buffer, width, height, bytesPerRow, bitsPerComponent, false);
}
