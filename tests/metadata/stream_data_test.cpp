/*
 * Exercises the stream-data record, which keeps its streams in five per-kind lists: adding and
 * updating entries, converting the record to a variant and back, and loading it from a fake image
 * file. FileWith stores the record's variant under the custom-data name StreamDataV1_0. The tests
 * then add sequence blocks keyed by a stream name and a sequence index, each built by CountBlock
 * with a little-endian 32-bit sample count at its start. Loading reads the stored description
 * first, then looks up the blocks of each sequenced stream, drops the streams that fail and keeps
 * the digital values.
 */
#include "metadata/stream_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/variant.h"
#include "support/fake_image_file.h"

namespace {

// Keys in list order, so a comparison checks both which entries remain and in what order.
std::vector<std::wstring> Keys(const std::vector<SKvStreamDataItem>& list) {
  std::vector<std::wstring> keys;
  for (const SKvStreamDataItem& item : list) keys.emplace_back(item.wsKey.GetString());
  return keys;
}

TEST(StreamData, AddAndUpdateStreams) {
  SKvStreamData data;
  SKvStreamDataItem out;
  uint32_t index = 99;
  // Kind 7 lands in Vector_StreamAnalog; the returned index is the position within that kind's
  // list, so the first entry gives 0 and o1 below gets 1 because o0 precedes it.
  ASSERT_EQ(data.AddStream(7, L"k0", L"d", L"c", L"V", &out, &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Keys(data.Vector_StreamAnalog), std::vector<std::wstring>{L"k0"});
  // A new entry starts with iSeqMaxIndex -1, the value the loading test treats as having no
  // sequence data.
  EXPECT_EQ(out.iSeqMaxIndex, -1);
  EXPECT_EQ(out.uiReserved, 8u);
  data.AddStream(SKvStreamData::KIND_OTHER, L"o0", L"", L"", L"");
  data.AddStream(SKvStreamData::KIND_OTHER, L"o1", L"old", L"cap", L"mV", nullptr, &index);
  EXPECT_EQ(index, 1u);

  // Null caption and unit leave those fields as they were, so only the description changes and the
  // caption stays "cap".
  ASSERT_EQ(data.UpdateStream(SKvStreamData::KIND_OTHER, L"o1", L"new", nullptr, nullptr, &out,
                              &index),
            0);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(out.wsDescription, L"new");
  EXPECT_EQ(out.wsCaption, L"cap");
  // The key exists only under KIND_OTHER, so looking it up under the analog kind fails with -13.
  EXPECT_EQ(data.UpdateStream(SKvStreamData::KIND_ANALOG, L"o1", L"x", nullptr, nullptr), -13);
  // Entry 1 has key o1, like out, while entry 0 has key o0.
  EXPECT_TRUE(KV_StreamKeyEquals(data.Vector_Other[1], out));
  EXPECT_FALSE(KV_StreamKeyEquals(data.Vector_Other[0], out));
}

TEST(StreamData, VariantForm) {
  SKvStreamData data;
  data.AddStream(SKvStreamData::KIND_OTHER, L"a", L"da", L"ca", L"ua");
  data.AddStream(SKvStreamData::KIND_OTHER, L"b", L"db", L"cb", L"ub");
  data.Vector_Other[1].iSeqMaxIndex = 4;
  CKvVariant v;
  // The variant holds the five lists in a fixed order; an empty list is present with null data,
  // which is why only Vector_Other (i == 4) carries data here.
  ASSERT_EQ(KV_StreamDataToVariant(data, v), 0);
  ASSERT_EQ(v.GetItemCount(), 5);
  const wchar_t* names[] = {L"Vector_StreamAnalog", L"Vector_StreamDigital", L"Vector_Analog",
                            L"Vector_Digital", L"Vector_Other"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v.GetItemAt(i).GetName(), names[i]);
    EXPECT_EQ(v.GetItemAt(i).GetData() != nullptr, i == 4);
  }
  const CKvVariant& other = v.GetItem(L"Vector_Other");
  ASSERT_EQ(other.GetItemCount(), 2);
  EXPECT_EQ(other.GetItemAt(1).GetItemCount(), 5);
  EXPECT_EQ(other.GetItemAt(1).GetItem(L"iSeqMaxIndex").GetInt32(), 4);

  SKvStreamData read;
  for (int i = 0; i < 5; ++i) read.AddStream(SKvStreamData::KIND_OTHER, L"x", L"", L"", L"");
  read.AddStream(SKvStreamData::KIND_DIGITAL, L"kept", L"", L"", L"");
  // Reading replaces a stored list as a whole, so the five "x" entries become "a" and "b", while
  // Vector_Digital, null in v, keeps "kept".
  ASSERT_EQ(KV_StreamDataFromVariant(read, v), 0);
  EXPECT_EQ(Keys(read.Vector_Other), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(read.Vector_Other[1].wsUnit, L"ub");
  EXPECT_EQ(read.Vector_Other[1].iSeqMaxIndex, 4);
  EXPECT_EQ(Keys(read.Vector_Digital), std::vector<std::wstring>{L"kept"});  // no value stored

  // A stored list of three analog values into five held ones leaves three;
  // an item without value keeps what it held; a missing index is -1.
  for (int i = 0; i < 5; ++i) read.AddStream(SKvStreamData::KIND_ANALOG, L"old", L"", L"", L"");
  CKvVariant item = CKvVariant::MakeList(L"no_name", CKvVariant(L"new", L"wsKey"));
  CKvVariant stored;
  stored.AddItem(CKvVariant::MakeList(L"Vector_Analog", item, CKvVariant(L"", L"placeholder"),
                                      item));
  stored.GetItem(L"Vector_Analog").GetItemAt(1).Clear();
  ASSERT_EQ(KV_StreamDataFromVariant(read, stored), 0);
  EXPECT_EQ(Keys(read.Vector_Analog), (std::vector<std::wstring>{L"new", L"old", L"new"}));
  EXPECT_EQ(read.Vector_Analog[0].iSeqMaxIndex, -1);
}

// A file holding the description of data and the given blocks.
kvtest::FakeImageFile FileWith(const SKvStreamData& data) {
  CKvVariant v;
  KV_StreamDataToVariant(data, v);
  kvtest::FakeImageFile file;
  EXPECT_EQ(file.SetCustomDataVar(L"StreamDataV1_0", &v), 0);
  return file;
}

// Writes count little-endian into the first four bytes, cut short when size is below four, with
// the rest zero; 120 gives 78 00 00 00 followed by twelve zero bytes.
kvtest::FakeImageFile::Bytes CountBlock(uint32_t count, size_t size = 16) {
  kvtest::FakeImageFile::Bytes b(size, 0);
  for (size_t i = 0; i < 4 && i < size; ++i) b[i] = uint8_t(count >> (8 * i));
  return b;
}

TEST(StreamData, LoadCountsSamplesAndDropsStreamsWithoutData) {
  SKvStreamData data;
  for (const wchar_t* key : {L"s0", L"s1", L"s2", L"s3"})
    data.AddStream(SKvStreamData::KIND_STREAM_DIGITAL, key, L"", L"", L"");
  for (SKvStreamDataItem& item : data.Vector_StreamDigital) item.iSeqMaxIndex = 3;
  data.Vector_StreamDigital[3].iSeqMaxIndex = -1;  // no data: not sequence 0xFFFFFFFF
  data.AddStream(SKvStreamData::KIND_ANALOG, L"a0", L"", L"", L"");
  data.AddStream(SKvStreamData::KIND_ANALOG, L"a1", L"", L"", L"");
  data.Vector_Analog[0].iSeqMaxIndex = 0;
  data.Vector_Analog[1].iSeqMaxIndex = 0;
  data.AddStream(SKvStreamData::KIND_DIGITAL, L"d0", L"", L"", L"");

  kvtest::FakeImageFile file = FileWith(data);
  // Block names end in the stream's position in its list and are paired with its iSeqMaxIndex,
  // here 3; s1 has no block and is dropped.
  file.sequenceBlocks[{L"STREAM_7_0", 3}] = CountBlock(120);
  file.sequenceBlocks[{L"STREAM_7_2", 3}] = CountBlock(5);
  file.sequenceBlocks[{L"STREAM_7_3", 0xFFFFFFFF}] = CountBlock(9);
  // The first analog value has no block: the whole list goes, even though
  // the second has one.
  file.sequenceBlocks[{L"STREAM_8_1", 0}] = CountBlock(1);

  SKvStreamData loaded;
  ASSERT_EQ(KV_StreamDataLoad(loaded, &file), 0);
  EXPECT_EQ(Keys(loaded.Vector_StreamDigital), (std::vector<std::wstring>{L"s0", L"s2"}));
  // The expected counts fit iSeqMaxIndex earlier sequences of 500 samples plus the last block's
  // count: 3 * 500 + 120 = 1620 for s0 and 3 * 500 + 5 = 1505 for s2.
  EXPECT_EQ(loaded.Vector_StreamDigital[0].uiSampleCount, 1620u);
  EXPECT_EQ(loaded.Vector_StreamDigital[1].uiSampleCount, 1505u);
  EXPECT_TRUE(loaded.Vector_Analog.empty());
  EXPECT_EQ(Keys(loaded.Vector_Digital), std::vector<std::wstring>{L"d0"});
}

TEST(StreamData, ShortBlocksAndNoStreamsLeft) {
  SKvStreamData data;
  data.AddStream(SKvStreamData::KIND_OTHER, L"o0", L"", L"", L"");
  data.Vector_Other[0].iSeqMaxIndex = 2;
  data.AddStream(SKvStreamData::KIND_DIGITAL, L"d0", L"", L"", L"");

  // Sizes 0, 1 and 3 are all shorter than the four-byte count, so o0, the only sequenced stream,
  // is dropped.
  for (size_t size : {0, 1, 3}) {
    SCOPED_TRACE(size);
    kvtest::FakeImageFile file = FileWith(data);
    file.sequenceBlocks[{L"STREAM_10_0", 2}] = CountBlock(7, size);
    SKvStreamData loaded;
    // Nothing is read past a block too short for its count; with no stream
    // left the result is -13, the digital values being kept.
    EXPECT_EQ(KV_StreamDataLoad(loaded, &file), -13);
    EXPECT_TRUE(loaded.Vector_Other.empty());
    EXPECT_EQ(loaded.Vector_Digital.size(), 1u);
  }
  kvtest::FakeImageFile file = FileWith(data);
  file.sequenceBlocks[{L"STREAM_10_0", 2}] = CountBlock(7, 4);
  SKvStreamData loaded;
  EXPECT_EQ(KV_StreamDataLoad(loaded, &file), 0);
  // With all four bytes present the count is read: 2 * 500 + 7 = 1007.
  EXPECT_EQ(loaded.Vector_Other[0].uiSampleCount, 1007u);

  kvtest::FakeImageFile none;
  SKvStreamData untouched;
  untouched.AddStream(SKvStreamData::KIND_ANALOG, L"keep", L"", L"", L"");
  // A file with no stored description fails with -13 and leaves the target as it was, so its
  // analog entry survives.
  EXPECT_EQ(KV_StreamDataLoad(untouched, &none), -13);
  EXPECT_EQ(untouched.Vector_Analog.size(), 1u);
}

}  // namespace
