/*
 * Tests the JP2 file writer and reader against each other and against hand-built boxes. A
 * jp2_target writes header boxes and code-streams to a file or byte array and records each
 * top-level box in an SKvBoxMap. A jp2_source opens the N-th code-stream either by scanning the
 * boxes or by using such a map. The expected bytes are built with Box, Cat and the big-endian
 * Be16/Be32 helpers, and ReadAll drains a source in small pieces. The cases cover malformed files,
 * damaged header boxes reported as error codes, targets that cannot be written, and maps whose
 * entries point outside the file.
 */
#include <gtest/gtest.h>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_source.h"
#include "jp2_test_helpers.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_box_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::Be16;
using kvtest::Be32;
using kvtest::Box;
using kvtest::Bytes;
using kvtest::Cat;

// Owns one box map per test, so the entries appended by a writer or reader are released by
// KV_BoxMapClear however the test ends, including after a failed ASSERT.
struct MapHolder {
  SKvBoxMap map{nullptr, 0, 0, false};
  ~MapHolder() { KV_BoxMapClear(&map); }
};

// Reads until read returns zero or less.
Bytes ReadAll(jp2_source& source) {
  Bytes out;
  // The 7-byte buffer makes longer code-streams arrive over several calls, for example 10 bytes as
  // 7 then 3, so successive reads must join up without gaps.
  uint8_t buf[7];
  for (int n; (n = source.read(buf, sizeof(buf))) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

// Fills a target's header as the writer does: grey 8-bit 4 x 4, capture resolution.
void FillHeader(jp2_target& target) {
  siz_params siz;
  siz.components = 1;
  siz.set_dims({4, 4});
  siz.precision = {8};
  // An ASSERT in a void helper only returns from the helper, so a failed finalize shows as this
  // failure plus later mismatches in the caller.
  ASSERT_TRUE(siz.finalize_all());
  target.access_dimensions().init(&siz, true);
  target.access_colour().init(JP2_sLUM_SPACE);
  target.access_resolution().init(1.0f);
  // The false flag is the one the read-back passes to get_resolution, which must give 3780 within
  // 0.2 after the value has been stored in the resc box.
  target.access_resolution().set_resolution(3780.0f, false);
}

TEST(Jp2Target, WritesAFileTheSourceReadsBack) {
  // The whole round trip runs twice, once with buffered code-streams and once with
  // set_rubber_codestreams, and both must produce the same bytes.
  for (bool rubber : {false, true}) {
    SCOPED_TRACE(rubber ? "write-through code-streams" : "buffered code-streams");
    kvtest::TempDir dir;
    const std::wstring path = kvtest::Wide(dir.file("out.jp2"));
    MapHolder written;
    jp2_target target;
    ASSERT_TRUE(target.open(path.c_str(), &written.map));
    // The mode is switched on between open and FillHeader, before any code-stream byte is written.
    if (rubber) target.set_rubber_codestreams();
    FillHeader(target);
    // The first payload is written in two calls of 2 and 3 bytes, so the writer must join them
    // into one jp2c box. next() then closes that box before the second payload starts.
    const Bytes first = {0xFF, 0x4F, 1, 2, 3}, second = {0xFF, 0x4F, 9};
    EXPECT_TRUE(target.write(first.data(), 2));
    EXPECT_TRUE(target.write(first.data() + 2, 3));
    target.next();
    EXPECT_TRUE(target.write(second.data(), 3));
    EXPECT_TRUE(target.close());

    // Byte for byte what the boxes should be.
    const Bytes header =
        Box("jp2h", Cat({Box("ihdr", Cat({Be32(4), Be32(4), Be16(1), Bytes{7, 7, 1, 0}})),
                         Box("colr", Cat({Bytes{1, 0, 0}, Be32(17)})),
                         Box("res ", Box("resc", Cat({Be16(12386), Be16(32768), Be16(12386),
                                                      Be16(32768), Bytes{4, 4}})))}));
    const Bytes expected =
        Cat({kvtest::Jp2Preamble(), header, Box("jp2c", first), Box("jp2c", second)});
    // Both payloads must appear unchanged inside their jp2c boxes, in the order they were written,
    // after the preamble and the header super-box.
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("out.jp2")), expected);
    const uint32_t types[5] = {j2_signature_box, j2_file_type_box, j2_header_box, j2_codestream_box,
                               j2_codestream_box};
    // The map holds exactly five top-level boxes: signature, file type, header and two
    // code-streams. All carry the structure subtype, and their offsets rise strictly.
    ASSERT_EQ(written.map.uiCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(written.map.pEntries[i].uiBoxType, types[i]);
      EXPECT_EQ(written.map.pEntries[i].uiSubType, jp2_subtype_structure);
      if (i > 0) {
        EXPECT_GT(written.map.pEntries[i].iOffset, written.map.pEntries[i - 1].iOffset);
      }
    }

    // Read back by scanning and through the map written.
    for (SKvBoxMap* map : {static_cast<SKvBoxMap*>(nullptr), &written.map}) {
      jp2_source source;
      // Code-stream 1 is opened once with no map, which scans the boxes, and once through the
      // written map. Both must give the second payload and the header values.
      source.open(path.c_str(), 1, map);
      ASSERT_TRUE(source.exists());
      EXPECT_EQ(ReadAll(source), second);
      EXPECT_NEAR(source.access_resolution().get_resolution(false), 3780.0f, 0.2f);
      EXPECT_EQ(source.access_dimensions().get_size(), (kdu_coords{4, 4}));
      source.close();
    }
  }
}

TEST(Jp2Source, OpensEachCodestreamAndRecordsTheMap) {
  kvtest::TempDir dir;
  kvtest::WriteFileBytes(dir.file("three.jp2"), kvtest::MinimalJp2({{1}, {2, 2}, {3, 3, 3}}));
  const std::wstring path = kvtest::Wide(dir.file("three.jp2"));
  // Code-stream k holds k + 1 bytes of value k + 1, so reading the wrong box shows in both length
  // and content. seek(0) must rewind to the start of that code-stream.
  for (uint32_t k = 0; k < 3; ++k) {
    jp2_source source;
    source.open(path.c_str(), k);
    ASSERT_TRUE(source.exists()) << k;
    EXPECT_EQ(ReadAll(source), Bytes(k + 1, uint8_t(k + 1)));
    EXPECT_TRUE(source.seek(0));
    EXPECT_EQ(ReadAll(source).size(), k + 1);
    source.close();
  }
  jp2_source fourth;
  // Index 3 is past the last of the three code-streams, so exists() is false rather than an error
  // being raised.
  fourth.open(path.c_str(), 3);
  EXPECT_FALSE(fourth.exists());

  MapHolder map;
  jp2_source source;
  // With scanning allowed, opening code-stream 0 records the boxes up to and including the first
  // jp2c: signature, file type, header and code-stream, four entries.
  source.open(path.c_str(), 0, &map.map, true);
  ASSERT_TRUE(source.exists());
  source.close();
  EXPECT_EQ(map.map.uiCount, 4u);
  // Reopening with the same map for code-stream 1 adds only the second jp2c, giving five entries.
  // The four entries already known are not appended again.
  source.open(path.c_str(), 1, &map.map, true);
  source.close();
  ASSERT_EQ(map.map.uiCount, 5u);
  EXPECT_EQ(map.map.pEntries[4].uiBoxType, j2_codestream_box);
  // Through the map, without scanning.
  source.open(path.c_str(), 2, &map.map, false);
  EXPECT_FALSE(source.exists());  // the map knows two code-streams only
  // Index 1 is in the map, so it opens and reads back from the map alone, without scanning.
  source.open(path.c_str(), 1, &map.map, false);
  ASSERT_TRUE(source.exists());
  EXPECT_EQ(ReadAll(source), (Bytes{2, 2}));
}

TEST(Jp2Source, RefusesFilesThatAreNotUsableJp2) {
  const Bytes header =
      Box("jp2h", Cat({kvtest::Ihdr(4, 4, 1, 7), Box("colr", Cat({Bytes{1, 0, 0}, Be32(17)}))}));
  const Bytes signature = Box("jP  ", Be32(0x0D0A870A));
  // Builds an ftyp box from a brand, a zero minor version and the compatibility list, each entry
  // taken as four characters.
  auto ftyp = [](const char* brand, std::initializer_list<const char*> list) {
    Bytes contents = Cat({Bytes(brand, brand + 4), Be32(0)});
    for (const char* entry : list) contents.insert(contents.end(), entry, entry + 4);
    return Box("ftyp", contents);
  };
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
  } cases[] = {
      {"jpx brand listing jp2",
       Cat({signature, ftyp("jpx ", {"jpx ", "jp2 "}), header, Box("jp2c", {1})}), true},
      {"jp2 brand not listed", Cat({signature, ftyp("jp2 ", {"jpx "}), header, Box("jp2c", {1})}),
       false},
      {"signature of 5 bytes",
       Cat({Box("jP  ", Cat({Be32(0x0D0A870A), Bytes{0}})), ftyp("jp2 ", {"jp2 "}), header,
            Box("jp2c", {1})}),
       false},
      {"header before file type",
       Cat({signature, header, ftyp("jp2 ", {"jp2 "}), Box("jp2c", {1})}), false},
      {"no code-stream", Cat({signature, ftyp("jp2 ", {"jp2 "}), header}), false},
      {"empty", {}, false},
  };
  // Each case opens from an in-memory byte array. Only the first case, which lists jp2 as
  // compatible under a jpx brand, must open.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKvByteArray array(c.file.data(), c.file.size(), 1024);
    jp2_source source;
    source.open(&array);
    EXPECT_EQ(source.exists(), c.opens);
  }
  // An 'xml ' box between the code-streams ends the run: only code-stream 0.
  kvtest::TempDir dir;
  const Bytes with_xml = Cat({kvtest::MinimalJp2({{1}}), Box("xml ", {'<'}), Box("jp2c", {2})});
  kvtest::WriteFileBytes(dir.file("xml.jp2"), with_xml);
  MapHolder map;
  jp2_source source;
  source.open(kvtest::Wide(dir.file("xml.jp2")).c_str(), 0, &map.map, true);
  ASSERT_TRUE(source.exists());
  source.close();
  // The xml box and the trailing code-stream are added to the map by hand, so the map claims a
  // second code-stream. Index 1 must still not open, whether through the map or by scanning.
  KV_BoxMapAppend(&map.map, j2_xml_box, jp2_subtype_structure, int64_t(with_xml.size() - 14));
  KV_BoxMapAppend(&map.map, j2_codestream_box, jp2_subtype_structure, int64_t(with_xml.size() - 9));
  for (SKvBoxMap* m : {static_cast<SKvBoxMap*>(nullptr), &map.map}) {
    source.open(kvtest::Wide(dir.file("xml.jp2")).c_str(), 1, m);
    EXPECT_FALSE(source.exists());
  }
  // A map whose offsets lie outside the file finds nothing, and harms nothing.
  map.map.pEntries[3].iOffset = -5;
  // Entry 3 is the first jp2c recorded by the scan. With a negative offset there, index 1 stays
  // unfound and the open returns without crashing.
  source.open(kvtest::Wide(dir.file("xml.jp2")).c_str(), 1, &map.map);
  EXPECT_FALSE(source.exists());
}

TEST(Jp2Source, DamagedHeaderBoxesGiveErrorsNotExits) {
  // The three files cover two ihdr boxes in one header, a header with no colr box, and a cdef box
  // naming a channel the one-component image lacks.
  const Bytes bad_ihdr = Cat(
      {kvtest::Jp2Preamble(),
       Box("jp2h", Cat({kvtest::Ihdr(4, 4, 1, 7), kvtest::Ihdr(4, 4, 1, 7)})), Box("jp2c", {1})});
  const Bytes no_colour =
      Cat({kvtest::Jp2Preamble(), Box("jp2h", kvtest::Ihdr(4, 4, 1, 7)), Box("jp2c", {1})});
  const Bytes channel_beyond =
      kvtest::MinimalJp2({{1}}, Box("cdef", Cat({Be16(1), Be16(3), Be16(0), Be16(1)})));
  for (const Bytes& file : {bad_ihdr, no_colour, channel_beyond}) {
    CKvByteArray array(file.data(), file.size(), 1024);
    jp2_source source;
    int32_t code = 0;
    // Jp2ErrorOf runs the open and returns the error text, filling code. The open must report
    // KV_ERR_INVALID_DATA with a message rather than end the process, and leave the source not
    // existing.
    EXPECT_FALSE(kvtest::Jp2ErrorOf([&] { source.open(&array); }, &code).empty());
    EXPECT_EQ(code, KV_ERR_INVALID_DATA);
    EXPECT_FALSE(source.exists());
  }
}

TEST(Jp2Target, ByteArraysAndFilesThatCannotBeWritten) {
  CKvByteArray array;
  jp2_target target;
  target.open(&array);
  FillHeader(target);
  const uint8_t payload[3] = {7, 8, 9};
  // Header and code-stream go into the byte array, and a source opened on the same array reads the
  // three payload bytes back.
  target.write(payload, 3);
  target.close();
  jp2_source source;
  source.open(&array);
  ASSERT_TRUE(source.exists());
  EXPECT_EQ(ReadAll(source), (Bytes{7, 8, 9}));
  source.close();

  kvtest::TempDir dir;
  MapHolder map;
  jp2_target unused;
  // A target that is opened and closed with nothing written leaves an empty file and records no
  // boxes in its map.
  ASSERT_TRUE(unused.open(kvtest::Wide(dir.file("empty.jp2")).c_str(), &map.map));
  unused.close();
  EXPECT_TRUE(kvtest::ReadFileBytes(dir.file("empty.jp2")).empty());
  EXPECT_EQ(map.map.uiCount, 0u);

  jp2_target nowhere;
  // A path inside a missing directory makes open return false and leaves the target not existing.
  EXPECT_FALSE(nowhere.open(kvtest::Wide(dir.file("no/such/folder.jp2")).c_str(), &map.map));
  EXPECT_FALSE(nowhere.exists());

  // A disk that takes no bytes: the header boxes' failed write is reported,
  // not left as a file without its header.
  jp2_target full;
  // /dev/full opens, but every write to it fails. The error text and KV_ERR_JP2_BOX_WRITE
  // therefore come from the first payload write, not from open or FillHeader.
  ASSERT_TRUE(full.open(L"/dev/full", nullptr));
  FillHeader(full);
  int32_t code = 0;
  EXPECT_EQ(kvtest::Jp2ErrorOf([&] { full.write(payload, 3); }, &code),
            "Failed to write to the file.");
  EXPECT_EQ(code, KV_ERR_JP2_BOX_WRITE);
  full.close();

  // A header without colour is the caller's fault, reported as an error.
  CKvByteArray other;
  jp2_target colourless;
  colourless.open(&other);
  // Dimensions and precision are set but access_colour is never initialised, so the first write
  // fails with the colour message.
  colourless.access_dimensions().init(kdu_coords{2, 2}, 1);
  colourless.access_dimensions().set_precision(0, 8, false);
  EXPECT_EQ(kvtest::Jp2ErrorOf([&] { colourless.write(payload, 1); }),
            "No JP2 file colour information available!");
}

}  // namespace
