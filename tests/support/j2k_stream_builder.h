#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kvtest {

// A code-stream written marker by marker with the sizes and coding
// parameters given and the packet bytes given, for tests of what the
// decoder makes of what a header declares: SOC, SIZ, COD, QCD, PPM when
// given, the tile-parts, EOC. Every component is sampled alike.
struct J2kStreamSpec {
  uint32_t width = 16, height = 16;
  uint32_t x0 = 0, y0 = 0;                   // image offset
  uint32_t tile_width = 0, tile_height = 0;  // 0: one tile of the image
  uint16_t components = 1;
  uint8_t precision = 8;
  uint8_t sampling = 1;    // XRsiz and YRsiz
  uint8_t levels = 0;      // decomposition levels
  uint8_t block_log2 = 6;  // code-blocks of 2^block_log2 points a side
  uint16_t layers = 1;
  // PPx | PPy << 4 for each resolution from the lowest; empty: the largest.
  std::vector<uint8_t> precincts;
  std::vector<uint8_t> ppm;            // packed packet headers (Ippm), if any
  std::vector<uint8_t> main_segments;  // further marker segments of the main header
  struct TilePart {
    uint16_t tile = 0;
    std::vector<uint8_t> segments;  // marker segments of the tile-part header
    std::vector<uint8_t> ppt;       // packed packet headers (Ippt), if any
    std::vector<uint8_t> body;      // after SOD
    bool no_length = false;         // Psot 0: the tile-part runs to the end
    std::optional<uint32_t> psot;   // Psot as given, in place of the length
    uint8_t parts = 1;              // TNsot: 0 leaves the count open
  };
  std::vector<TilePart> tile_parts;
};

std::vector<uint8_t> BuildJ2kStream(const J2kStreamSpec& spec);

// The COD marker segment of spec's coding: layers, levels, code-blocks and
// precincts.
std::vector<uint8_t> CodSegment(const J2kStreamSpec& spec);

// One tile-part per tile in raster order, each holding `bytes` zero bytes:
// empty packet headers.
void AddEmptyTileParts(J2kStreamSpec& spec, uint32_t tiles, uint32_t bytes);

}  // namespace kvtest
