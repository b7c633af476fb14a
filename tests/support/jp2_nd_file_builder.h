#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jp2/jp2_subtypes.h"

struct SKvBoxMap;

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// An ND file as the library's writers lay it out: the JP2 header boxes for
// code-streams of the given size, components and precision; the code-streams;
// 'xml ' boxes and 'uuid' boxes with their sub-types; and, when with_map, the
// box map.
struct NdFileSpec {
  int32_t width = 4, height = 4, components = 1, precision = 8;
  std::vector<Bytes> codestreams;
  std::vector<std::pair<uint32_t, std::string>> xml;  // sub-type, document
  struct Uuid {
    uint32_t sub_type;
    kdu_uuid uuid;
    Bytes payload;
  };
  std::vector<Uuid> uuids;
  bool with_map = true;
};

// Writes the file through the library's box writers; 0 or the failing step's
// code. The map of the written boxes goes to *map when given (its owner
// clears it).
int WriteNdFile(const std::string& path, const NdFileSpec& spec, SKvBoxMap* map = nullptr);

// A raw code-stream of the given samples (interleaved; 1 byte per sample up
// to 8 bits, else 2), made by the library's encoder: reversible, 5 levels.
Bytes EncodeCodestream(int32_t width, int32_t height, int32_t components, int32_t precision,
                       const void* samples);

}  // namespace kvtest
