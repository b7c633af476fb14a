// Loops declared far beyond the frames a caller writes: loops that count
// more frames than sequence indexes can number are refused at once; any
// others cost what the file stores, not what they declare, and an
// acquisition stopped after its first frame still closes into a small file
// that opens with that frame. As many loops as the SDK takes, each inside the
// one before, read back from every kind of file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "metadata/experiment.h"
#include "metadata/library_startup.h"
#include "sdk/kv_file_sdk.h"
#include "sdk/sdk_descriptors.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;
constexpr uint32_t kRowBytes = kWidth * 2;
// Room a file of one such frame may take at any time, whatever its loops.
constexpr int64_t kMaxFileBytes = 64000000;

// The length of the file at path; 0 while there is none.
int64_t FileLength(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int64_t{info.st_size} : 0;
}

// The file at path opens with frame, its only one, and the loops declared.
void ExpectOneFrame(const std::string& path, const Bytes& frame, const SKvExperimentDesc& loops) {
  const int32_t reading = FileOpenForReading(kvtest::Wide(path).c_str());
  ASSERT_GE(reading, 1024);
  SKvAttributesDesc got{};
  EXPECT_EQ(FileGetAttributesDesc(reading, &got), KV_OK);
  EXPECT_EQ(got.uiSequenceCount, 1u);
  Bytes read(frame.size(), 0);
  SKvPictureDesc back{kWidth, kHeight, 16, 1, kRowBytes, read.size(), read.data()};
  SKvFrameInfoDesc info{};
  EXPECT_EQ(FileGetImage(reading, 0, &back, &info), KV_OK);
  EXPECT_EQ(read, frame);
  SKvExperimentDesc stored{};
  EXPECT_EQ(FileGetExperimentDesc(reading, &stored), KV_OK);
  EXPECT_EQ(stored.uiLoopCount, loops.uiLoopCount);
  for (uint32_t i = 0; i < loops.uiLoopCount && i < stored.uiLoopCount; ++i) {
    EXPECT_EQ(stored.sLoop[i].uiType, loops.sLoop[i].uiType) << i;
    EXPECT_EQ(stored.sLoop[i].uiCount, loops.sLoop[i].uiCount) << i;
  }
  EXPECT_EQ(FileClose(reading), KV_OK);
}

struct DeclaredCase {
  const char* name;  // its extension picks the format
  uint32_t loops;    // loops declared, all alike
  uint32_t type;
  uint32_t count;
  int32_t created;  // 0 for a writing handle
  int32_t closed;   // of the file holding one frame
};

class FileSdkDeclaredLoops : public ::testing::TestWithParam<DeclaredCase> {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  kvtest::TempDir dir;
};

TEST_P(FileSdkDeclaredLoops, OneFrameOfManyDeclaredMakesASmallFile) {
  const DeclaredCase& c = GetParam();
  const std::string path = dir.file(c.name);
  const std::wstring wide = kvtest::Wide(path);
  SKvAttributesDesc a{};
  a.uiWidth = kWidth;
  a.uiHeight = kHeight;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  SKvExperimentDesc loops{};
  loops.uiLoopCount = c.loops;
  for (uint32_t i = 0; i < c.loops; ++i) loops.sLoop[i] = SKvLoopDesc{c.type, c.count, 100.0};

  const int32_t handle = FileCreateForWriting(wide.c_str(), &a, &loops, nullptr);
  ASSERT_EQ(handle < 0 ? handle : KV_OK, c.created);
  if (handle < 0) {
    EXPECT_EQ(FileLength(path), 0);
    return;
  }
  Bytes frame(kRowBytes * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + 1);
  SKvPictureDesc picture{kWidth, kHeight, 16, 1, kRowBytes, frame.size(), frame.data()};
  EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), KV_OK);
  // Also while the acquisition runs (and where it is stopped for good).
  EXPECT_LE(FileLength(path), kMaxFileBytes);
  EXPECT_EQ(FileClose(handle), c.closed);
  EXPECT_LE(FileLength(path), kMaxFileBytes);
  if (c.closed != KV_OK) return;

  ExpectOneFrame(path, frame, loops);
}

constexpr uint32_t kTime = KV_SDK_LOOP_TIME;
constexpr uint32_t kMost = UINT32_MAX;

// A JPEG 2000 file whose loops count other frames than it holds fails its
// close (-9).
const DeclaredCase kCases[] = {
    {"loops64.nd2", 64, kTime, kMost, KV_ERR_ARGUMENT, 0},
    {"time_most.nd2", 1, kTime, kMost, KV_OK, KV_OK},
    {"time_2_30.nd2", 1, kTime, 1u << 30, KV_OK, KV_OK},
    {"z_most.nd2", 1, KV_SDK_LOOP_Z, kMost, KV_OK, KV_OK},
    {"xy_past_room.nd2", 1, KV_SDK_LOOP_XY, KV_SDK_MAX_XY_POSITIONS + 1, KV_ERR_ARGUMENT, 0},
    {"loops64.jp2", 64, kTime, kMost, KV_ERR_ARGUMENT, 0},
    {"time_most.jp2", 1, kTime, kMost, KV_OK, KV_ERR_INVALID_DATA},
    {"time_2_30.jp2", 1, kTime, 1u << 30, KV_OK, KV_ERR_INVALID_DATA},
    // A loop of 0 items counts one frame, at the close as at the creation.
    {"time_none.jp2", 1, kTime, 0, KV_OK, KV_OK},
    {"z_none.jp2", 1, KV_SDK_LOOP_Z, 0, KV_OK, KV_OK},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileSdkDeclaredLoops, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeclaredCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// Writes one frame into a JPEG 2000 based ND2 file at path through its
// writer, which no ".nd2" path reaches through the SDK, given the loops the
// SDK builds and written as the SDK writes.
void WriteThroughNdWriter(const std::string& path, const SKvExperimentDesc& loops,
                          const Bytes& frame) {
  SKvExperiment* root = nullptr;
  ASSERT_EQ(DescToExperiment(&loops, &root), KV_OK);
  const SKvImageAttributes a = kvtest::FrameAttributes(kWidth, kHeight, 1, 16);
  CKvImageFormatND nd;
  auto writer = kvtest::NewWriter(&nd, CKvStringW(kvtest::Wide(path).c_str()));
  EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
  EXPECT_EQ(writer->SetExperiment(root), KV_OK);
  KV_ExpDelete(root);
  EXPECT_EQ(writer->FlushData(0, frame.data()), KV_OK);
  EXPECT_LE(FileLength(path), kMaxFileBytes);
  EXPECT_EQ(writer->Finalize(), KV_OK);
}

TEST(FileSdkDeclaredLoopsNd, TheJpeg2000WriterTakesTheSameLoops) {
  InitLibraryAndRecordTemplates();
  kvtest::TempDir dir;
  const Bytes frame = kvtest::TestFrame(kvtest::FrameAttributes(kWidth, kHeight, 1, 16), 0);
  for (uint32_t count : {kMost, 1u << 30}) {
    SCOPED_TRACE(count);
    const std::string path = dir.file("scan" + std::to_string(count) + ".nd2");
    SKvExperimentDesc loops{};
    loops.uiLoopCount = 1;
    loops.sLoop[0] = SKvLoopDesc{kTime, count, 100.0};
    WriteThroughNdWriter(path, loops, frame);
    EXPECT_LE(FileLength(path), kMaxFileBytes);

    ExpectOneFrame(path, frame, loops);
  }
}

// Many loops of one item each: the stored experiment nests one level per
// loop, up to the most the SDK takes, and every file reads back each loop's
// kind and count, whatever its format.
enum class Writer { kSdkJp2, kSdkNd2, kNdJpeg2000 };

using NestedCase = std::tuple<Writer, uint32_t /*type*/, uint32_t /*loops*/>;

class FileSdkNestedLoops : public ::testing::TestWithParam<NestedCase> {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  kvtest::TempDir dir;
};

TEST_P(FileSdkNestedLoops, EveryLoopReadsBack) {
  const auto [writer, type, count] = GetParam();
  SKvExperimentDesc loops{};
  loops.uiLoopCount = count;
  for (uint32_t i = 0; i < count; ++i) loops.sLoop[i] = SKvLoopDesc{type, 1, 100.0};
  const Bytes frame = kvtest::TestFrame(kvtest::FrameAttributes(kWidth, kHeight, 1, 16), 0);
  const std::string path = dir.file(writer == Writer::kSdkJp2 ? "nested.jp2" : "nested.nd2");
  if (writer == Writer::kNdJpeg2000) {
    WriteThroughNdWriter(path, loops, frame);
  } else {
    SKvAttributesDesc a{};
    a.uiWidth = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 16;
    const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, &loops, nullptr);
    ASSERT_GE(handle, 1024);
    Bytes block = frame;
    SKvPictureDesc picture{kWidth, kHeight, 16, 1, kRowBytes, block.size(), block.data()};
    EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), KV_OK);
    ASSERT_EQ(FileClose(handle), KV_OK);
  }
  ExpectOneFrame(path, frame, loops);
}

std::string NestedCaseName(const ::testing::TestParamInfo<NestedCase>& info) {
  static constexpr const char* kWriters[] = {"jp2", "nd2", "nd_jpeg2000"};
  static constexpr const char* kTypes[] = {"time", "xy", "z"};
  const auto [writer, type, count] = info.param;
  return std::string(kWriters[int(writer)]) + "_" + kTypes[type] + "_" + std::to_string(count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSdkNestedLoops,
    ::testing::Combine(::testing::Values(Writer::kSdkJp2, Writer::kSdkNd2, Writer::kNdJpeg2000),
                       ::testing::Values(uint32_t{KV_SDK_LOOP_TIME}, uint32_t{KV_SDK_LOOP_XY},
                                         uint32_t{KV_SDK_LOOP_Z}),
                       ::testing::Values(32u, 61u, 62u, uint32_t{KV_SDK_MAX_LOOPS})),
    NestedCaseName);

}  // namespace
