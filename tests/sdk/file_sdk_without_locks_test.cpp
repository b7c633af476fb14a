// The file SDK on a file system that holds no locks: a new ND2 file needs
// none and is made, and a file opens and reads; only a write-back, which
// continues a file that others may continue too, is refused, the file left
// as it was.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/lock_failure.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::Wide;

constexpr uint32_t kWidth = 8;  // rows of whole words, in the picture as in the file
constexpr uint32_t kHeight = 3;
constexpr uint32_t kFrames = 3;

// Which step failed, as the child's exit code.
enum Step : int {
  kDone = 0,
  kNoFilter,
  kCreated,
  kWritten,
  kClosed,
  kOpened,
  kRead,
  kWrittenBack,
  kLeftAsItWas,
};

uint8_t Sample(uint32_t frame, uint32_t at) {
  return uint8_t(frame * 50 + at);
}

Step MakeAndReadNewFile(const std::string& path) {
  SKvAttributesDesc a{};
  a.uiWidth = kWidth;
  a.uiHeight = kHeight;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 8;
  const int32_t writing = FileCreateForWriting(Wide(path).c_str(), &a, nullptr, nullptr);
  if (writing < 1024) return kCreated;
  SKvPictureDesc picture{};
  if (FileAllocPicture(&picture, kWidth, kHeight, 8, 1) == 0) return kCreated;
  auto* pixels = static_cast<uint8_t*>(picture.pImageData);
  bool written = true;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) pixels[y * picture.uiWidthBytes + x] = Sample(frame, y * kWidth + x);
    written = written && FileWriteImage(writing, &picture, nullptr) == KV_OK;
  }
  if (!written) return kWritten;
  if (FileClose(writing) != KV_OK) return kClosed;
  const int32_t reading = FileOpenForReading(Wide(path).c_str());
  if (reading < 1024) return kOpened;
  bool read = true;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    SKvFrameInfoDesc info{};
    read = read && FileGetImage(reading, frame, &picture, &info) == KV_OK;
    for (uint32_t y = 0; read && y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        read = read && pixels[y * picture.uiWidthBytes + x] == Sample(frame, y * kWidth + x);
  }
  FileFreePicture(&picture);
  FileClose(reading);
  return read ? kDone : kRead;
}

Step RefuseWriteBack(const std::string& path) {
  const Bytes before = kvtest::ReadFileBytes(path);
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  if (handle < 1024) return kOpened;
  const Bytes item(100, 0x49);
  if (FileSetCustomData(handle, L"Note", item.data(), uint32_t(item.size())) != KV_OK ||
      FileClose(handle) != KV_ERR_INVALID_DATA)
    return kWrittenBack;
  return kvtest::ReadFileBytes(path) == before ? kDone : kLeftAsItWas;
}

TEST(FileSdkWithoutLocks, ANewFileIsMadeAndAWriteBackRefused) {
  kvtest::TempDir dir;
  const std::string existing = dir.file("existing.nd2");
  kvtest::WriteNd2Fixture(existing, 3, kvtest::Nd2Layout{}, 2);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!kvtest::FailFileLocks()) _exit(kNoFilter);
    Step step = MakeAndReadNewFile(dir.file("new.nd2"));
    if (step == kDone) step = RefuseWriteBack(existing);
    _exit(step);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "no system call filter can be set here";
  EXPECT_EQ(WEXITSTATUS(status), kDone);
}

}  // namespace
