#pragma once

// Exported image files decoded back for the tests: TIFF through libtiff,
// JP2 through the library's JPEG 2000 codec interface.

#include <cstdint>
#include <string>
#include <vector>

struct SKvImageAttributes;

namespace kvtest {

struct GreyImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;
  std::vector<uint16_t> samples;  // row after row
};

// false (with a test failure) when the file does not decode as one grey
// component of 8 or 16 bits.
bool ReadTiffGrey(const std::string& path, GreyImage* image);
bool ReadJp2Grey(const std::string& path, GreyImage* image);

// Component comp of the fixture plane of seq (support/nd2_fixture.h), its
// samples shifted left by shift bits.
std::vector<uint16_t> FixtureComponent(const SKvImageAttributes& a, uint32_t seq, uint32_t comp,
                                       int shift);

// The names of the files in a folder, sorted.
std::vector<std::string> FolderListing(const std::string& folder);

}  // namespace kvtest
