// Chunk names and the payloads of plane, times-cache and one-bit chunks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_binary_image.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_plane_chunk.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using namespace kv::detail;

TEST(Nd2ChunkNames, SequenceNames) {
  EXPECT_EQ(ImageDataSeqChunkName(0), "ImageDataSeq|0!");
  EXPECT_EQ(ImageDataSeqChunkName(4294967295u), "ImageDataSeq|4294967295!");
  EXPECT_EQ(ImageMetadataSeqChunkName(12, false), "ImageMetadataSeq|12!");
  EXPECT_EQ(ImageMetadataSeqChunkName(12, true), "ImageMetadataSeqLV|12!");
  EXPECT_EQ(ImageCalibrationChunkName(3), "ImageCalibration|3!");

  struct Case {
    const char* name;
    bool parses;
    uint32_t seq;
  };
  // Parsing is strict. The number must fit in uint32_t, with no sign, and '!' must follow it
  // directly. Another family's name, even one sharing the prefix, is refused.
  const Case cases[] = {
      {"ImageDataSeq|0!", true, 0},           {"ImageDataSeq|4294967295!", true, 4294967295u},
      {"ImageDataSeq|4294967296!", false, 0}, {"ImageDataSeq|!", false, 0},
      {"ImageDataSeq|-1!", false, 0},         {"ImageDataSeq|+1!", false, 0},
      {"ImageDataSeq|1", false, 0},           {"ImageDataSeq|1x!", false, 0},
      {"ImageDataSeqLV|1!", false, 0},        {"CustomDataSeq|x|1!", false, 0}};
  for (const Case& c : cases) {
    // 77 is a marker: seq is checked only when parsing succeeds.
    uint32_t seq = 77;
    EXPECT_EQ(ParseImageDataSeqChunkName(c.name, &seq), c.parses) << c.name;
    if (c.parses) {
      EXPECT_EQ(seq, c.seq) << c.name;
    }
  }
}

TEST(Nd2ChunkNames, CustomDataNames) {
  std::string out;
  // The fourth argument selects writing (true) or reading (false); only writing refuses '|', as
  // tested below.
  ASSERT_EQ(CustomDataChunkName(KvCustomDataFamily::Bytes, L"AcqTimesCache", 0, true, &out), KV_OK);
  EXPECT_EQ(out, "CustomData|AcqTimesCache!");
  ASSERT_EQ(CustomDataChunkName(KvCustomDataFamily::BytesSeq, L"STREAM_1_2", 7, true, &out), KV_OK);
  EXPECT_EQ(out, "CustomDataSeq|STREAM_1_2|7!");
  // Names become UTF-8: é gives two bytes, and a code point beyond the 16-bit range gives four.
  ASSERT_EQ(CustomDataChunkName(KvCustomDataFamily::Variant, L"caf\u00e9", 0, true, &out), KV_OK);
  EXPECT_EQ(out, "CustomDataVar|caf\xC3\xA9!");
  ASSERT_EQ(CustomDataChunkName(KvCustomDataFamily::VariantSeq, L"\U0001F600", 2, true, &out),
            KV_OK);
  EXPECT_EQ(out, "CustomDataVarSeq|\xF0\x9F\x98\x80|2!");

  // 0x110000 is one past the largest Unicode code point, so it has no UTF-8 form.
  const wchar_t beyond[] = {L'a', static_cast<wchar_t>(0x110000), 0};
  // Null, empty, any '!' and an out-of-range code point are refused for reading and writing alike.
  for (const wchar_t* bad : {static_cast<const wchar_t*>(nullptr), L"", L"a!b", L"end!", beyond}) {
    EXPECT_EQ(CustomDataChunkName(KvCustomDataFamily::Bytes, bad, 0, false, &out), KV_ERR_ARGUMENT);
    EXPECT_EQ(CustomDataChunkName(KvCustomDataFamily::BytesSeq, bad, 0, true, &out),
              KV_ERR_ARGUMENT);
  }
  // '|' separates the parts of a name: refused for writing, found for reading.
  EXPECT_EQ(CustomDataChunkName(KvCustomDataFamily::BytesSeq, L"a|1", 2, true, &out),
            KV_ERR_ARGUMENT);
  ASSERT_EQ(CustomDataChunkName(KvCustomDataFamily::BytesSeq, L"a|1", 2, false, &out), KV_OK);
  EXPECT_EQ(out, "CustomDataSeq|a|1|2!");

  // A chunk name a map entry cannot hold is refused for writing at once, not
  // by the container later: "CustomData|" leaves 500 bytes of the 511.
  const std::wstring longest(250, L'\u00e9');  // two UTF-8 bytes each
  // 250 two-byte characters are exactly 500 UTF-8 bytes, so this name just fits.
  EXPECT_EQ(CustomDataChunkName(KvCustomDataFamily::Bytes, longest.c_str(), 0, true, &out), KV_OK);
  EXPECT_TRUE(IsWritableCustomDataName(longest.c_str()));
  const std::wstring longer = longest + L"x";
  // out is preset so a refusal can be seen to leave it untouched.
  out = "kept";
  EXPECT_EQ(CustomDataChunkName(KvCustomDataFamily::Bytes, longer.c_str(), 0, true, &out),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(IsWritableCustomDataName(longer.c_str()));
  // The length limit applies only to writing; a reader may still look such a name up.
  EXPECT_EQ(CustomDataChunkName(KvCustomDataFamily::Bytes, longer.c_str(), 0, false, &out), KV_OK);
}

TEST(Nd2PlaneChunk, CompressionLevels) {
  const struct {
    double param;
    int level;
  } cases[] = {{0.5, 6},
               {-3.0, 6},
               {0.0, 6},
               {12.0, 9},
               {1.0, 1},
               {9.99, 9},
               {5.7, 5},
               {9.0, 9},
               {1e300, 9},
               {-1e300, 6},
               {std::nan(""), 6},
               {std::numeric_limits<double>::infinity(), 9},
               {-std::numeric_limits<double>::infinity(), 6}};
  // From the table: values below 1, NaN and minus infinity give 6. From 1 up, the value is
  // truncated (5.7 gives 5), and anything at or above 9 gives 9.
  for (const auto& c : cases) EXPECT_EQ(CompressionLevelFromParam(c.param), c.level) << c.param;
}

std::vector<uint8_t> PlaneBytes(size_t size) {
  std::vector<uint8_t> v(size);
  // Bytes follow (i*i) >> 3 truncated to 8 bits, which varies enough to catch misplaced data yet
  // still compresses.
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t((i * i) >> 3);
  return v;
}

TEST(Nd2PlaneChunk, RoundTripThroughTheContainer) {
  kvtest::TempDir dir;
  const std::string path = dir.file("planes.nd2");
  // 640 x 480 at 2 bytes a pixel: 1280 bytes a row, 614400 in all.
  const std::vector<uint8_t> plane = PlaneBytes(640 * 480 * 2);
  uint8_t time[kPlaneTimePrefixSize];
  EncodePlaneTime(1234.5, time);
  {
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    ASSERT_EQ(writer.OpenFile(kvtest::Wide(path).c_str(), false, false, &version), KV_OK);
    CKvByteArray packed(4096);
    // A parameter of 0.0 means level 6, by the table above.
    ASSERT_EQ(CompressPlane(plane.data(), plane.size(), 0.0, &packed), KV_OK);
    EXPECT_LT(packed.GetSize(), plane.size());
    ASSERT_EQ(writer.WriteChunk(time, 8, static_cast<const uint8_t*>(packed.GetData()),
                                uint32_t(packed.GetSize()), ImageDataSeqChunkName(0).c_str()),
              KV_OK);
    // Sequence 1 is stored raw, with the same 8-byte time prefix, so both decode paths are
    // covered.
    ASSERT_EQ(writer.WriteChunk(time, 8, plane.data(), uint32_t(plane.size()),
                                ImageDataSeqChunkName(1).c_str()),
              KV_OK);
    ASSERT_EQ(writer.Finalize(), KV_OK);
  }
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(kvtest::Wide(path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray chunk(4096);
  std::vector<uint8_t> out(plane.size());
  for (uint32_t seq : {0u, 1u}) {
    ASSERT_EQ(reader.GetChunk(&chunk, ImageDataSeqChunkName(seq).c_str()), KV_OK);
    EXPECT_EQ(DecodePlaneTime(static_cast<const uint8_t*>(chunk.GetData())), 1234.5);
    std::fill(out.begin(), out.end(), 0);
    // The fourth argument says whether the chunk is compressed; it matches how each sequence was
    // written.
    ASSERT_EQ(DecodePlaneChunk(chunk.GetData(), chunk.GetSize(), seq == 0, out.data(), out.size()),
              KV_OK);
    EXPECT_TRUE(out == plane) << seq;
  }
  // A raw row is found at 8 + r x row bytes.
  SKvChunkHeader cache{};
  ASSERT_EQ(
      reader.GetChunkPart(&cache, &chunk, 8 + 100 * 1280, 1280, ImageDataSeqChunkName(1).c_str()),
      KV_OK);
  EXPECT_EQ(std::memcmp(chunk.GetData(), plane.data() + 100 * 1280, 1280), 0);
  reader.Finalize();
}

TEST(Nd2PlaneChunk, DamagedPlanes) {
  const std::vector<uint8_t> plane = PlaneBytes(5000);
  CKvByteArray packed(4096);
  ASSERT_EQ(CompressPlane(plane.data(), plane.size(), 9.0, &packed), KV_OK);
  std::vector<uint8_t> chunk(8, 0);
  chunk.insert(chunk.end(), static_cast<const uint8_t*>(packed.GetData()),
               static_cast<const uint8_t*>(packed.GetData()) + packed.GetSize());
  std::vector<uint8_t> out(5000);

  std::vector<uint8_t> damaged = chunk;
  // A byte near the middle of the compressed stream is inverted.
  damaged[8 + damaged.size() / 2 - 4] ^= 0xFF;
  EXPECT_EQ(DecodePlaneChunk(damaged.data(), damaged.size(), true, out.data(), out.size()),
            KV_ERR_INVALID_DATA);
  // More pixels than the plane holds, compressed or raw.
  EXPECT_EQ(DecodePlaneChunk(chunk.data(), chunk.size(), true, out.data(), 4999),
            KV_ERR_INVALID_DATA);
  std::vector<uint8_t> raw(8 + 5001, 1);
  EXPECT_EQ(DecodePlaneChunk(raw.data(), raw.size(), false, out.data(), out.size()),
            KV_ERR_INVALID_DATA);
  // 7 bytes cannot even hold the 8-byte time prefix.
  EXPECT_EQ(DecodePlaneChunk(raw.data(), 7, false, out.data(), out.size()), KV_ERR_INVALID_DATA);
  // Fewer pixels than the plane holds: never a plane with stale bytes.
  std::vector<uint8_t> larger(5001);
  // The output asks for 5001 bytes while the stream gives 5000, so the call fails instead of
  // leaving a byte unwritten.
  EXPECT_EQ(DecodePlaneChunk(chunk.data(), chunk.size(), true, larger.data(), larger.size()),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(DecodePlaneChunk(raw.data(), 8 + 4999, false, out.data(), out.size()),
            KV_ERR_INVALID_DATA);
  // A raw plane is returned as stored.
  ASSERT_EQ(DecodePlaneChunk(raw.data(), 8 + 5000, false, out.data(), out.size()), KV_OK);
  EXPECT_EQ(out[4999], 1);
}

TEST(Nd2AcqTimes, RoundTrip) {
  const double times[] = {0.0, -1.0, 33.25, 1e9};
  CKvByteArray bytes(1024);
  ASSERT_EQ(EncodeAcqTimes(times, 4, &bytes), KV_OK);
  // Four doubles of 8 bytes each.
  ASSERT_EQ(bytes.GetSize(), 32u);
  const auto* b = static_cast<const uint8_t*>(bytes.GetData());
  EXPECT_EQ(b[8 + 7], 0xBF);  // -1.0, little-endian: 00 .. 00 F0 BF
  EXPECT_EQ(b[8 + 6], 0xF0);
  EXPECT_EQ(DecodeAcqTimes(bytes.GetData(), 32), std::vector<double>(times, times + 4));
  // A trailing partial double is dropped: 31 bytes give 3 times.
  EXPECT_EQ(DecodeAcqTimes(bytes.GetData(), 31).size(), 3u);
  EXPECT_TRUE(DecodeAcqTimes(nullptr, 16).empty());
  // A zero count with a null array is accepted and empties the output.
  ASSERT_EQ(EncodeAcqTimes(nullptr, 0, &bytes), KV_OK);
  EXPECT_EQ(bytes.GetSize(), 0u);
}

TEST(Nd2BinaryImage, RowBytes) {
  EXPECT_EQ(BinaryImageRowBytes(0), 0u);
  EXPECT_EQ(BinaryImageRowBytes(1), 4u);
  EXPECT_EQ(BinaryImageRowBytes(32), 4u);
  // Rows round up to whole 32-bit words: 33 bits need 2 words, so 8 bytes.
  EXPECT_EQ(BinaryImageRowBytes(33), 8u);
  // The largest width must not overflow: 0xFFFFFFFF bits round up to 2^27 words, 0x20000000 bytes.
  EXPECT_EQ(BinaryImageRowBytes(0xFFFFFFFFu), 0x20000000u);
  // The full size is row bytes times height, kept in 64 bits.
  EXPECT_EQ(BinaryImageSize(0xFFFFFFFFu, 0xFFFFFFFFu), uint64_t(0x20000000u) * 0xFFFFFFFFu);
}

}  // namespace
