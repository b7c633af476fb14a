// The writing entries facing what callers get wrong: descriptions that are
// refused whole, pictures that do not hold a frame, layers that do not
// exist, and lists past their room.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/rle_bin_record.h"
#include "sdk/file_handle.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/rle_fixtures.h"
#include "support/test_paths.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Attributes of a 5 x 4 picture with one 8-bit component; the value-initialised fields,
// compression among them, stay zero, and each test changes only the one field it means to have
// refused.
SKvAttributesDesc Attributes() {
  SKvAttributesDesc a{};
  a.uiWidth = 5;
  a.uiHeight = 4;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 8;
  return a;
}

// A writing handle of a 5 x 4 8-bit file, closed at the end of the scope.
class FileSdkWrite : public ::testing::Test {
 protected:
  // A successful create returns a handle of at least 1024, while a refusal returns a result code
  // in the same value, so a failed create ends the test here before any call uses a bad handle.
  void SetUp() override {
    path = dir.file("w.nd2");
    const SKvAttributesDesc a = Attributes();
    handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
    ASSERT_GE(handle, 1024);
    ASSERT_EQ(FileSetImageFormat(handle, 5, 4, 8, 8), KV_OK);
  }
  // CloseNow leaves the handle at -1, so a file closed inside the test is not closed a second
  // time.
  void TearDown() override {
    if (handle >= 0) FileClose(handle);
  }
  // Closing before the end of the test writes the file out so that a reader can open it at the
  // same path.
  int32_t CloseNow() {
    const int32_t rc = FileClose(handle);
    handle = -1;
    return rc;
  }
  // Gives access to the record behind the handle, so tests can check what was stored or counted
  // without writing the file first.
  CKvFileHandle* Record() const { return FileGetRecord(handle); }

  kvtest::TempDir dir;
  std::string path;
  int32_t handle = -1;
};

// Each refused description must fail before anything is made on disk, which the stat of the path
// checks after all the refusals.
TEST(FileSdkCreate, RefusedDescriptionsLeaveNoFile) {
  kvtest::TempDir dir;
  const std::string path = dir.file("new.nd2");
  const std::wstring wide = kvtest::Wide(path);
  SKvAttributesDesc a = Attributes();
  a.uiCompression = 5;
  EXPECT_EQ(FileCreateForWriting(wide.c_str(), &a, nullptr, nullptr), KV_ERR_ARGUMENT);
  a = Attributes();
  SKvExperimentDesc loops{};
  loops.uiLoopCount = 1;
  loops.sLoop[0].uiType = KV_SDK_LOOP_OTHER;
  EXPECT_EQ(FileCreateForWriting(wide.c_str(), &a, &loops, nullptr), KV_ERR_ARGUMENT);
  // A count one past KV_SDK_MAX_LOOPS is refused as well as a loop of an unaccepted type.
  loops.uiLoopCount = KV_SDK_MAX_LOOPS + 1;
  EXPECT_EQ(FileCreateForWriting(wide.c_str(), &a, &loops, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileCreateForWriting(wide.c_str(), nullptr, nullptr, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileCreateForWriting(nullptr, &a, nullptr, nullptr), KV_ERR_ARGUMENT);
  // An extension no writer handles answers KV_ERR_NOT_FOUND rather than KV_ERR_ARGUMENT.
  EXPECT_EQ(
      FileCreateForWriting(kvtest::Wide(dir.file("new.unknown")).c_str(), &a, nullptr, nullptr),
      KV_ERR_NOT_FOUND);
  EXPECT_FALSE(Exists(path));

  // A file that exists is neither written over nor appended to.
  std::ofstream(path) << "someone's file";
  // The first line of the file is read back to show that the refused create did not truncate or
  // append.
  EXPECT_EQ(FileCreateForWriting(wide.c_str(), &a, nullptr, nullptr), KV_ERR_NOT_WRITABLE);
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "someone's file");
}

TEST_F(FileSdkWrite, AttributesAndFormat) {
  // A null description is taken as no change and answers KV_OK.
  EXPECT_EQ(FileSetAttributes(handle, nullptr), KV_OK);
  SKvAttributesDesc a = Attributes();
  a.uiCompression = 3;
  EXPECT_EQ(FileSetAttributes(handle, &a), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileSetImageFormat(handle, 0x80000000u, 4, 16, 16), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileSetImageFormat(handle, 5, 4, 200, 16), KV_ERR_ARGUMENT);
  // The two refused formats left the width at 5.
  EXPECT_EQ(Record()->m_Attributes.uiWidth, 5u);
  EXPECT_EQ(FileSetImageFormat(handle, 6, 3, 16, 12), KV_OK);
  // 6 pixels of 16 bits take 2 bytes each, so a row is 12 bytes, and the significant bits follow
  // the fourth argument, 12.
  EXPECT_EQ(Record()->m_Attributes.uiWidthBytes, 12u);
  EXPECT_EQ(Record()->m_Attributes.uiBpcSignificant, 12u);
}

TEST_F(FileSdkWrite, FramesMustFitTheirPictures) {
  uint8_t pixels[20];
  for (uint8_t i = 0; i < 20; ++i) pixels[i] = i;
  // With rows of 8 bytes, 4 rows need 32 bytes; 19 falls short, so the frame is refused and not
  // counted.
  SKvPictureDesc small{5, 4, 8, 1, 8, 19, pixels};
  EXPECT_EQ(FileWriteImage(handle, &small, nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(Record()->m_uiFrameCount, 0u);
  // A size of 32 with no data behind it is refused like a short buffer.
  SKvPictureDesc none{5, 4, 8, 1, 8, 32, nullptr};
  EXPECT_EQ(FileWriteImage(handle, &none, nullptr), KV_ERR_INVALID_DATA);
  // Without a picture there is no frame: nothing is stored or counted.
  EXPECT_EQ(FileWriteImage(handle, nullptr, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(Record()->m_uiFrameCount, 0u);
  std::vector<uint8_t> frame(32, 0);
  // 3 * i gives each byte a distinct value up to 93, so reading back a byte at one position shows
  // that it came from that position.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(3 * i);
  SKvPictureDesc whole{5, 4, 8, 1, 8, frame.size(), frame.data()};
  EXPECT_EQ(FileWriteImage(handle, &whole, nullptr), KV_OK);
  EXPECT_EQ(CloseNow(), KV_OK);

  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  SKvImageAttributes a{};
  ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiSequenceCount, 1u);
  // The size is multiplied in 64 bits so that the row bytes times the height cannot wrap in 32.
  std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight);
  ASSERT_EQ(reader->GetImage(0, plane.data()), KV_OK);
  // Row 1, column 2 sits at offset 8 + 2 in the written frame, holding 30, but at uiWidthBytes + 2
  // in what the reader returns.
  EXPECT_EQ(plane[a.uiWidthBytes + 2], frame[8 + 2]);
}

TEST_F(FileSdkWrite, MetadataOfAnotherPlaneCountIsRefused) {
  auto md = std::make_unique<SKvMetadataDesc>();
  md->uiPlaneCount = 2;
  // Two planes do not match the file's single component, so the whole description is refused.
  EXPECT_EQ(FileSetMetadataDesc(handle, md.get()), KV_ERR_INVALID_DATA);
  EXPECT_EQ(FileSetMetadataDesc(handle, nullptr), KV_ERR_ARGUMENT);
  md->uiPlaneCount = 1;
  std::wmemset(md->sChannel[0].wsDescription, L'c', 256);  // not terminated
  // A 256-character description with no terminator is accepted; the stored length of 256 shows
  // that reading it stops at the end of the field.
  EXPECT_EQ(FileSetMetadataDesc(handle, md.get()), KV_OK);
  EXPECT_EQ(Record()->m_pMetadata->sPicturePlanes.sPlane[0].sDescription.GetLength(), 256);

  // A writing record without metadata is refused, not followed.
  delete Record()->m_pMetadata;
  Record()->m_pMetadata = nullptr;
  // Both metadata entries report the missing metadata as KV_ERR_NOT_PRESENT.
  EXPECT_EQ(FileSetMetadataDesc(handle, md.get()), KV_ERR_NOT_PRESENT);
  auto ex = std::make_unique<SKvMetadataDescEx>();
  EXPECT_EQ(FileSetMetadata(handle, ex.get()), KV_ERR_NOT_PRESENT);
}

TEST_F(FileSdkWrite, CustomDataArgumentsAreChecked) {
  const uint32_t value = 7;
  // A null or empty name and a null data pointer with a nonzero size are refused; null data with
  // size 0 is allowed.
  EXPECT_EQ(FileSetCustomData(handle, nullptr, &value, 4), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileSetCustomData(handle, L"", &value, 4), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileSetCustomData(handle, L"Item", nullptr, 4), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileSetCustomData(handle, L"Item", nullptr, 0), KV_OK);
  EXPECT_EQ(FileSetCustomData(handle, L"Item", &value, 4), KV_OK);
  EXPECT_EQ(Record()->m_aModifiedCustomData.size(), 0u);  // a writing handle stores all

  auto list = std::make_unique<SKvCustomDataListDesc>();
  // A count past KV_SDK_MAX_CUSTOM_DATA is refused before any item is read.
  list->uiCount = KV_SDK_MAX_CUSTOM_DATA + 1;
  EXPECT_EQ(FileAddCustomDataList(handle, list.get()), KV_ERR_ARGUMENT);
  list->uiCount = 2;
  std::wmemset(list->sItem[0].wsName, L'a', 32);  // a name filling its field
  list->sItem[0].pData = const_cast<uint32_t*>(&value);
  list->sItem[0].uiSize = 4;
  std::wcscpy(list->sItem[1].wsName, L"Broken");
  list->sItem[1].uiSize = 9;  // bytes claimed, none given
  // The broken second item fails the whole list, including its valid first item.
  EXPECT_EQ(FileAddCustomDataList(handle, list.get()), KV_ERR_ARGUMENT);
  // The single entry in the map is the "Item" set earlier.
  EXPECT_EQ(Record()->m_aCustomDataMap.size(), 1u);  // nothing of the list was taken
  list->uiCount = 1;
  EXPECT_EQ(FileAddCustomDataList(handle, list.get()), KV_OK);
  // The name is all 32 characters of the unterminated field, and a null buffer makes the call
  // return the stored size, 4.
  EXPECT_EQ(Record()->GetCustomData(std::wstring(32, L'a').c_str(), nullptr), 4u);
}

TEST_F(FileSdkWrite, LayerListsAreReplacedAndNumberedAfresh) {
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  layers->uiCount = 2;
  std::wcscpy(layers->sLayer[0].wsName, L"first");
  std::wcscpy(layers->sLayer[1].wsName, L"second");
  std::wcscpy(layers->sLayer[1].wsCompName, L"FITC");
  ASSERT_EQ(FileSetBinaryLayers(handle, layers.get()), KV_OK);
  const CKvBinaryMetadata* list = Record()->m_pBinaryMetadata;
  ASSERT_EQ(list->GetCount(), 2u);
  // Only the second layer names a component, and these are the state and order it is given from
  // that.
  EXPECT_EQ(const_cast<CKvBinaryMetadata*>(list)->GetItem(1)->uiState, 0x80000u);
  EXPECT_EQ(const_cast<CKvBinaryMetadata*>(list)->GetItem(1)->uiCompOrder, 1u);

  // Setting the list again replaces the two layers, so the count drops to 1.
  layers->uiCount = 1;
  std::wmemset(layers->sLayer[0].wsName, L'n', 256);  // not terminated
  ASSERT_EQ(FileSetBinaryLayers(handle, layers.get()), KV_OK);
  CKvBinaryMetadata* again = Record()->m_pBinaryMetadata;
  ASSERT_EQ(again->GetCount(), 1u);
  // The remaining layer takes the first tag again, so tags follow the new list and not the old
  // one.
  EXPECT_STREQ(again->GetItem(0)->strFileTag.GetString(), L"RleZipBinarySequence_1_v1");
  EXPECT_EQ(again->GetItem(0)->strName.GetLength(), 256);
  // The new first layer has no component name, so its state is 0.
  EXPECT_EQ(again->GetItem(0)->uiState, 0u);

  layers->uiCount = KV_SDK_MAX_BINARY_LAYERS + 1;
  EXPECT_EQ(FileSetBinaryLayers(handle, layers.get()), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileSetBinaryLayers(handle, nullptr), KV_ERR_ARGUMENT);
}

TEST_F(FileSdkWrite, LayersAreStoredOnlyFromPicturesLabellingTakes) {
  uint8_t empty[32] = {};
  SKvPictureDesc blank{5, 4, 8, 1, 8, sizeof empty, empty};
  // Frame 0, layer 0: with no layer list set, there is no layer to write to.
  EXPECT_EQ(FileWriteBinaryLayer(handle, 0, 0, &blank), KV_ERR_NOT_PRESENT);  // no list yet
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  layers->uiCount = 1;
  std::wcscpy(layers->sLayer[0].wsName, L"mask");
  ASSERT_EQ(FileSetBinaryLayers(handle, layers.get()), KV_OK);
  // Layer index 1 does not exist in a list of one.
  EXPECT_EQ(FileWriteBinaryLayer(handle, 0, 1, &blank), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileWriteBinaryLayer(handle, 0, 0, nullptr), KV_ERR_ARGUMENT);

  // A picture with no set pixels is a layer without objects.
  EXPECT_EQ(FileWriteBinaryLayer(handle, 0, 0, &blank), KV_OK);
  // A three-component picture or one too small for its rows is refused,
  // and nothing takes its place.
  uint8_t colour[64] = {1, 1, 1};
  SKvPictureDesc rgb{5, 4, 8, 3, 16, sizeof colour, colour};
  // Each refused picture is aimed at its own frame, 1, 2 and 3, so the reader can show below that
  // none of them left data.
  EXPECT_NE(FileWriteBinaryLayer(handle, 1, 0, &rgb), KV_OK);
  SKvPictureDesc cut{5, 4, 8, 1, 8, 20, empty};
  EXPECT_NE(FileWriteBinaryLayer(handle, 2, 0, &cut), KV_OK);
  // A layer of another size than the frame could not be laid over it.
  SKvPictureDesc wide{6, 4, 8, 1, 8, sizeof empty, empty};
  EXPECT_EQ(FileWriteBinaryLayer(handle, 3, 0, &wide), KV_ERR_ARGUMENT);
  // The frame written here is sequence 0, which the blank layer belongs to.
  ASSERT_EQ(FileWriteImage(handle, &blank, nullptr), KV_OK);
  EXPECT_EQ(CloseNow(), KV_OK);

  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  CKvByteArray blob(1024);
  ASSERT_EQ(reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", 0, &blob), KV_OK);
  kvtest::RleSet set;
  ASSERT_EQ(KV_RleBinFromZip(&set, 0, static_cast<const uint8_t*>(blob.GetData()), blob.GetSize()),
            KV_OK);
  // The blank picture decodes to a layer with no objects.
  EXPECT_EQ(set.uiObjectCount, 0u);
  // The refused layers of frames 1 to 3 stored nothing, so no sequence data is found for them.
  EXPECT_NE(reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", 1, &blob), KV_OK);
  EXPECT_NE(reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", 2, &blob), KV_OK);
  EXPECT_NE(reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", 3, &blob), KV_OK);
}

// A layer that cannot be stored fails its frame before anything is stored:
// the frame keeps its place and is taken with layers that can be.
TEST_F(FileSdkWrite, AFrameWithARefusedLayerStoresNothing) {
  // One layer is enough for FileWriteImage to take a layer picture with each frame.
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  layers->uiCount = 1;
  ASSERT_EQ(FileSetBinaryLayers(handle, layers.get()), KV_OK);
  uint8_t pixels[32] = {};
  SKvPictureDesc frame{5, 4, 8, 1, 8, sizeof pixels, pixels};
  uint8_t colour[64] = {};
  SKvPictureDesc rgbLayer{5, 4, 8, 3, 16, sizeof colour, colour};
  EXPECT_NE(FileWriteImage(handle, &frame, &rgbLayer), KV_OK);
  SKvPictureDesc wideLayer{6, 4, 8, 1, 8, sizeof pixels, pixels};
  EXPECT_EQ(FileWriteImage(handle, &frame, &wideLayer), KV_ERR_ARGUMENT);
  // Neither refused layer let its frame be counted.
  EXPECT_EQ(Record()->m_uiFrameCount, 0u);
  // At 8 bytes a row, index 9 is row 1, column 1, a single set pixel that makes one object.
  pixels[9] = 1;  // row 1, column 1
  SKvPictureDesc layer{5, 4, 8, 1, 8, sizeof pixels, pixels};
  EXPECT_EQ(FileWriteImage(handle, &frame, &layer), KV_OK);
  // The same frame and layer are written twice to get two sequences, each with its own layer data.
  EXPECT_EQ(FileWriteImage(handle, &frame, &layer), KV_OK);
  EXPECT_EQ(CloseNow(), KV_OK);

  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  SKvImageAttributes a{};
  ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
  // Only the two accepted writes took sequence numbers; the refused frames left no gap.
  EXPECT_EQ(a.uiSequenceCount, 2u);
  // Each sequence's layer decodes to the one object made by the single set pixel.
  for (uint32_t seq = 0; seq < 2; ++seq) {
    CKvByteArray blob(1024);
    ASSERT_EQ(reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", seq, &blob), KV_OK);
    kvtest::RleSet set;
    ASSERT_EQ(
        KV_RleBinFromZip(&set, 0, static_cast<const uint8_t*>(blob.GetData()), blob.GetSize()),
        KV_OK);
    EXPECT_EQ(set.uiObjectCount, 1u);
  }
}

TEST(FileSdkUpdate, AReadingHandleWithoutChangesLeavesItsFile) {
  kvtest::TempDir dir;
  const std::string path = dir.file("r.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 1);
  // The bytes are taken before the open, so the file can be compared byte for byte after the
  // close.
  const std::vector<uint8_t> before = kvtest::ReadFileBytes(path);
  const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  EXPECT_EQ(FileClose(handle), KV_OK);
  // A reading handle closed without changes must not rewrite its file.
  EXPECT_EQ(kvtest::ReadFileBytes(path), before);
}

}  // namespace
