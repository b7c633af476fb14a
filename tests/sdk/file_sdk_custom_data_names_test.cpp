// Custom-data names through the SDK: a name the closing could not store as
// it is, or whose item no reader would find again by it, is refused at the
// call and never reaches the file; every name the call takes is stored and
// read back. ND2 files on writing and reading handles, and .jp2 files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "metadata/library_startup.h"
#include "sdk/custom_data_names.h"
#include "sdk/file_handle.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ItemBytes(uint8_t seed) {
  Bytes bytes(50);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i);
  return bytes;
}

// A new 4 x 2 file of one frame at path, its handle still open.
int32_t CreateWithFrame(const std::string& path) {
  SKvAttributesDesc a{};
  a.uiWidth = 4;
  a.uiHeight = 2;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 8;
  const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
  SKvPictureDesc picture{};
  if (handle < 1024 || FileAllocPicture(&picture, 4, 2, 8, 1) == 0) return -1;
  const int32_t rc = FileWriteImage(handle, &picture, nullptr);
  FileFreePicture(&picture);
  return rc == KV_OK ? handle : -1;
}

// The file's name list and the bytes of each listed item, as a reading
// handle gives them.
struct Stored {
  std::vector<std::wstring> names;
  std::vector<Bytes> items;
};

Stored ReadBack(const std::string& path) {
  Stored stored;
  const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
  if (handle < 1024) return stored;
  const int64_t size = FileGetCustomDataNames(handle, nullptr);
  CKvByteArray list(1024);
  if (size > 0) {
    list.PutData(nullptr, uint64_t(size), CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
    FileGetCustomDataNames(handle, static_cast<uint8_t*>(list.GetBuffer(uint64_t(size))));
  }
  for (const CKvStringW& name : kv::detail::DecodeCustomDataNames(list)) {
    stored.names.emplace_back(name.GetString());
    Bytes bytes(FileGetCustomData(handle, name.GetString(), nullptr));
    FileGetCustomData(handle, name.GetString(), bytes.data());
    stored.items.push_back(bytes);
  }
  FileClose(handle);
  return stored;
}

class FileSdkCustomDataNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }

  // A handle of the kind on a new file in dir: writing, or reading a file
  // written just before.
  int32_t Handle(const std::string& path, bool reading) {
    const int32_t writing = CreateWithFrame(path);
    if (!reading || writing < 1024) return writing;
    FileClose(writing);
    return FileOpenForReading(kvtest::Wide(path).c_str());
  }

  kvtest::TempDir dir;
};

TEST_F(FileSdkCustomDataNames, NamesThatCannotBeStoredAsTheyAreAreRefusedAtTheCall) {
  const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  const wchar_t beyond[] = {L'a', static_cast<wchar_t>(0x110000), 0};
  const std::vector<std::wstring> everywhere = {L"Bad!Name", surrogate, beyond, L"a|b\x7f",
                                                L"KesApi_CustomData"};
  // An ND2 chunk name holds 500 bytes of a name; JPEG 2000 files keep
  // names of letters, digits, '_', '.' and '-' (not first) that end within
  // 1024 bytes.
  const std::wstring nd2Longest(250, L'\u00e9');
  const std::vector<std::wstring> nd2Taken = {nd2Longest, L"caf\u00e9 au lait"};
  const std::vector<std::wstring> nd2Refused = {nd2Longest + L"x", std::wstring(600, L'n')};
  const std::wstring jp2Longest(1023, L'n');
  const struct {
    const char* name;
    bool reading;
    std::vector<std::wstring> taken;
    std::vector<std::wstring> refused;
  } cases[] = {
      {"written.nd2", false, nd2Taken, nd2Refused},
      {"read.nd2", true, nd2Taken, nd2Refused},
      {"written.jp2",
       false,
       {jp2Longest, L"_x.1-2"},
       {jp2Longest + L"n", L"caf\u00e9", L"a b", L"1st"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    const int32_t handle = Handle(path, c.reading);
    ASSERT_GE(handle, 1024);
    const Bytes good = ItemBytes(1);
    ASSERT_EQ(FileSetCustomData(handle, L"Good", good.data(), uint32_t(good.size())), KV_OK);
    const Bytes other = ItemBytes(2);
    std::vector<std::wstring> refused = everywhere;
    refused.insert(refused.end(), c.refused.begin(), c.refused.end());
    for (const std::wstring& name : refused)
      EXPECT_EQ(FileSetCustomData(handle, name.c_str(), other.data(), uint32_t(other.size())),
                KV_ERR_ARGUMENT)
          << name.size();
    for (const std::wstring& name : c.taken)
      EXPECT_EQ(FileSetCustomData(handle, name.c_str(), other.data(), uint32_t(other.size())),
                KV_OK)
          << name.size();
    ASSERT_EQ(FileClose(handle), KV_OK);

    // The list in name order, every item with its bytes.
    std::vector<std::wstring> names = c.taken;
    names.push_back(L"Good");
    std::sort(names.begin(), names.end());
    const Stored stored = ReadBack(path);
    EXPECT_EQ(stored.names, names);
    for (size_t i = 0; i < stored.names.size() && i < stored.items.size(); ++i)
      EXPECT_EQ(stored.items[i], stored.names[i] == L"Good" ? good : other) << i;
  }
}

// A list is taken whole or not at all.
TEST_F(FileSdkCustomDataNames, AListWithANameThatCannotBeStoredTakesNothing) {
  const int32_t handle = Handle(dir.file("list.nd2"), false);
  ASSERT_GE(handle, 1024);
  auto list = std::make_unique<SKvCustomDataListDesc>();
  uint8_t byte = 5;
  list->uiCount = 3;
  for (uint32_t i = 0; i < 3; ++i) {
    list->sItem[i].pData = &byte;
    list->sItem[i].uiSize = 1;
  }
  std::wcscpy(list->sItem[0].wsName, L"First");
  std::wcscpy(list->sItem[1].wsName, L"Not!Stored");
  std::wcscpy(list->sItem[2].wsName, L"Third");
  EXPECT_EQ(FileAddCustomDataList(handle, list.get()), KV_ERR_ARGUMENT);
  EXPECT_TRUE(FileGetRecord(handle)->m_aCustomDataMap.empty());
  std::wcscpy(list->sItem[1].wsName, L"Second");
  EXPECT_EQ(FileAddCustomDataList(handle, list.get()), KV_OK);
  EXPECT_EQ(FileGetRecord(handle)->m_aCustomDataMap.size(), 3u);
  EXPECT_EQ(FileClose(handle), KV_OK);
}

// A file's item cannot be emptied: its bytes would stay and be read again.
// An empty item of a name the file does not hold is only listed.
TEST_F(FileSdkCustomDataNames, EmptyingAStoredItemIsRefused) {
  const std::string path = dir.file("emptied.nd2");
  const int32_t writing = Handle(path, false);
  ASSERT_GE(writing, 1024);
  const Bytes bytes = ItemBytes(3);
  ASSERT_EQ(FileSetCustomData(writing, L"Item", bytes.data(), uint32_t(bytes.size())), KV_OK);
  ASSERT_EQ(FileClose(writing), KV_OK);

  const int32_t reading = FileOpenForReading(kvtest::Wide(path).c_str());
  ASSERT_GE(reading, 1024);
  EXPECT_EQ(FileSetCustomData(reading, L"Item", nullptr, 0), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(FileGetCustomData(reading, L"Item", nullptr), bytes.size());
  EXPECT_EQ(FileSetCustomData(reading, L"Listed", nullptr, 0), KV_OK);
  ASSERT_EQ(FileClose(reading), KV_OK);
  const Stored stored = ReadBack(path);
  EXPECT_EQ(stored.names, (std::vector<std::wstring>{L"Item", L"Listed"}));
  EXPECT_EQ(stored.items, (std::vector<Bytes>{bytes, Bytes{}}));
}

}  // namespace
