// Write-backs in processes that fork: a fork copies the descriptors of every
// open file, with the locks their descriptions hold. A writer's hold must
// still end when its writer is done, in the process that took it, and a
// child's copy of a writer neither writes nor ends its parent's hold.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/image_file.h"
#include "nd2/image_format_nd2.h"
#include "sdk/kv_file_sdk.h"
#include "support/child_process.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::Wide;

// Long enough for any write-back of a small file on a loaded machine; only
// a write-back that waits for ever runs into it.
constexpr auto kHang = std::chrono::seconds(60);

// A library writer continuing the file at path: it holds the file until it
// is finalized.
kvtest::WriterPtr ContinueFile(const std::string& path) {
  static CKvImageFormatND2 format;
  IKvOutputImageFile* writer = nullptr;
  EXPECT_EQ(format.CreateOutputFile(CKvStringW(Wide(path).c_str()), &writer), KV_OK);
  return kvtest::WriterPtr(writer);
}

class FileSdkWriteBackFork : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::WriteNd2Fixture(path, 3, kvtest::Nd2Layout{}, 2); }

  kvtest::TempDir dir;
  const std::string path = dir.file("forked.nd2");
};

// Forked while another thread of its parent holds the file: the child's own
// write-back waits for that writer, and no longer than that.
TEST_F(FileSdkWriteBackFork, AChildWritesBackOnceItsParentsWriterIsDone) {
  kvtest::WriterPtr writer;
  std::thread([&] { writer = ContinueFile(path); }).join();
  ASSERT_TRUE(writer);
  const pid_t child = fork();
  if (child == 0) _exit(kvtest::WriteBack(path, L"Child", Bytes(100, 0x43)) == KV_OK ? 0 : 1);
  ASSERT_GT(child, 0);
  std::thread([&] {
    EXPECT_EQ(writer->Finalize(), KV_OK);
    writer.reset();
  }).join();
  EXPECT_EQ(kvtest::WaitForChild(child, kHang), 0);
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  EXPECT_EQ(FileGetCustomData(handle, L"Child", nullptr), 100u);
  FileClose(handle);
}

// A child forked while the parent held the file lives on; the parent's next
// write-back does not wait for it.
TEST_F(FileSdkWriteBackFork, AParentsWriteBackDoesNotWaitForAChild) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  kvtest::WriterPtr writer = ContinueFile(path);
  ASSERT_TRUE(writer);
  const pid_t child = fork();
  if (child == 0) {
    // Lives until the parent closes its end of the pipe.
    close(pipeEnds[1]);
    char byte;
    while (read(pipeEnds[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(pipeEnds[0]);
  EXPECT_EQ(writer->Finalize(), KV_OK);
  writer.reset();

  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int result = 1;
  std::thread writeBack([&] {
    const int rc = kvtest::WriteBack(path, L"Parent", Bytes(100, 0x50));
    const std::lock_guard<std::mutex> hold(mutex);
    result = rc;
    done = true;
    ended.notify_all();
  });
  bool inTime;
  {
    std::unique_lock<std::mutex> hold(mutex);
    inTime = ended.wait_for(hold, kHang, [&] { return done; });
  }
  // The child ends either way, so that a write-back still waiting ends.
  close(pipeEnds[1]);
  writeBack.join();
  EXPECT_EQ(kvtest::WaitForChild(child, kHang), 0);
  EXPECT_TRUE(inTime) << "the write-back waited for the child";
  EXPECT_EQ(result, KV_OK);
}

// Whether byte 0 of the file (the writer's hold) is locked by anyone.
bool WriterHoldTaken(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 1;
  const bool taken = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return taken;
}

// The child's copy of a writer that holds the file: its finalization
// writes nothing and its closing leaves the parent's hold; the parent's
// writer completes the file afterwards.
TEST_F(FileSdkWriteBackFork, AChildsCopyOfAWriterLeavesTheFileToItsParent) {
  kvtest::WriterPtr writer = ContinueFile(path);
  ASSERT_TRUE(writer);
  const Bytes item(3000, 0x49);
  ASSERT_EQ(writer->SetCustomData(L"Item", item.data(), item.size()), KV_OK);
  const Bytes before = kvtest::ReadFileBytes(path);
  const pid_t child = fork();
  if (child == 0) {
    const bool refused = writer->Finalize() == KV_ERR_INVALID_DATA;
    writer.reset();
    _exit(refused ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(kvtest::WaitForChild(child, kHang), 0);
  EXPECT_TRUE(kvtest::ReadFileBytes(path) == before);
  EXPECT_TRUE(WriterHoldTaken(path));
  EXPECT_EQ(writer->Finalize(), KV_OK);
  writer.reset();
  EXPECT_FALSE(WriterHoldTaken(path));
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  CKvByteArray stored(1024);
  ASSERT_EQ(reader->GetCustomData(L"Item", &stored), KV_OK);
  EXPECT_EQ(stored.GetSize(), item.size());
}

}  // namespace
