#pragma once

// TIFF images in memory, through libtiff: one strip-organised,
// uncompressed image of 8- or 16-bit samples, grey (one sample) or RGB
// (three), written from interleaved rows that may hold further samples per
// pixel which are not stored (the alpha of RGBA rows).

#include <cstdint>
#include <vector>

struct TiffRows {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t bytesPerRow = 0;
  uint16_t samplesPerPixel = 1;  // samples of a pixel in the rows
  uint16_t storedSamples = 1;    // the first of them written: 1 (grey) or 3 (RGB)
  uint16_t bitsPerSample = 8;    // 8 or 16
};

// The TIFF file's bytes; empty when the rows do not describe their data
// or the encoder fails.
std::vector<uint8_t> KvEncodeTiff(const TiffRows& rows);
