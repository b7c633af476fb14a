#pragma once

// Display images as Qt images: the document's RGBA images adopted without
// a copy, and wrappers that copy raw grey or RGBA buffers into new images.
// A buffer whose sizes do not describe it gives a null image.

#include <QImage>
#include <cstdint>

#include "app/document/rgba_image.h"

// Takes the image's pixels over (the image is left null) as Format_RGB32
// (blue first) or Format_RGBX8888; the alpha bytes are not read.
QImage toQImage(RgbaImage&& image);
// One grey component of 8 bits, or 16-bit samples above 8 bits.
QImage imageFromGrayBuffer(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
                           int32_t bitsPerComponent);
// Red, green, blue, alpha of 8 or 16 bits; with hasAlpha the alpha is
// premultiplied, without it the fourth component is ignored.
QImage imageFromRGBABuffer(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
                           int32_t bitsPerComponent, bool hasAlpha);
QImage imageFromRGBABuffer(const void* buffer, int32_t width, int32_t height, int32_t bytesPerRow,
                           int32_t bitsPerComponent);
