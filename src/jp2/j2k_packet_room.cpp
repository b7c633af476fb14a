#include "jp2/j2k_packet_room.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/result_codes.h"
#include "jp2/big_endian.h"

namespace kv::detail {

namespace {

enum : uint16_t {
  kMarkerSot = 0xFF90,
  kMarkerSod = 0xFF93,
  kMarkerEoc = 0xFFD9,
  kMarkerCod = 0xFF52,
  kMarkerCoc = 0xFF53,
  kMarkerPoc = 0xFF5F,
  kMarkerPpm = 0xFF60,
  kMarkerPpt = 0xFF61,
};

// Counts stop growing here; every sum and product of two stays in range.
constexpr uint64_t kSaturated = uint64_t(1) << 62;
// A tile's packets are counted up to this, more than any code-stream has
// bytes.
constexpr uint64_t kTilePackets = uint64_t(1) << 46;
constexpr int64_t kWindowBytes = 4096;
constexpr uint32_t kMaxLevels = 32;

uint64_t SaturatedAdd(uint64_t a, uint64_t b) {
  return std::min(a + b, kSaturated);
}

uint64_t SaturatedMul(uint64_t a, uint64_t b) {
  return b != 0 && a > kSaturated / b ? kSaturated : std::min(a * b, kSaturated);
}

// Reads small pieces of the code-stream by offset through one window, so
// that the marker segments of neighbouring headers cost one read.
class CodestreamWindow {
 public:
  CodestreamWindow(kdu_compressed_source& source, int64_t size) : source(source), size(size) {}
  int64_t Size() const { return size; }
  // n bytes (at most the window) at pos; false when they are not all there.
  bool Read(int64_t pos, uint8_t* out, int64_t n) {
    if (pos < 0 || n > size - pos) return false;
    if (pos < start || pos + n > start + have) {
      start = pos;
      have = 0;
      const int64_t want = std::min(kWindowBytes, size - pos);
      if (!source.seek(pos)) return false;
      while (have < want) {
        const int32_t got = source.read(window + have, int32_t(want - have));
        if (got <= 0) break;
        have += got;
      }
      if (have < n) return false;
    }
    memcpy(out, window + (pos - start), size_t(n));
    return true;
  }

 private:
  kdu_compressed_source& source;
  const int64_t size;
  uint8_t window[kWindowBytes];
  int64_t start = 0, have = 0;
};

// What decides a tile-component's packets: its decomposition levels and
// the precinct size of each resolution (exponents; 15 for the largest).
struct ComponentCoding {
  uint32_t levels = 0;
  uint8_t precinctX[kMaxLevels + 1] = {};
  uint8_t precinctY[kMaxLevels + 1] = {};
};

// The coding style a COD segment gives (and its layers), and the
// components a COC segment gives their own.
struct CodingStyle {
  bool present = false;
  uint32_t layers = 0;
  ComponentCoding coding;
  std::map<uint16_t, ComponentCoding> components;
};

// SPcod or SPcoc at p, n bytes, with the precinct flag of Scod or Scoc.
bool ParseComponentCoding(const uint8_t* p, int64_t n, bool precincts, ComponentCoding* out) {
  if (n < 5 || p[0] > kMaxLevels) return false;
  out->levels = p[0];
  if (precincts && n < 5 + int64_t(out->levels) + 1) return false;
  for (uint32_t r = 0; r <= out->levels; ++r) {
    out->precinctX[r] = precincts ? uint8_t(p[5 + r] & 0x0F) : 15;
    out->precinctY[r] = precincts ? uint8_t(p[5 + r] >> 4) : 15;
  }
  return true;
}

// A COD or COC segment's parameters (after its length) into style.
bool ParseCodingSegment(uint16_t marker, const uint8_t* p, int64_t n, uint16_t components,
                        CodingStyle* style) {
  if (marker == kMarkerCod) {
    if (n < 5) return false;
    style->present = true;
    style->layers = LoadBE16(p + 2);
    return style->layers != 0 &&
           ParseComponentCoding(p + 5, n - 5, (p[0] & 1) != 0, &style->coding);
  }
  const int64_t index_bytes = components < 257 ? 1 : 2;
  if (n < index_bytes + 1) return false;
  const uint16_t component = index_bytes == 1 ? p[0] : LoadBE16(p);
  return component < components &&
         ParseComponentCoding(p + index_bytes + 1, n - index_bytes - 1, (p[index_bytes] & 1) != 0,
                              &style->components[component]);
}

// The image grid, for the tiles' and components' extents.
struct Grid {
  const SKvJ2kMainHeader& header;
  std::vector<uint8_t> stepX, stepY;  // XRsiz and YRsiz of every component

  // Packets of tile t: every precinct of every resolution of every
  // component, once per layer.
  uint64_t TilePackets(uint32_t t, const CodingStyle& tile, const CodingStyle& main) const {
    const SKvJ2kMainHeader& h = header;
    const uint64_t p = t % h.tiles_across, q = t / h.tiles_across;
    const uint64_t tx0 = std::max<uint64_t>(h.tile_x0 + p * h.tile_width, h.x0);
    const uint64_t tx1 = std::min<uint64_t>(h.tile_x0 + (p + 1) * h.tile_width, h.width);
    const uint64_t ty0 = std::max<uint64_t>(h.tile_y0 + q * h.tile_height, h.y0);
    const uint64_t ty1 = std::min<uint64_t>(h.tile_y0 + (q + 1) * h.tile_height, h.height);
    const uint32_t layers = tile.present ? tile.layers : main.layers;
    uint64_t packets = 0;
    for (uint16_t c = 0; c < h.components; ++c) {
      const ComponentCoding& coding = Effective(c, tile, main);
      auto ceil_div = [](uint64_t v, uint64_t d) { return (v + d - 1) / d; };
      const uint64_t cx0 = ceil_div(tx0, stepX[c]), cx1 = ceil_div(tx1, stepX[c]);
      const uint64_t cy0 = ceil_div(ty0, stepY[c]), cy1 = ceil_div(ty1, stepY[c]);
      for (uint32_t r = 0; r <= coding.levels; ++r) {
        const uint32_t down = coding.levels - r;
        auto reduce = [down](uint64_t v) { return (v + (uint64_t(1) << down) - 1) >> down; };
        const uint64_t rx0 = reduce(cx0), rx1 = reduce(cx1), ry0 = reduce(cy0), ry1 = reduce(cy1);
        if (rx1 <= rx0 || ry1 <= ry0) continue;
        const uint32_t px = coding.precinctX[r], py = coding.precinctY[r];
        const uint64_t across = ((rx1 + (uint64_t(1) << px) - 1) >> px) - (rx0 >> px);
        const uint64_t down_count = ((ry1 + (uint64_t(1) << py) - 1) >> py) - (ry0 >> py);
        packets = SaturatedAdd(packets, SaturatedMul(SaturatedMul(across, down_count), layers));
      }
    }
    return std::min(packets, kTilePackets);
  }

  // Tile COC, tile COD, main COC, main COD: the first that names the
  // component decides.
  static const ComponentCoding& Effective(uint16_t c, const CodingStyle& tile,
                                          const CodingStyle& main) {
    if (auto it = tile.components.find(c); it != tile.components.end()) return it->second;
    if (tile.present) return tile.coding;
    if (auto it = main.components.find(c); it != main.components.end()) return it->second;
    return main.coding;
  }
};

// What the walk through the headers found.
enum class Walk { kRoom, kShort, kLeftToCodec };

// Walks the main header and the tile-parts, counting the packets declared
// and the bytes that may hold them, until the bytes suffice or the
// code-stream ends.
class PacketRoomWalk {
 public:
  PacketRoomWalk(CodestreamWindow& window, const Grid& grid) : window(window), grid(grid) {}

  Walk Run(int64_t pos) {
    // The main header, up to the first tile-part.
    const Walk header = Segments(&pos, kMarkerSot, &main);
    if (header != Walk::kRoom) return header;
    if (!main.present) return Walk::kLeftToCodec;
    tile_packets.resize(size_t(grid.header.tiles_across) * grid.header.tiles_down);
    for (size_t t = 0; t < tile_packets.size(); ++t) {
      tile_packets[t] = grid.TilePackets(uint32_t(t), CodingStyle(), main);
      declared += tile_packets[t];
    }
    return TileParts(pos);
  }

 private:
  // The marker segment at pos, of the main header (style is main) or of a
  // tile-part header: coding styles kept, packed packet headers counted.
  Walk Segment(int64_t pos, CodingStyle* style, int64_t* length) {
    uint8_t head[4];
    if (!window.Read(pos, head, 4)) return Walk::kLeftToCodec;
    const uint16_t marker = LoadBE16(head);
    *length = LoadBE16(head + 2);
    if (marker < 0xFF40 || *length < 2) return Walk::kLeftToCodec;
    switch (marker) {
      case kMarkerPoc:
        // A progression order change may leave packets out.
        return Walk::kLeftToCodec;
      case kMarkerPpm:
      case kMarkerPpt:
        // The packed headers, after the segment's index byte.
        if (*length < 3) return Walk::kLeftToCodec;
        room = SaturatedAdd(room, uint64_t(*length - 3));
        return Walk::kRoom;
      case kMarkerCod:
      case kMarkerCoc: {
        uint8_t parameters[64];
        const int64_t n = *length - 2;
        if (n > int64_t(sizeof(parameters)) || !window.Read(pos + 4, parameters, n) ||
            !ParseCodingSegment(marker, parameters, n, grid.header.components, style))
          return Walk::kLeftToCodec;
        restyled = true;
        return Walk::kRoom;
      }
      default:
        return Walk::kRoom;
    }
  }

  // The marker segments from *pos up to the marker end, where *pos is left.
  Walk Segments(int64_t* pos, uint16_t end, CodingStyle* style) {
    for (;;) {
      uint8_t m[2];
      if (!window.Read(*pos, m, 2)) return Walk::kLeftToCodec;
      if (LoadBE16(m) == end) return Walk::kRoom;
      int64_t length = 0;
      const Walk segment = Segment(*pos, style, &length);
      if (segment != Walk::kRoom) return segment;
      *pos += 2 + length;
    }
  }

  // The tile-parts from pos, each adding the bytes after its SOD marker to
  // the room; where they stop following one another (a tile-part without
  // a length runs to the end), every byte left but a closing EOC counts.
  Walk TileParts(int64_t pos) {
    const int64_t size = window.Size();
    while (room < declared && pos + 2 <= size) {
      uint8_t sot[12];
      if (!window.Read(pos, sot, 2)) break;
      if (LoadBE16(sot) == kMarkerEoc) return Walk::kShort;
      if (LoadBE16(sot) != kMarkerSot || !window.Read(pos, sot, 12) || LoadBE16(sot + 2) != 10)
        break;
      const uint32_t tile = LoadBE16(sot + 4), length = LoadBE32(sot + 6);
      if (tile >= tile_packets.size()) return Walk::kLeftToCodec;
      const bool first = tile_styles.count(tile) == 0;
      CodingStyle& style = tile_styles[tile];
      restyled = false;
      int64_t at = pos + 12;
      const Walk header = Segments(&at, kMarkerSod, &style);
      if (header != Walk::kRoom) return header;
      // A coding style belongs in a tile's first tile-part; one later is
      // the codec's to judge.
      if (restyled && !first) return Walk::kLeftToCodec;
      if (restyled) {
        declared -= tile_packets[tile];
        tile_packets[tile] = grid.TilePackets(tile, style, main);
        declared += tile_packets[tile];
      }
      const int64_t data = at + 2;
      if (length == 0 || pos + int64_t(length) < data) {
        pos = data;
        break;
      }
      room = SaturatedAdd(room, uint64_t(std::min<int64_t>(pos + length, size) - data));
      pos += length;
    }
    // An EOC marker ending the code-stream cannot be packet data: packet
    // bytes never put a marker after 0xFF.
    int64_t rest = std::max<int64_t>(size - pos, 0);
    uint8_t end[2];
    if (rest >= 2 && window.Read(size - 2, end, 2) && LoadBE16(end) == kMarkerEoc) rest -= 2;
    room = SaturatedAdd(room, uint64_t(rest));
    return room >= declared ? Walk::kRoom : Walk::kShort;
  }

  CodestreamWindow& window;
  const Grid& grid;
  CodingStyle main;
  std::unordered_map<uint32_t, CodingStyle> tile_styles;
  bool restyled = false;  // the last header read held a coding style
  // Each tile's count is at most kTilePackets, so the sum of up to 2^16
  // tiles never saturates and a tile's count can be taken out of it.
  std::vector<uint64_t> tile_packets;
  uint64_t declared = 0;
  uint64_t room = 0;  // bytes that may hold packets
};

}  // namespace

int CheckJ2kPacketRoom(kdu_compressed_source& source, const SKvJ2kMainHeader& header) {
  const int64_t start = int64_t(header.bytes.size());
  const int64_t rest = source.get_remaining_bytes();
  if ((source.get_capabilities() & KDU_SOURCE_CAP_SEEKABLE) == 0 || rest < 0) return KV_OK;
  const uint8_t* siz = header.bytes.data() + 6;  // Rsiz
  // Extensions may code packets otherwise.
  if ((LoadBE16(siz) & 0x8000) != 0) return KV_OK;
  Grid grid{header, {}, {}};
  for (uint16_t c = 0; c < header.components; ++c) {
    grid.stepX.push_back(siz[36 + 3 * c + 1]);
    grid.stepY.push_back(siz[36 + 3 * c + 2]);
  }
  CodestreamWindow window(source, start + rest);
  PacketRoomWalk walk(window, grid);
  const Walk found = walk.Run(start);
  // The codec reads on from the end of SIZ.
  if (!source.seek(start)) return KV_ERR_INVALID_DATA;
  return found == Walk::kShort ? int(KV_ERR_INVALID_DATA) : int(KV_OK);
}

}  // namespace kv::detail
