// Write-backs of custom data around damage: an item whose chunk header
// claims more than the file holds reads the same after another item was
// written back, and a write-back that cannot finish (the file may not grow,
// or the process is killed while closing) leaves a file that opens and reads
// exactly as before.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ios>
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
using kvtest::Wide;

// Everything the SDK hands out of a file.
struct Seen {
  int32_t opened = 0;
  Bytes names;
  std::map<std::wstring, Bytes> items;
  std::vector<Bytes> frames;
};

bool operator==(const Seen& a, const Seen& b) {
  return a.opened == b.opened && a.names == b.names && a.items == b.items && a.frames == b.frames;
}

Seen ReadThroughSdk(const std::string& path) {
  Seen seen;
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  seen.opened = handle < 1024 ? handle : 1024;
  if (handle < 1024) return seen;
  const int64_t size = FileGetCustomDataNames(handle, nullptr);
  seen.names.resize(size_t(size > 0 ? size : 0));
  if (size > 0) FileGetCustomDataNames(handle, seen.names.data());
  CKvByteArray list(seen.names.data(), seen.names.size(), 1024);
  for (const CKvStringW& name : kv::detail::DecodeCustomDataNames(list)) {
    Bytes& item = seen.items[name.GetString()];
    item.resize(FileGetCustomData(handle, name.GetString(), nullptr));
    FileGetCustomData(handle, name.GetString(), item.data());
  }
  SKvAttributesDesc a{};
  SKvPictureDesc picture{};
  if (FileGetAttributesDesc(handle, &a) == KV_OK &&
      FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp) > 0) {
    for (uint32_t seq = 0; seq < a.uiSequenceCount; ++seq) {
      SKvFrameInfoDesc info{};
      const auto* pixels = static_cast<const uint8_t*>(picture.pImageData);
      seen.frames.push_back(FileGetImage(handle, seq, &picture, &info) == KV_OK
                                ? Bytes(pixels, pixels + picture.uiSize)
                                : Bytes());
    }
    FileFreePicture(&picture);
  }
  FileClose(handle);
  return seen;
}

int WriteBack(const std::string& path, const wchar_t* name, const Bytes& data) {
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  if (handle < 1024) return handle;
  const int set = FileSetCustomData(handle, name, data.data(), uint32_t(data.size()));
  const int closed = FileClose(handle);
  return set != KV_OK ? set : closed;
}

// A small file of two frames with the items "Values" (16 bytes) and "Kept"
// set through the SDK, the header of "Values" then raised so that the chunk
// claims more than the file holds (less than 0: it reaches into the map).
void WriteFileWithItems(const std::string& path, const kvtest::Overrun& overrun) {
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  ASSERT_EQ(WriteBack(path, L"Values", Bytes(16, 0x56)), KV_OK);
  ASSERT_EQ(WriteBack(path, L"Kept", Bytes(300, 0x4B)), KV_OK);
  Bytes file = kvtest::ReadFileBytes(path);
  ASSERT_TRUE(kvtest::ClaimPastTheEnd(file, "CustomData|Values!", overrun));
  kvtest::WriteFileBytes(path, file);
}

// The update appends its name list, the new item and a map (three blocks
// and more): by a little, the damaged chunk would fit in the file after it,
// and one that reaches into the map would no longer meet a listed chunk.
TEST(FileSdkWriteBackDamage, AnItemClaimingMoreThanTheFileHoldsReadsTheSameAfterAnUpdate) {
  const kvtest::Overrun overruns[] = {
      {false, -100}, {false, 1}, {false, 5000}, {false, 1 << 20}, {false, int64_t{1} << 40},
      {true, -100},  {true, 1},  {true, 5000},  {true, 1 << 20}};
  kvtest::TempDir dir;
  const std::string path = dir.file("damaged.nd2");
  for (const kvtest::Overrun& overrun : overruns) {
    SCOPED_TRACE(testing::Message() << overrun);
    WriteFileWithItems(path, overrun);
    const Seen before = ReadThroughSdk(path);
    ASSERT_EQ(before.opened, 1024);
    ASSERT_EQ(before.items.count(L"Values"), 1u);
    EXPECT_TRUE(before.items.at(L"Values").empty());
    EXPECT_EQ(before.items.at(L"Kept"), Bytes(300, 0x4B));

    const Bytes other(40, 0x4F);
    ASSERT_EQ(WriteBack(path, L"Other", other), KV_OK);
    Seen after = ReadThroughSdk(path);
    ASSERT_EQ(after.items.count(L"Other"), 1u);
    EXPECT_EQ(after.items.at(L"Other"), other);
    after.items.erase(L"Other");
    EXPECT_TRUE(after.items == before.items);
    EXPECT_TRUE(after.frames == before.frames);
  }
}

// How a write-back is stopped: the file may grow by `headroom` bytes only,
// and the child process gets an error or is killed where the file would
// grow past that.
struct Stop {
  uint64_t headroom;
  bool kill;
  uint32_t itemSize;
};

// A child process sets the item "Note" on a reading handle and closes it
// under the limit. Its exit code is FileClose's result negated; -1 when it
// died by SIGKILL, -2 when it ended otherwise.
int CloseUnderLimit(const std::string& path, const Stop& stop) {
  const uint64_t limit = kvtest::ReadFileBytes(path).size() + stop.headroom;
  const pid_t pid = fork();
  if (pid == 0) {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    const Bytes note(stop.itemSize, 0x4E);
    if (handle < 1024 || FileSetCustomData(handle, L"Note", note.data(), stop.itemSize) != KV_OK)
      _exit(100);
    // Killed at a chosen byte: the write that would pass the limit.
    if (stop.kill)
      signal(SIGXFSZ, [](int) { raise(SIGKILL); });
    else
      signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(-FileClose(handle) & 0xFF);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(FileSdkWriteBackDamage, AWriteBackThatCannotFinishLeavesTheFileAsItWas) {
  constexpr uint32_t kSmall = 3000;
  constexpr uint32_t kLarge = 1u << 20;
  // Within the name list, the item and the map for a small item; within
  // the item's bytes for a large one.
  const Stop stops[] = {
      {1024, false, kSmall}, {6000, false, kSmall}, {10000, false, kSmall},  {1024, true, kSmall},
      {6000, true, kSmall},  {10000, true, kSmall}, {600000, false, kLarge}, {600000, true, kLarge},
  };
  kvtest::TempDir dir;
  const std::string path = dir.file("limited.nd2");
  for (const Stop& stop : stops) {
    SCOPED_TRACE(testing::Message() << "+" << stop.headroom << (stop.kill ? " killed" : " refused")
                                    << " item " << stop.itemSize);
    // The file holds a damaged item too: bytes left after the file's end
    // must not make it readable.
    WriteFileWithItems(path, {false, 100});
    const Bytes bytes = kvtest::ReadFileBytes(path);
    const Seen before = ReadThroughSdk(path);
    ASSERT_EQ(before.opened, 1024);
    ASSERT_EQ(before.frames.size(), 2u);

    const int result = CloseUnderLimit(path, stop);
    if (stop.kill) {
      EXPECT_EQ(result, -1);
    } else {
      EXPECT_EQ(result, -KV_ERR_INVALID_DATA);
      // Cut back to what it was.
      EXPECT_TRUE(kvtest::ReadFileBytes(path) == bytes);
    }
    EXPECT_TRUE(ReadThroughSdk(path) == before);

    // A later write-back goes through, and keeps all the file held.
    const Bytes note(stop.itemSize, 0x6E);
    ASSERT_EQ(WriteBack(path, L"Note", note), KV_OK);
    Seen after = ReadThroughSdk(path);
    ASSERT_EQ(after.items.count(L"Note"), 1u);
    EXPECT_TRUE(after.items.at(L"Note") == note);
    after.items.erase(L"Note");
    EXPECT_TRUE(after.items == before.items);
    EXPECT_TRUE(after.frames == before.frames);
  }
}

}  // namespace
