#pragma once

// The pixels of the viewer benchmarks' sample files: soft gradients with
// some noise, about as compressible as microscopy, a little different on
// each plane.

#include <cstdint>
#include <vector>

// side x side pixels of channels 16-bit samples (12 bits used), little
// endian, channels interleaved.
inline std::vector<uint8_t> BenchSamplePlane(uint32_t side, uint32_t channels, uint32_t plane) {
  std::vector<uint8_t> bytes(uint64_t{side} * side * channels * 2);
  uint32_t noise = 12345 + plane;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x)
      for (uint32_t c = 0; c < channels; ++c) {
        noise = noise * 1103515245u + 12345u;
        const uint32_t v =
            (200 + c * 300 + plane * 40 + (x + y * (c + 1)) % 2048 + (noise >> 28)) & 0xFFF;
        const uint64_t at = ((uint64_t{y} * side + x) * channels + c) * 2;
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
      }
  return bytes;
}
