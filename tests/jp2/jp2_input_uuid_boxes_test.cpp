// The custom-data and binary-layer boxes read at open: many names, one name
// in many boxes, per-frame items and a large blob come back whole, through
// the box map and by walking the boxes alike.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_subtypes.h"
#include "metadata/library_startup.h"
#include "nd2/image_file.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_nd_file_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::Bytes;

// Payload layout is the name's bytes, a zero byte, the frame bytes if any, then the data;
// `Named("per", {11}, {1, 0, 0, 0})` gives 'p', 'e', 'r', 0, 1, 0, 0, 0, 11.
Bytes Named(const std::string& name, const Bytes& data, const Bytes& frame = {}) {
  Bytes payload(name.begin(), name.end());
  payload.push_back(0);
  payload.insert(payload.end(), frame.begin(), frame.end());
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

// Copies the array into a vector; a null data pointer yields an empty vector, so an empty result
// compares equal to `Bytes{}`.
Bytes Bytes2(const CKvByteArray& array) {
  const auto* data = static_cast<const uint8_t*>(array.GetData());
  return data != nullptr ? Bytes(data, data + array.GetSize()) : Bytes();
}

TEST(Jp2InputUuidBoxes, ManyNamesRepeatedNamesFramesAndALargeBlobComeBackWhole) {
  InitLibraryAndRecordTemplates();
  kvtest::TempDir dir;
  uint8_t samples[16] = {};
  kvtest::NdFileSpec spec;
  spec.codestreams = {kvtest::EncodeCodestream(4, 4, 1, 8, samples),
                      kvtest::EncodeCodestream(4, 4, 1, 8, samples)};
  // 3000 distinct names, each carrying the low and high byte of its index: item1234 carries {0xD2,
  // 0x04}.
  for (int i = 0; i < 3000; ++i)
    spec.uuids.push_back({jp2_subtype_custom_data, jp2_uuid_custom_data,
                          Named("item" + std::to_string(i), {uint8_t(i), uint8_t(i >> 8)})});
  // One name over many boxes gathers their payloads in order.
  Bytes gathered;
  for (int i = 0; i < 500; ++i) {
    // Piece lengths cycle through 1 to 7 and each piece is filled with the low byte of i, e.g. i =
    // 8 gives two bytes of 8; `gathered` holds the pieces in the order their boxes are written.
    const Bytes piece(size_t(i % 7) + 1, uint8_t(i));
    gathered.insert(gathered.end(), piece.begin(), piece.end());
    spec.uuids.push_back({jp2_subtype_custom_data, jp2_uuid_custom_data, Named("many", piece)});
  }
  // The fixed seed makes the 3 × 2^20 = 3,145,728-byte blob identical on every run.
  std::mt19937 random(7);
  Bytes large(size_t(3) << 20);
  for (uint8_t& b : large) b = uint8_t(random());
  spec.uuids.push_back({jp2_subtype_custom_data, jp2_uuid_custom_data, Named("blob", large)});
  // Per frame: frames 1 and 0 of one name; a frame the file lacks is left out.
  for (const uint8_t frame : {1, 0, 5})
    spec.uuids.push_back({jp2_subtype_custom_data_seq, jp2_uuid_custom_data_seq,
                          Named("per", {uint8_t(10 + frame)}, {frame, 0, 0, 0})});
  // A binary-layer box with three raw bytes and no name, written among the custom-data boxes.
  spec.uuids.push_back({jp2_subtype_binary_layers, jp2_uuid_binary_layers, {1, 2, 3}});

  CKvImageFormatND nd;
  // Each layout is written to its own file, so the reader finds the boxes once through the box map
  // and once by walking the boxes.
  for (const bool withMap : {true, false}) {
    SCOPED_TRACE(withMap);
    spec.with_map = withMap;
    const std::string path = dir.file(withMap ? "mapped.nd2" : "walked.nd2");
    ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
    IKvInputImageFile* reader = nullptr;
    ASSERT_EQ(nd.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader), KV_OK);
    // One array is reused for every query, so each call must replace its contents; leftovers from
    // an earlier call would break the comparisons.
    CKvByteArray bytes(64);
    // The first, a middle and the last of the 3000 names.
    for (const int i : {0, 1234, 2999}) {
      const std::wstring name = L"item" + std::to_wstring(i);
      ASSERT_EQ(reader->GetCustomData(name.c_str(), &bytes), KV_OK);
      EXPECT_EQ(Bytes2(bytes), (Bytes{uint8_t(i), uint8_t(i >> 8)}));
    }
    ASSERT_EQ(reader->GetCustomData(L"many", &bytes), KV_OK);
    EXPECT_EQ(Bytes2(bytes), gathered);
    ASSERT_EQ(reader->GetCustomData(L"blob", &bytes), KV_OK);
    // Compared with == inside `EXPECT_TRUE`, so a failure does not print two 3 MiB vectors, as
    // `EXPECT_EQ` would.
    EXPECT_TRUE(Bytes2(bytes) == large);
    for (const uint8_t frame : {0, 1}) {
      ASSERT_EQ(reader->GetCustomDataSeq(L"per", frame, &bytes), KV_OK);
      EXPECT_EQ(Bytes2(bytes), Bytes{uint8_t(10 + frame)});
    }
    // Frame 5 has a box, but the file holds only two code-streams, so that item is not returned.
    EXPECT_NE(reader->GetCustomDataSeq(L"per", 5, &bytes), KV_OK);
    reader->Release();
  }
}

}  // namespace
