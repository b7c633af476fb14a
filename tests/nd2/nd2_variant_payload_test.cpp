// Chunk payloads built from variant trees and lite records: XML documents,
// calibrations, the file's acquisition time and the thumbnail.

#include <gtest/gtest.h>

#include <string>

#include "base/byte_array.h"
#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "nd2/file_chunker.h"
#include "nd2/nd2_calibration.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_thumbnail.h"
#include "nd2/nd2_xml_chunk.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using namespace kv::detail;

// Copies the document's bytes into a string so the XML text can be searched. No terminating zero
// is assumed.
std::string Text(const CKvByteArray& a) {
  return std::string(static_cast<const char*>(a.GetData()), a.GetSize());
}

TEST(Nd2XmlChunk, VariantTreeRoundTripsThroughAChunk) {
  CKvSerializerXMLString serializer;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  tree.AddItem(CKvVariant(kv_uint32(640), CKvStringW(L"uiWidth")));
  tree.AddItem(CKvVariant(kv_int32(-2), CKvStringW(L"eCompression")));
  tree.AddItem(CKvVariant(2.5, CKvStringW(L"dCompressionParam")));
  tree.AddItem(CKvVariant(true, CKvStringW(L"bValid")));
  // The value mixes a non-ASCII letter with the XML special characters <, & and >, so the round
  // trip checks both the UTF-8 encoding and the escaping.
  tree.AddItem(CKvVariant(CKvStringW(L"caf\u00e9 <&>"), CKvStringW(L"sObjective")));
  CKvByteArray document(1024);
  ASSERT_EQ(EncodeXmlChunk(&serializer, tree, &document), KV_OK);
  const std::string text = Text(document);
  // rfind from position 0 checks that the text starts with the XML declaration.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
  EXPECT_NE(text.find("<variant version=\"1.0\">"), std::string::npos);
  EXPECT_NE(text.find("caf\xC3\xA9"), std::string::npos);
  // The encoded document carries no trailing zero byte.
  EXPECT_NE(text.back(), '\0');

  kvtest::TempDir dir;
  const std::string path = dir.file("xml.nd2");
  std::string name;
  // Writer and reader both use this one derived name, so the lookup below finds the chunk that was
  // written.
  ASSERT_EQ(CustomDataChunkName(KvCustomDataFamily::Variant, L"Settings", 0, true, &name), KV_OK);
  {
    // The writer lives in its own scope, so it is finalized and destroyed before a second chunker
    // opens the same path for reading.
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    // The writing open passes false first and gives a version string; the reading open below
    // passes true and no version.
    ASSERT_EQ(writer.OpenFile(kvtest::Wide(path).c_str(), false, false, &version), KV_OK);
    ASSERT_EQ(writer.WriteChunk(&document, name.c_str()), KV_OK);
    ASSERT_EQ(writer.Finalize(), KV_OK);
  }
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(kvtest::Wide(path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray stored(1024);
  ASSERT_EQ(reader.GetChunk(&stored, name.c_str()), KV_OK);
  reader.Finalize();
  // The stored chunk must match the encoded document byte for byte.
  EXPECT_TRUE(stored == document);

  CKvVariant back;
  back.EnableTypeChange(true);
  // Decoding restores each item with its type: unsigned, negative signed, double, bool and string.
  ASSERT_EQ(DecodeXmlChunk(&serializer, stored, &back), KV_OK);
  EXPECT_EQ(back.SearchItemByPath(L"uiWidth")->GetUInt32(), 640u);
  EXPECT_EQ(back.SearchItemByPath(L"eCompression")->GetInt32(), -2);
  EXPECT_EQ(back.SearchItemByPath(L"dCompressionParam")->GetDouble(), 2.5);
  EXPECT_TRUE(back.SearchItemByPath(L"bValid")->GetBool());
  EXPECT_TRUE(back.SearchItemByPath(L"sObjective")->GetString() == L"caf\u00e9 <&>");
}

TEST(Nd2XmlChunk, Failures) {
  CKvSerializerXMLString serializer;
  CKvVariant tree(1.0, CKvStringW(L"x"));
  CKvByteArray document(1024);
  // A null serializer gives KV_ERR_INVALID_DATA in both directions.
  EXPECT_EQ(EncodeXmlChunk(nullptr, tree, &document), KV_ERR_INVALID_DATA);
  CKvVariant out;
  EXPECT_EQ(DecodeXmlChunk(nullptr, document, &out), KV_ERR_INVALID_DATA);
  // The document stops inside an attribute, so parsing must fail. Any non-OK result is accepted.
  const std::string broken = "<?xml version=\"1.0\"?><variant version=\"1.0\"><x runtype=";
  CKvByteArray damaged(broken.data(), broken.size(), 1024);
  EXPECT_NE(DecodeXmlChunk(&serializer, damaged, &out), KV_OK);
}

TEST(Nd2XmlChunk, FileAcquisitionTime) {
  // "AcqTimeV1_0": one variant of run type double, with an empty name.
  CKvSerializerXMLString serializer;
  // The name is empty because the acquisition time is a bare double, not a named item in a tree.
  CKvVariant time(1234.125, CKvStringW());
  CKvByteArray document(1024);
  ASSERT_EQ(EncodeXmlChunk(&serializer, time, &document), KV_OK);
  // The runtype attribute records the double type, so the decoded variant reads back as a double.
  EXPECT_NE(Text(document).find("runtype=\"double\""), std::string::npos);
  CKvVariant back;
  back.EnableTypeChange(true);
  ASSERT_EQ(DecodeXmlChunk(&serializer, document, &back), KV_OK);
  EXPECT_EQ(back.GetDouble(), 1234.125);
}

TEST(Nd2Calibration, InvalidCalibrationStoresNeutralValues) {
  CKvSerializerXMLString serializer;
  // A valid and an invalid calibration both pass through the XML form.
  for (bool valid : {true, false}) {
    SKvCalibration calibration{0.32, 1.5, valid, CKvStringW(L"Oil 60x/1.40")};
    CKvVariant tree;
    ASSERT_EQ(CalibrationToVariant(calibration, &tree), KV_OK);
    // The tree holds exactly four items: calibration, aspect, valid flag and objective.
    EXPECT_EQ(tree.GetItemCount(), 4);
    CKvByteArray document(1024);
    ASSERT_EQ(EncodeXmlChunk(&serializer, tree, &document), KV_OK);
    CKvVariant parsed;
    parsed.EnableTypeChange(true);
    ASSERT_EQ(DecodeXmlChunk(&serializer, document, &parsed), KV_OK);
    // The output starts as 9.0, 9.0 and the opposite flag, so a field that matches afterwards
    // proves CalibrationFromVariant wrote it.
    SKvCalibration back{9.0, 9.0, !valid, CKvStringW()};
    ASSERT_EQ(CalibrationFromVariant(parsed, &back), KV_OK);
    EXPECT_EQ(back.bValid, valid);
    // An invalid calibration comes back as 0.0 and 1.0 although 0.32 and 1.5 were given. The
    // objective is kept either way.
    EXPECT_EQ(back.dCalibration, valid ? 0.32 : 0.0);
    EXPECT_EQ(back.dAspect, valid ? 1.5 : 1.0);
    EXPECT_TRUE(back.sObjective == L"Oil 60x/1.40");
  }
}

// A thumbnail record as a writer of the format would store it.
void WriteThumbnail(CKvLiteVariantR* reader, uint32_t widthBytes, uint64_t pixelBytes,
                    bool withPixels = true) {
  // Builds one Thumbnail level. A width of 4 with 3 components of 8 bits makes 12 bytes a row, and
  // a height of 2 makes 24 pixel bytes, the numbers a consistent record uses.
  CKvLiteVariantW writer;
  writer.StartLevel(L"Thumbnail");
  writer.AddInt32(3, L"uiComp");
  writer.AddUInt32(8, L"uiBpc");
  writer.AddUInt32(widthBytes, L"uiWidthBytes");
  writer.AddUInt32(2, L"uiHeight");
  writer.AddUInt32(4, L"uiWidth");
  if (withPixels) {
    // Every pixel byte is 0x42; only the count is checked below.
    const std::string pixels(pixelBytes, '\x42');
    writer.AddBytes(pixels.data(), pixelBytes, L"pData");
  }
  writer.EndLevel();
  // An ASSERT in a void helper ends only the helper. The calling test then goes on with the reader
  // as it is.
  ASSERT_NE(writer.DetachToReader(*reader), nullptr);
}

TEST(Nd2Thumbnail, Decodes) {
  CKvLiteVariantR reader;
  WriteThumbnail(&reader, 12, 24);
  KvThumbnail thumbnail;
  ASSERT_EQ(DecodeThumbnail(&reader, &thumbnail), KV_OK);
  EXPECT_EQ(thumbnail.uiWidth, 4u);
  EXPECT_EQ(thumbnail.uiHeight, 2u);
  EXPECT_EQ(thumbnail.uiComp, 3u);
  EXPECT_EQ(thumbnail.uiBpc, 8u);
  // All 24 bytes are kept: 12 row bytes times 2 rows.
  EXPECT_EQ(thumbnail.pixels.GetSize(), 24u);
}

TEST(Nd2Thumbnail, RefusesRecordsThatDoNotAddUp) {
  // Each case breaks one rule. 11 row bytes cannot hold 4 pixels of 3 bytes (12), 23 bytes cannot
  // fill 2 rows of 12, and a record without pData has no pixels.
  const struct {
    const char* what;
    uint32_t widthBytes;
    uint64_t pixelBytes;
    bool withPixels;
  } cases[] = {{"row bytes below a row", 11, 24, true},
               {"pixels short", 12, 23, true},
               {"no pixels", 12, 0, false}};
  for (const auto& c : cases) {
    CKvLiteVariantR reader;
    WriteThumbnail(&reader, c.widthBytes, c.pixelBytes, c.withPixels);
    KvThumbnail thumbnail;
    EXPECT_EQ(DecodeThumbnail(&reader, &thumbnail), KV_ERR_INVALID_DATA) << c.what;
  }
  // A reader with no record at all is refused the same way.
  CKvLiteVariantR empty;
  KvThumbnail thumbnail;
  EXPECT_EQ(DecodeThumbnail(&empty, &thumbnail), KV_ERR_INVALID_DATA);
}

}  // namespace
