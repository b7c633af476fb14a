// Code-streams whose tile-parts and packed packet headers cannot hold a
// byte for every packet their headers declare are refused when the decoder
// opens them, before the codec sets up their code-blocks; code-streams that
// hold every packet, empty ones of one byte included, open and decode.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "support/j2k_stream_builder.h"
#include "support/j2k_test_streams.h"

namespace {

using kvtest::J2kStreamSpec;
using Bytes = std::vector<uint8_t>;

// A progression order change of the whole code-stream: LRCP over every
// layer, resolution and component.
Bytes PocSegment() {
  return {0xFF, 0x5F, 0, 9, 0, 0, 0, 1, 33, 1, 0};
}

struct Case {
  const char* name;
  std::function<void(J2kStreamSpec&)> make;  // the packets' bytes are given here
  int opened;
  bool empty_packets = true;  // opened, it decodes as empty packets do
};

TEST(J2kPacketRoom, PacketsDeclaredNeedAByteEach) {
  auto square = [](J2kStreamSpec& s, uint32_t side, uint8_t levels) {
    s.width = s.height = side;
    s.levels = levels;
  };
  const Case cases[] = {
      // 64 x 64, two levels: one precinct in each of three resolutions.
      {"three empty packets",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       KV_OK},
      {"two bytes for three packets",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 2);
       },
       KV_ERR_INVALID_DATA},
      // Precincts of 16 x 16: 2 x 2 at 32 x 32 and 4 x 4 at 64 x 64, twice.
      {"precincts and two layers",
       [&](J2kStreamSpec& s) {
         square(s, 64, 1);
         s.precincts = {0x44, 0x44};
         s.layers = 2;
         kvtest::AddEmptyTileParts(s, 1, 40);
       },
       KV_OK},
      {"precincts and two layers, a byte short",
       [&](J2kStreamSpec& s) {
         square(s, 64, 1);
         s.precincts = {0x44, 0x44};
         s.layers = 2;
         kvtest::AddEmptyTileParts(s, 1, 39);
       },
       KV_ERR_INVALID_DATA},
      // Two components on every second point of the grid: 32 x 32 samples,
      // precincts of 8 x 8: 2 x 2 and 4 x 4 each.
      {"sampled components",
       [&](J2kStreamSpec& s) {
         square(s, 64, 1);
         s.components = 2;
         s.sampling = 2;
         s.precincts = {0x33, 0x33};
         kvtest::AddEmptyTileParts(s, 1, 40);
       },
       KV_OK},
      {"sampled components, a byte short",
       [&](J2kStreamSpec& s) {
         square(s, 64, 1);
         s.components = 2;
         s.sampling = 2;
         s.precincts = {0x33, 0x33};
         kvtest::AddEmptyTileParts(s, 1, 39);
       },
       KV_ERR_INVALID_DATA},
      // Points 5 to 68: precincts of 16 from 0 to 80, five across and down.
      {"an image offset",
       [&](J2kStreamSpec& s) {
         s.width = s.height = 69;
         s.x0 = s.y0 = 5;
         s.precincts = {0x44};
         kvtest::AddEmptyTileParts(s, 1, 25);
       },
       KV_OK},
      {"an image offset, a byte short",
       [&](J2kStreamSpec& s) {
         s.width = s.height = 69;
         s.x0 = s.y0 = 5;
         s.precincts = {0x44};
         kvtest::AddEmptyTileParts(s, 1, 24);
       },
       KV_ERR_INVALID_DATA},
      // Four tiles of two packets: the count is of the whole code-stream.
      {"tiles",
       [&](J2kStreamSpec& s) {
         square(s, 64, 1);
         s.tile_width = s.tile_height = 32;
         kvtest::AddEmptyTileParts(s, 4, 2);
       },
       KV_OK},
      {"tiles, a byte short",
       [&](J2kStreamSpec& s) {
         square(s, 64, 1);
         s.tile_width = s.tile_height = 32;
         kvtest::AddEmptyTileParts(s, 4, 2);
         s.tile_parts[3].body.pop_back();
       },
       KV_ERR_INVALID_DATA},
      // The codec wants a byte of packet data beside packed headers.
      {"packet headers packed in the tile-part",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.tile_parts[0].ppt = Bytes(3, 0);
       },
       KV_OK},
      {"packet headers packed in the tile-part, a byte short",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.tile_parts[0].ppt = Bytes(1, 0);
       },
       KV_ERR_INVALID_DATA},
      {"packet headers packed in the main header",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.ppm = Bytes(3, 0);
       },
       KV_OK},
      {"a tile-part without a length",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 3);
         s.tile_parts[0].no_length = true;
       },
       KV_OK},
      // Precincts of one point, then of 2 x 2, declare 1,536 packets in the
      // main header; the tile's own coding style, without levels and
      // precincts, one.
      {"a tile's own coding style",
       [&](J2kStreamSpec& s) {
         J2kStreamSpec own;
         square(s, 64, 2);
         s.precincts = {0x00, 0x11, 0x11};
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.tile_parts[0].segments = kvtest::CodSegment(own);
       },
       KV_OK},
      {"precincts of one point",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         s.precincts = {0x00, 0x11, 0x11};
         kvtest::AddEmptyTileParts(s, 1, 1536);
       },
       KV_OK},
      {"the main coding style for the tile",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         s.precincts = {0x00, 0x11, 0x11};
         kvtest::AddEmptyTileParts(s, 1, 1);
       },
       KV_ERR_INVALID_DATA},
      // Which packets an order change leaves out is the codec's to judge.
      {"a progression order change",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         s.main_segments = PocSegment();
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_OK, false},
      // A coding style in a tile's later tile-part is the codec's to judge.
      {"a coding style after the first tile-part",
       [&](J2kStreamSpec& s) {
         square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 2, 1);
         s.tile_parts[1].tile = 0;
         s.tile_parts[1].segments = kvtest::CodSegment(s);
       },
       KV_OK, false},
      // What a few bytes declared before the codec refused them only after
      // seconds and hundreds of megabytes.
      {"4096 x 4096 in code-blocks of 4 x 4, no packets",
       [&](J2kStreamSpec& s) {
         square(s, 4096, 5);
         s.block_log2 = 2;
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_ERR_INVALID_DATA},
      {"60,000 x 60,000 16-bit, no packets",
       [&](J2kStreamSpec& s) {
         square(s, 60000, 5);
         s.precision = 16;
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_ERR_INVALID_DATA},
      {"16,384 components of 64 x 64, no packets",
       [&](J2kStreamSpec& s) {
         square(s, 64, 5);
         s.components = 16384;
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_ERR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    J2kStreamSpec spec;
    c.make(spec);
    const Bytes stream = kvtest::BuildJ2kStream(spec);
    kvtest::VectorSource source(stream);
    EXPECT_EQ(KV_GetJ2kCodec()->create_decoder()->open(&source, SKvJ2kDecodeLimits()), c.opened);
    if (c.opened != KV_OK || !c.empty_packets) continue;
    // Every packet is empty: zero coefficients, the middle of the range.
    std::vector<uint8_t> samples;
    kvtest::VectorSource again(stream);
    ASSERT_EQ(kvtest::Decode(again, 0, samples), KV_OK);
    EXPECT_EQ(samples, std::vector<uint8_t>(samples.size(), 128));
  }
}

}  // namespace
