// JPEG 2000 based ".nd2" files opened and read through the file SDK on eight
// threads at once, each on a handle of its own: the chunked ND2 format hands
// every such file to the one process-wide JPEG 2000 based format. Runs under
// ThreadSanitizer as well.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/kv_string.h"
#include "jp2/image_format_jp2.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "nd2/image_file.h"
#include "sdk/kv_file_sdk.h"

namespace {

constexpr int kOpeners = 8;
constexpr int kRounds = 4;
constexpr uint32_t kSide = 32;

uint8_t Sample(uint32_t i) {
  return uint8_t(i * 7 + i / kSide);
}

// A one-frame 8-bit file written by the JPEG 2000 based ND writer, removed
// when done.
struct Jp2NdFile {
  std::string path = "/tmp/kv_sdk_jp2_threads_" + std::to_string(getpid()) + ".nd2";
  std::wstring wide = std::wstring(path.begin(), path.end());
  bool written = false;

  Jp2NdFile() {
    InitLibraryAndRecordTemplates();
    CKvImageFormatND format;
    IKvOutputImageFile* out = nullptr;
    if (format.CreateOutputFile(CKvStringW(wide.c_str()), &out) != 0 || out == nullptr) return;
    SKvImageAttributes a{};
    a.uiWidth = a.uiHeight = kSide;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 8;
    a.ePixelType = 1;
    a.uiSequenceCount = 1;
    std::vector<uint8_t> frame(kSide * kSide);
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = Sample(i);
    written = out->SetImageAttributes(&a) == 0 && out->FlushData(0, frame.data()) == 0 &&
              out->Finalize() == 0;
    out->Release();
  }
  ~Jp2NdFile() {
    std::remove(path.c_str());
    std::remove((path + ".endmeta").c_str());
  }
};

// Opens the file, checks its one frame, closes it.
bool OpenAndRead(const std::wstring& path) {
  const int32_t handle = FileOpenForReading(path.c_str());
  if (handle < 1024) return false;
  SKvAttributesDesc a{};
  bool ok = FileGetAttributesDesc(handle, &a) == 0 && a.uiWidth == kSide && a.uiHeight == kSide;
  SKvPictureDesc picture{};
  ok = ok && FileAllocPicture(&picture, kSide, kSide, 8, 1) != 0;
  SKvFrameInfoDesc info{};
  ok = ok && FileGetImage(handle, 0, &picture, &info) == 0;
  for (uint32_t y = 0; ok && y < kSide; ++y)
    for (uint32_t x = 0; ok && x < kSide; ++x)
      ok = static_cast<const uint8_t*>(picture.pImageData)[y * picture.uiWidthBytes + x] ==
           Sample(y * kSide + x);
  FileFreePicture(&picture);
  return FileClose(handle) == 0 && ok;
}

TEST(FileSdkJp2Threads, EightThreadsOpenJpeg2000BasedFiles) {
  Jp2NdFile file;
  ASSERT_TRUE(file.written);
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kOpeners; ++t)
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < kOpeners) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round)
        if (!OpenAndRead(file.wide)) ++failures;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
