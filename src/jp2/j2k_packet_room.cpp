#include "jp2/j2k_packet_room.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/j2k_codestream_window.h"
#include "jp2/j2k_header_markers.h"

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
// A tile's packets and code-blocks are counted up to this, more than any
// code-stream has bytes.
constexpr uint64_t kTileCount = uint64_t(1) << 46;
constexpr uint32_t kMaxLevels = 32;

uint64_t SaturatedAdd(uint64_t a, uint64_t b) {
  return std::min(a + b, kSaturated);
}

uint64_t SaturatedMul(uint64_t a, uint64_t b) {
  return b != 0 && a > kSaturated / b ? kSaturated : std::min(a * b, kSaturated);
}

// What decides a tile-component's packets and code-blocks: its
// decomposition levels, its code-block size and the precinct size of each
// resolution (exponents; precincts 15 for the largest).
struct ComponentCoding {
  uint32_t levels = 0;
  uint8_t blockX = 6, blockY = 6;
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
  // Code-blocks of 4 to 1024 points a side, at most 4096 points.
  if (n < 5 || p[0] > kMaxLevels || p[1] > 8 || p[2] > 8 || p[1] + p[2] > 8) return false;
  out->levels = p[0];
  out->blockX = uint8_t(p[1] + 2);
  out->blockY = uint8_t(p[2] + 2);
  if (precincts && n < 5 + int64_t(out->levels) + 1) return false;
  for (uint32_t r = 0; r <= out->levels; ++r) {
    out->precinctX[r] = precincts ? uint8_t(p[5 + r] & 0x0F) : 15;
    out->precinctY[r] = precincts ? uint8_t(p[5 + r] >> 4) : 15;
  }
  return true;
}

// A COD or COC segment's parameters (after its length) into style. A COD
// segment gives every component its coding, those a COC segment before it
// in the same header included, as the codec does.
bool ParseCodingSegment(uint16_t marker, const uint8_t* p, int64_t n, uint16_t components,
                        CodingStyle* style) {
  if (marker == kMarkerCod) {
    if (n < 5) return false;
    style->present = true;
    style->components.clear();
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

int64_t CeilDiv(int64_t v, int64_t d) {
  return v >= 0 ? (v + d - 1) / d : -(-v / d);
}

// Points from v0 to v1 (v0 < v1, both at least 0) in cells of 2^e from 0:
// the cells they touch.
uint64_t Cells(int64_t v0, int64_t v1, uint32_t e) {
  return uint64_t(((v1 + (int64_t(1) << e) - 1) >> e) - (v0 >> e));
}

// What a tile makes the codec set up and read: its code-blocks and its
// packets.
struct TileCost {
  uint64_t packets = 0;
  uint64_t blocks = 0;
};

// The image grid, for the tiles' and components' extents.
struct Grid {
  const SKvJ2kMainHeader& header;
  std::vector<uint8_t> stepX, stepY;  // XRsiz and YRsiz of every component

  // Tile t's packets (every precinct of every resolution of every
  // component, once per layer) and code-blocks (of every sub-band of every
  // resolution of every component). A precinct's edges fall on the edges
  // of its sub-bands' code-blocks, so the code-blocks of a sub-band's
  // precincts are those of the sub-band's code-block grid.
  TileCost Cost(uint32_t t, const CodingStyle& tile, const CodingStyle& main) const {
    const SKvJ2kMainHeader& h = header;
    const uint64_t p = t % h.tiles_across, q = t / h.tiles_across;
    const uint64_t tx0 = std::max<uint64_t>(h.tile_x0 + p * h.tile_width, h.x0);
    const uint64_t tx1 = std::min<uint64_t>(h.tile_x0 + (p + 1) * h.tile_width, h.width);
    const uint64_t ty0 = std::max<uint64_t>(h.tile_y0 + q * h.tile_height, h.y0);
    const uint64_t ty1 = std::min<uint64_t>(h.tile_y0 + (q + 1) * h.tile_height, h.height);
    const uint32_t layers = tile.present ? tile.layers : main.layers;
    TileCost cost;
    for (uint16_t c = 0; c < h.components; ++c) {
      const ComponentCoding& coding = Effective(c, tile, main);
      const int64_t cx0 = CeilDiv(int64_t(tx0), stepX[c]), cx1 = CeilDiv(int64_t(tx1), stepX[c]);
      const int64_t cy0 = CeilDiv(int64_t(ty0), stepY[c]), cy1 = CeilDiv(int64_t(ty1), stepY[c]);
      for (uint32_t r = 0; r <= coding.levels; ++r) {
        const uint32_t down = coding.levels - r;
        const int64_t scale = int64_t(1) << down;
        const int64_t rx0 = CeilDiv(cx0, scale), rx1 = CeilDiv(cx1, scale);
        const int64_t ry0 = CeilDiv(cy0, scale), ry1 = CeilDiv(cy1, scale);
        if (rx1 <= rx0 || ry1 <= ry0) continue;
        const uint32_t px = coding.precinctX[r], py = coding.precinctY[r];
        const uint64_t precincts = SaturatedMul(Cells(rx0, rx1, px), Cells(ry0, ry1, py));
        cost.packets = SaturatedAdd(cost.packets, SaturatedMul(precincts, layers));
        // A sub-band's code-blocks are no larger than its share of a
        // precinct: half the resolution's precinct size above the lowest.
        const uint32_t half = r == 0 ? 0 : 1;
        const uint32_t bx = std::min<uint32_t>(coding.blockX, std::max<uint32_t>(px, half) - half);
        const uint32_t by = std::min<uint32_t>(coding.blockY, std::max<uint32_t>(py, half) - half);
        // The lowest resolution has one sub-band, the others three, each
        // offset by half a sample of the next finer resolution across,
        // down or both.
        for (uint32_t band = r == 0 ? 0 : 1; band <= (r == 0 ? 0u : 3u); ++band) {
          const int64_t band_scale = r == 0 ? scale : scale * 2;
          const int64_t ox = (band & 1) != 0 ? scale : 0, oy = (band & 2) != 0 ? scale : 0;
          const int64_t bx0 = CeilDiv(cx0 - ox, band_scale), bx1 = CeilDiv(cx1 - ox, band_scale);
          const int64_t by0 = CeilDiv(cy0 - oy, band_scale), by1 = CeilDiv(cy1 - oy, band_scale);
          if (bx1 <= bx0 || by1 <= by0) continue;
          cost.blocks =
              SaturatedAdd(cost.blocks, SaturatedMul(Cells(bx0, bx1, bx), Cells(by0, by1, by)));
        }
      }
    }
    cost.packets = std::min(cost.packets, kTileCount);
    cost.blocks = std::min(cost.blocks, kTileCount);
    return cost;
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

// Walks the main header and every tile-part as the codec reads them,
// counting the packets and code-blocks declared and the bytes that may
// hold the packets.
class CodestreamWalk {
 public:
  // judge_packets false: the packets are the codec's to count.
  CodestreamWalk(CodestreamWindow& window, const Grid& grid, bool judge_packets)
      : window(window), grid(grid), judge_packets(judge_packets) {}

  uint64_t Blocks() const { return blocks; }
  // Whether some tile has no tile-part the codec reads.
  bool TilesMissing() const { return tile_styles.size() < tile_costs.size(); }

  // Whether the code-stream from pos (the end of SIZ) has room for what
  // its headers declare; false as well where the codec refuses its main
  // header or the walk cannot follow the codec.
  bool Run(int64_t pos, const SKvJ2kDecodeLimits& limits) {
    if (!MainHeader(&pos)) return false;
    tile_costs.resize(size_t(grid.header.tiles_across) * grid.header.tiles_down);
    for (size_t t = 0; t < tile_costs.size(); ++t) {
      tile_costs[t] = grid.Cost(uint32_t(t), CodingStyle(), main);
      Count(tile_costs[t], true);
    }
    if (!TileParts(pos)) return false;
    // Both terms stay within 2^62, so their sum within 2^63.
    const int64_t floor =
        std::clamp(limits.iCodeBlocksFloor, -int64_t(kSaturated), int64_t(kSaturated));
    const uint64_t added = SaturatedMul(uint64_t(std::max<int64_t>(limits.iCodeBlocksPerByte, 0)),
                                        uint64_t(window.Size()));
    if (int64_t(blocks) > floor + int64_t(added)) return false;
    return !judge_packets || room >= packets;
  }

 private:
  void Count(const TileCost& cost, bool add) {
    packets = add ? packets + cost.packets : packets - cost.packets;
    blocks = add ? blocks + cost.blocks : blocks - cost.blocks;
  }

  bool IsMarker(int64_t pos, uint16_t marker) {
    uint8_t m[2];
    return window.Read(pos, m, 2) && LoadBE16(m) == marker;
  }

  // The segment of marker at pos, which the codec reads in this header
  // (style is main or the tile's): coding styles kept, packed packet
  // headers counted. false where the codec cannot read it: too short, past
  // the end, or parameters it refuses.
  bool Segment(int64_t pos, uint16_t marker, CodingStyle* style, int64_t* length) {
    uint8_t head[2];
    if (!window.Read(pos + 2, head, 2)) return false;
    *length = LoadBE16(head);
    if (*length < 2 || *length > window.Size() - pos - 2) return false;
    switch (marker) {
      case kMarkerPoc:
        // A progression order change may leave packets out.
        judge_packets = false;
        return true;
      case kMarkerPpm:
      case kMarkerPpt:
        // The packed headers, after the segment's index byte.
        if (*length < 3) return false;
        room = SaturatedAdd(room, uint64_t(*length - 3));
        return true;
      case kMarkerCod:
      case kMarkerCoc: {
        // Longer parameters than these the codec refuses too.
        uint8_t parameters[64];
        const int64_t n = *length - 2;
        if (n > int64_t(sizeof(parameters)) || !window.Read(pos + 4, parameters, n) ||
            !ParseCodingSegment(marker, parameters, n, grid.header.components, style))
          return false;
        restyled = true;
        return true;
      }
      default:
        return true;
    }
  }

  // The main header from *pos up to the first tile-part's SOT marker, where
  // *pos is left. A marker the codec does not know it steps over as
  // J2kMarkerAfterUnknown finds, whatever length follows it. false where
  // the codec refuses the header: it holds no COD segment, a misplaced or
  // unreadable segment, or no tile-part.
  bool MainHeader(int64_t* pos) {
    for (;;) {
      uint8_t m[2];
      if (!window.Read(*pos, m, 2)) return false;
      uint16_t marker = LoadBE16(m);
      if (marker < 0xFF00) return false;
      const J2kMarkerRole role = J2kMarkerIn(marker, J2kHeader::kMain);
      if (role == J2kMarkerRole::kMisplaced) return false;
      if (role == J2kMarkerRole::kUnknown) {
        *pos = J2kMarkerAfterUnknown(window, *pos);
        if (*pos < 0 || !window.Read(*pos, m, 2)) return false;
        marker = LoadBE16(m);
      }
      if (marker == kMarkerSot) return main.present;
      int64_t length = 0;
      if (!Segment(*pos, marker, &main, &length)) return false;
      *pos += 2 + length;
    }
  }

  // A tile-part header's segments from pos; the offset of the SOD marker
  // ending it, or -1 where the codec stops in it: at a marker it does not
  // read in a tile-part header, a segment it cannot read, or the end.
  int64_t TilePartHeader(int64_t pos, CodingStyle* style) {
    for (;;) {
      uint8_t m[2];
      if (!window.Read(pos, m, 2)) return -1;
      const uint16_t marker = LoadBE16(m);
      if (marker == kMarkerSod) return pos;
      int64_t length = 0;
      if (J2kMarkerIn(marker, J2kHeader::kTilePart) != J2kMarkerRole::kRead ||
          !Segment(pos, marker, style, &length))
        return -1;
      pos += 2 + length;
    }
  }

  // A tile's coding style, from its first tile-part. One in a later
  // tile-part leaves the packets to the codec, and the tile's code-blocks
  // count as the more of the two styles declares.
  void Restyle(uint32_t tile, const CodingStyle& style, bool first) {
    TileCost& cost = tile_costs[tile];
    Count(cost, false);
    const TileCost now = grid.Cost(tile, style, main);
    if (!first) judge_packets = false;
    cost = TileCost{now.packets, first ? now.blocks : std::max(now.blocks, cost.blocks)};
    Count(cost, true);
  }

  // The tile-part whose SOT marker is at pos: its coding style kept, *data
  // set to where its packet data begin (pos where the codec stops at the
  // SOT segment) and *next to the SOT marker of the tile-part the codec
  // reads next, or -1 where it reads none. false where the walk cannot
  // follow the codec.
  //
  // The codec goes on in one of two ways. A tile it decodes it reads: the
  // header, then the data that the length (Psot) leaves after the header
  // and the SOD marker, counted in 32 bits as it counts them (a length of
  // 12 leaves the marker out, and the data begin after it all the same);
  // data past the end it refuses. A tile it does not decode (outside the
  // region) it skips by the length alone. A tile-part without a length
  // runs to the end.
  bool TilePart(int64_t pos, int64_t* data, int64_t* next) {
    *data = pos;
    *next = -1;
    uint8_t sot[12];
    if (!window.Read(pos, sot, 12) || LoadBE16(sot + 2) != 10) return true;
    const uint32_t tile = LoadBE16(sot + 4), psot = LoadBE32(sot + 6);
    if (tile >= tile_costs.size() || (psot != 0 && psot != 12 && psot < 14)) return true;
    // Skipping a tile-part of length 0 or 12, or any once it has met one
    // without a length, the codec reads on right after the SOT segment: a
    // tile-part header there it would read as the next tile-part.
    if (IsMarker(pos + 12, kMarkerSot)) return false;
    const bool first = tile_styles.count(tile) == 0;
    CodingStyle& style = tile_styles[tile];
    restyled = false;
    const int64_t sod = TilePartHeader(pos + 12, &style);
    if (restyled) Restyle(tile, style, first);
    if (sod >= 0) *data = sod + 2;
    int64_t read = -1;
    if (sod >= 0 && psot != 0) {
      uint32_t bytes = psot - 12 - uint32_t(sod - pos - 12);
      if (bytes >= 2) bytes -= 2;
      if (bytes <= window.Size() - *data) read = *data + bytes;
    }
    const int64_t skipped = psot >= 14 ? pos + psot : -1;
    const bool read_on = read >= 0 && IsMarker(read, kMarkerSot);
    const bool skip_on = skipped >= 0 && IsMarker(skipped, kMarkerSot);
    // The two ways part only in code-streams past 4 GB.
    if (read_on && skip_on && read != skipped) return false;
    *next = read_on ? read : skip_on ? skipped : -1;
    return true;
  }

  // The tile-parts from the SOT marker at pos, each adding its packet data
  // to the room; after the last one the codec reads, every byte left but a
  // closing EOC counts. false where the walk cannot follow the codec.
  bool TileParts(int64_t pos) {
    for (;;) {
      int64_t data = 0, next = 0;
      if (!TilePart(pos, &data, &next)) return false;
      if (next < 0) {
        // An EOC marker ending the code-stream cannot be packet data:
        // packet bytes never put a marker after 0xFF.
        const int64_t size = window.Size();
        int64_t rest = std::max<int64_t>(size - data, 0);
        if (rest >= 2 && IsMarker(size - 2, kMarkerEoc)) rest -= 2;
        room = SaturatedAdd(room, uint64_t(rest));
        return true;
      }
      room = SaturatedAdd(room, uint64_t(std::max<int64_t>(next - data, 0)));
      pos = next;
    }
  }

  CodestreamWindow& window;
  const Grid& grid;
  bool judge_packets;
  CodingStyle main;
  std::unordered_map<uint32_t, CodingStyle> tile_styles;
  bool restyled = false;  // the last header read held a coding style
  // Each tile's counts are at most kTileCount, so the sums over up to 2^16
  // tiles never saturate and a tile's counts can be taken out of them.
  std::vector<TileCost> tile_costs;
  uint64_t packets = 0, blocks = 0;  // declared
  uint64_t room = 0;                 // bytes that may hold packets
};

// The rest of a code-stream from a source that cannot seek, after the bytes
// read before; as much as the source holds, at most rest bytes. The codec
// keeps every byte of such a source that it reads, so holding them first
// costs it nothing more.
void ReadRest(kdu_compressed_source& source, int64_t rest, std::vector<uint8_t>& bytes) {
  constexpr int64_t kChunk = 1 << 16;
  while (rest > 0) {
    const size_t had = bytes.size();
    const int64_t want = std::min(rest, kChunk);
    bytes.resize(had + size_t(want));
    const int64_t got = source.read_fully(bytes.data() + had, want);
    bytes.resize(had + size_t(got));
    if (got < want) return;
    rest -= got;
  }
}

}  // namespace

int CheckJ2kPacketRoom(kdu_compressed_source& source, SKvJ2kMainHeader& header,
                       const SKvJ2kDecodeLimits& limits) {
  const int64_t start = int64_t(header.bytes.size());
  const int64_t rest = source.get_remaining_bytes();
  // The codec is told no length for a code-stream of unknown length, and
  // then reads none of its tiles.
  if (rest < 0) return KV_OK;
  const bool seekable = (source.get_capabilities() & KDU_SOURCE_CAP_SEEKABLE) != 0;
  if (!seekable) ReadRest(source, rest, header.bytes);
  const uint8_t* siz = header.bytes.data() + 6;  // Rsiz
  Grid grid{header, {}, {}};
  for (uint16_t c = 0; c < header.components; ++c) {
    grid.stepX.push_back(siz[36 + 3 * c + 1]);
    grid.stepY.push_back(siz[36 + 3 * c + 2]);
  }
  CodestreamWindow window = seekable ? CodestreamWindow(source, start + rest)
                                     : CodestreamWindow(header.bytes.data(),
                                                        int64_t(header.bytes.size()));
  // Extensions may code packets otherwise; the codec sets up the
  // code-blocks alike.
  CodestreamWalk walk(window, grid, (LoadBE16(siz) & 0x8000) == 0);
  const bool room = walk.Run(start, limits);
  header.code_blocks = walk.Blocks();
  header.tiles_missing = walk.TilesMissing();
  // The codec reads on from the end of SIZ.
  if (seekable && !source.seek(start)) return KV_ERR_INVALID_DATA;
  return room ? int(KV_OK) : int(KV_ERR_INVALID_DATA);
}

}  // namespace kv::detail
