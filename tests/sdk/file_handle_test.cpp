// The handle layer: the table, opening records for reading, the custom-data
// cache with its name list, acquisition times and stage positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/image_format.h"
#include "nd2/little_endian.h"
#include "sdk/custom_data_names.h"
#include "sdk/file_handle.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::Nd2Layout;
using Bytes = std::vector<uint8_t>;

// Packs the doubles as consecutive 8-byte little-endian values, the layout of the acquisition-time
// array.
Bytes Times(std::initializer_list<double> values) {
  Bytes bytes(values.size() * 8);
  size_t i = 0;
  for (const double v : values) kv::detail::StoreLEDouble(bytes.data() + 8 * i++, v);
  return bytes;
}

std::vector<double> TimesOf(const CKvByteArray& array) {
  // Integer division drops a trailing partial value, so 7 bytes give no times.
  std::vector<double> values(array.GetSize() / 8);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = kv::detail::LoadLEDouble(static_cast<const uint8_t*>(array.GetData()) + 8 * i);
  return values;
}

// Raw wide characters as a stored name list holds them.
Bytes Chars(const std::vector<uint32_t>& chars) {
  // Each code goes into 4 little-endian bytes unchanged, so lists that no encoder would produce
  // can be stored.
  Bytes bytes(chars.size() * 4);
  for (size_t i = 0; i < chars.size(); ++i) kv::detail::StoreLE32(bytes.data() + 4 * i, chars[i]);
  return bytes;
}

// A one-frame version 3 file holding the given custom-data items.
void WriteFileWithItems(const std::string& path,
                        const std::vector<std::pair<std::wstring, Bytes>>& items) {
  kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path, 3);
  ASSERT_TRUE(writer);
  const SKvImageAttributes a = kvtest::Nd2Attributes(Nd2Layout{}, 0);
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  // Items are stored in the given order, before the single plane is flushed.
  for (const auto& [name, bytes] : items)
    ASSERT_EQ(writer->SetCustomData(name.c_str(), bytes.data(), bytes.size()), KV_OK);
  const Bytes plane = kvtest::Nd2Plane(a, 0);
  ASSERT_EQ(writer->FlushData(0, plane.data()), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
}

// An open reading handle closed at the end of the scope.
class OpenHandle {
 public:
  // m_handle holds either a table handle (at least 1024 once opened) or the negative error code of
  // the failed opening.
  explicit OpenHandle(const std::string& path)
      : m_handle(FileOpenForReading(kvtest::Wide(path).c_str())) {}
  ~OpenHandle() {
    // Only a non-negative value is closed; an error code is left alone.
    if (m_handle >= 0) FileClose(m_handle);
  }
  int32_t handle() const { return m_handle; }
  CKvFileHandle* record() const { return FileGetRecord(m_handle); }

 private:
  int32_t m_handle;
};

TEST(FileHandleTable, HandlesCountUpAndAreNeverReused) {
  CKvFileHandle empty;
  // A default record added twice: the handles start at 1024 or above and count up by one.
  const int first = FileAddHandle(empty);
  const int second = FileAddHandle(empty);
  ASSERT_GE(first, 1024);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(FileRemoveHandle(first), KV_OK);
  // A second removal of the same handle finds nothing.
  EXPECT_EQ(FileRemoveHandle(first), KV_ERR_NOT_PRESENT);
  const int third = FileAddHandle(empty);
  // The freed first handle is not given again: numbering continues from second.
  EXPECT_EQ(third, second + 1);
  // A removed handle gives no input file.
  EXPECT_EQ(FileGetInput(first, nullptr), nullptr);
  CKvFileHandle* record = nullptr;
  // A record that was never opened has no output file, but the record itself is still found and
  // handed back.
  EXPECT_EQ(FileGetOutput(third, &record), nullptr);
  EXPECT_NE(record, nullptr);

  // The numbering ends rather than wrapping into handles given before.
  kv::detail::SetNextFileHandle(INT32_MAX);
  EXPECT_EQ(FileAddHandle(empty), INT32_MAX);
  EXPECT_EQ(FileAddHandle(empty), KV_ERR_INVALID_DATA);
  EXPECT_EQ(FileRemoveHandle(INT32_MAX), KV_OK);
  // Numbering is put back after third and the remaining handles are removed, so later tests start
  // from a clean table.
  kv::detail::SetNextFileHandle(third + 1);
  EXPECT_EQ(FileRemoveHandle(second), KV_OK);
  EXPECT_EQ(FileRemoveHandle(third), KV_OK);
}

// Equal neighbours are kept; any decrease replaces the whole array with 0, 100, 200, …, one step
// of 100 per frame. So 0, 100, 50 becomes 0, 100, 200, and 3, 2, 1, 0 becomes 0 to 300.
TEST(FileHandleTimes, DecreasingTimesAreReplacedByASteadyClock) {
  const struct {
    Bytes stored;
    std::vector<double> kept;
  } cases[] = {
      {Times({0, 100, 100, 250}), {0, 100, 100, 250}},
      {Times({0, 100, 50}), {0, 100, 200}},
      {Times({5}), {5}},
      {Times({3, 2, 1, 0}), {0, 100, 200, 300}},
  };
  for (const auto& c : cases) {
    CKvByteArray array(c.stored.data(), c.stored.size(), 1024);
    EXPECT_EQ(ValidateAcqTimes(&array), KV_OK);
    EXPECT_EQ(TimesOf(array), c.kept);
  }
  // 7 bytes are not a whole number of 8-byte times, and like a null array they give
  // KV_ERR_INVALID_DATA.
  CKvByteArray shortArray(Times({1}).data(), 7, 1024);
  EXPECT_EQ(ValidateAcqTimes(&shortArray), KV_ERR_INVALID_DATA);
  EXPECT_EQ(ValidateAcqTimes(nullptr), KV_ERR_INVALID_DATA);
}

TEST(FileHandleTimes, FramesPastTheTimeArrayTakeTheirMetadataTime) {
  kvtest::TempDir dir;
  // A four-frame fixture; frame i's time is 10·(i + 1), so frame 1 reads 20.
  kvtest::WriteNd2Fixture(dir.file("t.nd2"), 3, Nd2Layout{}, 4);
  OpenHandle open(dir.file("t.nd2"));
  ASSERT_GE(open.handle(), 1024);
  CKvFileHandle* record = open.record();
  double time = 0;
  ASSERT_EQ(record->GetAcqTime(1, &time), KV_OK);
  EXPECT_DOUBLE_EQ(time, 20.0);
  // Leaves one 8-byte time, so frame 3 lies past the array and takes 40 from its own metadata.
  record->m_aAcqTimes.SetSize(8);
  ASSERT_EQ(record->GetAcqTime(3, &time), KV_OK);
  EXPECT_DOUBLE_EQ(time, 40.0);
}

// A record whose loops are set by hand: one XY level of three positions.
class FileHandleStage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KV_ExpCreate(&record.m_pExperiment), KV_OK);
    // One XY level of count 3 is set up on the record's experiment, whose positions are (10, −10),
    // (20, −20) and (30, −30).
    ASSERT_EQ(KV_ExpSetupLevel(record.m_pExperiment, KV_EXP_XY_POS, false, 3, 0, 0, 1), KV_OK);
    SKvExpXYPosLoop& xy = record.m_pExperiment->uLoopPars.sXYPosLoop;
    for (uint32_t i = 0; i < 3; ++i) {
      xy.dPosX[i] = 10.0 * (i + 1);
      xy.dPosY[i] = -10.0 * (i + 1);
    }
  }
  void TearDown() override { record.Close(); }

  CKvFileHandle record;
};

TEST_F(FileHandleStage, ValidPositionsAreCountedPastDisabledOnes) {
  SKvExperiment& level = *record.m_pExperiment;
  level.pItemValid = static_cast<bool*>(std::calloc(3, sizeof(bool)));
  // Only positions 0 and 2 are valid, so item 1, the second valid one, is position 2: (30, −30). z
  // is 0 because there is no Z level.
  level.pItemValid[0] = level.pItemValid[2] = true;
  double x = -1, y = -1, z = -1;
  ASSERT_EQ(record.GetStagePosition(1, &x, &y, &z), KV_OK);
  EXPECT_DOUBLE_EQ(x, 30.0);
  EXPECT_DOUBLE_EQ(y, -30.0);
  EXPECT_DOUBLE_EQ(z, 0.0);
  // An item past the valid positions leaves x and y as they were.
  ASSERT_EQ(record.GetStagePosition(2, &x, &y, &z), KV_OK);
  EXPECT_DOUBLE_EQ(x, 0.0);
  EXPECT_DOUBLE_EQ(y, 0.0);
}

TEST_F(FileHandleStage, ItemsPastThePositionsReadNothing) {
  // A last level takes frames past its count: no position is read for them.
  double x = -1, y = -1, z = -1;
  ASSERT_EQ(record.GetStagePosition(2, &x, &y, &z), KV_OK);
  EXPECT_DOUBLE_EQ(x, 30.0);
  // Item 7 is past the 3 positions: x and y come back as 0.
  ASSERT_EQ(record.GetStagePosition(7, &x, &y, &z), KV_OK);
  EXPECT_DOUBLE_EQ(x, 0.0);
  EXPECT_DOUBLE_EQ(y, 0.0);
  // A null x pointer gives KV_ERR_ARGUMENT.
  EXPECT_EQ(record.GetStagePosition(1, nullptr, &y, &z), KV_ERR_ARGUMENT);
}

TEST_F(FileHandleStage, ZStackPositionsStepFromTheReference) {
  SKvExperiment* z = nullptr;
  ASSERT_EQ(KV_ExpCreate(&z), KV_OK);
  // A Z level of 4 steps, from 0 to 3 by 1 and referenced to 100, is inserted below the XY level.
  // Frame n then is XY n / 4, Z n % 4, so frame 4 is XY 1 (x = 20), Z 0, and frame 5 is the next Z
  // step.
  ASSERT_EQ(KV_ExpSetupLevel(z, KV_EXP_ZSTACK, true, 4, 0, 0, 1), KV_OK);
  SKvExpZStackLoop& stack = z->uLoopPars.sZStackLoop;
  stack.dZLow = 0.0;
  stack.dZHigh = 3.0;
  stack.dZStep = 1.0;
  stack.dReferencePosition = 100.0;
  stack.bAbsolute = true;
  stack.iType = 0;
  ASSERT_EQ(KV_ExpInsertLevel(&record.m_pExperiment, z, 1), KV_OK);
  double x, y, z0, z1;
  ASSERT_EQ(record.GetStagePosition(4, &x, &y, &z0), KV_OK);  // XY 1, Z 0
  EXPECT_DOUBLE_EQ(x, 20.0);
  ASSERT_EQ(record.GetStagePosition(5, &x, &y, &z1), KV_OK);
  EXPECT_DOUBLE_EQ(z1 - z0, 1.0);
  stack.bZInverted = true;
  ASSERT_EQ(record.GetStagePosition(5, &x, &y, &z1), KV_OK);
  ASSERT_EQ(record.GetStagePosition(4, &x, &y, &z0), KV_OK);
  EXPECT_DOUBLE_EQ(z1 - z0, 1.0);  // f - t under inversion: z - (f - t)

  // The pointer is cleared after the delete, so the record holds no freed pointer when TearDown
  // closes it; with no loops at all the position is KV_ERR_NOT_PRESENT.
  KV_ExpDelete(record.m_pExperiment);
  record.m_pExperiment = nullptr;
  EXPECT_EQ(record.GetStagePosition(0, &x, &y, &z0), KV_ERR_NOT_PRESENT);
}

TEST(FileHandleCustomData, TheCacheFollowsTheStoredNameList) {
  kvtest::TempDir dir;
  const Bytes one = {1, 2, 3};
  const auto list = [](std::initializer_list<const wchar_t*> names) {
    std::vector<CKvStringW> v;
    for (const wchar_t* n : names) v.emplace_back(n);
    // Encodes the names the way a stored name list holds them.
    return kv::detail::EncodeCustomDataNames(v);
  };
  const struct {
    const char* file;
    std::vector<std::pair<std::wstring, Bytes>> items;
    // The cache is kept in key order: listed.nd2 caches Gone before One although the list has One
    // first.
    std::vector<std::wstring> cached;  // names in cache order
  } cases[] = {
      {"none.nd2", {{L"One", one}}, {}},
      {"listed.nd2",
       {{L"KesApi_CustomData", list({L"One", L"Gone"})}, {L"One", one}},
       {L"Gone", L"One"}},
      // Lists cut short: no final 0; a last name without its 0; a stray byte.
      {"open.nd2", {{L"KesApi_CustomData", Chars({'O', 'n', 'e', 0})}, {L"One", one}}, {L"One"}},
      {"cut.nd2",
       {{L"KesApi_CustomData", Chars({'O', 'n', 'e', 0, 'T', 'w'})}, {L"One", one}},
       {L"One"}},
      {"odd.nd2", {{L"KesApi_CustomData", Bytes{'A', 0, 0}}, {L"One", one}}, {}},
      {"wild.nd2",
       {{L"KesApi_CustomData", Chars({0xFFFFFFFF, 0xD800, 0, 0})}, {L"One", one}},
       {std::wstring{wchar_t(-1), wchar_t(0xD800)}}},
  };
  for (const auto& c : cases) {
    WriteFileWithItems(dir.file(c.file), c.items);
    OpenHandle open(dir.file(c.file));
    ASSERT_GE(open.handle(), 1024) << c.file;
    const CKvFileHandle* record = open.record();
    std::vector<std::wstring> cached;
    for (const auto& entry : record->m_aCustomDataMap) cached.emplace_back(entry.first.GetString());
    EXPECT_EQ(cached, c.cached) << c.file;
    for (const auto& entry : record->m_aCustomDataMap)
      EXPECT_EQ(entry.second.GetSize(), entry.first == L"One" ? one.size() : 0u) << c.file;
  }
}

TEST(FileHandleCustomData, StoresWithoutTheirFileAreRefused) {
  // Only opened and created records reach these; a bare record is refused
  // (after the consistency report) instead of stopping the process.
  CKvFileHandle record;
  EXPECT_EQ(record.LoadCustomData(), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(record.SaveCustomData(), KV_ERR_NOT_PRESENT);
  // A record with nothing changed has nothing to write, and gives KV_OK.
  EXPECT_EQ(record.UpdateCustomData(), KV_OK);  // nothing changed
}

TEST(FileHandleCustomData, ListsHoldThirtyTwoItemsWithinTheirRoom) {
  CKvFileHandle record;
  for (int i = 0; i < 32; ++i) {
    // Item 0's name is 40 characters long, more than a list entry holds; the other names are
    // item100 to item131.
    const std::wstring name = i == 0 ? std::wstring(40, L'n') : L"item" + std::to_wstring(100 + i);
    const uint32_t value = i;
    ASSERT_EQ(record.SetCachedCustomData(CKvStringW(name.c_str()), &value, 4), KV_OK);
  }
  SKvCustomDataListDesc list{};
  uint32_t room[32] = {};
  for (int i = 0; i < 32; ++i) {
    list.sItem[i].pData = &room[i];
    list.sItem[i].uiSize = 4;
  }
  // Slot 5 gets only 2 bytes of room, and its upper half is pre-filled to show what is
  // overwritten.
  list.sItem[5].uiSize = 2;  // too little room for its item
  room[5] = 0xAAAAAAAA;
  // One item too large for its room gives KV_ERR_NO_MORE, but the whole list is still filled: 32
  // items, and slot 5 reports the 4 bytes it needs.
  EXPECT_EQ(record.GetCustomDataList(&list), KV_ERR_NO_MORE);
  EXPECT_EQ(list.uiCount, 32u);
  EXPECT_EQ(list.sItem[5].uiSize, 4u);
  EXPECT_EQ(room[5] >> 16, 0xAAAAu);  // only the two bytes of room were written
  // Names are cut to 31 characters and terminated.
  const auto found = std::find_if(std::begin(list.sItem), std::end(list.sItem),
                                  [](const SKvCustomDataDesc& d) { return d.wsName[0] == L'n'; });
  ASSERT_NE(found, std::end(list.sItem));
  EXPECT_EQ(std::wcslen(found->wsName), 31u);

  // With null pointers only the sizes are reported, so slot 0's size of 0 becomes 4, and the call
  // gives KV_OK.
  for (int i = 0; i < 32; ++i) list.sItem[i].pData = nullptr;
  list.sItem[0].uiSize = 0;
  EXPECT_EQ(record.GetCustomDataList(&list), KV_OK);
  EXPECT_EQ(list.sItem[0].uiSize, 4u);

  // A 33rd item: the list cannot hold it, KV_ERR_TOO_MANY_ITEMS comes back, and the caller's count
  // is not touched.
  ASSERT_EQ(record.SetCachedCustomData(CKvStringW(L"one more"), nullptr, 0), KV_OK);
  list.uiCount = 7;
  EXPECT_EQ(record.GetCustomDataList(&list), KV_ERR_TOO_MANY_ITEMS);
  EXPECT_EQ(list.uiCount, 7u);
  // A null buffer gives the size, and an empty item and an absent name both give 0.
  EXPECT_EQ(record.GetCustomData(L"one more", nullptr), 0u);
  EXPECT_EQ(record.GetCustomData(L"absent", nullptr), 0u);
}

TEST(FileHandleCustomData, ChangesOnAReadingHandleGoBackIntoTheFile) {
  kvtest::TempDir dir;
  const std::string path = dir.file("update.nd2");
  // The file starts with the list [Kept] and the item Kept.
  WriteFileWithItems(
      path, {{L"KesApi_CustomData", kv::detail::EncodeCustomDataNames({CKvStringW(L"Kept")})},
             {L"Kept", Bytes{9}}});
  {
    OpenHandle open(path);
    ASSERT_GE(open.handle(), 1024);
    const uint8_t added[] = {4, 5};
    // The item is set through the public entry on a reading handle, and the cache shows its 2
    // bytes at once.
    EXPECT_EQ(FileSetCustomData(open.handle(), L"Added", added, sizeof added), KV_OK);
    EXPECT_EQ(open.record()->GetCustomData(L"Added", nullptr), 2u);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  CKvByteArray bytes(1024);
  ASSERT_EQ(reader->GetCustomData(L"Added", &bytes), KV_OK);
  EXPECT_EQ(bytes.GetSize(), 2u);
  ASSERT_EQ(reader->GetCustomData(L"Kept", &bytes), KV_OK);
  EXPECT_EQ(bytes.GetSize(), 1u);
  ASSERT_EQ(reader->GetCustomData(L"KesApi_CustomData", &bytes), KV_OK);
  std::vector<std::wstring> names;
  for (const CKvStringW& n : kv::detail::DecodeCustomDataNames(bytes))
    names.emplace_back(n.GetString());
  // The stored list now holds both names in key order, Added before Kept.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Added", L"Kept"}));
}

// A format whose reader answers what a test sets: a one-bit image without
// a binary-layer list, the first frame's metadata when asked to.
class OneBitReader final : public CKvRefCountedFile<IKvInputImageFile> {
 public:
  OneBitReader(uint32_t frames, bool metadata) : m_frames(frames), m_metadata(metadata) {}
  IKvImageFormat* GetImageFormat() override { return nullptr; }
  int GetImage(uint32_t, void*) override { return -2; }
  // An 8 × 8 image, one component, 8 bits in memory of which 1 is significant: a one-bit image.
  int GetImageAttributes(SKvImageAttributes* out) override {
    *out = SKvImageAttributes{};
    out->uiWidth = out->uiHeight = 8;
    out->uiWidthBytes = 8;
    out->uiComp = 1;
    out->uiBpcInMemory = 8;
    out->uiBpcSignificant = 1;
    out->uiSequenceCount = m_frames;
    return KV_OK;
  }
  int GetExperiment(SKvExperiment*) override { return KV_ERR_NOT_PRESENT; }
  int GetPictureMetadata(uint32_t, SKvPictureMetadata* out) override {
    if (!m_metadata) return KV_ERR_NOT_PRESENT;
    // These planes are set here so the test can see the opening throw them away.
    out->sPicturePlanes.SetCompCount(1);
    out->sPicturePlanes.eRepresentation = 3;
    return KV_OK;
  }
  int GetCustomData(const wchar_t*, CKvByteArray*) override { return KV_ERR_NOT_PRESENT; }
  int GetCustomDataSeq(const wchar_t*, uint32_t, CKvByteArray*) override {
    return KV_ERR_NOT_PRESENT;
  }
  int GetImageToBuffer(uint32_t, uint32_t, void*, uint32_t, uint32_t) override { return -2; }
  int GetCustomDataVar(const wchar_t*, CKvVariant*) override { return KV_ERR_NOT_PRESENT; }
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override {
    return KV_ERR_NOT_PRESENT;
  }
  int GetTextInfo(SKvImageTextInfo* out) override {
    out->sAuthor = L"one bit";
    return KV_OK;
  }
  int GetBinaryImage(void*) override { return KV_ERR_ARGUMENT; }
  int GetScaledImage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                     uint32_t, int32_t, KvScaledImageProgress, void*) override {
    return -2;
  }
  int GetEvents(SKvExperimentRecord*) override { return KV_ERR_NOT_PRESENT; }

 private:
  uint32_t m_frames;
  bool m_metadata;
};

class OneBitFormat final : public IKvImageFormat {
 public:
  OneBitFormat(uint32_t frames, bool metadata) : m_frames(frames), m_metadata(metadata) {}
  int GetFormatID(CKvStringA* out) override {
    *out = "ONEBIT";
    return KV_OK;
  }
  int GetFormatName(CKvStringW*) override { return KV_OK; }
  int GetFileExtensions(CKvStringW*) override { return KV_OK; }
  int IsPixelTypeSupported(int32_t) override { return KV_OK; }
  int IsImageFormatSupported(uint32_t, uint32_t, uint8_t, uint32_t) override { return KV_OK; }
  int AdjustImageFormat(uint32_t*, uint32_t*, uint8_t*, uint32_t*) override { return KV_OK; }
  int IsAttributesSupported(const SKvImageAttributes*) override { return KV_OK; }
  int AdjustAttributes(SKvImageAttributes*) override { return KV_OK; }
  int CreateOutputFile(const CKvStringW&, IKvOutputImageFile**) override { return -2; }
  int OpenInputFile(const CKvStringW&, IKvInputImageFile** out) override {
    *out = new OneBitReader(m_frames, m_metadata);
    (*out)->AddRef();
    return KV_OK;
  }

 private:
  uint32_t m_frames;
  bool m_metadata;
};

TEST(FileHandleOpen, OneBitImagesGetTheOlderBinaryLayerAndNoPlanes) {
  const struct {
    uint32_t frames;
    bool metadata;
    bool hasMetadata;
  } cases[] = {{1, true, true}, {1, false, false}, {3, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    OneBitFormat format(c.frames, c.metadata);
    CKvFileHandle record;
    // Opened on the record directly with the stand-alone format, so the handle table is not used.
    ASSERT_EQ(record.OpenForReading(&format, L"any"), KV_OK);
    EXPECT_EQ(record.m_sFormatID, "ONEBIT");
    EXPECT_STREQ(record.m_TextInfo.sAuthor.GetString(), L"one bit");
    EXPECT_EQ(record.m_pExperiment, nullptr);
    ASSERT_EQ(record.m_pMetadata != nullptr, c.hasMetadata) << c.frames << c.metadata;
    if (record.m_pMetadata != nullptr) {
      // Even when the reader sets one plane and representation 3, the record keeps no planes and
      // representation 0.
      EXPECT_EQ(record.m_pMetadata->sPicturePlanes.uiCount, 0u);
      EXPECT_EQ(record.m_pMetadata->sPicturePlanes.eRepresentation, 0);
    }
    ASSERT_NE(record.m_pBinaryMetadata, nullptr);
    // The binary layer is one item named Binary, with state 0x10000000.
    ASSERT_EQ(record.m_pBinaryMetadata->GetCount(), 1u);
    const SKvBinaryItem* item = record.m_pBinaryMetadata->GetItem(0);
    EXPECT_STREQ(item->strName.GetString(), L"Binary");
    EXPECT_EQ(item->uiState, 0x10000000u);
    EXPECT_EQ(record.Close(), KV_OK);
  }
}

TEST(FileHandleOpen, OlderLayerSequencesAndPlainFiles) {
  kvtest::TempDir dir;
  // Two frames and the older per-frame layer data, but no layer list.
  const std::string older = dir.file("older.nd2");
  {
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(older, 3);
    const SKvImageAttributes a = kvtest::Nd2Attributes(Nd2Layout{}, 0);
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    const uint8_t blob[] = {1};
    // Layer data for frame 0 under BinarySeqV1_0, with no layer list written.
    ASSERT_EQ(writer->SetCustomDataSeq(L"BinarySeqV1_0", 0, blob, 1), KV_OK);
    for (uint32_t seq = 0; seq < 2; ++seq)
      ASSERT_EQ(writer->FlushData(seq, kvtest::Nd2Plane(a, seq).data()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  {
    OpenHandle open(older);
    ASSERT_GE(open.handle(), 1024);
    const CKvFileHandle* record = open.record();
    ASSERT_NE(record->m_pBinaryMetadata, nullptr);
    // The per-frame item alone gives a binary list of one item.
    EXPECT_EQ(record->m_pBinaryMetadata->GetCount(), 1u);
    ASSERT_NE(record->m_pMetadata, nullptr);
    // The picture metadata of this file reports 2 components.
    EXPECT_EQ(record->m_pMetadata->sPicturePlanes.uiCompCount, 2u);
  }
  kvtest::WriteNd2Fixture(dir.file("plain.nd2"), 2, Nd2Layout{}, 2);
  OpenHandle plain(dir.file("plain.nd2"));
  ASSERT_GE(plain.handle(), 1024);
  const CKvFileHandle* record = plain.record();
  // A plain fixture has no binary list but does have loops, format ID NDIMX and the times 10 and
  // 20.
  EXPECT_EQ(record->m_pBinaryMetadata, nullptr);
  EXPECT_NE(record->m_pExperiment, nullptr);
  EXPECT_EQ(record->m_sFormatID, "NDIMX");
  EXPECT_EQ(TimesOf(record->m_aAcqTimes), (std::vector<double>{10, 20}));
}

TEST(FileHandleOpen, FailedOpeningsGiveTheirCodeAndNoHandle) {
  kvtest::TempDir dir;
  // An unknown extension gives KV_ERR_NOT_FOUND; a missing ND2 file gives some negative code; a
  // null path gives KV_ERR_ARGUMENT.
  EXPECT_EQ(FileOpenForReading(kvtest::Wide(dir.file("x.unknown")).c_str()), KV_ERR_NOT_FOUND);
  EXPECT_LT(FileOpenForReading(kvtest::Wide(dir.file("absent.nd2")).c_str()), 0);
  EXPECT_EQ(FileOpenForReading(nullptr), KV_ERR_ARGUMENT);
  kvtest::WriteNd2Fixture(dir.file("f.nd2"), 3, Nd2Layout{}, 1);
  const int32_t handle = FileOpenForReading(kvtest::Wide(dir.file("f.nd2")).c_str());
  ASSERT_GE(handle, 1024);
  EXPECT_EQ(FileClose(handle), KV_OK);
  // A handle closes once; closing it again gives KV_ERR_NOT_PRESENT.
  EXPECT_EQ(FileClose(handle), KV_ERR_NOT_PRESENT);
}

}  // namespace
