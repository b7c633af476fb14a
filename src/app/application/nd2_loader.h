#pragma once

// The thumbnail entry: an outside thumbnail host asks for the current
// image of an ND2 file as TIFF data, without any window. The image is the
// one a document shows when it opens: the first item of every loop but the
// Z stack, which starts at its home plane, after the automatic contrast of
// the open, without binary layers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ND2Loader {
 public:
  // Sets the character locale and starts the library, once per process;
  // getImageFor calls it first.
  static void initialize();
  // The TIFF data of the file's current image; none when the file cannot
  // be read. fileUrl is a "file:" URL or a plain path. Any thread may call
  // it; it touches only the document it makes.
  static std::optional<std::vector<uint8_t>> getImageFor(const std::string& fileUrl);
};
