// Forks while another thread makes a fresh process's first call into the
// file SDK: the child calls the library as any process would. Each case runs
// in a process of its own (kvtests_first_call_child), where the call really
// is the first, with every newlocale and pthread_create slowed, so that the
// fork lands inside whatever the first call would make. Runs in trees
// without AddressSanitizer, whose allocator is not kept across fork.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/kv_file_sdk.h"
#include "support/child_process.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

// A file of one 16-bit frame of side x side samples; 0 or the first failure.
int WriteFrame(const std::string& path, uint32_t side, uint32_t tile, uint32_t compression) {
  SKvAttributesDesc a{};
  a.uiWidth = a.uiHeight = side;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  a.uiTileWidth = a.uiTileHeight = tile;
  a.uiCompression = compression;
  const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
  if (handle < 1024) return handle;
  SKvPictureDesc picture{};
  int rc = FileAllocPicture(&picture, side, side, 16, 1) != 0 ? 0 : -3;
  for (uint32_t y = 0; rc == 0 && y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const uint16_t v = uint16_t((x * 7 + y * 13) ^ (x * y));
      std::memcpy(static_cast<uint8_t*>(picture.pImageData) + y * picture.uiWidthBytes + 2 * x, &v,
                  2);
    }
  if (rc == 0) rc = FileWriteImage(handle, &picture, nullptr);
  FileFreePicture(&picture);
  const int closed = FileClose(handle);
  return rc != 0 ? rc : closed;
}

// The child program's exit status for one case, -1 when it did not end by
// itself within the deadline.
int RunCase(const std::string& kind, const std::string& folder, long delayMs) {
  return kvtest::RunProgram({KV_FIRST_CALL_CHILD, kind, folder, std::to_string(delayMs)},
                            {"KV_SLOW_START_MS=200"}, std::chrono::minutes(2));
}

// Every kind of first call, the fork 50 and 150 ms into it: the child
// answers each time (status 0), never waits for ever (status 2 or -1).
TEST(FileSdkFirstCallFork, AChildForkedDuringAFirstCallCallsTheLibrary) {
  kvtest::TempDir dir;
  ASSERT_EQ(WriteFrame(dir.file("small.nd2"), 32, 0, 2), 0);
  // A zlib plane of 2 MiB is inflated in bands on the shared row pool.
  ASSERT_EQ(WriteFrame(dir.file("zlib.nd2"), 1024, 0, 0), 0);
  // Sixteen tiles are decoded on several threads.
  ASSERT_EQ(WriteFrame(dir.file("tiled.jp2"), 1024, 256, 0), 0);
  for (const char* kind : {"open", "zlib-read", "tiled-jp2-read", "jp2-write", "nd2-write"})
    for (const long delayMs : {50L, 150L})
      EXPECT_EQ(RunCase(kind, dir.path(), delayMs), 0) << kind << ", fork " << delayMs << " ms in";
}

}  // namespace
