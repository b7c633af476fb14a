// Named custom-data items and the fixed-size acquisition-data blocks, stored
// in ND2 files by the library's writer and read back.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/image_file.h"
#include "nd2/little_endian.h"
#include "sdk/acq_data_blocks.h"
#include "sdk/custom_data_items.h"
#include "sdk/custom_data_names.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A one-frame file whose custom data the writer callback stores.
template <class Store>
kvtest::ReaderPtr FileWith(const kvtest::TempDir& dir, const char* name, Store store) {
  // The writer lives in its own block so it is gone before the same path is opened for reading.
  // The store callback runs after the attributes are set and before the one plane is flushed and
  // the file finalized, so every item it writes goes into a complete one-frame file.
  const std::string path = dir.file(name);
  {
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, 3);
    const SKvImageAttributes a = kvtest::Nd2Attributes(kvtest::Nd2Layout{}, 0);
    EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
    store(writer.get());
    EXPECT_EQ(writer->FlushData(0, kvtest::Nd2Plane(a, 0).data()), KV_OK);
    EXPECT_EQ(writer->Finalize(), KV_OK);
  }
  return kvtest::OpenNd2Reader(path);
}

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  // Each byte is seed + 7·i, wrapping at 256, so neighbouring bytes differ and a block read back
  // at a shifted offset fails the comparison; Pattern(5, 1) gives 1, 8, 15, 22, 29.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

TEST(CustomDataItem, CopiesOwnTheirBytes) {
  const uint8_t data[] = {1, 2, 3};
  SKvCustomDataItem item(L"first", sizeof data, data);
  // A copy gets a buffer of its own, so its pData differs from the source's while the bytes match.
  SKvCustomDataItem copy(item);
  EXPECT_NE(copy.pData, item.pData);
  EXPECT_EQ(std::memcmp(copy.pData, data, 3), 0);
  // An item made from a name alone has no bytes; assigning it over a filled copy leaves a null
  // pointer and size 0.
  SKvCustomDataItem empty(L"empty");
  copy = empty;
  EXPECT_EQ(copy.pData, nullptr);
  EXPECT_EQ(copy.uiSize, 0u);
  // Self-assignment of the emptied copy is exercised; only its running is checked.
  copy = copy;
  // Set from the item's own bytes and name.
  ASSERT_EQ(item.Set(item.wsName.GetString(), item.uiSize, item.pData), KV_OK);
  // The bytes and name survive although Set reads them from the very buffers it replaces.
  EXPECT_EQ(std::memcmp(item.pData, data, 3), 0);
  EXPECT_STREQ(item.wsName.GetString(), L"first");
  // A null source with a size gives that many bytes, all zero; the last of the four is checked.
  ASSERT_EQ(item.Set(L"zeros", 4, nullptr), KV_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(item.pData)[3], 0);
}

TEST(CustomDataItems, ListsAndItemsThroughAFile) {
  kvtest::TempDir dir;
  KvCustomDataItems items;
  const Bytes a = Pattern(5, 1), b = Pattern(9, 2);
  // Beta is inserted before Alpha on purpose.
  items.emplace(CKvStringW(L"Beta"), SKvCustomDataItem(L"Beta", 9, b.data()));
  items.emplace(CKvStringW(L"Alpha"), SKvCustomDataItem(L"Alpha", 5, a.data()));
  std::vector<CKvStringW> names = {CKvStringW(L"Lead")};
  // The map's names are appended after the existing "Lead"; Alpha ends up at index 1 although Beta
  // went in first, so the appended names follow the items' key order, not insertion order.
  ASSERT_EQ(AppendCustomDataNames(&names, &items), KV_OK);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_STREQ(names[1].GetString(), L"Alpha");

  // The name list and the items are written through the writer callback, before the plane is
  // flushed.
  kvtest::ReaderPtr reader = FileWith(dir, "items.nd2", [&](IKvOutputImageFile* writer) {
    EXPECT_EQ(WriteCustomDataNames(writer, &names), KV_OK);
    EXPECT_EQ(WriteCustomDataItems(writer, &items), KV_OK);
  });
  ASSERT_TRUE(reader);
  std::vector<CKvStringW> read;
  // The three names read back in the order they were written, Beta last.
  ASSERT_EQ(ReadCustomDataNames(&read, reader.get()), KV_OK);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_STREQ(read[2].GetString(), L"Beta");

  // A name listed twice keeps the first item read; absent names are skipped.
  read.push_back(CKvStringW(L"Alpha"));
  KvCustomDataItems back;
  // The list is now Lead, Alpha, Beta, Alpha: Lead has no item and is skipped, and the second
  // Alpha adds nothing, which leaves two entries.
  ASSERT_EQ(ReadCustomDataItems(&back, &read, reader.get()), KV_OK);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(CKvStringW(L"Beta")).uiSize, 9u);
  EXPECT_EQ(std::memcmp(back.at(CKvStringW(L"Alpha")).pData, a.data(), 5), 0);
}

TEST(CustomDataItems, EmptyListsAndEmptyItems) {
  kvtest::TempDir dir;
  KvCustomDataItems items;
  const Bytes one = Pattern(3, 5);
  items.emplace(CKvStringW(L"A"), SKvCustomDataItem(L"A", 3, one.data()));
  // B has a name but no bytes, and it sorts between A and C.
  items.emplace(CKvStringW(L"B"), SKvCustomDataItem(L"B"));
  items.emplace(CKvStringW(L"C"), SKvCustomDataItem(L"C", 3, one.data()));
  // Captures the items' result code out of the callback, for the check after the file is written.
  int written = 0;
  kvtest::ReaderPtr reader = FileWith(dir, "empty.nd2", [&](IKvOutputImageFile* writer) {
    const std::vector<CKvStringW> none;
    EXPECT_EQ(WriteCustomDataNames(writer, &none), KV_OK);
    written = WriteCustomDataItems(writer, &items);
  });
  // The writer refuses an item without bytes, which ends the walk.
  EXPECT_NE(written, KV_OK);
  ASSERT_TRUE(reader);
  // The buffer for the raw list item, which the reader fills.
  CKvByteArray list(1024);
  ASSERT_EQ(reader->GetCustomData(kv::detail::kCustomDataNamesItem, &list), KV_OK);
  // Even an empty name list is stored as an item of 4 bytes, the width of one 32-bit character,
  // and reads back as no names.
  EXPECT_EQ(list.GetSize(), 4u);
  std::vector<CKvStringW> names;
  EXPECT_EQ(ReadCustomDataNames(&names, reader.get()), KV_OK);
  EXPECT_TRUE(names.empty());
  CKvByteArray bytes(1024);
  EXPECT_EQ(reader->GetCustomData(L"A", &bytes), KV_OK);
  // A is stored and C is not: the walk goes A, B, C and stops at the refused B, so everything
  // after a refused item is missing from the file.
  EXPECT_NE(reader->GetCustomData(L"C", &bytes), KV_OK);

  kvtest::ReaderPtr bare = FileWith(dir, "bare.nd2", [](IKvOutputImageFile*) {});
  // A file with no name-list item at all answers KV_ERR_NOT_PRESENT, unlike the stored empty list,
  // which reads as KV_OK.
  EXPECT_EQ(ReadCustomDataNames(&names, bare.get()), KV_ERR_NOT_PRESENT);
}

TEST(AcqDataBlocks, SimBlocksOfTheWrongSizeAreRefused) {
  kvtest::TempDir dir;
  auto sim = std::make_unique<SKvSimAcqData>();
  const Bytes content = Pattern(sizeof sim->aBytes, 3);
  std::memcpy(sim->aBytes, content.data(), content.size());
  kvtest::ReaderPtr good = FileWith(dir, "sim.nd2", [&](IKvOutputImageFile* writer) {
    EXPECT_EQ(WriteSimAcqData(writer, sim.get()), KV_OK);
  });
  auto back = std::make_unique<SKvSimAcqData>();
  ASSERT_EQ(ReadSimAcqData(back.get(), good.get()), KV_OK);
  EXPECT_EQ(std::memcmp(back->aBytes, content.data(), content.size()), 0);

  kvtest::ReaderPtr shortOne = FileWith(dir, "short.nd2", [&](IKvOutputImageFile* writer) {
    // The sim block's item name with 2055 bytes, a size other than the block's.
    EXPECT_EQ(writer->SetCustomData(L"TarvoSimAcqDataV1_0", content.data(), 2055), KV_OK);
  });
  // The 0x55 fill shows whether a refused read wrote anything into the target.
  std::memset(back->aBytes, 0x55, sizeof back->aBytes);
  EXPECT_EQ(ReadSimAcqData(back.get(), shortOne.get()), KV_ERR_FAIL);
  EXPECT_EQ(back->aBytes[0], 0x55);
  // A file without the block gives KV_ERR_NOT_PRESENT.
  EXPECT_EQ(ReadSimAcqData(back.get(), FileWith(dir, "none.nd2", [](IKvOutputImageFile*) {}).get()),
            KV_ERR_NOT_PRESENT);
}

TEST(AcqDataBlocks, OlderStormBlocksAreUpgraded) {
  kvtest::TempDir dir;
  const Bytes v1 = Pattern(KV_STORM_ACQ_DATA_V1_SIZE, 11);
  auto storm = std::make_unique<SKvStormAcqData>();
  kvtest::ReaderPtr first = FileWith(dir, "v1.nd2", [&](IKvOutputImageFile* writer) {
    EXPECT_EQ(writer->SetCustomData(L"TarvoStormAcqDataV1_0", v1.data(), v1.size()), KV_OK);
  });
  // The version 1 block is read into the current, larger layout.
  ASSERT_EQ(ReadStormAcqData(storm.get(), first.get()), KV_OK);
  const uint8_t* out = storm->aBytes;
  // The first 32-bit word becomes 3 whatever the version 1 bytes held there.
  EXPECT_EQ(kv::detail::LoadLE32(out), 3u);
  EXPECT_EQ(std::memcmp(out + 8, v1.data() + 8, 12), 0);    // f64 and u32
  // Version 1 has 8 four-byte entries at 20..51 and its next field at 56; the current layout has
  // 32 entries, 20..147, so that field moves to 152.
  EXPECT_EQ(std::memcmp(out + 20, v1.data() + 20, 32), 0);  // 8 of 32 entries
  EXPECT_EQ(out[20 + 32], 0);                               // entry 8 stays 0
  EXPECT_EQ(std::memcmp(out + 152, v1.data() + 56, 256), 0);
  EXPECT_EQ(std::memcmp(out + 3480, v1.data() + 888, 2048), 0);
  EXPECT_EQ(std::memcmp(out + 11672, v1.data() + 2936, 4), 0);
  // Every byte from 11680 to the end of the block must be zero.
  for (uint32_t i = 11680; i < sizeof storm->aBytes; ++i)
    ASSERT_EQ(out[i], 0) << i;  // version 2 fields that version 1 lacks

  const Bytes v2 = Pattern(sizeof(SKvStormAcqDataV2), 29);
  const Bytes v3 = Pattern(sizeof(SKvStormAcqData), 41);
  // A file holding both the version 2 block and the current one.
  kvtest::ReaderPtr both = FileWith(dir, "v2v3.nd2", [&](IKvOutputImageFile* writer) {
    EXPECT_EQ(writer->SetCustomData(L"TarvoStormAcqDataV2_0", v2.data(), v2.size()), KV_OK);
    auto block = std::make_unique<SKvStormAcqData>();
    std::memcpy(block->aBytes, v3.data(), v3.size());
    EXPECT_EQ(WriteStormAcqData(writer, block.get()), KV_OK);
  });
  ASSERT_EQ(ReadStormAcqData(storm.get(), both.get()), KV_OK);
  // The current block wins: it is read byte for byte and the version 2 block is ignored.
  EXPECT_EQ(std::memcmp(storm->aBytes, v3.data(), v3.size()), 0);

  kvtest::ReaderPtr second = FileWith(dir, "v2.nd2", [&](IKvOutputImageFile* writer) {
    EXPECT_EQ(writer->SetCustomData(L"TarvoStormAcqDataV2_0", v2.data(), v2.size()), KV_OK);
  });
  ASSERT_EQ(ReadStormAcqData(storm.get(), second.get()), KV_OK);
  // Version 2 fields land at other shifts than version 1's: 3092 goes to 12212, and 2964 goes to
  // 11700.
  EXPECT_EQ(std::memcmp(out + 12212, v2.data() + 3092, 4096), 0);
  EXPECT_EQ(std::memcmp(out + 11700, v2.data() + 2964, 64), 0);
  // storm still holds the bytes of the previous read, so a zero here shows the upgrade clears what
  // version 2 does not carry instead of keeping old bytes.
  EXPECT_EQ(out[28596], 0);  // not carried

  kvtest::ReaderPtr wrong = FileWith(dir, "wrong.nd2", [&](IKvOutputImageFile* writer) {
    // A version 2 item of only 100 bytes is refused with KV_ERR_FAIL.
    EXPECT_EQ(writer->SetCustomData(L"TarvoStormAcqDataV2_0", v2.data(), 100), KV_OK);
  });
  EXPECT_EQ(ReadStormAcqData(storm.get(), wrong.get()), KV_ERR_FAIL);
}

}  // namespace
