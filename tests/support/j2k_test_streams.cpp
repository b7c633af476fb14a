/*
 * Memory source and target for the codec tests, plus an encoder that feeds a whole interleaved
 * plane to the library's encoder tile by tile in raster order. It stops at the first failing tile
 * and otherwise returns the flush result.
 */
#include "support/j2k_test_streams.h"

#include <algorithm>
#include <cstring>

#include "base/result_codes.h"

namespace kvtest {

int32_t VectorSource::read(uint8_t* buf, int32_t num_bytes) {
  // Negative requests read nothing, and so does a position at or past the end. With 10 bytes at
  // position 8, a request for 5 returns 2.
  const size_t count =
      std::min<size_t>(size_t(std::max(num_bytes, 0)), bytes.size() - std::min(pos, bytes.size()));
  if (count != 0) memcpy(buf, bytes.data() + pos, count);
  pos += count;
  return int32_t(count);
}

bool VectorSource::seek(int64_t offset) {
  if (!can_seek || offset < 0) return false;
  // Seeking past the end is allowed; reads there return 0.
  pos = size_t(offset);
  return true;
}

int EncodePlane(const siz_params& params, const void* samples, kdu_compressed_target& target) {
  // A working copy, since finalize_all fills in the parameters and params is const.
  siz_params siz = params;
  if (!siz.finalize_all()) return KV_ERR_ARGUMENT;
  auto encoder = KV_GetJ2kCodec()->create_encoder();
  int result = encoder->create(siz, &target);
  if (result != KV_OK) return result;
  // Sample width comes from component 0 alone: 1 byte up to 8 bits, else 2.
  const int32_t bytes = siz.get_precision(0) > 8 ? 2 : 1;
  const kdu_coords dims = siz.get_dims();
  // Bytes per image row: 16 pixels of 3 components at 2 bytes give 96.
  const int64_t row_gap = int64_t(dims.x) * siz.components * bytes;
  std::vector<int32_t> offsets(size_t(siz.components));
  // Components are interleaved, component c at offset c within a pixel.
  for (int32_t c = 0; c < siz.components; ++c) offsets[size_t(c)] = c;
  const kdu_dims tiles = encoder->get_valid_tiles();
  for (int32_t ty = 0; ty < tiles.size.y; ++ty)
    for (int32_t tx = 0; tx < tiles.size.x; ++tx) {
      const kdu_dims tile = encoder->get_tile_dims({ty, tx});
      SKvJ2kTileSamples s;
      // A tile's first sample sits at its position relative to the image origin, so each tile
      // reads from the one shared plane.
      s.pData = static_cast<const uint8_t*>(samples) + (tile.pos.y - siz.origin.y) * row_gap +
                int64_t(tile.pos.x - siz.origin.x) * siz.components * bytes;
      s.iRowGap = row_gap;
      s.iPixelGap = siz.components;
      s.pComponentOffsets = offsets.data();
      result = encoder->write_tile({ty, tx}, s);
      if (result != KV_OK) return result;
    }
  return encoder->flush();
}

}  // namespace kvtest
