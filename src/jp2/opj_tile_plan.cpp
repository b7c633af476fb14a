#include "jp2/opj_tile_plan.h"

#include <algorithm>
#include <cstdint>

#include "jp2/reduced_coordinate.h"

namespace kv::detail {

namespace {

// Decoded samples below which a thread of its own costs more (its codec
// reads the main header again and finds its tiles) than it saves.
constexpr int64_t kWorkerSamples = int64_t(1) << 16;
// What a worker codec costs beside the tiles it decodes, counted in the
// samples one codec decodes at full resolution in the same time (each
// reads the code-stream's bytes through as well, which costs little beside
// them):
// - it reads the header of every tile of the code-stream again and holds
//   it, some 10 KB a tile: about 1 us a tile where that memory was used
//   before, 15 us where it comes fresh from the system; between the two,
constexpr int64_t kTileHeaderSamples = 256;
// - for every tile it takes, OpenJPEG walks the tiles of the code-stream to
//   find it, about one sample's time for each of them.
constexpr int64_t kWalkSamplesPerTile = 1;
// Decoded samples of a tile from which OpenJPEG's threads inside it pay
// (a window across tiles of 512 x 512 decodes in two thirds of the time on
// eight of them; whole tiles of 128 x 128 take eight times as long).
constexpr int64_t kThreadedTileSamples = int64_t(1) << 18;
// Samples a code-block from which they pay: they take one code-block at a
// time, and code-blocks of 8 x 8 decode slower on eight of them than on one.
constexpr int64_t kThreadedCodeBlockSamples = 128;
// The most the whole tiles met may hold beside the region they are decoded
// for; past it a window is decoded as a window, on one codec.
constexpr int64_t kWholeTilesPerRegion = 2;

// Decoded samples of [first, end) x [top, bottom) on the reference grid;
// INT64_MAX when they pass it (a header may declare tiles of 2^31 x 2^31
// points).
int64_t Samples(const SKvJ2kMainHeader& h, uint64_t first, uint64_t end, uint64_t top,
                uint64_t bottom, int32_t levels) {
  int64_t area = 0, samples = 0;
  // Every bound lies within the image, below 2^32.
  const auto reduced = [levels](uint64_t v) { return ReducedCoordinate(int64_t(v), levels); };
  if (__builtin_mul_overflow(reduced(end) - reduced(first), reduced(bottom) - reduced(top),
                             &area) ||
      __builtin_mul_overflow(area, int64_t(h.components), &samples))
    return INT64_MAX;
  return samples;
}

// a x b, or INT64_MAX where it passes it (neither below 0).
int64_t SaturatedProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

// The most workers whose costs together come to no more than the work they
// share, so that a read on them takes at most twice the processor time of
// one codec, and on as many threads no longer: each worker reads the header
// of all tiles, and every tile met costs a walk over all tiles. The work is
// the samples decoded, each counted 2^levels times: a read at levels dropped
// costs about 2^-levels of a full one (OpenJPEG still reads every packet of
// a tile), not the 4^-levels its samples suggest.
int64_t WorkersThatPay(int64_t samples, int32_t levels, int64_t met, int64_t tiles) {
  const int64_t work = samples > (INT64_MAX >> levels) ? INT64_MAX : samples << levels;
  const int64_t walks = SaturatedProduct(SaturatedProduct(met, tiles), kWalkSamplesPerTile);
  if (walks >= work) return 0;
  return (work - walks) / SaturatedProduct(tiles, kTileHeaderSamples);
}

}  // namespace

bool OpjCodeBlocksTakeCodecThreads(const SKvJ2kMainHeader& h) {
  const int64_t samples = Samples(h, h.x0, h.width, h.y0, h.height, 0);
  return h.code_blocks == 0 || uint64_t(samples) / kThreadedCodeBlockSamples >= h.code_blocks;
}

bool OpjTilesTakeCodecThreads(const SKvJ2kMainHeader& h, int32_t discard_levels) {
  const uint64_t x0 = std::max<uint64_t>(h.tile_x0, h.x0), y0 = std::max<uint64_t>(h.tile_y0, h.y0);
  const uint64_t x1 = std::min<uint64_t>(uint64_t(h.tile_x0) + h.tile_width, h.width);
  const uint64_t y1 = std::min<uint64_t>(uint64_t(h.tile_y0) + h.tile_height, h.height);
  return discard_levels >= 0 && discard_levels <= 32 && x1 > x0 && y1 > y0 &&
         Samples(h, x0, x1, y0, y1, discard_levels) >= kThreadedTileSamples &&
         OpjCodeBlocksTakeCodecThreads(h);
}

SKvOpjTilePlan PlanOpjTileDecode(const SKvJ2kMainHeader& h, const SKvOpjRect& region,
                                 int32_t discard_levels, int32_t threads,
                                 int64_t max_tile_components) {
  SKvOpjTilePlan plan;
  const int64_t tiles = SaturatedProduct(h.tiles_across, h.tiles_down);
  // A worker asked for a tile without a tile-part fails, and the region is
  // then decoded again by one codec: such a code-stream goes to one codec
  // at once.
  if (threads <= 1 || tiles <= 1 || h.tiles_missing || h.components == 0 ||
      region.x1 <= region.x0 || region.y1 <= region.y0 || region.x0 < h.tile_x0 ||
      region.y0 < h.tile_y0 || discard_levels < 0 || discard_levels > 32)
    return plan;
  const uint32_t c0 = (region.x0 - h.tile_x0) / h.tile_width;
  const uint32_t c1 = (region.x1 - 1 - h.tile_x0) / h.tile_width + 1;
  const uint32_t r0 = (region.y0 - h.tile_y0) / h.tile_height;
  const uint32_t r1 = (region.y1 - 1 - h.tile_y0) / h.tile_height + 1;
  const int64_t met = int64_t(c1 - c0) * (r1 - r0);
  // The met tiles together, clipped to the image.
  const int64_t whole = Samples(
      h, std::max<uint64_t>(h.x0, h.tile_x0 + uint64_t(c0) * h.tile_width),
      std::min<uint64_t>(h.width, h.tile_x0 + uint64_t(c1) * h.tile_width),
      std::max<uint64_t>(h.y0, h.tile_y0 + uint64_t(r0) * h.tile_height),
      std::min<uint64_t>(h.height, h.tile_y0 + uint64_t(r1) * h.tile_height), discard_levels);
  const int64_t wanted = Samples(h, region.x0, region.x1, region.y0, region.y1, discard_levels);
  if (whole / kWholeTilesPerRegion > wanted) return plan;
  const int64_t header_copies =
      std::max<int64_t>(max_tile_components / SaturatedProduct(tiles, h.components), 1);
  const int64_t workers = std::min({int64_t(threads), met, whole / kWorkerSamples, header_copies,
                                    WorkersThatPay(whole, discard_levels, met, tiles)});
  if (workers <= 1) return plan;
  plan.workers = int32_t(workers);
  plan.codec_threads =
      OpjTilesTakeCodecThreads(h, discard_levels) ? std::max(threads / plan.workers, 1) : 1;
  plan.first_column = c0;
  plan.end_column = c1;
  plan.first_row = r0;
  plan.end_row = r1;
  plan.tiles_across = h.tiles_across;
  return plan;
}

}  // namespace kv::detail
