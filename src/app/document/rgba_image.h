#pragma once

// A display image: 8-bit pixels of four bytes, red, green, blue, alpha, or
// with blueFirst blue, green, red, alpha (the viewer's pixels, Qt's native
// 32-bit format); rows bytesPerRow apart. It owns its pixels; the Qt layer
// adopts them without a copy.

#include <cstdint>
#include <memory>

// Pixels of that layout held by someone else (a display image reused from
// position to position), borrowed for one drawing.
struct RgbaPixels {
  uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerRow = 0;
  bool blueFirst = false;
};

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerRow = 0;
  bool blueFirst = false;
  std::unique_ptr<uint8_t[]> pixels;

  bool isNull() const { return pixels == nullptr; }
  RgbaPixels view() { return {pixels.get(), width, height, bytesPerRow, blueFirst}; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const {
    return pixels.get() + uint64_t{y} * bytesPerRow + uint64_t{x} * 4;
  }
};
