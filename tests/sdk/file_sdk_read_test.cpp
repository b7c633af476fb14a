// The reading entries over files written by the library's own writer:
// events, typed custom data, position names, large-image fields, frames and
// binary layers, and what they answer to handles of the wrong kind and to
// damaged or missing data.

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/result_codes.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/library_startup.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/little_endian.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// At 300 characters this is longer than the 255 characters that the position, custom-string and
// layer-name reads return, so every read of it checks clipping: the tests expect a length of 255.
const std::wstring kLongName(300, L'p');
// Far longer than an event description buffer; the event walk expects it back cut to
// KV_SDK_EVENT_DESCRIPTION_CHARS - 1 characters.
const std::wstring kLongText(5000, L'd');

// Each text gets a 1024-byte slot of 256 little-endian 32-bit characters, and the slot is
// zero-filled past the text. For {L"first", kLongName} that gives 2048 bytes: "first" in bytes
// 0..19 and a zero character after it, then the first 256 characters of the long name in bytes
// 1024..2047 with no terminator.
Bytes WideEntries(const std::vector<std::wstring>& texts) {
  // 1024 = 256 characters x 4 bytes.
  Bytes bytes(texts.size() * 1024, 0);
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t k = 0; k < texts[i].size() && k < 256; ++k)
      kv::detail::StoreLE32(bytes.data() + i * 1024 + 4 * k, static_cast<uint32_t>(texts[i][k]));
  return bytes;
}

// Adds one event with the given meaning code, text and time. A stimulation of 0 leaves the event
// without one. The ASSERT inside returns only from this helper, not from the test.
void AddEvent(SKvExperimentRecord& events, uint32_t meaning, const wchar_t* text, double time,
              uint32_t stimulation) {
  SKvExperimentEvent event;
  event.Init(meaning, text, nullptr, 0, time);
  if (stimulation != 0) event.SetStimulation(stimulation, 0, 0);
  // A zero answer from AddEvent is treated as failure.
  ASSERT_NE(events.AddEvent(event), 0u);
}

// Three 6 x 4 frames at three XY positions (the last name 300 characters)
// with a large-image description, three events, typed custom data and one
// binary layer whose blob of frame 0 is damaged.
void WriteReadFixture(const std::string& path) {
  // Startup runs before the writer is opened.
  InitLibraryAndRecordTemplates();
  kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, 3);
  ASSERT_TRUE(writer);
  kvtest::Nd2Layout layout;
  layout.width = 6;
  layout.height = 4;
  layout.components = 1;
  layout.bits = 8;
  layout.compression = 2;  // raw planes, which scaled reads serve
  const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 0);
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);

  SKvExperiment* xy = nullptr;
  ASSERT_EQ(KV_ExpCreate(&xy), KV_OK);
  ASSERT_EQ(KV_ExpSetupLevel(xy, KV_EXP_XY_POS, true, 3, 0, 0, 1), KV_OK);
  SKvExpXYPosLoop& loop = xy->uLoopPars.sXYPosLoop;
  const wchar_t* names[] = {L"A1", L"B2", kLongName.c_str()};
  // Position i sits at (100 + i, 200 + i), so frame 2 should report 102 and 202 in
  // PositionsNamesAndLargeImage.
  for (uint32_t i = 0; i < 3; ++i) {
    loop.dPosX[i] = 100.0 + i;
    loop.dPosY[i] = 200.0 + i;
    loop.pPosName[i] = names[i];
  }
  // The block is zero-filled, so the second descriptor keeps all-zero fields; only the first one
  // gets values.
  xy->pLargeImage = static_cast<SKvLIDesc*>(KV_Alloc(KV_ALLOC_ZERO, 2 * sizeof(SKvLIDesc)));
  ASSERT_NE(xy->pLargeImage, nullptr);
  xy->pLargeImage[0].iXFields = 4;
  xy->pLargeImage[0].iYFields = 3;
  xy->pLargeImage[0].dOverlap = 0.15;
  ASSERT_EQ(writer->SetExperiment(xy), KV_OK);
  KV_ExpDelete(xy);

  SKvExperimentRecord events;
  // Meaning 15 with stimulation 4 is read back as "Stim. Begin", meaning 6 carries the
  // 5000-character text, and meaning 99 with no text reads back as "Unknown" with an empty
  // description.
  AddEvent(events, 15, L"stimulus", 1.0, 4);
  AddEvent(events, 6, kLongText.c_str(), 2.0, 0);
  AddEvent(events, 99, nullptr, 3.0, 0);
  ASSERT_EQ(writer->SetEvents(&events), KV_OK);

  // Two little-endian doubles at offsets 0 and 8: index 0 holds 1.5 and index 1 holds -2.25.
  Bytes doubles(16);
  kv::detail::StoreLEDouble(doubles.data(), 1.5);
  kv::detail::StoreLEDouble(doubles.data() + 8, -2.25);
  ASSERT_EQ(writer->SetCustomData(L"Doubles", doubles.data(), doubles.size()), KV_OK);
  // Three little-endian 32-bit values 1, 2 and 0xFFFFFFFF, so index 2 reads as 0xFFFFFFFF and
  // index 3 is past the end.
  const Bytes uints = {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(writer->SetCustomData(L"UInts", uints.data(), uints.size()), KV_OK);
  const Bytes strings = WideEntries({L"first", kLongName});
  ASSERT_EQ(writer->SetCustomData(L"Strings", strings.data(), strings.size()), KV_OK);

  // One layer whose name is 300 characters long. Save writes only the layer list; the blob for
  // frame 0 is stored separately below, and frames 1 and 2 get no blob.
  CKvBinaryMetadata layers;
  SKvBinaryItem item;
  item.Clear();
  item.strName = kLongName.c_str();
  layers.AddItem(item);
  ASSERT_EQ(layers.Save(writer.get()), KV_OK);
  // Seven bytes that the layer read of frame 0 must reject with KV_ERR_INVALID_DATA.
  const uint8_t damaged[] = {200, 0, 0, 0, 1, 2, 3};
  ASSERT_EQ(writer->SetCustomDataSeq(L"RleZipBinarySequence_1_v1", 0, damaged, sizeof damaged),
            KV_OK);

  // Frames are flushed in sequence order after all metadata is set, and Finalize then completes
  // the file.
  for (uint32_t seq = 0; seq < 3; ++seq)
    ASSERT_EQ(writer->FlushData(seq, kvtest::Nd2Plane(a, seq).data()), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
}

// The fixture file is written once for the whole suite. Each test opens its own reading handle,
// and a handle below 1024 counts as a failed open. TearDown requires that the close succeeds.
class FileSdkRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new kvtest::TempDir();
    WriteReadFixture(s_dir->file("read.nd2"));
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    handle = FileOpenForReading(kvtest::Wide(s_dir->file("read.nd2")).c_str());
    ASSERT_GE(handle, 1024);
  }
  void TearDown() override { EXPECT_EQ(FileClose(handle), KV_OK); }

  static inline kvtest::TempDir* s_dir = nullptr;
  int32_t handle = -1;
};

// The id is an in/out cursor. A start below every id (-5) yields the first event, id 1, and leaves
// id pointing at the next one (2). After the last event, id 3, the cursor holds 4; asking again
// answers KV_ERR_NOT_PRESENT and leaves it at 4.
TEST_F(FileSdkRead, EventsAreWalkedFromAnyStartInIdentifierOrder) {
  auto event = std::make_unique<SKvEventDesc>();
  // Pre-filled so the test proves the description is overwritten, not appended to.
  std::wcscpy(event->wsDescription, L"left over");
  int32_t id = -5;
  ASSERT_EQ(FileGetEventDesc(handle, &id, event.get()), KV_OK);
  EXPECT_EQ(event->uiID, 1u);
  EXPECT_STREQ(event->wsMeaning, L"Stim. Begin");
  EXPECT_STREQ(event->wsDescription, L"stimulus");
  EXPECT_EQ(id, 2);
  ASSERT_EQ(FileGetEventDesc(handle, &id, event.get()), KV_OK);
  EXPECT_EQ(std::wcslen(event->wsDescription), KV_SDK_EVENT_DESCRIPTION_CHARS - 1u);
  EXPECT_STREQ(event->wsMeaning, KV_GetEventMeaningName(6));
  ASSERT_EQ(FileGetEventDesc(handle, &id, event.get()), KV_OK);
  EXPECT_STREQ(event->wsMeaning, L"Unknown");
  EXPECT_STREQ(event->wsDescription, L"");
  EXPECT_DOUBLE_EQ(event->dTime, 3.0);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(FileGetEventDesc(handle, &id, event.get()), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(id, 4);
  // A start past every id gives KV_ERR_NOT_PRESENT even with no event buffer. A null cursor is the
  // only case here that gives KV_ERR_ARGUMENT.
  id = INT32_MAX;
  EXPECT_EQ(FileGetEventDesc(handle, &id, nullptr), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileGetEventDesc(handle, nullptr, nullptr), KV_ERR_ARGUMENT);
}

TEST_F(FileSdkRead, TypedCustomDataEntries) {
  double d = 0;
  EXPECT_EQ(FileGetCustomDataDouble(handle, L"Doubles", 1, &d), KV_OK);
  EXPECT_DOUBLE_EQ(d, -2.25);
  // An index of -3 is expected to read the first value (1.5), while index 2 is past the two
  // doubles.
  EXPECT_EQ(FileGetCustomDataDouble(handle, L"Doubles", -3, &d), KV_OK);
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_EQ(FileGetCustomDataDouble(handle, L"Doubles", 2, &d), KV_ERR_NOT_PRESENT);
  // A null output answers KV_ERR_NOT_PRESENT here, not KV_ERR_ARGUMENT.
  EXPECT_EQ(FileGetCustomDataDouble(handle, L"Doubles", 0, nullptr), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileGetCustomDataDouble(handle, L"Absent", 0, &d), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileGetCustomDataDouble(handle, nullptr, 0, &d), KV_ERR_NOT_PRESENT);
  uint32_t u = 0;
  EXPECT_EQ(FileGetCustomDataUInt(handle, L"UInts", 2, &u), KV_OK);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_EQ(FileGetCustomDataUInt(handle, L"UInts", 3, &u), KV_ERR_NOT_PRESENT);
  wchar_t text[KV_SDK_CUSTOM_STRING_CHARS];
  EXPECT_EQ(FileGetCustomDataString(handle, L"Strings", 0, text), KV_OK);
  EXPECT_STREQ(text, L"first");
  EXPECT_EQ(FileGetCustomDataString(handle, L"Strings", 1, text), KV_OK);
  // Entry 1 holds 256 stored characters with no terminator, and the read returns 255 of them.
  EXPECT_EQ(std::wcslen(text), 255u);
  EXPECT_EQ(FileGetCustomDataString(handle, L"Strings", 2, text), KV_ERR_NOT_PRESENT);
  // The file has no SDK name list.
  EXPECT_EQ(FileGetCustomDataNames(handle, nullptr), 0);
  EXPECT_EQ(FileGetCustomData(handle, L"Doubles", nullptr), 0u);  // not in the cache
}

TEST_F(FileSdkRead, PositionsNamesAndLargeImage) {
  wchar_t name[KV_SDK_POSITION_NAME_CHARS];
  EXPECT_EQ(FileGetPositionName(handle, 1, name), KV_OK);
  EXPECT_STREQ(name, L"B2");
  EXPECT_EQ(FileGetPositionName(handle, 2, name), KV_OK);
  EXPECT_EQ(std::wcslen(name), 255u);
  // Index 3 is past the three positions and answers KV_ERR_INVALID_DATA. A null buffer with a
  // valid index is accepted.
  EXPECT_EQ(FileGetPositionName(handle, 3, name), KV_ERR_INVALID_DATA);
  EXPECT_EQ(FileGetPositionName(handle, 0, nullptr), KV_OK);

  uint32_t x = 0, y = 0;
  double overlap = 0;
  ASSERT_EQ(FileGetLargeImageDesc(handle, &x, &y, &overlap), KV_OK);
  EXPECT_EQ(x, 4u);
  EXPECT_EQ(y, 3u);
  EXPECT_DOUBLE_EQ(overlap, 0.15);
  // All three outputs may be null.
  EXPECT_EQ(FileGetLargeImageDesc(handle, nullptr, nullptr, nullptr), KV_OK);

  SKvPictureDesc picture{};
  ASSERT_NE(FileAllocPicture(&picture, 6, 4, 8, 1), 0u);
  SKvFrameInfoDesc info{};
  ASSERT_EQ(FileGetImage(handle, 2, &picture, &info), KV_OK);
  EXPECT_DOUBLE_EQ(info.dXPos, 102.0);
  EXPECT_DOUBLE_EQ(info.dYPos, 202.0);
  FileFreePicture(&picture);
}

// A picture whose uiSize is one byte short of a frame is refused and the block keeps its 0xEE
// fill. A null info gives KV_ERR_ARGUMENT while a null picture gives KV_ERR_INVALID_DATA. Once the
// size is exact, the frame is written into the block.
TEST_F(FileSdkRead, FramesGoOnlyIntoPicturesThatHoldThem) {
  SKvAttributesDesc a{};
  ASSERT_EQ(FileGetAttributesDesc(handle, &a), KV_OK);
  EXPECT_EQ(FileGetAttributesDesc(handle, nullptr), KV_OK);
  // The multiply is widened to 64 bits before it is done.
  const uint64_t frameBytes = uint64_t{a.uiWidthBytes} * a.uiHeight;
  std::vector<uint8_t> block(frameBytes, 0xEE);
  SKvPictureDesc picture{a.uiWidth, a.uiHeight, 8, 1, a.uiWidthBytes, frameBytes - 1, block.data()};
  SKvFrameInfoDesc info{};
  EXPECT_EQ(FileGetImage(handle, 0, &picture, &info), KV_ERR_INVALID_DATA);
  EXPECT_EQ(block[0], 0xEE);
  EXPECT_EQ(FileGetImage(handle, 0, &picture, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(FileGetImage(handle, 0, nullptr, &info), KV_ERR_INVALID_DATA);
  picture.uiSize = frameBytes;
  EXPECT_EQ(FileGetImage(handle, 0, &picture, &info), KV_OK);
  EXPECT_NE(block[0], 0xEE);

  // A full-size scaled read of frame 1 into a buffer with the frame's own stride. It depends on
  // the raw planes chosen in WriteReadFixture.
  std::vector<uint8_t> scaled(a.uiWidthBytes * a.uiHeight);
  EXPECT_EQ(FileGetScaledImage(handle, 1, a.uiWidth, a.uiHeight, 0, 0, a.uiWidth, a.uiHeight,
                               scaled.data(), a.uiWidthBytes, 0, &info),
            KV_OK);
  EXPECT_EQ(FileGetScaledImage(handle, 1, a.uiWidth, a.uiHeight, 0, 0, a.uiWidth, a.uiHeight,
                               nullptr, a.uiWidthBytes, 0, &info),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(FileGetScaledImage(handle, 1, a.uiWidth, a.uiHeight, 0, 0, a.uiWidth, a.uiHeight,
                               scaled.data(), a.uiWidthBytes, 0, nullptr),
            KV_ERR_ARGUMENT);
}

TEST_F(FileSdkRead, BinaryLayersAnswerDamageAndMissingLayers) {
  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  ASSERT_EQ(FileGetBinaryLayersDesc(handle, layers.get()), KV_OK);
  ASSERT_EQ(layers->uiCount, 1u);
  EXPECT_EQ(std::wcslen(layers->sLayer[0].wsName), 255u);
  EXPECT_EQ(FileGetBinaryLayersDesc(handle, nullptr), KV_ERR_ARGUMENT);

  SKvPictureDesc ids{};
  // Layer reads fill a 32-bit picture.
  ASSERT_NE(FileAllocPicture(&ids, 6, 4, 32, 1), 0u);
  EXPECT_EQ(FileGetBinaryLayer(handle, 0, 0, &ids), KV_ERR_INVALID_DATA);  // damaged blob
  EXPECT_EQ(FileGetBinaryLayer(handle, 0, 0, nullptr), KV_ERR_INVALID_DATA);
  // The arguments are frame then layer: frame 1 of layer 0 has no blob, and layer 1 does not
  // exist.
  EXPECT_EQ(FileGetBinaryLayer(handle, 1, 0, nullptr), KV_ERR_NOT_PRESENT);  // no blob
  EXPECT_EQ(FileGetBinaryLayer(handle, 0, 1, &ids), KV_ERR_NOT_PRESENT);     // no layer
  FileFreePicture(&ids);
}

// A writing handle serves its text info but refuses the reading entries. The suite's reading
// handle refuses the writing entries, FileSetImageFormat with KV_ERR_INVALID_DATA and the others
// with KV_ERR_NOT_PRESENT.
TEST_F(FileSdkRead, HandlesOfTheOtherKind) {
  kvtest::TempDir dir;
  SKvAttributesDesc a{};
  a.uiWidth = 4;
  a.uiHeight = 2;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 8;
  auto text = std::make_unique<SKvTextInfoDesc>();
  std::wcscpy(text->wsSampleID, L"sample 7");
  // Passing null loops is allowed.
  const int32_t writing =
      FileCreateForWriting(kvtest::Wide(dir.file("w.nd2")).c_str(), &a, nullptr, text.get());
  ASSERT_GE(writing, 1024);
  auto back = std::make_unique<SKvTextInfoDesc>();
  EXPECT_EQ(FileGetTextInfoDesc(writing, back.get()), KV_OK);
  EXPECT_STREQ(back->wsSampleID, L"sample 7");
  EXPECT_EQ(FileGetTextInfoDesc(writing, nullptr), KV_ERR_ARGUMENT);
  SKvAttributesDesc out{};
  EXPECT_EQ(FileGetAttributesDesc(writing, &out), KV_ERR_NOT_PRESENT);
  SKvExperimentDesc loops{};
  EXPECT_EQ(FileGetExperimentDesc(writing, &loops), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileGetCustomData(writing, L"x", nullptr), 0u);
  SKvPictureDesc picture{};
  SKvFrameInfoDesc info{};
  EXPECT_EQ(FileGetImage(writing, 0, &picture, &info), KV_ERR_INVALID_DATA);

  EXPECT_EQ(FileSetImageFormat(handle, 4, 4, 8, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(FileSetAttributes(handle, &a), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileWriteImage(handle, nullptr, nullptr), KV_ERR_NOT_PRESENT);
  auto list = std::make_unique<SKvCustomDataListDesc>();
  EXPECT_EQ(FileAddCustomDataList(handle, list.get()), KV_ERR_NOT_PRESENT);
  // A file closed before any frame: the writer's answer is the closing's.
  EXPECT_EQ(FileClose(writing), KV_ERR_INVALID_DATA);
}

}  // namespace
