// Write-backs of custom data around damage: an item whose chunk header
// claims more than the file holds, or whose chunk lies past where the map
// says, reads the same after another item was written back; and a
// write-back that cannot finish (the file may not grow, or the process is
// killed while closing) leaves a file that opens and reads exactly as
// before, whatever the bytes of the item it was writing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "sdk/custom_data_names.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/chunk_snapshot.h"
#include "support/fake_plane_map.h"
#include "support/nd2_fixture.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::WriteBack;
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
  seen.frames = kvtest::ReadFrames(handle);
  FileClose(handle);
  return seen;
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

// A child process sets the item "Note" on a reading handle and closes it,
// and is killed delay microseconds after the close began. FileClose's
// result when the close ended first; -1 when it was killed while closing.
int KillWhileClosing(const std::string& path, const Bytes& note, uint32_t delay) {
  int report[2];
  if (pipe(report) != 0) return -2;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    if (handle < 1024 ||
        FileSetCustomData(handle, L"Note", note.data(), uint32_t(note.size())) != KV_OK)
      _exit(100);
    const int32_t closing = 1;
    if (write(report[1], &closing, sizeof closing) != sizeof closing) _exit(101);
    const int32_t closed = FileClose(handle);
    if (write(report[1], &closed, sizeof closed) != sizeof closed) _exit(101);
    pause();  // until killed
  }
  close(report[1]);
  int32_t closing = 0;
  int32_t closed = -1;
  if (read(report[0], &closing, sizeof closing) == sizeof closing) usleep(delay);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (closing != 1 || read(report[0], &closed, sizeof closed) != sizeof closed) closed = -1;
  close(report[0]);
  return closed;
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
int CloseUnderLimit(const std::string& path, const Stop& stop, const Bytes& note) {
  const uint64_t limit = kvtest::ReadFileBytes(path).size() + stop.headroom;
  const pid_t pid = fork();
  if (pid == 0) {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    if (handle < 1024 ||
        FileSetCustomData(handle, L"Note", note.data(), uint32_t(note.size())) != KV_OK)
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

    const int result = CloseUnderLimit(path, stop, Bytes(stop.itemSize, 0x4E));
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

// Where the data of "Note" (size bytes) lies in the file a write-back of
// it into path makes: found by a write-back into a copy.
uint64_t NoteDataOffset(const std::string& path, size_t size) {
  const std::string copy = path.substr(0, path.size() - 4) + "_dry.nd2";
  kvtest::WriteFileBytes(copy, kvtest::ReadFileBytes(path));
  EXPECT_EQ(WriteBack(copy, L"Note", Bytes(size, 0x70)), KV_OK);
  const Bytes written = kvtest::ReadFileBytes(copy);
  std::remove(copy.c_str());
  const uint64_t at = kvtest::MappedOffset(written, "CustomData|Note!");
  return at + 16 + kvtest::LoadLE32At(written, at + 4);
}

// size bytes of a note that, at file offset dataAt, hold the stored chunk
// of plane 1 under the name of plane 0 and a whole map listing everything
// path lists, plane 0 at that chunk, closed by its trailer.
Bytes HostileNote(const std::string& path, uint64_t dataAt, size_t size) {
  Bytes note = kvtest::FakePlaneMap(path, dataAt);
  EXPECT_LE(note.size(), size);
  note.resize(size, 0x68);
  return note;
}

// A write-back stopped at any moment, its item holding a whole map that
// shows plane 5 as plane 0: the file reads exactly as before (the item
// whole in it only once the close is done), however the item's bytes
// would read as a map.
TEST(FileSdkWriteBackDamage, AStoppedWriteBackTrustsNoMapWithinTheItem) {
  kvtest::TempDir dir;
  const std::string path = dir.file("hostile.nd2");
  kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
  const Seen before = ReadThroughSdk(path);
  ASSERT_EQ(before.frames.size(), 2u);
  ASSERT_NE(before.frames[0], before.frames[1]);
  const Bytes original = kvtest::ReadFileBytes(path);
  constexpr size_t kNote = 40000;
  const Bytes note = HostileNote(path, NoteDataOffset(path, kNote), kNote);

  // What the close did up to each limit, the process killed at its first
  // write past it, until the close is done: limits within blocks and just
  // before their ends, where a copy of the trailer ends the file. A close
  // that meets the limit within a write may end before it is killed, with
  // the failure, the file as it was. A process killed once its close was
  // done (not yet reported) leaves the item whole.
  const auto expectBeforeOrDone = [&](int result) {
    Seen after = ReadThroughSdk(path);
    const bool done = after.items.count(L"Note") != 0;
    if (result == -KV_ERR_INVALID_DATA) {
      EXPECT_TRUE(kvtest::ReadFileBytes(path) == original);
    } else if (result != KV_OK) {
      EXPECT_EQ(result, -1);
    }
    EXPECT_TRUE(done || result != KV_OK);
    if (done) {
      EXPECT_TRUE(after.items.at(L"Note") == note);
      after.items.erase(L"Note");
      after.names = before.names;
    }
    EXPECT_TRUE(after == before);
  };
  int result = -1;
  for (uint64_t block = 0; result != KV_OK; block += 4096) {
    for (const uint64_t within : {uint64_t{1}, uint64_t{2048}, uint64_t{4096 - 20}}) {
      SCOPED_TRACE(testing::Message() << "+" << block + within);
      kvtest::WriteFileBytes(path, original);
      result = CloseUnderLimit(path, {block + within, true, 0}, note);
      expectBeforeOrDone(result);
    }
  }
  // Killed at a moment of its own.
  std::mt19937 random(48);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    kvtest::WriteFileBytes(path, original);
    expectBeforeOrDone(KillWhileClosing(path, note, random() % 4000));
  }
}

// A write-back that fails at a limit leaves the file byte for byte as it
// was, also when its length is no multiple of the block size (bytes were
// put into a file, its chunks and map shifted from where its map and
// trailer say).
TEST(FileSdkWriteBackDamage, AFailedWriteBackLeavesAnUnalignedFileExactly) {
  kvtest::TempDir dir;
  const std::string path = dir.file("shifted.nd2");
  for (const uint64_t inserted : {uint64_t{1}, uint64_t{846}, uint64_t{4095}}) {
    kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2);
    ASSERT_EQ(WriteBack(path, L"Values", Bytes(16, 0x56)), KV_OK);
    Bytes file = kvtest::ReadFileBytes(path);
    file.insert(file.begin() + int64_t(file.size() / 2), size_t(inserted), uint8_t{0x33});
    kvtest::WriteFileBytes(path, file);
    const Seen before = ReadThroughSdk(path);
    ASSERT_EQ(before.opened, 1024);
    for (const uint64_t headroom : {uint64_t{1}, uint64_t{3000}, uint64_t{9000}}) {
      SCOPED_TRACE(testing::Message() << inserted << " bytes put in, +" << headroom);
      EXPECT_EQ(CloseUnderLimit(path, {headroom, false, 0}, Bytes(5000, 0x4E)),
                -KV_ERR_INVALID_DATA);
      EXPECT_TRUE(kvtest::ReadFileBytes(path) == file);
      EXPECT_TRUE(ReadThroughSdk(path) == before);
    }
  }
}

// One write-back as the file SDK's fuzz target makes it: an item set on a
// reading handle of the file, the handle closed. When the close reports
// success the file opens with every frame and item that read before, and
// the item as set; when it fails the file is as it was, byte for byte.
void ExpectWriteBackKeepsWhatRead(const std::string& path) {
  const Bytes bytes = kvtest::ReadFileBytes(path);
  const Seen before = ReadThroughSdk(path);
  if (before.opened != 1024) return;
  const Bytes note(64, 0x6E);
  const int closed = WriteBack(path, L"Note", note);
  if (closed != KV_OK) {
    EXPECT_TRUE(kvtest::ReadFileBytes(path) == bytes);
    return;
  }
  Seen after = ReadThroughSdk(path);
  ASSERT_EQ(after.opened, 1024);
  ASSERT_EQ(after.items.count(L"Note"), 1u);
  EXPECT_TRUE(after.items.at(L"Note") == note);
  after.items.erase(L"Note");
  EXPECT_TRUE(after.items == before.items);
  EXPECT_TRUE(after.frames == before.frames);
}

TEST(FileSdkWriteBackDamage, EverySeedOfTheFuzzTargetKeepsWhatRead) {
  kvtest::TempDir dir;
  const std::string path = dir.file("seed.nd2");
  const std::filesystem::path folder = kvtest::SourceDir() + "/fuzz/corpus/file_sdk";
  int seeds = 0;
  for (const auto& seed : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(seed.path().filename().string());
    kvtest::WriteFileBytes(path, kvtest::ReadFileBytes(seed.path().string()));
    ExpectWriteBackKeepsWhatRead(path);
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

// The family of the seeds above. A file with items is written again with
// one of its chunks just before the attributes and the times that a writer
// continuing the file reads; then bytes are copied in before that chunk and
// cut out of its padded name, so that it and the chunks after it lie past
// where the map says (found by searching on), it reaching over the header
// of the attributes, and the map lies past where the trailer says. Every
// such file that opens keeps what read across a write-back.
TEST(FileSdkWriteBackDamage, ShiftedChunksKeepWhatReadAcrossAWriteBack) {
  kvtest::TempDir dir;
  const std::string source = dir.file("source.nd2");
  const std::string path = dir.file("shifted.nd2");
  kvtest::WriteNd2Fixture(source, 3, kvtest::Nd2Layout{}, 3);
  ASSERT_EQ(WriteBack(source, L"Tag", Bytes(2, 0x54)), KV_OK);
  ASSERT_EQ(WriteBack(source, L"Values", Bytes(16, 0x56)), KV_OK);
  std::string version;
  const kvtest::ChunkContents chunks = kvtest::ReadChunkContents(source, &version);
  const std::vector<std::string> last = {"ImageAttributesLV!", "CustomData|AcqTimesCache!"};
  int opened = 0;
  for (const auto& [shifted, data] : chunks) {
    if (std::find(last.begin(), last.end(), shifted) != last.end()) continue;
    std::vector<std::string> order;
    for (const auto& entry : chunks)
      if (entry.first != shifted && std::find(last.begin(), last.end(), entry.first) == last.end())
        order.push_back(entry.first);
    order.push_back(shifted);
    order.insert(order.end(), last.begin(), last.end());
    kvtest::WriteChunksInOrder(path, version, chunks, order);
    const Bytes original = kvtest::ReadFileBytes(path);
    const uint64_t chunk = kvtest::MappedOffset(original, shifted);
    for (const uint64_t inserted : {uint64_t{846}, uint64_t{2839}}) {
      for (const uint64_t cut : {uint64_t{0}, uint64_t{1993}, uint64_t{2839}}) {
        SCOPED_TRACE(testing::Message() << shifted << ": " << inserted << " bytes put in before, "
                                        << cut << " cut out of it");
        Bytes file = original;
        const uint64_t from = (chunk - 1000) / 3;
        file.insert(file.begin() + int64_t(chunk - 1000), original.begin() + int64_t(from),
                    original.begin() + int64_t(from + inserted));
        const auto cutAt = file.begin() + int64_t(chunk + inserted + 100);
        file.erase(cutAt, cutAt + int64_t(cut));
        kvtest::WriteFileBytes(path, file);
        ExpectWriteBackKeepsWhatRead(path);
        opened += ReadThroughSdk(path).opened == 1024 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
