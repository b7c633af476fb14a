#include "jp2/j2k_main_header.h"

#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/j2k_packet_room.h"

namespace kv::detail {

namespace {

// The least a tile costs the code-stream: one tile-part, its SOT marker
// segment (12 bytes) and SOD marker (2 bytes).
constexpr uint64_t kMinTilePartBytes = 14;

}  // namespace

int ReadJ2kMainHeader(kdu_compressed_source& source, const SKvJ2kDecodeLimits& limits,
                      SKvJ2kMainHeader& header) {
  std::vector<uint8_t>& b = header.bytes;
  b.assign(6, 0);
  if (source.read_fully(b.data(), 6) != 6) return KV_ERR_INVALID_DATA;
  if (LoadBE16(b.data()) != 0xFF4F || LoadBE16(b.data() + 2) != 0xFF51) return KV_ERR_INVALID_DATA;
  const uint16_t length = LoadBE16(b.data() + 4);
  if (length < 41 || (length - 38) % 3 != 0) return KV_ERR_INVALID_DATA;
  b.resize(4 + size_t(length));
  if (source.read_fully(b.data() + 6, length - 2) != length - 2) return KV_ERR_INVALID_DATA;
  const uint8_t* s = b.data() + 6;  // Rsiz
  header.width = LoadBE32(s + 2);
  header.height = LoadBE32(s + 6);
  header.x0 = LoadBE32(s + 10);
  header.y0 = LoadBE32(s + 14);
  header.tile_width = LoadBE32(s + 18);
  header.tile_height = LoadBE32(s + 22);
  header.tile_x0 = LoadBE32(s + 26);
  header.tile_y0 = LoadBE32(s + 30);
  header.components = LoadBE16(s + 34);
  if (header.components == 0 || length != 38 + 3 * header.components) return KV_ERR_INVALID_DATA;
  // The grid must be valid and addressable with signed 32-bit coordinates.
  if (header.width <= header.x0 || header.height <= header.y0 || header.width > INT32_MAX ||
      header.height > INT32_MAX || header.tile_width == 0 || header.tile_height == 0 ||
      header.tile_x0 > header.x0 || header.tile_y0 > header.y0 ||
      uint64_t(header.tile_x0) + header.tile_width <= header.x0 ||
      uint64_t(header.tile_y0) + header.tile_height <= header.y0)
    return KV_ERR_INVALID_DATA;
  header.tiles_across = uint32_t((uint64_t(header.width) - header.tile_x0 + header.tile_width - 1) /
                                 header.tile_width);
  header.tiles_down = uint32_t((uint64_t(header.height) - header.tile_y0 + header.tile_height - 1) /
                               header.tile_height);
  const uint64_t tiles = uint64_t(header.tiles_across) * header.tiles_down;
  if (header.components > limits.iMaxComponents ||
      tiles * header.components > uint64_t(limits.iMaxTileComponents))
    return KV_ERR_NOT_SUPPORTED;
  // The codec sets up every tile before it reads any: a grid the bytes
  // that follow cannot hold would cost it far more than the code-stream.
  const int64_t rest = source.get_remaining_bytes();
  if (rest >= 0 && tiles * kMinTilePartBytes > uint64_t(rest)) return KV_ERR_INVALID_DATA;
  for (uint16_t c = 0; c < header.components; ++c) {
    const uint8_t* comp = s + 36 + 3 * c;
    if (comp[1] == 0 || comp[2] == 0) return KV_ERR_INVALID_DATA;
    if ((comp[0] & 0x7F) + 1 > limits.iMaxPrecision) return KV_ERR_UNSUPPORTED_ID;
  }
  return CheckJ2kPacketRoom(source, header, limits);
}

}  // namespace kv::detail
