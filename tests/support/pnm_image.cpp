/*
 * Writes and reads binary PGM and PPM images for exchanging test images, and makes a repeatable
 * sample pattern. Each sample takes one byte when maxval is at most 255. Otherwise it takes two
 * bytes, high byte first, in both WritePnm and ReadPnm.
 */
#include "support/pnm_image.h"

#include <cctype>

#include "support/chunk_file_builder.h"

namespace kvtest {

void WritePnm(const std::string& path, const Pnm& image) {
  // A comps value of 3 writes P6; any other value writes P5, with the samples written as given.
  std::string head = std::string(image.comps == 3 ? "P6" : "P5") + "\n" +
                     std::to_string(image.width) + " " + std::to_string(image.height) + "\n" +
                     std::to_string(image.maxval) + "\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  for (uint16_t v : image.samples) {
    // Above 255 the high byte goes first: 1000 is written as 0x03 then 0xE8.
    if (image.maxval > 255) bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  WriteFileBytes(path, bytes);
}

bool ReadPnm(const std::string& path, Pnm* image) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  size_t at = 0;
  // Skips white space and '#' comments up to the end of the line, then returns the next run of
  // other bytes, or an empty string at the end of the data.
  auto token = [&]() {
    std::string t;
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (isspace(bytes[at])) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += char(bytes[at++]);
      }
    }
    return t;
  };
  const std::string magic = token();
  if (magic != "P5" && magic != "P6") return false;
  image->comps = magic == "P6" ? 3 : 1;
  image->width = uint32_t(std::stoul(token()));
  image->height = uint32_t(std::stoul(token()));
  image->maxval = uint32_t(std::stoul(token()));
  ++at;  // the single white-space byte before the samples
  const size_t count = size_t(image->width) * image->height * image->comps;
  const size_t bytes_per = image->maxval > 255 ? 2 : 1;
  // The file must hold every sample; any bytes after the last sample are ignored.
  if (bytes.size() < at + count * bytes_per) return false;
  image->samples.resize(count);
  for (size_t i = 0; i < count; ++i)
    image->samples[i] =
        bytes_per == 2 ? uint16_t(bytes[at + 2 * i] << 8 | bytes[at + 2 * i + 1]) : bytes[at + i];
  return true;
}

Pnm PnmPattern(uint32_t width, uint32_t height, uint32_t comps, uint32_t maxval) {
  Pnm image{width, height, comps, maxval, {}};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < comps; ++c)
        image.samples.push_back(uint16_t(
            (uint64_t(x * 7 + y * 13 + c * 50) * maxval / (width * 7 + height * 13 + 100)) ^
            ((x * y) & 7)));
  return image;
}

}  // namespace kvtest
