// Different handles used from several threads at once, and one handle closed
// by several threads at once. Runs under ThreadSanitizer as well; it uses the
// C API alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdk/kv_file_sdk.h"

namespace {

// Eight threads each write their own ND2 file through the C API, wait until all have written, then
// reread it four times and read a neighbour's file once, each read on a fresh handle. A second
// test has eight threads close one reading handle at the same moment. WriteFile and ReadFile share
// Sample, so a reader checks every pixel against the value its writer stored. ThreadDir gives each
// test its own folder, removed afterwards, and handles below 1024 count as failed opens.
constexpr int kThreads = 8;
constexpr uint32_t kWidth = 24;
constexpr uint32_t kHeight = 10;
constexpr uint32_t kFrames = 3;

class ThreadDir {
 public:
  ThreadDir() {
    // The process id and a counter shared by all instances keep the folders of concurrent tests
    // and processes apart.
    m_path = std::filesystem::temp_directory_path() /
             ("kv_sdk_threads_" + std::to_string(getpid()) + "_" + std::to_string(++s_count));
    std::filesystem::create_directories(m_path);
  }
  ~ThreadDir() { std::filesystem::remove_all(m_path); }
  std::wstring File(int index) const {
    return (m_path / ("file" + std::to_string(index) + ".nd2")).wstring();
  }

 private:
  static inline std::atomic<int> s_count{0};
  std::filesystem::path m_path;
};

// Pixel value for a file, frame and position: for file 2, frame 1, x 3, y 4 it is 2000 + 100 + 96
// + 3 = 2199, and the largest used here, 7439, fits in 16 bits.
uint16_t Sample(int file, uint32_t frame, uint32_t x, uint32_t y) {
  return static_cast<uint16_t>(file * 1000 + frame * 100 + y * kWidth + x);
}

// One file of kFrames 16-bit frames; true when every step succeeded.
bool WriteFile(const std::wstring& path, int file) {
  SKvAttributesDesc attributes{};
  attributes.uiWidth = kWidth;
  attributes.uiHeight = kHeight;
  attributes.uiComp = 1;
  attributes.uiBpcInMemory = 16;
  attributes.uiBpcSignificant = 16;
  attributes.uiCompression = 0;
  const int32_t handle = FileCreateForWriting(path.c_str(), &attributes, nullptr, nullptr);
  // A failed create returns before any close, since there is no handle to release.
  if (handle < 1024) return false;
  bool ok = FileSetImageFormat(handle, kWidth, kHeight, 16, 16) == 0;
  const uint32_t value = static_cast<uint32_t>(file);
  ok = ok && FileSetCustomData(handle, L"Owner", &value, sizeof value) == 0;
  SKvPictureDesc picture{};
  ok = ok && FileAllocPicture(&picture, kWidth, kHeight, 16, 1) != 0;
  for (uint32_t frame = 0; ok && frame < kFrames; ++frame) {
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint16_t v = Sample(file, frame, x, y);
        // Rows are placed at the picture's stride in bytes, two bytes per sample.
        std::memcpy(static_cast<uint8_t*>(picture.pImageData) + y * picture.uiWidthBytes + 2 * x,
                    &v, 2);
      }
    ok = FileWriteImage(handle, &picture, nullptr) == 0;
  }
  FileFreePicture(&picture);
  // The close comes first in the expression, so the handle is released even when an earlier step
  // failed.
  return FileClose(handle) == 0 && ok;
}

// Opens the file, checks attributes, custom data and every frame, closes.
bool ReadFile(const std::wstring& path, int file) {
  const int32_t handle = FileOpenForReading(path.c_str());
  if (handle < 1024) return false;
  SKvAttributesDesc attributes{};
  bool ok = FileGetAttributesDesc(handle, &attributes) == 0 && attributes.uiWidth == kWidth &&
            attributes.uiSequenceCount == kFrames;
  uint32_t owner = 0;
  // Called with no buffer it answers only the size; the second call copies the four bytes into
  // owner.
  ok = ok && FileGetCustomData(handle, L"Owner", nullptr) == 4 &&
       FileGetCustomData(handle, L"Owner", reinterpret_cast<uint8_t*>(&owner)) == 4 &&
       owner == static_cast<uint32_t>(file);
  SKvPictureDesc picture{};
  ok = ok && FileAllocPicture(&picture, kWidth, kHeight, 16, 1) != 0;
  for (uint32_t frame = 0; ok && frame < kFrames; ++frame) {
    SKvFrameInfoDesc info{};
    ok = FileGetImage(handle, frame, &picture, &info) == 0;
    for (uint32_t y = 0; ok && y < kHeight; ++y)
      for (uint32_t x = 0; ok && x < kWidth; ++x) {
        uint16_t v = 0;
        std::memcpy(
            &v, static_cast<uint8_t*>(picture.pImageData) + y * attributes.uiWidthBytes + 2 * x, 2);
        ok = v == Sample(file, frame, x, y);
      }
  }
  FileFreePicture(&picture);
  return FileClose(handle) == 0 && ok;
}

TEST(FileSdkThreads, DifferentHandlesOnEightThreads) {
  ThreadDir dir;
  std::atomic<int> failures{0};
  std::atomic<int> written{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      if (!WriteFile(dir.File(t), t)) ++failures;
      ++written;
      while (written.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 4; ++round)
        if (!ReadFile(dir.File(t), t)) ++failures;
      // Every thread also reads a neighbour's file, on a handle of its own.
      if (!ReadFile(dir.File((t + 1) % kThreads), (t + 1) % kThreads)) ++failures;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(FileSdkThreads, OneHandleClosedByEightThreadsClosesOnce) {
  ThreadDir dir;
  ASSERT_TRUE(WriteFile(dir.File(0), 0));
  // Five rounds, each on a fresh handle, repeat the race.
  for (int round = 0; round < 5; ++round) {
    const int32_t handle = FileOpenForReading(dir.File(0).c_str());
    ASSERT_GE(handle, 1024);
    std::atomic<int> ready{0};
    std::atomic<int> closed{0};
    std::atomic<int> unknown{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        const int32_t rc = FileClose(handle);
        if (rc == 0) ++closed;
        // Any result other than 0 or -13 lands in neither tally and fails the expectations below.
        if (rc == -13) ++unknown;
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(closed.load(), 1);
    EXPECT_EQ(unknown.load(), kThreads - 1);
  }
}

}  // namespace
