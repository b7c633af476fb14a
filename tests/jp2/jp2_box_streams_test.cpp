/*
 * Tests for the JP2 box streams that read and write 'xml ' and 'uuid' boxes, and for the helper
 * that prepares a metadata document variant. Each test builds a box file with the kvtest builders
 * and either writes it to a temporary directory or wraps it in a CKvByteArray. A reading stream is
 * opened without a map, in which case it walks boxes from the start, or at an index of a box map.
 * Writing streams append boxes to an existing file or array and record each one in the map. The
 * results are then checked byte for byte or read back through a reading stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/metadata_document_variant.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_box_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::Box;
using kvtest::Bytes;
using kvtest::Cat;

// Starts as an empty map, and its destructor frees whatever KV_BoxMapAppend allocated, so a test
// that stops early on an ASSERT still releases the entries.
struct MapHolder {
  SKvBoxMap map{nullptr, 0, 0, false};
  ~MapHolder() { KV_BoxMapClear(&map); }
};

Bytes Of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The 5-byte buffer is shorter than some payloads, such as the 8 bytes of "<b>x</b>", so one box
// can take several get_data calls. The loop stops on 0 or on a negative result.
std::string ReadBox(jp2_xml_stream& s) {
  std::string text;
  char buf[5];
  for (int32_t n; (n = s.get_data(buf, sizeof(buf))) > 0;) text.append(buf, size_t(n));
  return text;
}

// 'jP  ', 'ftyp', 'jp2h', 'jp2c', 'xml ', 'jp2c', 'xml '.
Bytes MixedFile() {
  // The two 'xml ' boxes are entries 4 and 6 of the seven, with a 'jp2c' box between them, so next
  // has to skip a box that is not 'xml '.
  return Cat({kvtest::MinimalJp2({{1, 2}}), Box("xml ", Of("<a/>")), Box("jp2c", {3}),
              Box("xml ", Of("<b>x</b>"))});
}

TEST(Jp2XmlStream, ReadsTheXmlBoxesInFileOrderWithoutAMap) {
  kvtest::TempDir dir;
  const std::string path = dir.file("mixed.jp2");
  kvtest::WriteFileBytes(path, MixedFile());
  CKvByteArray array(MixedFile().data(), MixedFile().size(), 1024);
  // The same checks run once against the file on disk and once against the byte array, so both
  // open paths must agree.
  for (bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "byte array" : "file");
    jp2_xml_stream s;
    if (in_memory)
      s.open(&array);
    else
      s.open(kvtest::Wide(path).c_str(), nullptr, 0);
    ASSERT_TRUE(s.exists());
    // The size counts only the payload: "<a/>" gives 4, without the 8-byte header.
    EXPECT_EQ(s.stream_size(), 4);
    EXPECT_EQ(ReadBox(s), "<a/>");
    // A stream opened for reading refuses writes with -1.
    EXPECT_EQ(s.put_data("x", 1), -1);
    s.next();
    ASSERT_TRUE(s.exists());
    EXPECT_EQ(s.stream_size(), 8);
    // Without reading the box, next still finds the end.
    s.next();
    EXPECT_FALSE(s.exists());
  }
  jp2_xml_stream none;
  none.open(static_cast<CKvByteArray*>(nullptr));
  EXPECT_FALSE(none.exists());
  none.open(kvtest::Wide(dir.file("missing.jp2")).c_str(), nullptr, 0);
  EXPECT_FALSE(none.exists());
}

TEST(Jp2XmlStream, FollowsTheMapByIndexAndByOffset) {
  kvtest::TempDir dir;
  const std::string path = dir.file("mixed.jp2");
  const Bytes file = MixedFile();
  kvtest::WriteFileBytes(path, file);
  // The map as the file's walk gives it: entries 0..6.
  MapHolder map;
  int64_t at = 0;
  for (size_t i = 0; i < 7; ++i) {
    // Decodes each big-endian length and type the way a box walk would, so the map's offsets match
    // the file; at then advances by that length to the next header.
    const uint32_t length = (uint32_t(file[size_t(at)]) << 24) |
                            (uint32_t(file[size_t(at) + 1]) << 16) |
                            (uint32_t(file[size_t(at) + 2]) << 8) | file[size_t(at) + 3];
    const uint32_t type = (uint32_t(file[size_t(at) + 4]) << 24) |
                          (uint32_t(file[size_t(at) + 5]) << 16) |
                          (uint32_t(file[size_t(at) + 6]) << 8) | file[size_t(at) + 7];
    KV_BoxMapAppend(&map.map, type, jp2_subtype_structure, at);
    at += length;
  }
  const std::wstring wpath = kvtest::Wide(path);
  jp2_xml_stream s;
  // Opening at an index only checks that entry and does not search forward, so entry 5 fails even
  // though entry 6 is 'xml '.
  s.open(wpath.c_str(), &map.map, 5);  // entry 5 is a 'jp2c' box
  EXPECT_FALSE(s.exists());
  s.open(wpath.c_str(), &map.map, 4);
  ASSERT_TRUE(s.exists());
  EXPECT_EQ(ReadBox(s), "<a/>");
  // next goes past entry 5 (not 'xml ') to entry 6.
  s.next();
  ASSERT_TRUE(s.exists());
  EXPECT_EQ(ReadBox(s), "<b>x</b>");
  s.next();
  EXPECT_FALSE(s.exists());
  // An index below 1 means entry 0, which is not 'xml '; one beyond the map fails.
  s.open(wpath.c_str(), &map.map, -3);
  EXPECT_FALSE(s.exists());
  s.open(wpath.c_str(), &map.map, 7);
  EXPECT_FALSE(s.exists());
  // Offsets outside the file fail quietly.
  map.map.pEntries[4].iOffset = -1;
  s.open(wpath.c_str(), &map.map, 4);
  EXPECT_FALSE(s.exists());
  map.map.pEntries[4].iOffset = int64_t(file.size()) + 100;
  s.open(wpath.c_str(), &map.map, 4);
  EXPECT_FALSE(s.exists());
}

TEST(Jp2XmlStream, DamagedAndOpenEndedBoxes) {
  kvtest::TempDir dir;
  const std::string path = dir.file("f.jp2");
  // A box running to the end of the file reports -1.
  kvtest::WriteFileBytes(path,
                         Cat({kvtest::MinimalJp2({{1}}), kvtest::OpenBox("xml ", Of("<z/>"))}));
  jp2_xml_stream s;
  s.open(kvtest::Wide(path).c_str(), nullptr, 0);
  ASSERT_TRUE(s.exists());
  // An open-ended box has no stored length, so its size is unknown until the end of the file, yet
  // its bytes still read in full.
  EXPECT_EQ(s.stream_size(), -1);
  EXPECT_EQ(ReadBox(s), "<z/>");
  s.next();
  EXPECT_FALSE(s.exists());
  // A length that cannot be (3) ends the sequence instead of the process; a
  // box announcing more than the file holds reports what is there.
  kvtest::WriteFileBytes(path, Cat({Box("xml ", Of("<a/>")), kvtest::Be32(3), Of("xml ")}));
  s.open(kvtest::Wide(path).c_str(), nullptr, 0);
  ASSERT_TRUE(s.exists());
  s.next();
  EXPECT_FALSE(s.exists());
  // The header claims 0x7FFFFFF0 bytes but only "<a/>" follows, so the size is cut to the 4 bytes
  // present; the XL box of 2^40 bytes below is cut the same way.
  kvtest::WriteFileBytes(path, Cat({kvtest::Be32(0x7FFFFFF0), Of("xml <a/>")}));
  s.open(kvtest::Wide(path).c_str(), nullptr, 0);
  ASSERT_TRUE(s.exists());
  EXPECT_EQ(s.stream_size(), 4);
  kvtest::WriteFileBytes(path, Cat({kvtest::XlBox("xml ", uint64_t(1) << 40, Of("<a/>"))}));
  s.open(kvtest::Wide(path).c_str(), nullptr, 0);
  ASSERT_TRUE(s.exists());
  EXPECT_EQ(s.stream_size(), 4);
}

TEST(Jp2BoxStreams, WritingAppendsBoxesAndRecordsThem) {
  kvtest::TempDir dir;
  const std::string path = dir.file("w.jp2");
  const Bytes start = kvtest::MinimalJp2({{1}});
  kvtest::WriteFileBytes(path, start);
  const std::wstring wpath = kvtest::Wide(path);
  MapHolder map;
  // Ten placeholders fill the map to exactly its capacity, so create must grow it, and the
  // capacity goes from 10 to 20.
  for (uint32_t i = 0; i < 10; ++i) KV_BoxMapAppend(&map.map, j2_codestream_box, 0, 0);
  ASSERT_EQ(map.map.uiCapacity, 10u);

  jp2_xml_stream xml;
  xml.create(wpath.c_str(), &map.map, j2_xml_box, jp2_subtype_text_info);
  ASSERT_TRUE(xml.exists());
  EXPECT_EQ(map.map.uiCapacity, 20u);
  EXPECT_EQ(xml.put_data("<t>", 3), 3);
  EXPECT_EQ(xml.put_data("</t>", 4), 4);
  EXPECT_EQ(xml.stream_size(), 7);
  char buf[4];
  // A stream opened for writing refuses reads with -1.
  EXPECT_EQ(xml.get_data(buf, 4), -1);
  xml.next(j2_xml_box, jp2_subtype_events);  // an empty box is still written
  EXPECT_TRUE(xml.close());

  jp2_uuid_stream uuid;
  uuid.create(wpath.c_str(), &map.map, j2_uuid_box, jp2_subtype_custom_data);
  ASSERT_TRUE(uuid.exists());
  EXPECT_EQ(uuid.put_data(jp2_uuid_custom_data, "ab", 2), 2);
  EXPECT_TRUE(uuid.put_data(jp2_uuid_custom_data, uint16_t(0x0102)));
  EXPECT_TRUE(uuid.put_data(jp2_uuid_custom_data, uint32_t(0x03040506)));
  EXPECT_TRUE(uuid.put_data(jp2_uuid_custom_data, uint8_t(7)));
  // The 16 bytes of the UUID come first, then the payload. The integers are stored big-endian, as
  // the expected bytes 1..7 show.
  EXPECT_EQ(uuid.stream_size(), 16 + 2 + 2 + 4 + 1);
  // Another UUID in the same box is refused.
  EXPECT_EQ(uuid.put_data(jp2_uuid_binary_layers, "x", 1), -1);
  uuid.next(j2_uuid_box, jp2_subtype_binary_layers);
  EXPECT_EQ(uuid.put_data(jp2_uuid_binary_layers, "z", 1), 1);
  EXPECT_TRUE(uuid.close());

  const Bytes custom = Cat({Bytes(jp2_uuid_custom_data.bytes, jp2_uuid_custom_data.bytes + 16),
                            Of("ab"), Bytes{1, 2, 3, 4, 5, 6, 7}});
  const Bytes layers =
      Cat({Bytes(jp2_uuid_binary_layers.bytes, jp2_uuid_binary_layers.bytes + 16), Of("z")});
  const Bytes expected = Cat({start, Box("xml ", Of("<t></t>")), Box("xml ", {}),
                              Box("uuid", custom), Box("uuid", layers)});
  EXPECT_EQ(kvtest::ReadFileBytes(path), expected);
  // The 10 placeholders plus the four boxes written, in order, at entries 10 to 13.
  ASSERT_EQ(map.map.uiCount, 14u);
  const uint32_t subtypes[] = {jp2_subtype_text_info, jp2_subtype_events, jp2_subtype_custom_data,
                               jp2_subtype_binary_layers};
  int64_t offset = int64_t(start.size());
  // Each length is an 8-byte header plus its payload: "<t></t>" gives 8+7=15, and the empty box
  // gives 8.
  const int64_t lengths[] = {15, 8, 8 + int64_t(custom.size()), 8 + int64_t(layers.size())};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(map.map.pEntries[10 + i].uiSubType, subtypes[i]);
    EXPECT_EQ(map.map.pEntries[10 + i].iOffset, offset);
    offset += lengths[i];
  }

  // Reading them back: the UUID first (no buffer), then the payload from
  // its first byte; the one-value reads; a wrong UUID is refused.
  jp2_uuid_stream in;
  in.open(wpath.c_str(), nullptr);
  ASSERT_TRUE(in.exists());
  kdu_uuid id;
  // A null buffer with length 0 only fills in the UUID and returns 0 payload bytes.
  EXPECT_EQ(in.get_data(id, nullptr, 0), 0);
  EXPECT_EQ(id, jp2_uuid_custom_data);
  EXPECT_EQ(in.get_data(id, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  uint32_t word = 0;
  uint8_t byte = 0;
  // The one-value read takes the next four payload bytes big-endian, so 1,2,3,4 gives 0x01020304
  // no matter which widths wrote them.
  EXPECT_TRUE(in.get_data(id, &word));
  EXPECT_EQ(word, 0x01020304u);
  EXPECT_TRUE(in.get_data(id, &byte));
  EXPECT_EQ(byte, 5);
  kdu_uuid other = jp2_uuid_box_map;
  EXPECT_EQ(in.get_data(other, buf, 1), -1);
  EXPECT_EQ(in.put_data(id, "x", 1), -1);
  in.next();
  kdu_uuid second;
  // The second box holds only "z", so the 4-byte buffer gets 1 byte.
  EXPECT_EQ(in.get_data(second, buf, 4), 1);
  EXPECT_EQ(second, jp2_uuid_binary_layers);
  in.next();
  EXPECT_FALSE(in.exists());
}

TEST(Jp2BoxStreams, ShortUuidBoxesAndAllZeroUuids) {
  const Bytes file =
      Cat({kvtest::MinimalJp2({{1}}), Box("uuid", {1, 2, 3}), Box("uuid", Bytes(17, 0))});
  CKvByteArray array(file.data(), file.size(), 1024);
  jp2_uuid_stream s;
  s.open(&array);
  ASSERT_TRUE(s.exists());
  kdu_uuid id;
  char buf[4];
  // A 3-byte payload cannot hold a 16-byte UUID, so every read fails with -1, including a repeated
  // read.
  EXPECT_EQ(s.get_data(id, buf, 4), -1);
  EXPECT_EQ(s.get_data(id, buf, 4), -1);
  s.next();
  ASSERT_TRUE(s.exists());
  // The 17-byte payload gives the 16-byte id and one payload byte; the next read returns 0 at the
  // end of the box.
  EXPECT_EQ(s.get_data(id, buf, 4), 1);
  EXPECT_EQ(id, kdu_uuid());
  EXPECT_EQ(s.get_data(id, buf, 4), 0);
}

TEST(Jp2BoxStreams, CreatingNeedsAnExistingFileAndWorksInMemory) {
  kvtest::TempDir dir;
  jp2_xml_stream xml;
  MapHolder map;
  // Creating on a missing path fails without making the file and leaves the map untouched.
  xml.create(kvtest::Wide(dir.file("none.jp2")).c_str(), &map.map, j2_xml_box,
             jp2_subtype_metadata);
  EXPECT_FALSE(xml.exists());
  EXPECT_NE(KV_FileAccess(kvtest::Wide(dir.file("none.jp2")).c_str(), 0), KV_OK);
  EXPECT_EQ(map.map.uiCount, 0u);

  const Bytes start = kvtest::MinimalJp2({{1}});
  CKvByteArray array(start.data(), start.size(), 64);
  // Boxes created in memory are appended after the existing bytes of the array.
  xml.create(&array);
  ASSERT_TRUE(xml.exists());
  EXPECT_EQ(xml.put_data("<m/>", 4), 4);
  xml.next(j2_xml_box, jp2_subtype_metadata);
  EXPECT_EQ(xml.put_data("<n/>", 4), 4);
  EXPECT_TRUE(xml.close());
  EXPECT_EQ(kvtest::ArrayBytes(array),
            Cat({start, Box("xml ", Of("<m/>")), Box("xml ", Of("<n/>"))}));
  jp2_xml_stream in;
  in.open(&array);
  ASSERT_TRUE(in.exists());
  EXPECT_EQ(ReadBox(in), "<m/>");
}

TEST(MetadataDocumentVariant, GainsBothListsOnce) {
  // Preparing adds the vMetadata and vUnknownData lists and keeps the name. A second call keeps
  // the lists already there, so the count stays 2 and vMetadata keeps its item.
  CKvVariant value(int32_t(5), L"doc");
  KV_PrepareMetadataDocumentVariant(value);
  ASSERT_NE(value.FindItem(L"vMetadata"), nullptr);
  ASSERT_NE(value.FindItem(L"vUnknownData"), nullptr);
  EXPECT_EQ(value.GetItemCount(), 2);
  EXPECT_EQ(value.GetName(), CKvStringW(L"doc"));
  value.FindItem(L"vMetadata")->AddItem(CKvVariant(int32_t(1), L"x"));
  KV_PrepareMetadataDocumentVariant(value);
  EXPECT_EQ(value.GetItemCount(), 2);
  EXPECT_EQ(value.GetItem(L"vMetadata").GetItemCount(), 1);
}

}  // namespace
