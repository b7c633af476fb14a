// The binary-layer list and per-sequence layer data, through ND2 files
// written by the library's writers and through an in-memory file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/library_startup.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"
#include "support/fake_layer_file.h"
#include "support/nd2_fixture.h"
#include "support/rle_fixtures.h"
#include "support/test_paths.h"

namespace {

using kvtest::FakeLayerReader;
using kvtest::FakeLayerStore;
using kvtest::FakeLayerWriter;
using kvtest::RleSet;

// Starts from Clear so that any field not set here keeps the value Clear gives it.
SKvBinaryItem Item(uint32_t state, uint32_t colour, const wchar_t* name, const wchar_t* comp,
                   uint32_t order, const wchar_t* tag) {
  SKvBinaryItem item;
  item.Clear();
  item.uiState = state;
  item.uiColor = colour;
  item.strName = name;
  item.strCompName = comp;
  item.uiCompOrder = order;
  item.strFileTag = tag;
  return item;
}

// Strings are compared by content through GetString; every field the list stores is checked.
void ExpectSameItem(const SKvBinaryItem& a, const SKvBinaryItem& b) {
  EXPECT_EQ(a.uiState, b.uiState);
  EXPECT_EQ(a.uiColor, b.uiColor);
  EXPECT_EQ(a.uiCompOrder, b.uiCompOrder);
  EXPECT_STREQ(a.strName.GetString(), b.strName.GetString());
  EXPECT_STREQ(a.strCompName.GetString(), b.strCompName.GetString());
  EXPECT_STREQ(a.strFileTag.GetString(), b.strFileTag.GetString());
}

// AddItem returns the new position. An item with an empty tag gets "RleZipBinarySequence_<position
// + 1>_v1", written back into the caller's item.
TEST(BinaryMetadata, TagsFollowThePositionOfNewItems) {
  CKvBinaryMetadata list;
  SKvBinaryItem first = Item(0, 0, L"a", L"", 0, L"");
  EXPECT_EQ(list.AddItem(first), 0u);
  EXPECT_STREQ(first.strFileTag.GetString(), L"RleZipBinarySequence_1_v1");
  SKvBinaryItem own = Item(0, 0, L"b", L"", 0, L"MyLayer");
  EXPECT_EQ(list.AddItem(own), 1u);
  EXPECT_STREQ(own.strFileTag.GetString(), L"MyLayer");
  SKvBinaryItem third = Item(0, 0, L"c", L"", 0, L"");
  EXPECT_EQ(list.AddItem(third), 2u);
  // The third item gets _3_ even though the second kept its own tag, so the number follows the
  // position, not a count of generated tags.
  EXPECT_STREQ(list.GetItem(2)->strFileTag.GetString(), L"RleZipBinarySequence_3_v1");
  EXPECT_EQ(list.GetCount(), 3u);
  // An index past the end gives null rather than failing.
  EXPECT_EQ(list.GetItem(3), nullptr);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(BinaryMetadata, DefaultItemsAreZero) {
  // A default-constructed item is zeroed without a call to Clear.
  SKvBinaryItem item;
  EXPECT_EQ(item.uiState, 0u);
  EXPECT_EQ(item.uiColor, 0u);
  EXPECT_EQ(item.uiCompOrder, 0u);
  EXPECT_TRUE(item.strFileTag.IsEmpty());
}

TEST(BinaryMetadata, LoadKeepsTheListWhenThereIsNothingToLoad) {
  FakeLayerStore store;
  FakeLayerReader reader(store);
  CKvBinaryMetadata list;
  SKvBinaryItem kept = Item(1, 2, L"kept", L"", 3, L"");
  list.AddItem(kept);
  // With no stored list the reader's KV_ERR_NOT_PRESENT is returned and the existing item stays.
  EXPECT_EQ(list.Load(&reader), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(list.GetCount(), 1u);
  // A stored variant with no children loads successfully but replaces nothing.
  store.variants[L"BinaryMetadata_v1"] = CKvVariant();
  EXPECT_EQ(list.Load(&reader), KV_OK);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.Load(nullptr), KV_ERR_ARGUMENT);
}

TEST(BinaryMetadata, ChildrenReadByPositionAndFieldsByName) {
  // A stored list of two children replaces a list of five items; children
  // are taken whatever their names, fields in any order, missing ones
  // empty, extra ones ignored.
  CKvVariant root;
  root.EnableTypeChange(true);
  CKvVariant child;
  child.EnableTypeChange(true);
  child.SetName(CKvStringW(L"Anything"));
  child.AddItem(CKvVariant(CKvStringW(L"Cells"), CKvStringW(L"strName")));
  // Fields are matched by their names, so their order and any extra fields such as uiExtra do not
  // matter.
  child.AddItem(CKvVariant(kv_uint32{0xFF00FF}, CKvStringW(L"uiColor")));
  child.AddItem(CKvVariant(kv_uint32{5}, CKvStringW(L"uiExtra")));
  root.AddItem(child);
  // A second child, whatever its name or content, still becomes an item; none of its fields match,
  // so all of them stay empty.
  root.AddItem(CKvVariant(kv_uint32{1}, CKvStringW(L"NotAnItem")));
  FakeLayerStore store;
  store.variants[L"BinaryMetadata_v1"] = root;
  FakeLayerReader reader(store);

  CKvBinaryMetadata list;
  for (int i = 0; i < 5; ++i) {
    SKvBinaryItem item = Item(9, 9, L"old", L"old", 9, L"");
    list.AddItem(item);
  }
  // A successful load replaces all five earlier items.
  ASSERT_EQ(list.Load(&reader), KV_OK);
  ASSERT_EQ(list.GetCount(), 2u);
  ExpectSameItem(*list.GetItem(0), Item(0, 0xFF00FF, L"Cells", L"", 0, L""));
  ExpectSameItem(*list.GetItem(1), Item(0, 0, L"", L"", 0, L""));
}

TEST(BinaryMetadata, SaveReportsTheFileStatus) {
  FakeLayerStore store;
  FakeLayerWriter writer(store);
  CKvBinaryMetadata list;
  // The writer's failure code is passed back unchanged.
  store.variantWriteResult = KV_ERR_NOT_WRITABLE;
  EXPECT_EQ(list.Save(&writer), KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(list.Save(nullptr), KV_ERR_ARGUMENT);
}

TEST(BinarySequences, MissingSequencesStayEmptyAndFailuresAreReported) {
  FakeLayerStore store;
  // Sequences 0 and 3 hold data, sequence 2 fails to read and sequence 1 holds nothing.
  store.sequences[{L"Layer", 0}] = {1, 2, 3};
  store.sequences[{L"Layer", 3}] = {4};
  store.failingReads[2] = KV_ERR_INVALID_DATA;
  FakeLayerReader reader(store);
  CKvBinarySequences sequences;
  // ReadAll keeps going past the failure and still returns its code, with one slot for each of the
  // four sequences.
  EXPECT_EQ(sequences.ReadAll(L"Layer", &reader, 4), KV_ERR_INVALID_DATA);
  ASSERT_EQ(sequences.GetCount(), 4u);
  EXPECT_EQ(sequences.GetItem(0)->GetSize(), 3u);
  EXPECT_EQ(sequences.GetItem(1)->GetSize(), 0u);  // none stored
  EXPECT_EQ(sequences.GetItem(2)->GetSize(), 0u);  // nothing half read is kept
  EXPECT_EQ(sequences.GetItem(3)->GetSize(), 1u);  // read after the failure
  EXPECT_EQ(sequences.GetItem(4), nullptr);

  // Writing skips the empty ones, stores the rest and reports the first
  // failure.
  FakeLayerStore out;
  // Sequence 0 is the first one written, so it fails; the empty slots 1 and 2 are not written at
  // all.
  out.failingWrites[0] = KV_ERR_NOT_WRITABLE;
  FakeLayerWriter writer(out);
  EXPECT_EQ(sequences.WriteAll(&writer, L"Copy"), KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(out.sequences.size(), 1u);
  EXPECT_EQ(out.sequences.count({L"Copy", 3}), 1u);
  out.failingWrites.clear();
  // Once writes succeed, sequences 0 and 3 are both stored, and sequence 3 is written over.
  EXPECT_EQ(sequences.WriteAll(&writer, L"Copy"), KV_OK);
  EXPECT_EQ(out.sequences.size(), 2u);
  // A null layer name is rejected before the reader is used.
  EXPECT_EQ(sequences.ReadAll(nullptr, &reader, 1), KV_ERR_ARGUMENT);
}

TEST(BinarySequences, AddCopiesOrTakes) {
  CKvBinarySequences sequences;
  // The returned number is the position GetItem takes for the added array.
  EXPECT_EQ(sequences.Add(nullptr, false), 0u);
  CKvByteArray source(16);
  const uint8_t bytes[2] = {7, 8};
  source.PutData(bytes, 2, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
  EXPECT_EQ(sequences.Add(&source, false), 1u);
  // Without taking, the list stores a copy: a different pointer with equal contents.
  EXPECT_NE(sequences.GetItem(1), &source);
  EXPECT_EQ(*sequences.GetItem(1), source);
  auto* taken = new CKvByteArray(source);
  // With taking, the list stores the given pointer itself.
  EXPECT_EQ(sequences.Add(taken, true), 2u);
  EXPECT_EQ(sequences.GetItem(2), taken);
  sequences.Clear();
  EXPECT_EQ(sequences.GetCount(), 0u);
}

// Layers through real ND2 files of both versions.
class BinaryLayersInNd2 : public testing::TestWithParam<int> {};

// The parameter, 2 or 3, is the file version passed to the writer.
TEST_P(BinaryLayersInNd2, ListAndBlobsRoundTrip) {
  kvtest::TempDir dir;
  const std::string path = dir.file("layers.nd2");
  kvtest::Nd2Layout layout;
  layout.width = 96;
  layout.height = 64;
  layout.components = 1;
  layout.bits = 16;

  CKvBinaryMetadata list;
  SKvBinaryItem cells = Item(0, 0x0000FF, L"Cells", L"", 0, L"");
  SKvBinaryItem nuclei = Item(0x80000, 0x00FF00, L"Nuclei", L"DAPI", 1, L"");
  SKvBinaryItem own = Item(0x10000000, 0xFF0000, L"Marks", L"", 2, L"MarksSeq");
  list.AddItem(cells);
  list.AddItem(nuclei);
  list.AddItem(own);
  // Two layers with different cells, each encoded into the blob form the file stores per sequence.
  RleSet layers[2];
  kvtest::MakeCellLayer(layers[0], 96, 64, 14, 21);
  kvtest::MakeCellLayer(layers[1], 96, 64, 9, 22);
  const std::vector<uint8_t> blobs[2] = {kvtest::BlobOf(layers[0]), kvtest::BlobOf(layers[1])};
  {
    InitLibraryAndRecordTemplates();
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, GetParam());
    ASSERT_TRUE(writer);
    const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 0);
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    for (uint32_t seq = 0; seq < 2; ++seq) {
      const std::vector<uint8_t> plane = kvtest::Nd2Plane(a, seq);
      // Each plane's pixels are flushed before that sequence's layer blob is written.
      ASSERT_EQ(writer->FlushData(seq, plane.data()), KV_OK);
      // Layer 1 on both planes, layer 2 on plane 1 only.
      ASSERT_EQ(writer->SetCustomDataSeq(L"RleZipBinarySequence_1_v1", seq, blobs[seq].data(),
                                         blobs[seq].size()),
                KV_OK);
    }
    // The second list item's generated tag gets a blob only on sequence 1. The third item's own
    // tag, "MarksSeq", never gets one.
    ASSERT_EQ(writer->SetCustomDataSeq(L"RleZipBinarySequence_2_v1", 1, blobs[0].data(), blobs[0].size()),
              KV_OK);
    // The list is saved after the blobs and before Finalize, which completes the file.
    ASSERT_EQ(list.Save(writer.get()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  CKvBinaryMetadata loaded;
  ASSERT_EQ(loaded.Load(reader.get()), KV_OK);
  ASSERT_EQ(loaded.GetCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) ExpectSameItem(*loaded.GetItem(i), *list.GetItem(i));

  // The document's path per shown plane: each layer's blob, decoded and
  // painted; a layer without a blob for the plane is skipped.
  for (uint32_t seq = 0; seq < 2; ++seq) {
    for (uint32_t i = 0; i < loaded.GetCount(); ++i) {
      CKvByteArray bytes(1024);
      const int rc = reader->GetCustomDataSeq(loaded.GetItem(i)->strFileTag.GetString(), seq, &bytes);
      // A blob exists only for item 0 on both planes and for item 1 on plane 1; every other read
      // must fail.
      const bool stored = i == 0 || (i == 1 && seq == 1);
      ASSERT_EQ(rc == KV_OK, stored) << i << " " << seq;
      if (!stored) continue;
      const std::vector<uint8_t>& blob = i == 0 ? blobs[seq] : blobs[0];
      ASSERT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes.GetData()),
                                     static_cast<const uint8_t*>(bytes.GetData()) + bytes.GetSize()),
                blob);
      RleSet set;
      KV_RleBinSetSize(&set, 96, 64);
      // Decoding into a 96 x 64 set and comparing painted text checks the blob's meaning as well
      // as its bytes.
      ASSERT_EQ(KV_RleBinFromZip(&set, 1, static_cast<const uint8_t*>(bytes.GetData()), bytes.GetSize()),
                KV_OK);
      EXPECT_EQ(kvtest::PaintText(set), kvtest::PaintText(i == 0 ? layers[seq] : layers[0]));
    }
  }

  // The per-sequence arrays of a layer, read and written again.
  CKvBinarySequences sequences;
  // A sequence with no blob stays empty without making ReadAll fail, unlike a read that fails.
  EXPECT_EQ(sequences.ReadAll(L"RleZipBinarySequence_2_v1", reader.get(), 2), KV_OK);
  EXPECT_EQ(sequences.GetItem(0)->GetSize(), 0u);
  EXPECT_EQ(sequences.GetItem(1)->GetSize(), blobs[0].size());
}

TEST_P(BinaryLayersInNd2, FilesWithoutListsAndEmptyLists) {
  kvtest::TempDir dir;
  // The fixture writes a file with no layer list at all.
  kvtest::WriteNd2Fixture(dir.file("plain.nd2"), GetParam(), kvtest::Nd2Layout{}, 1);
  kvtest::ReaderPtr plain = kvtest::OpenNd2Reader(dir.file("plain.nd2"));
  ASSERT_TRUE(plain);
  CKvBinaryMetadata list;
  SKvBinaryItem kept = Item(0, 0, L"kept", L"", 0, L"");
  list.AddItem(kept);
  CKvVariant probe;
  const int status = plain->GetCustomDataVar(L"BinaryMetadata_v1", &probe);
  ASSERT_NE(status, KV_OK);
  // Load returns the same status the reader gives for the missing variant and keeps the existing
  // item.
  EXPECT_EQ(list.Load(plain.get()), status);
  EXPECT_EQ(list.GetCount(), 1u);

  // An empty list is stored as a variant without data and loads as nothing.
  const std::string path = dir.file("empty.nd2");
  {
    InitLibraryAndRecordTemplates();
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, GetParam());
    ASSERT_TRUE(writer);
    const SKvImageAttributes a = kvtest::Nd2Attributes(kvtest::Nd2Layout{}, 0);
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    const std::vector<uint8_t> plane = kvtest::Nd2Plane(a, 0);
    ASSERT_EQ(writer->FlushData(0, plane.data()), KV_OK);
    CKvBinaryMetadata empty;
    // Saving an empty list still succeeds.
    ASSERT_EQ(empty.Save(writer.get()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  // The stored empty list loads as KV_OK and leaves the earlier item in place.
  EXPECT_EQ(list.Load(reader.get()), KV_OK);
  EXPECT_EQ(list.GetCount(), 1u);
}

// Runs both round-trip tests once for each file version.
INSTANTIATE_TEST_SUITE_P(Versions, BinaryLayersInNd2, testing::Values(2, 3));

}  // namespace
