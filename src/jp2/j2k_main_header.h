#pragma once

#include <cstdint>
#include <vector>

#include "jp2/j2k_codec.h"

namespace kv::detail {

// The start of a code-stream (SOC and the SIZ marker segment), read before
// the codec sees the code-stream so that its sizes, component count, tile
// count and precisions are checked against the decoder's limits first.
struct SKvJ2kMainHeader {
  // SOC and SIZ as read (the whole code-stream from a source that cannot
  // seek), handed to the codec first.
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0, x0 = 0, y0 = 0;
  uint32_t tile_width = 0, tile_height = 0, tile_x0 = 0, tile_y0 = 0;
  uint32_t tiles_across = 0, tiles_down = 0;
  uint16_t components = 0;
  // The code-blocks of all tiles, as the budget counted them; 0 where it
  // did not count them.
  uint64_t code_blocks = 0;
  // Some tile has no tile-part the codec reads: a codec asked for that tile
  // alone refuses it.
  bool tiles_missing = false;
};

// Reads SOC and SIZ from source into header. 0; -9 for a code-stream that
// does not begin with a valid SIZ segment or whose remaining bytes (when the
// source knows them) cannot hold a tile-part for every tile or a byte for
// every packet its headers declare, or that declares more code-blocks than
// limits allow for its length, or whose headers the codec would refuse
// or the walk cannot follow (CheckJ2kPacketRoom); -2 when it breaks a
// limit; -1506 for a precision above the limit. The source is left at the
// end of SIZ, or of the code-stream when it cannot seek.
int ReadJ2kMainHeader(kdu_compressed_source& source, const SKvJ2kDecodeLimits& limits,
                      SKvJ2kMainHeader& header);

}  // namespace kv::detail
