#pragma once

#include <cstdint>

#include "jp2/j2k_main_header.h"

namespace kv::detail {

// A rectangle of the reference grid, [x0, x1) x [y0, y1).
struct SKvOpjRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// How one decode of a region spends its threads. OpenJPEG's own threads
// share out the code-blocks of one tile at a time and wait for each other
// at the end of every tile: they pay on large tiles and cost more than
// they save on small ones. Where the region meets many tiles they are
// decoded side by side instead, whole, each worker on a codec of its own
// taking the next tile as it comes free. A worker's codec reads the header
// of every tile again and walks them all to find each tile it takes, so
// many tiles too small for their count go to one codec.
struct SKvOpjTilePlan {
  // Threads taking tiles, the caller's among them; 1 when the codec that
  // read the header decodes the region alone (with its own threads, if it
  // was given any when opened).
  int32_t workers = 1;
  int32_t codec_threads = 1;  // each worker codec's own threads inside a tile
  // The tiles the region meets: columns [first_column, end_column) and
  // rows [first_row, end_row) of the tile grid.
  uint32_t first_column = 0, end_column = 0, first_row = 0, end_row = 0;
  uint32_t tiles_across = 0;  // of the whole grid
};

// Whether the code-blocks of the code-stream with header are large enough on
// average for OpenJPEG's threads (true where the budget did not count them).
bool OpjCodeBlocksTakeCodecThreads(const SKvJ2kMainHeader& header);

// Whether the tiles of the code-stream with header, at discard_levels
// levels dropped, are large enough for OpenJPEG's threads inside them, and
// so are its code-blocks.
bool OpjTilesTakeCodecThreads(const SKvJ2kMainHeader& header, int32_t discard_levels);

// The plan for region (inside the image, on the reference grid) of a
// code-stream that codecs on several threads can read, at discard_levels
// levels dropped, on at most threads threads. Tiles are decoded whole: only
// where they add little to the region. Workers only where what they cost
// together (a header of every tile each, a walk over all tiles for each
// tile met) comes to no more than the work they share. Every worker codec
// holds the header of every tile as the first codec does: those decoding
// at once hold at most max_tile_components tile-components together.
SKvOpjTilePlan PlanOpjTileDecode(const SKvJ2kMainHeader& header, const SKvOpjRect& region,
                                 int32_t discard_levels, int32_t threads,
                                 int64_t max_tile_components);

}  // namespace kv::detail
