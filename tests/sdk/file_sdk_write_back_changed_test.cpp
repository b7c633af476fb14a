// A write-back into a file changed from outside while a reading handle held
// it: a close that fails leaves the file exactly as the change left it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result_codes.h"
#include "metadata/library_startup.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::Wide;

class FileSdkWriteBackChanged : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  kvtest::TempDir dir;
};

// A one-frame 8 x 4 ND2 file written through the SDK.
void WriteFile(const std::string& path) {
  const SKvAttributesDesc a = kvtest::Raw8BitAttributes(8, 4);
  const int32_t handle = FileCreateForWriting(Wide(path).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(handle, 1024);
  Bytes samples(32, 7);
  const SKvPictureDesc picture{8, 4, 8, 1, 8, samples.size(), samples.data()};
  ASSERT_EQ(FileWriteImage(handle, &picture, nullptr), KV_OK);
  ASSERT_EQ(FileClose(handle), KV_OK);
}

// Every chunk named after the image attributes renamed, as a stray write
// would: the map still lists them, and they no longer read.
void DamageAttributes(const std::string& path) {
  Bytes bytes = kvtest::ReadFileBytes(path);
  constexpr std::string_view kName = "ImageAttributes";
  int damaged = 0;
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), kName.begin(), kName.end())) != bytes.end();
       at += kName.size(), ++damaged)
    std::fill_n(at, kName.size(), 'X');
  ASSERT_GT(damaged, 0);
  kvtest::WriteFileBytes(path, bytes);
}

// The handle opened the file whole; its attributes were damaged before the
// close, which cannot continue the file and leaves it as it found it.
TEST_F(FileSdkWriteBackChanged, AFileWhoseAttributesWereDamagedStaysAsItWas) {
  const std::string path = dir.file("damaged.nd2");
  WriteFile(path);
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  ASSERT_GE(handle, 1024);
  const uint8_t item[] = {1, 2, 3};
  ASSERT_EQ(FileSetCustomData(handle, L"Note", item, sizeof item), KV_OK);
  DamageAttributes(path);
  const Bytes atClose = kvtest::ReadFileBytes(path);
  EXPECT_NE(FileClose(handle), KV_OK);
  EXPECT_EQ(kvtest::ReadFileBytes(path), atClose);
}

}  // namespace
