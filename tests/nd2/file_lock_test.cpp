// The file layer's holds: a writer's hold taken twice by one thread is
// refused at once, taken by another thread waits for the first to go; the
// change hold keeps readers out only while it is held exclusively; a file
// system without locks answers -1016.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/result_codes.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/lock_failure.h"
#include "support/test_paths.h"

namespace {

using kvtest::Wide;

FILE* OpenStream(const std::string& path, uint32_t flags) {
  FILE* stream = nullptr;
  EXPECT_EQ(KV_OpenFile(Wide(path).c_str(), flags, 0, 0, &stream), KV_OK);
  return stream;
}

constexpr uint32_t kWrite = KV_FILE_READ | KV_FILE_WRITE | KV_FILE_EXISTING;

TEST(FileLock, OneThreadAskingTwiceIsRefusedAtOnceAnotherWaits) {
  kvtest::TempDir dir;
  const std::string path = dir.file("held.bin");
  kvtest::WriteFileBytes(path, {1, 2, 3});
  FILE* first = OpenStream(path, kWrite);
  FILE* second = OpenStream(path, kWrite);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(KV_LockFile(first), KV_OK);
  EXPECT_EQ(KV_LockFile(second), KV_ERR_NOT_WRITABLE);

  // Another thread waits until the first stream is closed, then holds it.
  std::atomic<int> other{1};
  std::thread waiting([&] { other = KV_LockFile(second); });
  EXPECT_EQ(KV_CloseFile(first), KV_OK);
  waiting.join();
  EXPECT_EQ(other, KV_OK);
  // The hold went with the first stream: this thread may hold the file
  // through a third one once the second is closed.
  FILE* third = OpenStream(path, kWrite);
  EXPECT_EQ(KV_CloseFile(second), KV_OK);
  EXPECT_EQ(KV_LockFile(third), KV_OK);
  EXPECT_EQ(KV_CloseFile(third), KV_OK);
}

// A thread that ended leaves its id to the next thread made; that thread
// never held the file, so it waits for the hold like any other instead of
// being refused at once.
TEST(FileLock, AThreadTakingAnEndedThreadsIdIsNoHolder) {
  kvtest::TempDir dir;
  const std::string path = dir.file("reused.bin");
  kvtest::WriteFileBytes(path, {1, 2, 3});
  FILE* held = nullptr;
  std::thread::id ended;
  std::thread([&] {
    held = OpenStream(path, kWrite);
    EXPECT_EQ(KV_LockFile(held), KV_OK);
    ended = std::this_thread::get_id();
  }).join();
  ASSERT_NE(held, nullptr);
  FILE* second = OpenStream(path, kWrite);
  std::atomic<int> result{1};
  std::atomic<bool> reused{false};
  std::thread next([&] {
    reused = std::this_thread::get_id() == ended;
    result = KV_LockFile(second);
  });
  // Refused at once, the answer would come long before this.
  for (int i = 0; i < 100 && result == 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(result, KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(KV_CloseFile(held), KV_OK);
  next.join();
  EXPECT_EQ(result, KV_OK);
  EXPECT_EQ(KV_CloseFile(second), KV_OK);
  if (!reused) GTEST_SKIP() << "the new thread got another id; nothing was reused";
}

TEST(FileLock, TheChangeHoldIsApartFromTheWritersHold) {
  kvtest::TempDir dir;
  const std::string path = dir.file("changed.bin");
  kvtest::WriteFileBytes(path, {1, 2, 3});
  FILE* writer = OpenStream(path, kWrite);
  FILE* reader = OpenStream(path, KV_FILE_READ);
  FILE* another = OpenStream(path, KV_FILE_READ);
  ASSERT_EQ(KV_LockFile(writer), KV_OK);
  // A writer that holds the file keeps no reader out until it changes it.
  EXPECT_EQ(KV_LockFileChanges(reader, false), KV_OK);
  EXPECT_EQ(KV_LockFileChanges(another, false), KV_OK);
  EXPECT_EQ(KV_UnlockFileChanges(reader), KV_OK);
  EXPECT_EQ(KV_UnlockFileChanges(another), KV_OK);
  ASSERT_EQ(KV_LockFileChanges(writer, true), KV_OK);
  std::atomic<int> read{1};
  std::thread waiting([&] { read = KV_LockFileChanges(reader, false); });
  EXPECT_EQ(KV_UnlockFileChanges(writer), KV_OK);
  waiting.join();
  EXPECT_EQ(read, KV_OK);
  // The writer's own hold stays: one thread still may not ask again.
  FILE* again = OpenStream(path, kWrite);
  EXPECT_EQ(KV_LockFile(again), KV_ERR_NOT_WRITABLE);
  for (FILE* stream : {writer, reader, another, again}) EXPECT_EQ(KV_CloseFile(stream), KV_OK);
}

TEST(FileLock, AFileSystemWithoutLocksAnswersNoLock) {
  kvtest::TempDir dir;
  const std::string path = dir.file("unlocked.bin");
  kvtest::WriteFileBytes(path, {1, 2, 3});
  const pid_t pid = fork();
  if (pid == 0) {
    if (!kvtest::FailFileLocks()) _exit(100);
    FILE* writer = nullptr;
    FILE* reader = nullptr;
    if (KV_OpenFile(Wide(path).c_str(), kWrite, 0, 0, &writer) != KV_OK ||
        KV_OpenFile(Wide(path).c_str(), KV_FILE_READ, 0, 0, &reader) != KV_OK)
      _exit(101);
    const bool refused = KV_LockFile(writer) == KV_ERR_FILE_NO_LOCK &&
                         KV_LockFileChanges(writer, true) == KV_ERR_FILE_NO_LOCK &&
                         KV_LockFileChanges(reader, false) == KV_ERR_FILE_NO_LOCK;
    _exit(refused ? 0 : 102);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no system call filter can be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
