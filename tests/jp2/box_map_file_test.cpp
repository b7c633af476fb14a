/*
 * Tests the top-level box map that the ND file writer writes as the file's last box, a uuid box.
 * The tests cover its byte layout, reading it back, the refusal of damaged or absent maps, and
 * reading a file by its content when there is no map. MapHolder owns a map filled by the writer
 * and clears it at scope end. ReadMap runs ReadTopLevelBoxesMap on a path and frees whatever it
 * returns. Le64 and Be32At decode the box's mixed byte orders so that the file can be compared
 * field by field with the in-memory map.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_source.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_box_builder.h"
#include "support/jp2_nd_file_builder.h"
#include "support/test_paths.h"
#include "support/tool_runner.h"

namespace {

using kvtest::Bytes;

// Starts as an empty map that is not marked incomplete, which is the state the writer and
// KV_BoxMapAppend fill from.
struct MapHolder {
  SKvBoxMap map{nullptr, 0, 0, false};
  ~MapHolder() { KV_BoxMapClear(&map); }
};

// result keeps the reader's return code. map stays null on every refusal checked below, and it is
// freed unconditionally.
struct ReadMap {
  SKvBoxMap* map = nullptr;
  int result = 0;
  explicit ReadMap(const std::string& path) {
    result = ReadTopLevelBoxesMap(kvtest::Wide(path).c_str(), &map);
  }
  ~ReadMap() { KV_BoxMapFree(map); }
};

// Little-endian: p[7] is shifted in first and ends as the most significant byte. For example,
// bytes 01 00 00 00 00 00 00 00 give 1.
uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Big-endian 32-bit value starting at byte offset at.
uint32_t Be32At(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}

// Five grey 8-bit 16 x 16 frames, two metadata documents and a custom-data blob.
kvtest::NdFileSpec FiveFrames() {
  kvtest::NdFileSpec spec;
  spec.width = spec.height = 16;
  for (int f = 0; f < 5; ++f) {
    Bytes samples(256);
    // Sample i * (f + 1) wraps modulo 256, so the five frames differ from one another.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * (f + 1));
    spec.codestreams.push_back(kvtest::EncodeCodestream(16, 16, 1, 8, samples.data()));
  }
  spec.xml = {{jp2_subtype_advanced_attributes, "<AdvancedImageAttributes/>"},
              {jp2_subtype_text_info, "<TextInfo />"}};
  // A 5-byte payload, which the content reader returns as 5 below.
  spec.uuids = {{jp2_subtype_custom_data, jp2_uuid_custom_data, {'n', 0, 1, 2, 3}}};
  return spec;
}

TEST(BoxMapFile, WrittenMapListsEveryBoxAndReadsBack) {
  kvtest::TempDir dir;
  const std::string path = dir.file("five.nd2");
  MapHolder written;
  ASSERT_EQ(kvtest::WriteNdFile(path, FiveFrames(), &written.map), KV_OK);
  const Bytes file = kvtest::ReadFileBytes(path);

  // 3 header boxes + 5 code-streams + 3 metadata boxes + the map itself.
  const uint32_t n = 3 + 5 + 3 + 1;
  ASSERT_EQ(written.map.uiCount, n);
  const SKvBoxMapEntry& first = written.map.pEntries[0];
  EXPECT_EQ(first.uiBoxType, j2_signature_box);
  EXPECT_EQ(first.uiSubType, jp2_subtype_structure);
  EXPECT_EQ(first.iOffset, 0);
  const SKvBoxMapEntry& last = written.map.pEntries[n - 1];
  EXPECT_EQ(last.uiBoxType, j2_uuid_box);
  EXPECT_EQ(last.uiSubType, jp2_subtype_box_map);
  // The box is 68 + 16n bytes at the end of the file: 28 bytes before the entries (LBox, 'uuid',
  // the 16-byte UUID, N), 16 per entry, then 40 trailing bytes (a 32-byte magic and L). For n = 12
  // that is 260 bytes.
  const uint64_t box_start = file.size() - (68 + 16 * n);
  EXPECT_EQ(uint64_t(last.iOffset), box_start);
  const uint32_t expected_subtypes[] = {jp2_subtype_advanced_attributes, jp2_subtype_text_info,
                                        jp2_subtype_custom_data};
  // Entries 8..10 follow the 3 header boxes and the 5 code-streams.
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(written.map.pEntries[8 + i].uiSubType, expected_subtypes[i]);

  // The box itself, field by field: LBox and N big-endian, offsets and L
  // little-endian, the magic and L closing the file.
  EXPECT_EQ(Be32At(file, box_start), 68 + 16 * n);
  EXPECT_EQ(memcmp(&file[box_start + 4], "uuid", 4), 0);
  EXPECT_EQ(memcmp(&file[box_start + 8], jp2_uuid_box_map.bytes, 16), 0);
  EXPECT_EQ(Be32At(file, box_start + 24), n);
  for (uint32_t i = 0; i < n; ++i) {
    // Each entry is the type (BE32), the subtype (BE32) and the offset (LE64).
    const size_t at = box_start + 28 + 16 * i;
    EXPECT_EQ(Be32At(file, at), written.map.pEntries[i].uiBoxType);
    EXPECT_EQ(Be32At(file, at + 4), written.map.pEntries[i].uiSubType);
    EXPECT_EQ(Le64(&file[at + 8]), uint64_t(written.map.pEntries[i].iOffset));
    // Each entry points at a box header of its type.
    EXPECT_EQ(Be32At(file, size_t(written.map.pEntries[i].iOffset) + 4),
              written.map.pEntries[i].uiBoxType);
  }
  EXPECT_EQ(memcmp(&file[file.size() - 40], "KESTRAVOLE PINDARI ND BOX MAP 00", 32), 0);
  // L is the box length less its 24 bytes of header and UUID: 16n + 44 = 236 for n = 12. A reader
  // therefore finds the box at file size - 24 - L.
  EXPECT_EQ(Le64(&file[file.size() - 8]), 16 * n + 44);

  ReadMap read(path);
  ASSERT_EQ(read.result, KV_OK);
  ASSERT_NE(read.map, nullptr);
  ASSERT_EQ(read.map->uiCount, n);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(read.map->pEntries[i].uiBoxType, written.map.pEntries[i].uiBoxType);
    EXPECT_EQ(read.map->pEntries[i].uiSubType, written.map.pEntries[i].uiSubType);
    EXPECT_EQ(read.map->pEntries[i].iOffset, written.map.pEntries[i].iOffset);
  }
  // The search starts at the given index. Text info sits at 9, so a start of 10 finds nothing. A
  // start of -7 still finds the first code-stream at 3.
  EXPECT_EQ(FindBoxMapEntry(read.map, j2_xml_box, jp2_subtype_text_info, 0), 9);
  EXPECT_EQ(FindBoxMapEntry(read.map, j2_xml_box, jp2_subtype_text_info, 10), -1);
  EXPECT_EQ(FindBoxMapEntry(read.map, j2_codestream_box, jp2_subtype_structure, -7), 3);
  EXPECT_EQ(FindBoxMapEntry(nullptr, j2_xml_box, jp2_subtype_text_info, 0), -1);
  // Reading never changes the file.
  EXPECT_EQ(kvtest::ReadFileBytes(path), file);
}

TEST(BoxMapFile, DamagedOrMissingMapsAreRefused) {
  kvtest::TempDir dir;
  const std::string good_path = dir.file("good.nd2");
  ASSERT_EQ(kvtest::WriteNdFile(good_path, FiveFrames()), KV_OK);
  const Bytes good = kvtest::ReadFileBytes(good_path);
  // n = 12, as counted in the first test, so box_start is where the good file's map box begins.
  const size_t n = 12, box_start = good.size() - (68 + 16 * n);
  // Copies the good file and overwrites bytes starting at offset at, so each case damages exactly
  // one field.
  auto with = [&](size_t at, const Bytes& bytes) {
    Bytes damaged = good;
    std::copy(bytes.begin(), bytes.end(), damaged.begin() + long(at));
    return damaged;
  };
  auto le64 = [](uint64_t v) {
    Bytes b(8);
    for (int i = 0; i < 8; ++i) b[size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  // Cut right before the map box, so the file ends with the last metadata box.
  Bytes no_map = good;
  no_map.resize(box_start);
  struct Case {
    const char* name;
    Bytes file;
    int result;
  } cases[] = {
      {"wrong magic", with(good.size() - 9, {'1'}), KV_ERR_INVALID_DATA},
      {"no map (another writer's file, or one cut short)", no_map, KV_ERR_INVALID_DATA},
      {"L points at a code-stream box",
       with(good.size() - 8, le64(good.size() - 24 - Le64(&good[box_start + 28 + 16 * 3 + 8]))),
       KV_ERR_INVALID_DATA},
      {"L larger than the file", with(good.size() - 8, le64(good.size() + 16 * 1000)),
       KV_ERR_INVALID_DATA},
      {"L of 2^63", with(good.size() - 8, le64(uint64_t(1) << 63)), KV_ERR_INVALID_DATA},
      {"L not a whole number of entries", with(good.size() - 8, le64(16 * n + 45)),
       KV_ERR_INVALID_DATA},
      {"another UUID", with(box_start + 8, {0x8E}), KV_ERR_INVALID_DATA},
      {"N of 0", with(box_start + 24, kvtest::Be32(0)), KV_ERR_INVALID_DATA},
      {"N beyond the box", with(box_start + 24, kvtest::Be32(0x10000000)), KV_ERR_INVALID_DATA},
      {"box length wrapping past 4 GiB", with(box_start, kvtest::Be32(0xFFFFFFFF)),
       KV_ERR_INVALID_DATA},
      {"entry offset beyond the file", with(box_start + 28 + 16 * 4 + 8, le64(good.size())),
       KV_ERR_INVALID_DATA},
      {"entry offset negative", with(box_start + 28 + 16 * 4 + 8, le64(~uint64_t(0))),
       KV_ERR_INVALID_DATA},
      {"shorter than the trailer", Bytes(39, 'x'), KV_ERR_FILE_SEEK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("damaged.nd2");
    kvtest::WriteFileBytes(path, c.file);
    ReadMap read(path);
    EXPECT_EQ(read.result, c.result);
    // Every refusal leaves no map and leaves the file byte-for-byte unchanged.
    EXPECT_EQ(read.map, nullptr);
    EXPECT_EQ(kvtest::ReadFileBytes(path), c.file);
  }
  // A missing file gives KV_OK with no map, unlike an existing file without a map, which gives
  // KV_ERR_INVALID_DATA.
  ReadMap missing(dir.file("missing.nd2"));
  EXPECT_EQ(missing.result, KV_OK);
  EXPECT_EQ(missing.map, nullptr);
}

TEST(BoxMapFile, FileWithoutItsMapStillReadsByContent) {
  kvtest::TempDir dir;
  kvtest::NdFileSpec spec = FiveFrames();
  spec.with_map = false;
  const std::string path = dir.file("nomap.nd2");
  ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
  ReadMap read(path);
  EXPECT_EQ(read.result, KV_ERR_INVALID_DATA);

  jp2_source source;
  // Opening with 4 finds a box and opening with 5 does not, matching the five frames counted from
  // 0.
  source.open(kvtest::Wide(path).c_str(), 4);
  EXPECT_TRUE(source.exists());
  source.close();
  source.open(kvtest::Wide(path).c_str(), 5);
  EXPECT_FALSE(source.exists());

  jp2_xml_stream xml;
  std::string texts;
  // Visits the xml boxes in file order. get_data returns the number of bytes copied, which becomes
  // the string length.
  for (xml.open(kvtest::Wide(path).c_str(), nullptr, 0); xml.exists(); xml.next()) {
    char buf[64] = {};
    texts += std::string(buf, size_t(xml.get_data(buf, sizeof(buf)))) + "|";
  }
  EXPECT_EQ(texts, "<AdvancedImageAttributes/>|<TextInfo />|");
  jp2_uuid_stream uuid;
  uuid.open(kvtest::Wide(path).c_str(), nullptr);
  ASSERT_TRUE(uuid.exists());
  kdu_uuid id;
  uint8_t payload[8];
  EXPECT_EQ(uuid.get_data(id, payload, 8), 5);
  EXPECT_EQ(id, jp2_uuid_custom_data);
}

TEST(BoxMapFile, FailedGrowthKeepsTheEntriesAndBlocksTheMap) {
  MapHolder map;
  // Ten appends leave the capacity at exactly 10. The eleventh append doubles it to 20.
  for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(KV_BoxMapAppend(&map.map, j2_codestream_box, 0, i));
  EXPECT_EQ(map.map.uiCapacity, 10u);
  ASSERT_TRUE(KV_BoxMapAppend(&map.map, j2_xml_box, 0, 10));
  EXPECT_EQ(map.map.uiCapacity, 20u);
  // A growth no allocation can satisfy fails without losing what is there.
  EXPECT_FALSE(KV_BoxMapReserve(&map.map, UINT32_MAX));
  EXPECT_EQ(map.map.uiCount, 11u);
  ASSERT_NE(map.map.pEntries, nullptr);
  EXPECT_EQ(map.map.pEntries[10].iOffset, 10);
  EXPECT_TRUE(map.map.bIncomplete);
  EXPECT_FALSE(KV_BoxMapReserve(nullptr, 1));

  // Such a map is never written, and no box is started for it.
  kvtest::TempDir dir;
  const std::string path = dir.file("file.jp2");
  kvtest::WriteFileBytes(path, {1, 2, 3});
  jp2_uuid_stream stream;
  // An incomplete map is refused with KV_ERR_NO_MEMORY before anything is written, so the file
  // keeps its three bytes.
  EXPECT_EQ(KV_WriteBoxMapBox(stream, kvtest::Wide(path).c_str(), &map.map), KV_ERR_NO_MEMORY);
  EXPECT_EQ(kvtest::ReadFileBytes(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(KV_WriteBoxMapBox(stream, kvtest::Wide(path).c_str(), nullptr), KV_ERR_ARGUMENT);
  // Clearing resets the incomplete flag, so the next call gets as far as opening the path and
  // reports a box-write failure instead.
  KV_BoxMapClear(&map.map);
  EXPECT_FALSE(map.map.bIncomplete);
  // A path that cannot be opened: nothing created.
  EXPECT_EQ(KV_WriteBoxMapBox(stream, kvtest::Wide(dir.file("none.jp2")).c_str(), &map.map),
            KV_ERR_JP2_BOX_WRITE);
  EXPECT_NE(KV_FileAccess(kvtest::Wide(dir.file("none.jp2")).c_str(), 0), KV_OK);
}

TEST(BoxMapFile, OpenJpegDumpAcceptsOurFile) {
  // The test fails rather than skips when opj_dump is absent.
  ASSERT_TRUE(kvtest::HaveTool("opj_dump")) << "opj_dump (libopenjp2-tools) is not installed";
  kvtest::TempDir dir;
  const std::string path = dir.file("five.jp2");
  ASSERT_EQ(kvtest::WriteNdFile(path, FiveFrames()), KV_OK);
  std::string output;
  ASSERT_EQ(kvtest::RunTool({"opj_dump", "-i", path}, &output), 0) << output;
  EXPECT_NE(output.find("x1=16, y1=16"), std::string::npos) << output;
  EXPECT_NE(output.find("numcomps=1"), std::string::npos) << output;
}

}  // namespace
