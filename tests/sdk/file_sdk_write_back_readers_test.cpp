// Readers of an ND2 file while it is written back, in this process and in
// others: a reader that opens meanwhile sees the file as it was before or
// as it is after, never another map (an item's bytes that end like the
// map's trailer, pointing at a map within an earlier item), and never fails
// because of the write-back; write-backs of several processes at once each
// store their item whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_io.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/fake_plane_map.h"
#include "support/nd2_fixture.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::WriteBack;
using kvtest::Wide;

constexpr size_t kEarlier = 40000;
constexpr size_t kHostile = 1000;

// What a reading handle gives: its opening's result (1024 for a handle),
// every frame, and the item asked for.
struct Read {
  int32_t opened = 0;
  std::vector<Bytes> frames;
  Bytes item;

  bool operator==(const Read&) const = default;
};

Read ReadThroughSdk(const std::string& path, const wchar_t* item = nullptr) {
  Read read;
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  read.opened = handle < 1024 ? handle : 1024;
  if (handle < 1024) return read;
  read.frames = kvtest::ReadFrames(handle);
  if (item != nullptr) {
    read.item.resize(FileGetCustomData(handle, item, nullptr));
    FileGetCustomData(handle, item, read.item.data());
  }
  FileClose(handle);
  return read;
}

// A file of two frames with the item "Earlier", whose bytes hold a whole
// map that shows plane 1 as plane 0; that map's offset.
uint64_t WriteFileWithAMapInAnItem(const std::string& path) {
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  EXPECT_EQ(WriteBack(path, L"Earlier", Bytes(kEarlier, 0)), KV_OK);
  Bytes file = kvtest::ReadFileBytes(path);
  const uint64_t chunk = kvtest::MappedOffset(file, "CustomData|Earlier!");
  const uint64_t data = chunk + 16 + kvtest::LoadLE32At(file, chunk + 4);
  uint64_t mapAt = 0;
  Bytes fake = kvtest::FakePlaneMap(path, data, &mapAt);
  EXPECT_LE(fake.size(), kEarlier);
  std::copy(fake.begin(), fake.end(), file.begin() + int64_t(data));
  kvtest::WriteFileBytes(path, file);
  return mapAt;
}

// kHostile bytes whose last 40 are the map's trailer pointing at mapAt.
Bytes HostileItem(uint64_t mapAt, uint8_t fill) {
  kvtest::ChunkFileBuilder trailer;
  trailer.Trailer(mapAt);
  Bytes item(kHostile - trailer.bytes().size(), fill);
  item.insert(item.end(), trailer.bytes().begin(), trailer.bytes().end());
  return item;
}

// Runs action on another thread while a writer of this process holds the
// file at path (the writer's hold and the change hold) in the middle of
// changing its end, the file ending with end; then gives the file back as
// it was and lets go. action's result.
template <class Action>
auto WhileTheEndChanges(const std::string& path, const Bytes& end, Action action) {
  const uint64_t length = kvtest::ReadFileBytes(path).size();
  FILE* writer = nullptr;
  EXPECT_EQ(KV_OpenFile(Wide(path).c_str(), KV_FILE_READ | KV_FILE_WRITE | KV_FILE_EXISTING, 0, 0,
                        &writer),
            KV_OK);
  EXPECT_EQ(KV_LockFile(writer), KV_OK);
  EXPECT_EQ(KV_LockFileChanges(writer, true), KV_OK);
  EXPECT_EQ(KV_SeekFile(writer, 0, KV_SEEK_END), KV_OK);
  EXPECT_EQ(KV_WriteFile(writer, end.data(), end.size(), nullptr, 0), KV_OK);
  auto acting = std::async(std::launch::async, action);
  // Time enough for a reader that does not wait to take the changed end.
  acting.wait_for(std::chrono::seconds(1));
  EXPECT_EQ(KV_SeekFile(writer, int64_t(length), KV_SEEK_BEGIN), KV_OK);
  EXPECT_EQ(KV_SetEndOfFile(writer), KV_OK);
  EXPECT_EQ(KV_UnlockFileChanges(writer), KV_OK);
  EXPECT_EQ(KV_CloseFile(writer), KV_OK);
  return acting.get();
}

// The file ends with an item whose bytes end as a trailer pointing at the
// map within "Earlier" while a writer changes it: a reader opening
// meanwhile waits, and then reads the file as it was.
TEST(FileSdkWriteBackReaders, AReaderWaitsWhileTheEndOfTheFileChanges) {
  kvtest::TempDir dir;
  const std::string path = dir.file("changing.nd2");
  const uint64_t mapAt = WriteFileWithAMapInAnItem(path);
  const Read before = ReadThroughSdk(path);
  ASSERT_EQ(before.opened, 1024);
  ASSERT_EQ(before.frames.size(), 2u);
  ASSERT_NE(before.frames[0], before.frames[1]);
  const Read during =
      WhileTheEndChanges(path, HostileItem(mapAt, 0x48), [&] { return ReadThroughSdk(path); });
  EXPECT_TRUE(during == before);
}

// A write-back that begins while another writer changes the end of the
// file (which then ends with no trailer) waits for it, and stores its item.
TEST(FileSdkWriteBackReaders, AWriteBackWaitsForAnotherWritersChange) {
  kvtest::TempDir dir;
  const std::string path = dir.file("two_writers.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  const Read before = ReadThroughSdk(path);
  const Bytes item(4, 0x34);
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  ASSERT_EQ(FileSetCustomData(handle, L"Waited", item.data(), uint32_t(item.size())), KV_OK);
  EXPECT_EQ(WhileTheEndChanges(path, Bytes(kHostile, 0x50), [&] { return FileClose(handle); }),
            KV_OK);
  const Read after = ReadThroughSdk(path, L"Waited");
  EXPECT_TRUE(after.frames == before.frames);
  EXPECT_TRUE(after.item == item);
}

// What a process of the stress test found wrong, as its exit code.
enum Fault : int {
  kNone = 0,
  kOpenFailed,
  kOtherFrame,
  kCloseFailed,
  kItemNotWhole,
};

// This process's own item of a round: the round in every byte.
Bytes OwnItem(int round, size_t size) {
  return Bytes(size, uint8_t(round + 1));
}

Fault ReadOnce(const std::string& path, const Read& before) {
  const Read read = ReadThroughSdk(path);
  if (read.opened != 1024) return kOpenFailed;
  return read.frames == before.frames ? kNone : kOtherFrame;
}

// rounds write-backs of the item name, each read back whole at once; the
// hostile writer's items end as the trailer pointing at mapAt.
Fault WriteBackRounds(const std::string& path, const std::wstring& name, int rounds,
                      bool hostile, uint64_t mapAt) {
  for (int round = 0; round < rounds; ++round) {
    const Bytes item = hostile ? HostileItem(mapAt, uint8_t(round + 1)) : OwnItem(round, 4);
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    if (handle < 1024) return kOpenFailed;
    if (FileSetCustomData(handle, name.c_str(), item.data(), uint32_t(item.size())) != KV_OK ||
        FileClose(handle) != KV_OK)
      return kCloseFailed;
    const Read read = ReadThroughSdk(path, name.c_str());
    if (read.opened != 1024) return kOpenFailed;
    if (read.item != item) return kItemNotWhole;
  }
  return kNone;
}

// Processes writing back their own items (one of them the hostile item)
// and processes reading the frames, all at once on one file, for a bounded
// number of rounds: every open succeeds, every frame reads as written,
// every close succeeds and its item is stored whole.
TEST(FileSdkWriteBackReaders, ProcessesWritingBackAndReadingAtOnce) {
  constexpr int kWriters = 3;
  constexpr int kReaders = 2;
  constexpr int kRounds = 20;
  constexpr int kReads = 60;
  kvtest::TempDir dir;
  const std::string path = dir.file("busy.nd2");
  const uint64_t mapAt = WriteFileWithAMapInAnItem(path);
  const Read before = ReadThroughSdk(path);
  ASSERT_EQ(before.opened, 1024);
  ASSERT_EQ(before.frames.size(), 2u);

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kWriters + kReaders; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char unused;
      if (read(go[0], &unused, 1) != 0) _exit(100);  // all start at once
      Fault fault = kNone;
      if (p < kWriters) {
        fault = WriteBackRounds(path, L"Writer" + std::to_wstring(p), kRounds, p == 0, mapAt);
      } else {
        for (int round = 0; round < kReads && fault == kNone; ++round)
          fault = ReadOnce(path, before);
      }
      _exit(fault);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kNone) << status;
  }
  for (int p = 0; p < kWriters; ++p) {
    const std::wstring name = L"Writer" + std::to_wstring(p);
    const Read after = ReadThroughSdk(path, name.c_str());
    EXPECT_TRUE(after.frames == before.frames);
    EXPECT_TRUE(after.item ==
                (p == 0 ? HostileItem(mapAt, uint8_t(kRounds)) : OwnItem(kRounds - 1, 4)));
  }
}

}  // namespace
