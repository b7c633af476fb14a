// A fork after calls of every kind: the child writes an item back. Under
// ThreadSanitizer, which records every lock a thread takes while it holds
// another, the fork also checks the order in which the fork handler takes the
// library's locks: a call that took two of them the other way round is
// reported as a lock-order inversion. Runs in kvtests_tsan too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/list_variant.h"
#include "base/variant.h"
#include "imaging/random_generator.h"
#include "lut/palette.h"
#include "sdk/kv_file_sdk.h"
#include "support/child_process.h"
#include "support/sdk_frames.h"

namespace {

constexpr uint32_t kSide = 32;

// A file of three frames; 0 or the first failure.
int WriteFile(const std::wstring& path) {
  return kvtest::WriteSdkFrames(path, kSide, 3, [](uint32_t frame, uint32_t x, uint32_t y) {
    return uint16_t(frame * 1031 + y * kSide + x);
  });
}

// Opens the file, reads its description and a frame, sets an item when
// given one and closes: 0 or the first failure.
int ReadAndWriteBack(const std::wstring& path, const wchar_t* item) {
  const int32_t handle = FileOpenForReading(path.c_str());
  if (handle < 1024) return handle;
  SKvAttributesDesc attributes{};
  SKvTextInfoDesc text{};
  SKvExperimentDesc experiment{};
  SKvPictureDesc picture{};
  SKvFrameInfoDesc info{};
  int rc = FileGetAttributesDesc(handle, &attributes);
  if (rc == 0) rc = FileGetTextInfoDesc(handle, &text);
  if (rc == 0) rc = FileGetExperimentDesc(handle, &experiment);
  if (rc == 0 && FileAllocPicture(&picture, attributes.uiWidth, attributes.uiHeight,
                                  attributes.uiBpcInMemory, attributes.uiComp) == 0)
    rc = -3;
  if (rc == 0) rc = FileGetImage(handle, 1, &picture, &info);
  FileFreePicture(&picture);
  const std::vector<uint8_t> bytes(300, 0x49);
  if (rc == 0 && item) rc = FileSetCustomData(handle, item, bytes.data(), uint32_t(bytes.size()));
  const int closed = FileClose(handle);
  return rc != 0 ? rc : closed;
}

TEST(FileSdkForkOrder, AChildForkedAfterCallsOfEveryKindWritesBack) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kv_sdk_fork_order_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::wstring nd2 = (dir / "order.nd2").wstring();
  const std::wstring jp2 = (dir / "order.jp2").wstring();
  ASSERT_EQ(WriteFile(nd2), 0);
  ASSERT_EQ(WriteFile(jp2), 0);
  EXPECT_EQ(ReadAndWriteBack(nd2, L"Parent"), 0);
  EXPECT_EQ(ReadAndWriteBack(jp2, nullptr), 0);
  CKvListVariant list;
  list.Append(CKvVariant(kv_int32{1}, L"Sample"));
  const CKvListVariant copy(list);
  uint8_t palette[KV_PALETTE_BYTES];
  KV_PaletteGetCurrent(palette);
  KV_RandomUniform();

  const pid_t child = fork();
  if (child == 0) _exit(ReadAndWriteBack(nd2, L"Child") == 0 ? 0 : 1);
  ASSERT_GT(child, 0);
  EXPECT_EQ(kvtest::WaitForChild(child, std::chrono::seconds(60)), 0);
  EXPECT_EQ(ReadAndWriteBack(nd2, nullptr), 0);
  const int32_t handle = FileOpenForReading(nd2.c_str());
  ASSERT_GE(handle, 1024);
  EXPECT_EQ(FileGetCustomData(handle, L"Child", nullptr), 300u);
  FileClose(handle);
  std::filesystem::remove_all(dir);
}

}  // namespace
