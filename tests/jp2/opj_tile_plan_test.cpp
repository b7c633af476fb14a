#include "jp2/opj_tile_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::detail::PlanOpjTileDecode;
using kv::detail::SKvJ2kMainHeader;
using kv::detail::SKvOpjRect;

// A header of a width x height picture in tiles of tile x tile points.
SKvJ2kMainHeader Tiled(uint32_t width, uint32_t height, uint32_t tile) {
  SKvJ2kMainHeader h;
  h.width = width;
  h.height = height;
  h.tile_width = h.tile_height = tile;
  h.tiles_across = (width + tile - 1) / tile;
  h.tiles_down = (height + tile - 1) / tile;
  h.components = 1;
  return h;
}

// A side x side picture, of components components and code_blocks
// code-blocks in all (0: not counted).
SKvJ2kMainHeader Grid(uint32_t side, uint32_t tile, uint16_t components = 1,
                      uint64_t code_blocks = 0) {
  SKvJ2kMainHeader h = Tiled(side, side, tile);
  h.code_blocks = code_blocks;
  h.components = components;
  return h;
}

SKvJ2kMainHeader Missing(SKvJ2kMainHeader h) {
  h.tiles_missing = true;
  return h;
}

constexpr int64_t kTileComponents = int64_t(1) << 16;

TEST(OpjTilePlan, ThreadsGoWhereTheyPay) {
  struct Case {
    const char* name;
    SKvJ2kMainHeader header;
    SKvOpjRect region;
    int32_t discard, threads;
    int32_t workers, codec_threads;
  } cases[] = {
      {"1,024 small tiles: side by side", Grid(4096, 128), {0, 0, 4096, 4096}, 0, 8, 8, 1},
      {"64 tiles: side by side", Grid(4096, 512), {0, 0, 4096, 4096}, 0, 8, 8, 1},
      {"one thread", Grid(4096, 128), {0, 0, 4096, 4096}, 0, 1, 1, 1},
      {"one tile: the codec's own threads", Grid(4096, 4096), {0, 0, 4096, 4096}, 0, 8, 1, 1},
      {"two large tiles share the threads", Grid(4096, 2048), {0, 0, 4096, 2048}, 0, 8, 2, 4},
      // 4096 x 4096 in code-blocks of 8 x 8: 262,144.
      {"two large tiles of small code-blocks",
       Grid(4096, 2048, 1, 262144),
       {0, 0, 4096, 2048},
       0,
       8,
       2,
       1},
      {"a preview of small tiles", Grid(4096, 128), {0, 0, 4096, 4096}, 2, 8, 8, 1},
      {"small tiles, one of them missing",
       Missing(Grid(4096, 128)),
       {0, 0, 4096, 4096},
       0,
       8,
       1,
       1},
      {"a small picture: too little work", Grid(256, 32), {0, 0, 256, 256}, 0, 8, 1, 1},
      {"a window in one of the tiles", Grid(4096, 512), {600, 600, 900, 900}, 0, 8, 1, 1},
      {"a window cutting large tiles", Grid(4096, 512), {500, 500, 1524, 1524}, 0, 8, 1, 1},
      // Every worker holds the header of all 1,024 tiles for 81 of them.
      {"a window over many small tiles", Grid(4096, 128), {500, 500, 1524, 1524}, 0, 8, 4, 1},
      {"fewer tiles than threads", Grid(1024, 512), {0, 0, 1024, 1024}, 0, 8, 4, 2},
      {"fewer small tiles than threads", Grid(512, 256), {0, 0, 512, 512}, 0, 8, 4, 1},
      // Every worker holds a header of all tiles.
      {"tiles beyond the header budget", Grid(8192, 32), {0, 0, 8192, 8192}, 0, 8, 1, 1},
      {"half the header budget, in tiles too small for their count",
       Grid(4096, 32),
       {0, 0, 4096, 4096},
       0,
       8,
       1,
       1},
      // Tiles of 2^31 x 2^31 points hold more samples than 64 bits count.
      {"a window in huge tiles", Grid(0x7FFFFFFF, 0x40000000, 16384), {0, 0, 64, 64}, 0, 8, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = PlanOpjTileDecode(c.header, c.region, c.discard, c.threads, kTileComponents);
    EXPECT_EQ(plan.workers, c.workers);
    EXPECT_EQ(plan.codec_threads, c.codec_threads);
  }
}

// A worker codec reads the header of every tile again, and walks them all
// to find each tile it takes: many small tiles cost the workers more than
// they take over, on any thread count, for the whole picture or a window;
// larger and fewer tiles still go to workers.
TEST(OpjTilePlan, WorkersOnlyWhereTheyTakeOverMoreThanTheTilesCostThem) {
  struct Case {
    const char* name;
    SKvJ2kMainHeader header;
    SKvOpjRect region;
    int32_t discard;
    bool workers;
  } cases[] = {
      {"32,768 tiles of 8 x 8", Tiled(2048, 1024, 8), {0, 0, 2048, 1024}, 0, false},
      {"16,384 tiles of 8 x 8", Grid(1024, 8), {0, 0, 1024, 1024}, 0, false},
      {"4,096 tiles of 32 x 32", Grid(2048, 32), {0, 0, 2048, 2048}, 0, false},
      {"1,024 tiles of 16 x 16", Grid(512, 16), {0, 0, 512, 512}, 0, false},
      {"a window over 1,024 of 16,384 tiles", Grid(4096, 32), {0, 0, 1024, 1024}, 0, false},
      {"a half-size read of 4,096 tiles of 64 x 64", Grid(4096, 64), {0, 0, 4096, 4096}, 1, false},
      {"1,024 tiles of 64 x 64", Grid(2048, 64), {0, 0, 2048, 2048}, 0, true},
      {"256 tiles of 256 x 256", Grid(4096, 256), {0, 0, 4096, 4096}, 0, true},
      {"64 tiles of 512 x 512", Grid(4096, 512), {0, 0, 4096, 4096}, 0, true},
  };
  for (const Case& c : cases)
    for (int32_t threads = 2; threads <= 8; ++threads) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      const auto plan = PlanOpjTileDecode(c.header, c.region, c.discard, threads, kTileComponents);
      EXPECT_EQ(plan.workers, c.workers ? threads : 1);
    }
}

// OpenJPEG's threads take one code-block at a time: from code-blocks of
// 16 x 16 on average they pay.
TEST(OpjTilePlan, CodecThreadsNeedCodeBlocksOfSomeSize) {
  const struct {
    const char* name;
    uint64_t code_blocks;  // of 4096 x 4096
    bool threads;
  } cases[] = {{"not counted", 0, true},
               {"code-blocks of 64 x 64", 4096, true},
               {"code-blocks of 16 x 16", 65536, true},
               {"code-blocks of 8 x 8", 262144, false},
               {"code-blocks of 4 x 4", 1048576, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kv::detail::OpjCodeBlocksTakeCodecThreads(Grid(4096, 4096, 1, c.code_blocks)),
              c.threads);
  }
}

TEST(OpjTilePlan, WorkersTakeTheTilesTheRegionMeets) {
  SKvJ2kMainHeader h = Grid(1000, 100);
  h.x0 = h.y0 = 50;
  const auto plan = PlanOpjTileDecode(h, {150, 250, 1000, 700}, 0, 4, kTileComponents);
  EXPECT_EQ(plan.workers, 4);
  EXPECT_EQ(plan.first_column, 1u);
  EXPECT_EQ(plan.end_column, 10u);
  EXPECT_EQ(plan.first_row, 2u);
  EXPECT_EQ(plan.end_row, 7u);
  EXPECT_EQ(plan.tiles_across, 10u);
}

}  // namespace
