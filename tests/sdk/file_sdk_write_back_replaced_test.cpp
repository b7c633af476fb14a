// A write-back goes only into the file its reading handle read. Another ND2
// file put at the path before the close (renamed over it, its bytes written
// over it, a link to it) is refused and left byte for byte as it is; a byte
// copy of the file read, or the file grown by another write-back, takes the
// item and keeps what it listed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "sdk/custom_data_names.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Items = std::map<std::wstring, Bytes>;
using kvtest::Wide;

// Every item the file lists with its bytes, and its frame count.
struct Listed {
  Items items;
  size_t frames = 0;
};

Listed ReadListed(const std::string& path) {
  Listed listed;
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  EXPECT_GE(handle, 1024) << path;
  if (handle < 1024) return listed;
  Bytes names(size_t(std::max<int64_t>(FileGetCustomDataNames(handle, nullptr), 0)));
  if (!names.empty()) FileGetCustomDataNames(handle, names.data());
  CKvByteArray list(names.data(), names.size(), 1024);
  for (const CKvStringW& name : kv::detail::DecodeCustomDataNames(list)) {
    Bytes& item = listed.items[name.GetString()];
    item.resize(FileGetCustomData(handle, name.GetString(), nullptr));
    FileGetCustomData(handle, name.GetString(), item.data());
  }
  listed.frames = kvtest::ReadFrames(handle).size();
  FileClose(handle);
  return listed;
}

const Bytes kOrigOnly(700, 0x4F);
const Bytes kAdded(5000, 0x41);

// What happens at the path between the item set and the close; other is
// an ND2 file of 10 frames beside it.
struct Change {
  const char* name;
  void (*apply)(const std::string& path, const std::string& other);
  bool takesTheItem;
};

const Change kChanges[] = {
    {"RenamedOver",
     [](const std::string& path, const std::string& other) {
       std::filesystem::rename(other, path);
     },
     false},
    {"WrittenOverInPlace",
     [](const std::string& path, const std::string& other) {
       kvtest::WriteFileBytes(path, kvtest::ReadFileBytes(other));
     },
     false},
    {"LinkToAnother",
     [](const std::string& path, const std::string& other) {
       std::filesystem::remove(path);
       std::filesystem::create_symlink(other, path);
     },
     false},
    {"ByteCopyRenamedOver",
     [](const std::string& path, const std::string&) {
       const std::string copy = path + ".copy";
       kvtest::WriteFileBytes(copy, kvtest::ReadFileBytes(path));
       std::filesystem::rename(copy, path);
     },
     true},
    {"GrownByAnotherWriteBack",
     [](const std::string& path, const std::string&) {
       ASSERT_EQ(kvtest::WriteBack(path, L"Other", Bytes(300, 0x55)), KV_OK);
     },
     true},
};

class FileSdkWriteBackReplaced : public ::testing::TestWithParam<Change> {};

TEST_P(FileSdkWriteBackReplaced, OnlyTheFileReadTakesTheItem) {
  const Change& change = GetParam();
  kvtest::TempDir dir;
  const std::string path = dir.file("c.nd2");
  const std::string other = dir.file("d.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 6);
  ASSERT_EQ(kvtest::WriteBack(path, L"OrigOnly", kOrigOnly), KV_OK);
  kvtest::WriteNd2Fixture(other, 3, kvtest::Nd2Layout{}, 10);
  const Bytes otherBytes = kvtest::ReadFileBytes(other);

  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  ASSERT_EQ(FileSetCustomData(handle, L"Added", kAdded.data(), uint32_t(kAdded.size())), KV_OK);
  change.apply(path, other);
  const Bytes atClose = kvtest::ReadFileBytes(path);
  const int closed = FileClose(handle);

  if (!change.takesTheItem) {
    EXPECT_EQ(closed, KV_ERR_INVALID_DATA);
    EXPECT_TRUE(kvtest::ReadFileBytes(path) == atClose);
    if (std::filesystem::exists(other)) {
      EXPECT_TRUE(kvtest::ReadFileBytes(other) == otherBytes);
    }
    const Listed there = ReadListed(path);
    EXPECT_EQ(there.frames, 10u);
    EXPECT_EQ(there.items.count(L"Added"), 0u);
    EXPECT_EQ(there.items.count(L"OrigOnly"), 0u);
    return;
  }
  EXPECT_EQ(closed, KV_OK);
  Listed there = ReadListed(path);
  EXPECT_EQ(there.frames, 6u);
  EXPECT_TRUE(there.items[L"Added"] == kAdded);
  EXPECT_TRUE(there.items[L"OrigOnly"] == kOrigOnly);
}

INSTANTIATE_TEST_SUITE_P(Changes, FileSdkWriteBackReplaced, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
