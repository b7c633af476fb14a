// Several reading handles of one ND2 file writing items back, in one process
// and in several at once: every item whose close returned 0 is in the file
// and listed, whatever the others did meanwhile.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Items = std::map<std::wstring, Bytes>;
using kvtest::Wide;

// Every item the file lists, as a new reading handle gives it.
Items ListedItems(const std::string& path) {
  Items items;
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  EXPECT_GE(handle, 1024);
  if (handle < 1024) return items;
  Bytes names(size_t(std::max<int64_t>(FileGetCustomDataNames(handle, nullptr), 0)));
  if (!names.empty()) FileGetCustomDataNames(handle, names.data());
  CKvByteArray list(names.data(), names.size(), 1024);
  for (const CKvStringW& name : kv::detail::DecodeCustomDataNames(list)) {
    Bytes& item = items[name.GetString()];
    item.resize(FileGetCustomData(handle, name.GetString(), nullptr));
    FileGetCustomData(handle, name.GetString(), item.data());
  }
  FileClose(handle);
  return items;
}

Bytes ItemBytes(int which) {
  return Bytes(size_t(1000 + 37 * which), uint8_t(0x41 + which));
}

int32_t OpenHandle(const std::string& path) {
  return FileOpenForReading(Wide(path).c_str());
}

int SetItem(int32_t handle, const std::wstring& name, const Bytes& data) {
  return FileSetCustomData(handle, name.c_str(), data.data(), uint32_t(data.size()));
}

// Two handles opened before either closes, each setting an item (the same
// one too): both closes succeed and the file holds both items, the one set
// twice as the later close left it, whichever closes first.
TEST(FileSdkWriteBackTogether, TwoHandlesOfOneFileKeepBothItems) {
  kvtest::TempDir dir;
  const std::string path = dir.file("two.nd2");
  for (const bool firstClosesFirst : {true, false}) {
    SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
    kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
    const Items before = ListedItems(path);
    const int32_t first = OpenHandle(path);
    const int32_t second = OpenHandle(path);
    ASSERT_GE(first, 1024);
    ASSERT_GE(second, 1024);
    ASSERT_EQ(SetItem(first, L"FromA", ItemBytes(1)), KV_OK);
    ASSERT_EQ(SetItem(first, L"Shared", ItemBytes(2)), KV_OK);
    ASSERT_EQ(SetItem(second, L"FromB", ItemBytes(3)), KV_OK);
    ASSERT_EQ(SetItem(second, L"Shared", ItemBytes(4)), KV_OK);
    EXPECT_EQ(FileClose(firstClosesFirst ? first : second), KV_OK);
    EXPECT_EQ(FileClose(firstClosesFirst ? second : first), KV_OK);

    Items expected = before;
    expected[L"FromA"] = ItemBytes(1);
    expected[L"FromB"] = ItemBytes(3);
    expected[L"Shared"] = ItemBytes(firstClosesFirst ? 4 : 2);
    EXPECT_TRUE(ListedItems(path) == expected);
  }
}

// Processes that all opened the file before any closes write back at once,
// round after round: every item of every round is in the file.
TEST(FileSdkWriteBackTogether, ProcessesWritingBackAtOnceKeepEveryItem) {
  constexpr int kProcesses = 6;
  constexpr int kRounds = 3;
  kvtest::TempDir dir;
  const std::string path = dir.file("many.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  Items expected = ListedItems(path);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const int which = round * kProcesses + p;
      const std::wstring name = L"Round" + std::to_wstring(round) + L"Process" + std::to_wstring(p);
      expected[name] = ItemBytes(which);
      const pid_t pid = fork();
      if (pid == 0) {
        close(ready[0]);
        close(go[1]);
        const int32_t handle = OpenHandle(path);
        const char opened = handle >= 1024 ? 1 : 0;
        if (write(ready[1], &opened, 1) != 1 || opened == 0) _exit(100);
        char unused;
        if (read(go[0], &unused, 1) != 0) _exit(101);  // all start closing at once
        if (SetItem(handle, name, ItemBytes(which)) != KV_OK) _exit(102);
        _exit(-FileClose(handle) & 0xFF);
      }
      ASSERT_GT(pid, 0);
      children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    for (int p = 0; p < kProcesses; ++p) {
      char opened = 0;
      EXPECT_EQ(read(ready[0], &opened, 1), 1);
      EXPECT_EQ(opened, 1);
    }
    close(ready[0]);
    close(go[1]);
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(ListedItems(path) == expected);
  }
}

}  // namespace
