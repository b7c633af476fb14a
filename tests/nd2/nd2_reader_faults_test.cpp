// The readers facing files that do not add up: attributes that would size
// buffers wrongly, planes of the wrong length, unknown times, thumbnails,
// records with missing items, and the one-bit image.

#include <gtest/gtest.h>

#include <zlib.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_plane_chunk.h"
#include "nd2/nd2_xml_chunk.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using namespace kv::detail;
using Bytes = std::vector<uint8_t>;

// Copies the used bytes of a byte array, GetSize of them, into a vector.
Bytes FromArray(const CKvByteArray& array) {
  const auto* data = static_cast<const uint8_t*>(array.GetData());
  return Bytes(data, data + array.GetSize());
}

// Encodes attributes as a version 3 lite record; the writer's buffer is handed to a reader, whose
// bytes become the chunk payload.
Bytes LiteAttributes(const SKvImageAttributes& a) {
  CKvLiteVariantW writer;
  AttributesToLite(&writer, a);
  CKvLiteVariantR reader;
  writer.DetachToReader(reader);
  return FromArray(reader);
}

// Encodes a variant tree with the XML serializer; 1024 is only the output array's starting
// capacity.
Bytes XmlOf(const CKvVariant& tree) {
  CKvSerializerXMLString serializer;
  CKvByteArray out(1024);
  EncodeXmlChunk(&serializer, tree, &out);
  return FromArray(out);
}

// Version 2 attribute payload: the attributes become a variant tree, then XML.
Bytes XmlAttributes(const SKvImageAttributes& a) {
  CKvVariant tree;
  AttributesToVariant(a, &tree);
  return XmlOf(tree);
}

// A plane chunk is 8 leading zero bytes followed by the stored plane; the cases below show that a
// chunk of only those 8 bytes, or fewer, holds no plane.
Bytes PlaneChunk(const Bytes& stored) {
  Bytes chunk(8, 0);
  chunk.insert(chunk.end(), stored.begin(), stored.end());
  return chunk;
}

// Builds a zlib-wrapped stream at level 6, cut to the length compress2 reports.
Bytes Zlib(const Bytes& plane) {
  uLongf size = compressBound(plane.size());
  Bytes out(size);
  compress2(out.data(), &size, plane.data(), plane.size(), 6);
  out.resize(size);
  return out;
}

// Each test starts with the library and its record templates initialised and writes its files
// under m_dir.
class Nd2ReaderFaults : public ::testing::Test {
 protected:
  void SetUp() override { InitLibraryAndRecordTemplates(); }

  // A container of exactly these chunks, written by the library's container.
  kvtest::ReaderPtr Open(int version, const std::map<std::string, Bytes>& chunks,
                         int* result = nullptr) {
    // Every call writes the same file name, so each Open rewrites the file the previous reader
    // came from; the tests reassign reader right after.
    const std::string path = m_dir.file("crafted.nd2");
    CKvFileChunker writer;
    CKvStringA text(version == 2 ? "Ver2.0" : "Ver3.0");
    EXPECT_EQ(writer.OpenFile(kvtest::Wide(path).c_str(), false, false, &text), KV_OK);
    // The std::map hands chunks over in name order, not in the order the caller lists them.
    for (const auto& [name, data] : chunks)
      EXPECT_EQ(writer.WriteChunk(data.data(), static_cast<uint32_t>(data.size()), name.c_str()),
                KV_OK)
          << name;
    EXPECT_EQ(writer.Finalize(), KV_OK);
    // result, when given, receives the code from opening the file.
    return kvtest::OpenNd2Reader(path, result);
  }
  // Version 3 stores attributes as a lite record and version 2 as XML, each under its own chunk
  // name.
  Bytes Attributes(int version, const SKvImageAttributes& a) {
    return version == 3 ? LiteAttributes(a) : XmlAttributes(a);
  }
  const char* AttributesName(int version) {
    return version == 3 ? kImageAttributesLiteChunk : kImageAttributesChunk;
  }
  // Default fixture layout with one sequence. The tests below read it as 7 x 5 pixels of 2
  // components at 16 bits, 28 bytes a row; it is raw unless another compression code is given.
  SKvImageAttributes Good(int32_t compression = 2) {
    kvtest::Nd2Layout layout;
    layout.compression = compression;
    return kvtest::Nd2Attributes(layout, 1);
  }

  kvtest::TempDir m_dir;
};

// Each case spoils one field of Good(); for example, row bytes of 27 are one short of 7 x 2 x 2.
// For both versions the attribute read and every plane read must give INVALID_DATA, even though a
// plane chunk is present.
TEST_F(Nd2ReaderFaults, AttributesAreValidatedBeforeAnythingIsSized) {
  // Copies Good() and applies one change, so each case differs from a valid record in one place
  // only.
  const auto with = [this](auto change) {
    SKvImageAttributes a = Good();
    change(a);
    return a;
  };
  const struct {
    const char* what;
    SKvImageAttributes a;
  } cases[] = {
      {"zero width", with([](SKvImageAttributes& a) { a.uiWidth = 0; })},
      {"12 bits in memory", with([](SKvImageAttributes& a) { a.uiBpcInMemory = 12; })},
      {"24 bits in memory", with([](SKvImageAttributes& a) { a.uiBpcInMemory = 24; })},
      {"significant above memory", with([](SKvImageAttributes& a) { a.uiBpcSignificant = 17; })},
      {"significant zero", with([](SKvImageAttributes& a) { a.uiBpcSignificant = 0; })},
      {"row bytes below a row", with([](SKvImageAttributes& a) { a.uiWidthBytes = 27; })},
      {"300 components", with([](SKvImageAttributes& a) {
         // The row of 7 x 300 x 2 bytes matches, so only the component count is wrong.
         a.uiComp = 300;
         a.uiWidthBytes = 7 * 300 * 2;
       })},
      {"samples beyond the cap", with([](SKvImageAttributes& a) {
         // 65536 x 65537 samples is one row more than 2^32; the 65536 x 65536 record below is
         // accepted, so the cap lies between the two.
         a.uiWidth = 65536;
         a.uiHeight = 65537;
         a.uiComp = 1;
         a.uiWidthBytes = 131072;
       })},
      {"wrapping row", with([](SKvImageAttributes& a) {
         // A row of 0x80000000 pixels x 2 components x 2 bytes is 2^33 bytes, which is 0 in 32
         // bits, so a 32-bit size check would pass the 4-byte row.
         a.uiWidth = 0x80000000u;
         a.uiComp = 2;
         a.uiWidthBytes = 4;
       })},
  };
  for (int version : {2, 3})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(version));
      kvtest::ReaderPtr reader = Open(version, {{AttributesName(version), Attributes(version, c.a)},
                                                {ImageDataSeqChunkName(0), PlaneChunk(Bytes(28))}});
      ASSERT_TRUE(reader);
      SKvImageAttributes read{};
      EXPECT_EQ(reader->GetImageAttributes(&read), KV_ERR_INVALID_DATA);
      Bytes plane(1 << 16);
      EXPECT_EQ(reader->GetImage(0, plane.data()), KV_ERR_INVALID_DATA);
      EXPECT_EQ(reader->GetImageToBuffer(0, 0, plane.data(), 64, 1), KV_ERR_INVALID_DATA);
      EXPECT_EQ(reader->GetScaledImage(0, 2, 2, 0, 0, 2, 2, plane.data(), 64, 0, nullptr, nullptr),
                KV_ERR_INVALID_DATA);
    }
  // Float samples are held in 32 bits only, integers never in 32.
  SKvImageAttributes floats = Good();
  // Good() holds 16 bits in memory, so marking it float is refused.
  floats.ePixelType = KV_PIXEL_TYPE_FLOAT;
  kvtest::ReaderPtr reader = Open(3, {{kImageAttributesLiteChunk, LiteAttributes(floats)}});
  SKvImageAttributes read{};
  EXPECT_EQ(reader->GetImageAttributes(&read), KV_ERR_INVALID_DATA);
  // A plane of 8 GiB: its size never wraps to 0 in 32 bits, so an empty
  // plane chunk is no plane.
  SKvImageAttributes huge = Good();
  // Unlike 65536 x 65537 above, this record is accepted; its only plane chunk is the bare 8-byte
  // prefix.
  huge.uiWidth = 65536;
  huge.uiHeight = 65536;
  huge.uiComp = 1;
  huge.uiWidthBytes = 131072;
  reader = Open(
      3, {{kImageAttributesLiteChunk, LiteAttributes(huge)}, {ImageDataSeqChunkName(0), Bytes(8)}});
  ASSERT_EQ(reader->GetImageAttributes(&read), KV_OK);
  Bytes plane(64);
  EXPECT_EQ(reader->GetImage(0, plane.data()), KV_ERR_INVALID_DATA);
}

// uiComp of 300 makes the record invalid. The sequence count of 9 and compression 0 decoded from
// it are still written to the caller's struct.
TEST_F(Nd2ReaderFaults, DecodedCountAndCompressionAreKeptEvenWhenRefused) {
  SKvImageAttributes a = Good(0);
  a.uiComp = 300;
  a.uiSequenceCount = 9;
  kvtest::ReaderPtr reader = Open(2, {{kImageAttributesChunk, XmlAttributes(a)}});
  SKvImageAttributes read{};
  EXPECT_EQ(reader->GetImageAttributes(&read), KV_ERR_INVALID_DATA);
  EXPECT_EQ(read.uiSequenceCount, 9u);
  EXPECT_EQ(read.eCompression, 0);
}

TEST_F(Nd2ReaderFaults, PlanesOfTheWrongLengthAreInvalid) {
  const SKvImageAttributes raw = Good(2);
  const SKvImageAttributes zlib = Good(0);
  const Bytes plane = kvtest::Nd2Plane(raw, 0);  // 7 x 5 x 2 components x 2 bytes
  Bytes shortPlane(plane.begin(), plane.end() - 1);
  Bytes longPlane = plane;
  longPlane.push_back(0);
  const Bytes packed = Zlib(plane);
  Bytes damaged = packed;
  // XOR 0x55 on the middle byte, inside the compressed data.
  damaged[damaged.size() / 2] ^= 0x55;
  // Dropping 6 bytes removes the 4-byte Adler-32 trailer and 2 bytes of compressed data.
  const Bytes truncated(packed.begin(), packed.end() - 6);
  // A plane one byte short or long is refused whether stored raw or compressed, so the decoded
  // length must equal the attributes' plane size exactly.
  const struct {
    const char* what;
    SKvImageAttributes a;
    Bytes chunk;
    int rc;
  } cases[] = {
      {"raw exact", raw, PlaneChunk(plane), KV_OK},
      {"raw short", raw, PlaneChunk(shortPlane), KV_ERR_INVALID_DATA},
      {"raw long", raw, PlaneChunk(longPlane), KV_ERR_INVALID_DATA},
      {"prefix only", raw, Bytes(8), KV_ERR_INVALID_DATA},
      {"shorter than the prefix", raw, Bytes(5), KV_ERR_INVALID_DATA},
      {"zlib exact", zlib, PlaneChunk(packed), KV_OK},
      {"zlib short", zlib, PlaneChunk(Zlib(shortPlane)), KV_ERR_INVALID_DATA},
      {"zlib long", zlib, PlaneChunk(Zlib(longPlane)), KV_ERR_INVALID_DATA},
      {"zlib damaged", zlib, PlaneChunk(damaged), KV_ERR_INVALID_DATA},
      {"zlib truncated", zlib, PlaneChunk(truncated), KV_ERR_INVALID_DATA},
  };
  for (int version : {2, 3})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(version));
      kvtest::ReaderPtr reader = Open(version, {{AttributesName(version), Attributes(version, c.a)},
                                                {ImageDataSeqChunkName(0), c.chunk}});
      // 64 bytes of 0xCC after the plane guard against writes past its end.
      Bytes out(plane.size() + 64, 0xCC);
      EXPECT_EQ(reader->GetImage(0, out.data()), c.rc);
      if (c.rc == KV_OK) {
        EXPECT_TRUE(std::equal(plane.begin(), plane.end(), out.begin()));
      }
      // Nothing is written past the plane, whatever the stream holds.
      EXPECT_EQ(Bytes(out.end() - 64, out.end()), Bytes(64, 0xCC));
      Bytes rows(7 * 4 * 5);
      // Only raw planes are also read through GetScaledImage, because compressed files without a
      // thumbnail refuse scaled reads; the scaled result must match the whole-plane result.
      if (c.a.eCompression == 2) {
        EXPECT_EQ(reader->GetScaledImage(0, 7, 5, 0, 0, 7, 5, rows.data(), 28, 0, nullptr, nullptr),
                  c.rc);
      }
    }
}

TEST_F(Nd2ReaderFaults, SingleComponentsUseTheSampleWidthInMemory) {
  // 8 significant bits held in 16-bit samples: two bytes a sample.
  SKvImageAttributes a = Good(2);
  a.uiBpcSignificant = 8;
  const Bytes plane = kvtest::Nd2Plane(a, 0);
  for (int version : {2, 3}) {
    kvtest::ReaderPtr reader = Open(version, {{AttributesName(version), Attributes(version, a)},
                                              {ImageDataSeqChunkName(0), PlaneChunk(plane)}});
    Bytes out(7 * 2 * 5, 0);
    // Component 1 is copied with a step of 1 into rows of 7 x 2 = 14 bytes; in the source it sits
    // 2 bytes into each 4-byte pixel of a 28-byte row.
    ASSERT_EQ(reader->GetImageToBuffer(0, 1, out.data(), 14, 1), KV_OK);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 7; ++x)
        EXPECT_EQ(std::memcmp(out.data() + y * 14 + x * 2, plane.data() + y * 28 + x * 4 + 2, 2),
                  0);
    // Destination rows too short for the samples are refused.
    EXPECT_EQ(reader->GetImageToBuffer(0, 1, out.data(), 13, 1), KV_ERR_ARGUMENT);
  }
}

TEST_F(Nd2ReaderFaults, UnknownTimesStayUnknown) {
  // -1.0 marks an unknown time; four cached times cover five sequences.
  const double times[] = {-1.0, 20.0, -1.0, 35.0};
  CKvByteArray encoded(64);
  EncodeAcqTimes(times, 4, &encoded);
  SKvPictureMetadata md;
  md.dTimeMSec = 7.0;
  md.dTimeAbsolute = 7.0;
  CKvLiteVariantW writer;
  KV_LiteVariantFromPictureMetadata(&writer, &md);
  CKvLiteVariantR record;
  writer.DetachToReader(record);
  SKvImageAttributes a = Good();
  a.uiSequenceCount = 5;
  // The only metadata record is named for sequence 2 and carries 7.0 for both times.
  kvtest::ReaderPtr reader = Open(3, {{kImageAttributesLiteChunk, LiteAttributes(a)},
                                      {"ImageMetadataSeqLV|2!", FromArray(record)},
                                      {"CustomData|AcqTimesCache!", FromArray(encoded)}});
  const struct {
    uint32_t seq;
    double msec, absolute;
  } cases[] = {{0, -1.0, -1.0}, {1, 20.0, -1.0}, {2, -1.0, -1.0}, {3, 35.0, -1.0}, {4, 7.0, 7.0}};
  for (const auto& c : cases) {
    SKvPictureMetadata read;
    ASSERT_EQ(reader->GetPictureMetadata(c.seq, &read), KV_OK);
    EXPECT_EQ(read.dTimeMSec, c.msec) << c.seq;
    EXPECT_EQ(read.dTimeAbsolute, c.absolute) << c.seq;
  }
}

// RepairAcqTimes returns true only when it rewrote the array. Unknown times are skipped in the
// order check. Once a known time lies below an earlier known one, every known time becomes its
// index x 100 and unknown ones stay -1, so {10, -1, 5} becomes {0, -1, 200}.
TEST(Nd2AcqTimesRepair, OnlyKnownTimesThatRunBackwards) {
  const struct {
    std::vector<double> in, out;
  } cases[] = {
      {{10.0, -1.0, 20.0}, {10.0, -1.0, 20.0}},  // an unknown time is no step back
      {{10.0, 10.0, 12.0}, {10.0, 10.0, 12.0}},  // equal times are fine
      {{-1.0, -1.0}, {-1.0, -1.0}},
      {{10.0, -1.0, 5.0}, {0.0, -1.0, 200.0}},  // really backwards: nominal spacing
      {{30.0, 20.0, 10.0}, {0.0, 100.0, 200.0}},
  };
  for (const auto& c : cases) {
    std::vector<double> times = c.in;
    EXPECT_EQ(RepairAcqTimes(times.data(), times.size()), c.in != c.out);
    EXPECT_EQ(times, c.out);
  }
}

// The only metadata record is named for sequence 3 of 6, yet every sequence, the lower ones
// included, reads its calibration and time.
TEST_F(Nd2ReaderFaults, TemplateOfTheLowestStoredSequence) {
  SKvPictureMetadata md;
  md.dCalibration = 0.5;
  md.dTimeMSec = 33.0;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  ASSERT_EQ(KV_VariantFromPictureMetadata(&tree, &md), KV_OK);
  SKvImageAttributes a = Good();
  a.uiSequenceCount = 6;
  kvtest::ReaderPtr reader =
      Open(2, {{kImageAttributesChunk, XmlAttributes(a)}, {"ImageMetadataSeq|3!", XmlOf(tree)}});
  for (uint32_t seq = 0; seq < 6; ++seq) {
    SKvPictureMetadata read;
    ASSERT_EQ(reader->GetPictureMetadata(seq, &read), KV_OK);
    EXPECT_EQ(read.dCalibration, 0.5);
    EXPECT_EQ(read.dTimeMSec, 33.0);
  }
  // Records only at or past the count: the search fails, every time.
  a.uiSequenceCount = 3;
  // With a count of 3, the empty record named for sequence 3 lies at the count, so sequences 0 and
  // 1 find no template.
  reader = Open(3, {{kImageAttributesLiteChunk, LiteAttributes(a)}, {"ImageMetadataSeqLV|3!", {}}});
  SKvPictureMetadata read;
  EXPECT_EQ(reader->GetPictureMetadata(0, &read), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(reader->GetPictureMetadata(1, &read), KV_ERR_NOT_PRESENT);
  // A count of four billion costs no more than the names the file holds.
  a.uiSequenceCount = UINT32_MAX;
  // No metadata chunk at all, with the largest possible count.
  reader = Open(2, {{kImageAttributesChunk, XmlAttributes(a)}});
  EXPECT_EQ(reader->GetPictureMetadata(0, &read), KV_ERR_NOT_PRESENT);
}

TEST_F(Nd2ReaderFaults, AbsentItemsOfTheAttributeRecords) {
  // Version 3 without "ePixelType" and "eCompression": pixel type 1, zlib.
  CKvLiteVariantW writer;
  // A lite record without ePixelType, eCompression or uiSequenceCount.
  writer.StartLevel(L"SKvImageAttributes");
  writer.AddUInt32(7, L"uiWidth");
  writer.AddUInt32(14, L"uiWidthBytes");
  writer.AddUInt32(5, L"uiHeight");
  writer.AddUInt32(1, L"uiComp");
  writer.AddInt32(16, L"uiBpcInMemory");
  writer.AddInt32(12, L"uiBpcSignificant");
  writer.EndLevel();
  CKvLiteVariantR record;
  writer.DetachToReader(record);
  kvtest::ReaderPtr reader = Open(3, {{kImageAttributesLiteChunk, FromArray(record)}});
  SKvImageAttributes read{};
  // Preset values show which fields the read overwrites: pixel type and compression take 1 and 0,
  // and the sequence count stays 77.
  read.ePixelType = 5;
  read.eCompression = 2;
  read.uiSequenceCount = 77;
  ASSERT_EQ(reader->GetImageAttributes(&read), KV_OK);
  EXPECT_EQ(read.ePixelType, 1);
  EXPECT_EQ(read.eCompression, 0);
  EXPECT_EQ(read.uiSequenceCount, 77u);
  // Version 2 stores no pixel type and keeps what is missing.
  CKvVariant tree;
  tree.EnableTypeChange(true);
  // A version 2 tree of six unsigned items with no pixel type.
  for (const auto& [name, value] :
       std::vector<std::pair<const wchar_t*, uint32_t>>{{L"uiWidth", 7},
                                                        {L"uiWidthBytes", 14},
                                                        {L"uiHeight", 5},
                                                        {L"uiComp", 1},
                                                        {L"uiBpcInMemory", 8},
                                                        {L"uiBpcSignificant", 8}})
    tree.AddItem(CKvVariant(kv_uint32{value}, CKvStringW(name)));
  reader = Open(2, {{kImageAttributesChunk, XmlOf(tree)}});
  read.ePixelType = 5;
  ASSERT_EQ(reader->GetImageAttributes(&read), KV_OK);
  EXPECT_EQ(read.ePixelType, 5);
  EXPECT_EQ(read.uiSequenceCount, 77u);
  // A record that is not there at all.
  reader = Open(3, {{kImageAttributesLiteChunk, {1, 2, 3}}});
  EXPECT_EQ(reader->GetImageAttributes(&read), KV_ERR_INVALID_DATA);
  reader = Open(3, {});
  EXPECT_EQ(reader->GetImageAttributes(&read), KV_ERR_NOT_PRESENT);
}

TEST_F(Nd2ReaderFaults, LiteEventsComeFirst) {
  SKvExperimentRecord events;
  SKvExperimentEvent event;
  event.Init(7, L"lite", nullptr, 0, 1.0);
  events.AddEvent(event);
  CKvLiteVariantW writer;
  ASSERT_EQ(KV_ExperimentRecordToLiteVariant(writer, events), KV_OK);
  CKvLiteVariantR lite;
  writer.DetachToReader(lite);
  // The XML events chunk holds only "<x", so reading the "lite" description shows that the lite
  // chunk is the one used.
  kvtest::ReaderPtr reader =
      Open(3, {{kImageEventsLiteChunk, FromArray(lite)}, {kImageEventsChunk, Bytes{'<', 'x'}}});
  SKvExperimentRecord read;
  ASSERT_EQ(reader->GetEvents(&read), KV_OK);
  ASSERT_EQ(read.uiCount, 1u);
  EXPECT_STREQ(read.pEvents[0].wsDescription, L"lite");
}

// A thumbnail record of width x height pixels of comps components at bpc
// bits, sample (x, y, c) = x + 2y + c (low byte), pixelBytes of pData.
Bytes Thumbnail(uint32_t width, uint32_t height, uint32_t comps, uint32_t bpc,
                int64_t pixelBytes = -1) {
  // Sample width is 1 byte up to 8 bits, 2 up to 16 and 4 above, so rowBytes = width x comps x
  // sample.
  const uint32_t sample = bpc <= 8 ? 1 : bpc <= 16 ? 2 : 4;
  const uint32_t rowBytes = width * comps * sample;
  Bytes pixels(uint64_t{rowBytes} * height);
  // Only the low byte of each sample is set; the other bytes stay zero.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < comps; ++c)
        pixels[y * rowBytes + (x * comps + c) * sample] = static_cast<uint8_t>(x + 2 * y + c);
  // pixelBytes cuts or pads pData apart from the stated dimensions, giving records whose pixels do
  // not match them.
  if (pixelBytes >= 0) pixels.resize(pixelBytes);
  CKvLiteVariantW writer;
  writer.StartLevel(L"Thumbnail");
  writer.AddUInt32(comps, L"uiComp");
  writer.AddInt32(static_cast<int32_t>(bpc), L"uiBpc");
  writer.AddUInt32(rowBytes, L"uiWidthBytes");
  writer.AddUInt32(height, L"uiHeight");
  writer.AddUInt32(width, L"uiWidth");
  writer.AddBytes(pixels.data(), pixels.size(), L"pData");
  writer.EndLevel();
  CKvLiteVariantR record;
  writer.DetachToReader(record);
  return FromArray(record);
}

TEST_F(Nd2ReaderFaults, ScaledReadsOfCompressedFilesUseTheThumbnail) {
  // A 2048 x 2048 zlib image of one 16-bit component, 4096 bytes a row, with a 256 x 256 8-bit
  // thumbnail.
  SKvImageAttributes a = Good(0);
  a.uiWidth = 2048;
  a.uiHeight = 2048;
  a.uiComp = 1;
  a.uiWidthBytes = 4096;
  kvtest::ReaderPtr reader = Open(3, {{kImageAttributesLiteChunk, LiteAttributes(a)},
                                      {"CustomData|Thumbnail_V1_0!", Thumbnail(256, 256, 1, 8)}});
  Bytes out(128 * 128, 0);
  // The whole image at 128 x 128 comes from the thumbnail at half size. Output column j maps to
  // floor((j + 0.5) x 2) = 2j + 1, so pixel (i, j) holds (2j + 1) + 2(2i + 1) cut to a byte.
  ASSERT_EQ(
      reader->GetScaledImage(0, 128, 128, 0, 0, 128, 128, out.data(), 128, 0, nullptr, nullptr),
      KV_OK);
  // Columns and rows 1, 3, 5, ... of the thumbnail by the centre rule.
  for (uint32_t i = 0; i < 128; ++i)
    for (uint32_t j = 0; j < 128; ++j)
      ASSERT_EQ(out[i * 128 + j], static_cast<uint8_t>((2 * j + 1) + 2 * (2 * i + 1)))
          << i << "," << j;
  // For this compressed file, a window 64 wide out of a 128-wide request is refused.
  EXPECT_EQ(
      reader->GetScaledImage(0, 128, 128, 0, 0, 64, 128, out.data(), 128, 0, nullptr, nullptr),
      KV_ERR_NOT_SUPPORTED);

  // Thumbnails that do not add up never reach the caller.
  const struct {
    const char* what;
    Bytes record;
    int rc;
  } cases[] = {
      {"short pixels", Thumbnail(16, 16, 1, 8, 16 * 16 - 1), KV_ERR_NOT_SUPPORTED},
      {"no bits", Thumbnail(16, 16, 1, 0), KV_ERR_NOT_SUPPORTED},
      {"40 bits", Thumbnail(16, 16, 1, 40), KV_ERR_NOT_SUPPORTED},
      {"250 bits", Thumbnail(16, 16, 1, 250), KV_ERR_NOT_SUPPORTED},
      {"24 bits", Thumbnail(16, 16, 1, 24), KV_ERR_NOT_SUPPORTED},
      {"12 bits in two bytes", Thumbnail(16, 16, 1, 12), KV_OK},
      {"not a record", Bytes{1, 2, 3}, KV_ERR_NOT_SUPPORTED},
  };
  // Each thumbnail goes with the same 2048 x 2048 attributes. Only "12 bits in two bytes" is read;
  // 24 bits, no bits, over 32 bits, short pixels and a non-record are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reader = Open(3, {{kImageAttributesLiteChunk, LiteAttributes(a)},
                      {"CustomData|Thumbnail_V1_0!", c.record}});
    // Room for 16 x 16 samples of up to two bytes, 32 bytes a row.
    Bytes small(16 * 16 * 2, 0);
    EXPECT_EQ(
        reader->GetScaledImage(0, 16, 16, 0, 0, 16, 16, small.data(), 32, 0, nullptr, nullptr),
        c.rc);
  }
}

TEST_F(Nd2ReaderFaults, OneBitImageOfTheWrongSize) {
  SKvImageAttributes a = Good();  // 7 x 5: 4 bytes a row, 20 bytes
  for (int version : {2, 3}) {
    // Only a one-bit chunk of exactly 20 bytes is read; one byte less or more is INVALID_DATA.
    for (const auto& [size, rc] : std::vector<std::pair<size_t, int>>{
             {20, KV_OK}, {19, KV_ERR_INVALID_DATA}, {21, KV_ERR_INVALID_DATA}}) {
      kvtest::ReaderPtr reader = Open(version, {{AttributesName(version), Attributes(version, a)},
                                                {kImageBinaryChunk, Bytes(size, 0xF0)}});
      Bytes out(64, 0);
      EXPECT_EQ(reader->GetBinaryImage(out.data()), rc) << size;
    }
    // Without a binary chunk the one-bit image is not present.
    kvtest::ReaderPtr reader = Open(version, {{AttributesName(version), Attributes(version, a)}});
    Bytes out(64);
    EXPECT_EQ(reader->GetBinaryImage(out.data()), KV_ERR_NOT_PRESENT);
  }
}

}  // namespace
