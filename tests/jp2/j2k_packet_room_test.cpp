// Code-streams whose tile-parts and packed packet headers cannot hold a
// byte for every packet their headers declare, or that declare more
// code-blocks than the budget their length gives, are refused when the
// decoder opens them, before the codec sets up their code-blocks;
// code-streams that hold every packet, empty ones of one byte included,
// within the budget, open and decode.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/j2k_main_header.h"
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

void Square(J2kStreamSpec& s, uint32_t side, uint8_t levels) {
  s.width = s.height = side;
  s.levels = levels;
}

int Open(const Bytes& stream, const SKvJ2kDecodeLimits& limits = SKvJ2kDecodeLimits(),
         bool seekable = true) {
  kvtest::VectorSource source(stream, seekable);
  return KV_GetJ2kCodec()->create_decoder()->open(&source, limits);
}

// A budget of floor code-blocks and per_byte more for each byte.
SKvJ2kDecodeLimits Budget(int64_t floor, int64_t per_byte) {
  SKvJ2kDecodeLimits limits;
  limits.iCodeBlocksFloor = floor;
  limits.iCodeBlocksPerByte = per_byte;
  return limits;
}

// Every packet is empty: zero coefficients, the middle of the range.
void ExpectEmptyPackets(const Bytes& stream) {
  kvtest::VectorSource source(stream);
  std::vector<uint8_t> samples;
  ASSERT_EQ(kvtest::Decode(source, 0, samples), KV_OK);
  EXPECT_EQ(samples, std::vector<uint8_t>(samples.size(), 128));
}

// Layouts whose packets are counted: with a byte for each they open and
// decode, with a byte less they are refused.
TEST(J2kPacketRoom, EveryPacketNeedsAByte) {
  struct Case {
    const char* name;
    uint32_t packets;
    std::function<void(J2kStreamSpec&, uint32_t bytes)> make;
  } cases[] = {
      // 64 x 64, two levels: one precinct in each of three resolutions.
      {"one precinct a resolution", 3,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, bytes);
       }},
      // Precincts of 16 x 16: 2 x 2 at 32 x 32 and 4 x 4 at 64 x 64, twice.
      {"precincts and two layers", 40,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 1);
         s.precincts = {0x44, 0x44};
         s.layers = 2;
         kvtest::AddEmptyTileParts(s, 1, bytes);
       }},
      // One point, then 2 x 2: 16 x 16, 16 x 16 and 32 x 32 precincts.
      {"precincts of one point", 1536,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 2);
         s.precincts = {0x00, 0x11, 0x11};
         kvtest::AddEmptyTileParts(s, 1, bytes);
       }},
      // Two components on every second point of the grid: 32 x 32 samples,
      // precincts of 8 x 8: 2 x 2 and 4 x 4 each.
      {"sampled components", 40,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 1);
         s.components = 2;
         s.sampling = 2;
         s.precincts = {0x33, 0x33};
         kvtest::AddEmptyTileParts(s, 1, bytes);
       }},
      // Points 5 to 68: precincts of 16 from 0 to 80, five across and down.
      {"an image offset", 25,
       [](J2kStreamSpec& s, uint32_t bytes) {
         s.width = s.height = 69;
         s.x0 = s.y0 = 5;
         s.precincts = {0x44};
         kvtest::AddEmptyTileParts(s, 1, bytes);
       }},
      // Four tiles of two packets: the count is of the whole code-stream.
      {"tiles", 8,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 1);
         s.tile_width = s.tile_height = 32;
         kvtest::AddEmptyTileParts(s, 4, 2);
         s.tile_parts[3].body.resize(bytes - 6);
       }},
      {"a tile-part without a length", 3,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, bytes);
         s.tile_parts[0].no_length = true;
       }},
      // The main coding style declares 1,536 packets; the tile's own,
      // without levels and precincts, one.
      {"a tile's own coding style", 1,
       [](J2kStreamSpec& s, uint32_t bytes) {
         Square(s, 64, 2);
         s.precincts = {0x00, 0x11, 0x11};
         kvtest::AddEmptyTileParts(s, 1, bytes);
         s.tile_parts[0].segments = kvtest::CodSegment(J2kStreamSpec());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J2kStreamSpec whole, short_one;
    c.make(whole, c.packets);
    c.make(short_one, c.packets - 1);
    const Bytes stream = kvtest::BuildJ2kStream(whole);
    ASSERT_EQ(Open(stream), KV_OK);
    ExpectEmptyPackets(stream);
    EXPECT_EQ(Open(kvtest::BuildJ2kStream(short_one)), KV_ERR_INVALID_DATA);
  }
}

TEST(J2kPacketRoom, PackedHeadersCountAndTheCodecJudgesWhatItMayLeaveOut) {
  const Bytes three(3, 0), one(1, 0);
  struct Case {
    const char* name;
    std::function<void(J2kStreamSpec&)> make;
    int opened;
    bool empty_packets;  // opened, it decodes as empty packets do
  } cases[] = {
      // Three packets of 64 x 64 at two levels; the codec wants a byte of
      // packet data beside packed headers.
      {"packet headers packed in the tile-part",
       [&](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.tile_parts[0].ppt = three;
       },
       KV_OK, true},
      {"a packed header short",
       [&](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.tile_parts[0].ppt = one;
       },
       KV_ERR_INVALID_DATA, false},
      {"packet headers packed in the main header",
       [&](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 1);
         s.ppm = three;
       },
       KV_OK, true},
      // Which packets an order change leaves out is the codec's to judge.
      {"a progression order change",
       [&](J2kStreamSpec& s) {
         Square(s, 64, 2);
         s.main_segments = PocSegment();
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_OK, false},
      // So is a coding style in a tile's later tile-part.
      {"a coding style after the first tile-part",
       [&](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 2, 1);
         s.tile_parts[1].tile = 0;
         s.tile_parts[1].segments = kvtest::CodSegment(s);
       },
       KV_OK, false},
      // What a few bytes declared before the codec refused them only after
      // seconds and hundreds of megabytes.
      {"4096 x 4096 in code-blocks of 4 x 4, no packets",
       [&](J2kStreamSpec& s) {
         Square(s, 4096, 5);
         s.block_log2 = 2;
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_ERR_INVALID_DATA, false},
      {"60,000 x 60,000 16-bit, no packets",
       [&](J2kStreamSpec& s) {
         Square(s, 60000, 5);
         s.precision = 16;
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_ERR_INVALID_DATA, false},
      {"16,384 components of 64 x 64, no packets",
       [&](J2kStreamSpec& s) {
         Square(s, 64, 5);
         s.components = 16384;
         kvtest::AddEmptyTileParts(s, 1, 0);
       },
       KV_ERR_INVALID_DATA, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J2kStreamSpec spec;
    c.make(spec);
    const Bytes stream = kvtest::BuildJ2kStream(spec);
    EXPECT_EQ(Open(stream), c.opened);
    if (c.empty_packets) ExpectEmptyPackets(stream);
  }
}

// A COC segment giving component 1 code-blocks of 4 x 4 and no levels.
Bytes CocSmallBlocks() {
  return {0xFF, 0x53, 0, 9, 1, 0, 0, 0, 0, 0, 1};
}

// The layouts whose code-blocks are counted: at the budget they open and
// decode, one code-block past it they are refused, whether the budget is
// the floor alone or grows with the code-stream's bytes.
TEST(J2kCodeBlockBudget, EachLayoutAtTheBudgetDecodesAndOneBlockPastIsRefused) {
  struct Case {
    const char* name;
    int64_t blocks;
    std::function<void(J2kStreamSpec&)> make;
    bool decodes;  // the codec reads it (a coding style in a later tile-part: not)
  } cases[] = {
      // 16 x 16, then three sub-bands of 16 x 16 and three of 32 x 32.
      {"code-blocks of 64 x 64", 7,
       [](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       true},
      {"code-blocks of 4 x 4", 256,
       [](J2kStreamSpec& s) {
         Square(s, 64, 2);
         s.block_log2 = 2;
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       true},
      // Precincts of 4 x 4 and 8 x 8 make the code-blocks 4 x 4 in every
      // sub-band: 64 in the 32 x 32 of the lowest resolution, 64 in each of
      // the three 32 x 32 of the next; 64 precincts each.
      {"precincts smaller than the code-blocks", 256,
       [](J2kStreamSpec& s) {
         Square(s, 64, 1);
         s.precincts = {0x22, 0x33};
         kvtest::AddEmptyTileParts(s, 1, 128);
       },
       true},
      // Points 5 to 68: 3 to 34 in the lowest sub-band and down the high
      // pass across (2 to 33 across it), 9 code-blocks a side in each of
      // the four.
      {"an image offset", 324,
       [](J2kStreamSpec& s) {
         s.width = s.height = 69;
         s.x0 = s.y0 = 5;
         s.levels = 1;
         s.block_log2 = 2;
         kvtest::AddEmptyTileParts(s, 1, 2);
       },
       true},
      // Four tiles of 2 x 2 code-blocks of 16 x 16.
      {"tiles", 16,
       [](J2kStreamSpec& s) {
         Square(s, 64, 0);
         s.tile_width = s.tile_height = 32;
         s.block_log2 = 4;
         kvtest::AddEmptyTileParts(s, 4, 1);
       },
       true},
      // Two components of 32 x 32 samples: 2 x 2 code-blocks each.
      {"sampled components", 8,
       [](J2kStreamSpec& s) {
         Square(s, 64, 0);
         s.components = 2;
         s.sampling = 2;
         s.block_log2 = 4;
         kvtest::AddEmptyTileParts(s, 1, 2);
       },
       true},
      // One code-block of 64 x 64 for component 0, 256 of 4 x 4 for 1.
      {"a component's own coding style", 257,
       [](J2kStreamSpec& s) {
         Square(s, 64, 0);
         s.components = 2;
         s.main_segments = CocSmallBlocks();
         kvtest::AddEmptyTileParts(s, 1, 2);
       },
       true},
      // A COD segment after a component's own takes its place: one
      // code-block of 64 x 64 for each component.
      {"a coding style after a component's own", 2,
       [](J2kStreamSpec& s) {
         Square(s, 64, 0);
         s.components = 2;
         s.main_segments = CocSmallBlocks();
         const Bytes cod = kvtest::CodSegment(s);
         s.main_segments.insert(s.main_segments.end(), cod.begin(), cod.end());
         kvtest::AddEmptyTileParts(s, 1, 2);
       },
       true},
      // The main coding style declares 7 code-blocks; the tile's own 256.
      {"a tile's own coding style", 256,
       [](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 1, 3);
         J2kStreamSpec small = s;
         small.block_log2 = 2;
         s.tile_parts[0].segments = kvtest::CodSegment(small);
       },
       true},
      // Either style may be the one the codec sets up: the larger counts.
      {"a coding style in a later tile-part", 256,
       [](J2kStreamSpec& s) {
         Square(s, 64, 2);
         kvtest::AddEmptyTileParts(s, 2, 3);
         s.tile_parts[1].tile = 0;
         J2kStreamSpec small = s;
         small.block_log2 = 2;
         s.tile_parts[1].segments = kvtest::CodSegment(small);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J2kStreamSpec spec;
    c.make(spec);
    const Bytes stream = kvtest::BuildJ2kStream(spec);
    const int64_t bytes = int64_t(stream.size());
    EXPECT_EQ(Open(stream, Budget(c.blocks, 0)), KV_OK);
    EXPECT_EQ(Open(stream, Budget(c.blocks - 1, 0)), KV_ERR_INVALID_DATA);
    // Two code-blocks a byte, the floor making up the rest (or taking the
    // surplus away).
    EXPECT_EQ(Open(stream, Budget(c.blocks - 2 * bytes, 2)), KV_OK);
    EXPECT_EQ(Open(stream, Budget(c.blocks - 2 * bytes - 1, 2)), KV_ERR_INVALID_DATA);
    // The decoder gives its threads by the count.
    kvtest::VectorSource source(stream);
    kv::detail::SKvJ2kMainHeader header;
    ASSERT_EQ(kv::detail::ReadJ2kMainHeader(source, Budget(c.blocks, 0), header), KV_OK);
    EXPECT_EQ(header.code_blocks, uint64_t(c.blocks));
    if (c.decodes) ExpectEmptyPackets(stream);
  }
}

// Code-streams of a few empty packets over millions of code-blocks are
// refused at the library's budget, however their headers word it; their
// twin of code-blocks of 64 x 64 opens.
TEST(J2kCodeBlockBudget, EmptyPacketsOverMillionsOfCodeBlocksAreRefused) {
  const auto empty_packets = [](J2kStreamSpec& s, uint32_t side, uint8_t block_log2) {
    Square(s, side, 5);
    s.block_log2 = block_log2;
    kvtest::AddEmptyTileParts(s, 1, 64);
  };
  struct Case {
    const char* name;
    std::function<void(J2kStreamSpec&)> make;
    int opened;
    uint8_t rsiz = 0;  // the first byte of the capabilities
  } cases[] = {
      // 160 bytes: 1,048,576 code-blocks.
      {"4096 x 4096 in code-blocks of 4 x 4", [&](J2kStreamSpec& s) { empty_packets(s, 4096, 2); },
       KV_ERR_INVALID_DATA},
      {"its twin in code-blocks of 64 x 64", [&](J2kStreamSpec& s) { empty_packets(s, 4096, 6); },
       KV_OK},
      // 4,192 bytes: 262,144 code-blocks.
      {"2048 x 2048 in code-blocks of 4 x 4 over four kilobytes",
       [&](J2kStreamSpec& s) {
         Square(s, 2048, 5);
         s.block_log2 = 2;
         kvtest::AddEmptyTileParts(s, 1, 4096);
       },
       KV_ERR_INVALID_DATA},
      // 881,373 code-blocks.
      {"60,000 x 60,000 16-bit in code-blocks of 64 x 64",
       [&](J2kStreamSpec& s) {
         empty_packets(s, 60000, 6);
         s.precision = 16;
       },
       KV_ERR_INVALID_DATA},
      // What leaves the packets to the codec leaves it the code-blocks.
      {"with a progression order change",
       [&](J2kStreamSpec& s) {
         empty_packets(s, 4096, 2);
         s.main_segments = PocSegment();
       },
       KV_ERR_INVALID_DATA},
      {"code-blocks of 4 x 4 in a later tile-part",
       [&](J2kStreamSpec& s) {
         empty_packets(s, 4096, 6);
         kvtest::AddEmptyTileParts(s, 1, 1);
         J2kStreamSpec small = s;
         small.block_log2 = 2;
         s.tile_parts[1].segments = kvtest::CodSegment(small);
       },
       KV_ERR_INVALID_DATA},
      {"with extensions", [&](J2kStreamSpec& s) { empty_packets(s, 4096, 2); }, KV_ERR_INVALID_DATA,
       0x80},
      // 123 bytes: 131,200 code-blocks, almost all in the first of two
      // tiles; the second is missing.
      {"512 x 4097 in code-blocks of 4 x 4",
       [&](J2kStreamSpec& s) {
         s.x0 = 3584;
         s.width = 4096;
         s.height = 4097;
         s.tile_width = s.tile_height = 4096;
         s.levels = 5;
         s.block_log2 = 2;
         s.main_segments = PocSegment();
         kvtest::AddEmptyTileParts(s, 1, 16);
         s.tile_parts[0].no_length = true;
       },
       KV_ERR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J2kStreamSpec spec;
    c.make(spec);
    Bytes stream = kvtest::BuildJ2kStream(spec);
    stream[6] = c.rsiz;
    EXPECT_EQ(Open(stream), c.opened);
  }
}

// The COD segment of s with code-blocks of 4 x 4.
Bytes SmallBlocksCod(J2kStreamSpec s) {
  s.block_log2 = 2;
  return kvtest::CodSegment(s);
}

Bytes Joined(std::initializer_list<Bytes> pieces) {
  Bytes joined;
  for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

// The budget counts the segments the codec reads, where the codec reads
// them: a marker it does not know in the main header it steps over two
// bytes at a time to the next marker it knows, whatever length follows;
// in a tile-part header such a marker stops it; and it reads on after
// tile-parts whose lengths a walk by lengths alone would not follow. 64 x
// 64 at two levels: 7 code-blocks of 64 x 64 or 256 of 4 x 4, against a
// budget of 100.
TEST(J2kCodeBlockBudget, CountsTheSegmentsTheCodecReadsWhereItReadsThem) {
  const Bytes unknown = {0xFF, 0x3A, 0, 4, 0, 0};
  struct Case {
    const char* name;
    std::function<void(J2kStreamSpec&)> make;
    int opened;
    bool decodes = false;
  } cases[] = {
      {"a marker the codec steps over",
       [&](J2kStreamSpec& s) {
         s.main_segments = unknown;
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       KV_OK, true},
      {"small code-blocks behind a marker the codec steps over",
       [&](J2kStreamSpec& s) {
         s.block_log2 = 2;
         s.main_segments = unknown;
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       KV_ERR_INVALID_DATA},
      // The codec reads the COD segment where the unknown segment's length
      // would put it inside it.
      {"a COD segment in an unknown segment's length",
       [](J2kStreamSpec& s) {
         s.main_segments = Joined({{0xFF, 0x70, 0, 4}, SmallBlocksCod(s)});
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       KV_ERR_INVALID_DATA},
      // Unknown segments of odd lengths put the COD segment between them
      // at an odd offset: stepping two bytes at a time, the codec never
      // meets it and finds the tile-part.
      {"a COD segment the codec steps over",
       [](J2kStreamSpec& s) {
         s.main_segments =
             Joined({{0xFF, 0x70, 0, 3, 0}, SmallBlocksCod(s), {0xFF, 0x71, 0, 3, 0}});
         kvtest::AddEmptyTileParts(s, 1, 3);
       },
       KV_OK, true},
      // The codec refuses the first tile's header, and reads the second
      // tile when it decodes a region that leaves the first out.
      {"a marker the codec does not read in a tile-part header",
       [&](J2kStreamSpec& s) {
         s.block_log2 = 2;
         s.tile_height = 32;
         kvtest::AddEmptyTileParts(s, 2, 3);
         s.tile_parts[0].segments = unknown;
       },
       KV_ERR_INVALID_DATA},
      // A length of 12 leaves the SOD marker out; the codec reads on after
      // it, to the second tile's small code-blocks.
      {"a tile-part of length 12",
       [](J2kStreamSpec& s) {
         s.tile_height = 32;
         kvtest::AddEmptyTileParts(s, 2, 3);
         s.tile_parts[0].psot = 12;
         s.tile_parts[0].parts = 0;
         s.tile_parts[0].body.clear();
         s.tile_parts[1].segments = SmallBlocksCod(s);
       },
       KV_ERR_INVALID_DATA},
      // The codec decodes the whole tile before it meets the tile index it
      // refuses.
      {"a tile index past the tiles after a whole tile",
       [](J2kStreamSpec& s) {
         s.block_log2 = 2;
         kvtest::AddEmptyTileParts(s, 2, 3);
         s.tile_parts[1].tile = 5;
       },
       KV_ERR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J2kStreamSpec spec;
    Square(spec, 64, 2);
    c.make(spec);
    const Bytes stream = kvtest::BuildJ2kStream(spec);
    EXPECT_EQ(Open(stream, Budget(100, 0)), c.opened);
    if (c.decodes) ExpectEmptyPackets(stream);
  }
}

// What the fuzzer found: a few hundred bytes declaring 11,839 x 147 points
// in precincts of one point and of 2 x 2 (some 1.7 million code-blocks of
// one sample), behind a marker the codec steps over. Refused at open from
// a source that seeks and from one that cannot.
TEST(J2kCodeBlockBudget, MillionsOfCodeBlocksBehindAnUnknownMarkerAreRefused) {
  J2kStreamSpec spec;
  spec.width = 11840;
  spec.x0 = 1;
  spec.height = 147;
  spec.levels = 2;
  spec.precincts = {0x00, 0x11, 0x11};
  spec.main_segments = {0xFF, 0x3A, 0, 10, 0, 1, 4, 4, 0xF9, 0xFE, 2, 0x5D};
  kvtest::AddEmptyTileParts(spec, 1, 96);
  const Bytes stream = kvtest::BuildJ2kStream(spec);
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "sequential");
    EXPECT_EQ(Open(stream, SKvJ2kDecodeLimits(), seekable), KV_ERR_INVALID_DATA);
  }
}

// Tile decodes on threads of their own need every tile: the header read
// tells whether the codec reads a tile-part of each.
TEST(J2kPacketRoom, TellsWhetherATileHasNoTilePart) {
  for (const uint32_t present : {4u, 3u}) {
    SCOPED_TRACE(present);
    J2kStreamSpec spec;
    Square(spec, 64, 1);
    spec.tile_width = spec.tile_height = 32;
    kvtest::AddEmptyTileParts(spec, present, 4);
    kvtest::VectorSource source(kvtest::BuildJ2kStream(spec));
    kv::detail::SKvJ2kMainHeader header;
    ASSERT_EQ(kv::detail::ReadJ2kMainHeader(source, SKvJ2kDecodeLimits(), header), KV_OK);
    EXPECT_EQ(header.tiles_missing, present < 4);
  }
}

}  // namespace
