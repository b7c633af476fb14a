#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// A PGM (1 component) or PPM (3) image, the exchange format of OpenJPEG's
// command-line tools: samples in machine order, 1 byte each in the file for
// maxval below 256, else 2.
struct Pnm {
  uint32_t width = 0, height = 0, comps = 0, maxval = 0;
  std::vector<uint16_t> samples;
};

void WritePnm(const std::string& path, const Pnm& image);
bool ReadPnm(const std::string& path, Pnm* image);
// Samples that vary with position and component, up to maxval.
Pnm PnmPattern(uint32_t width, uint32_t height, uint32_t comps, uint32_t maxval);

}  // namespace kvtest
