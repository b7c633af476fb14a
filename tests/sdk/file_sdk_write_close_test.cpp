// Closing a writing handle: a close that returns 0 leaves a file that opens
// with exactly the frames stored, each as it was given; a file that could
// not open so (no frame stored, every frame refused) fails its close, and
// a new file without a frame goes, where its path still names it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_error.h"
#include "metadata/library_startup.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/path_state.h"
#include "support/pnm_image.h"
#include "support/test_paths.h"
#include "support/tool_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSide = 3;

SKvAttributesDesc Attributes(uint32_t bits, uint32_t significant, uint32_t declared) {
  SKvAttributesDesc a{};
  a.uiWidth = a.uiHeight = kSide;
  a.uiComp = 1;
  a.uiBpcInMemory = bits;
  a.uiBpcSignificant = significant;
  a.uiSequenceCount = declared;
  a.uiCompression = 2;
  return a;
}

// Frame seq of the file's format, in FileAllocPicture's rows, every sample
// telling its frame and place apart (within the significant bits).
Bytes Frame(const SKvAttributesDesc& a, uint32_t seq, SKvPictureDesc* picture) {
  *picture = SKvPictureDesc{};
  FileAllocPicture(picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp);
  FileFreePicture(picture);
  Bytes bytes(picture->uiSize, 0);
  const uint32_t sampleBytes = (a.uiBpcInMemory + 7) / 8;
  const uint32_t mask = a.uiBpcSignificant >= 32 ? ~0u : (1u << a.uiBpcSignificant) - 1;
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t x = 0; x < a.uiWidth; ++x) {
      const uint32_t v = (seq * 37 + y * 5 + x + 1) & mask;
      std::memcpy(&bytes[y * picture->uiWidthBytes + x * sampleBytes], &v, sampleBytes);
    }
  picture->pImageData = bytes.data();
  return bytes;
}

struct CloseCase {
  const char* name;  // its extension picks the format
  uint32_t bits;
  uint32_t significant;
  uint32_t declared;     // frame count given at creation
  uint32_t frames;       // pictures handed over
  int32_t redeclared;    // count given again after the first frame; -1: none
  uint32_t loops;        // frames a time loop counts; 0: no loops
  int32_t writeResult;   // of every picture
  int32_t closeResult;  // a JPEG 2000 writer without a frame has its own
};

class FileSdkWriteClose : public ::testing::TestWithParam<CloseCase> {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  kvtest::TempDir dir;
};

TEST_P(FileSdkWriteClose, AClosedFileOpensWithTheFramesStored) {
  const CloseCase& c = GetParam();
  const std::string path = dir.file(c.name);
  const std::wstring wide = kvtest::Wide(path);
  const SKvAttributesDesc a = Attributes(c.bits, c.significant, c.declared);
  SKvExperimentDesc loops{};
  loops.uiLoopCount = c.loops != 0 ? 1 : 0;
  loops.sLoop[0] = SKvLoopDesc{KV_SDK_LOOP_TIME, c.loops, 100.0};
  const int32_t handle =
      FileCreateForWriting(wide.c_str(), &a, c.loops != 0 ? &loops : nullptr, nullptr);
  ASSERT_GE(handle, 1024);
  std::vector<Bytes> frames;
  for (uint32_t seq = 0; seq < c.frames; ++seq) {
    SKvPictureDesc picture;
    frames.push_back(Frame(a, seq, &picture));
    EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), c.writeResult) << seq;
    if (seq == 0 && c.redeclared >= 0) {
      SKvAttributesDesc again = a;
      again.uiSequenceCount = uint32_t(c.redeclared);
      EXPECT_EQ(FileSetAttributes(handle, &again), KV_OK);
    }
  }
  ASSERT_EQ(FileClose(handle), c.closeResult);
  // A file that failed its close stays only where it holds frames.
  if (c.closeResult != KV_OK) {
    EXPECT_EQ(std::filesystem::exists(path), c.writeResult == KV_OK && c.frames > 0);
    return;
  }

  const int32_t reading = FileOpenForReading(wide.c_str());
  ASSERT_GE(reading, 1024);
  SKvAttributesDesc got{};
  ASSERT_EQ(FileGetAttributesDesc(reading, &got), KV_OK);
  EXPECT_EQ(got.uiSequenceCount, c.frames);
  const uint32_t rowBytes = kSide * ((c.bits + 7) / 8);
  const uint32_t givenRowBytes = uint32_t(frames.empty() ? 0 : frames[0].size() / kSide);
  for (uint32_t seq = 0; seq < c.frames; ++seq) {
    Bytes read(uint64_t{got.uiWidthBytes} * got.uiHeight, 0);
    SKvPictureDesc picture{got.uiWidth,      got.uiHeight, got.uiBpcInMemory, got.uiComp,
                           got.uiWidthBytes, read.size(),  read.data()};
    SKvFrameInfoDesc info{};
    ASSERT_EQ(FileGetImage(reading, seq, &picture, &info), KV_OK) << seq;
    for (uint32_t y = 0; y < kSide; ++y)
      EXPECT_EQ(std::memcmp(&read[y * got.uiWidthBytes], &frames[seq][y * givenRowBytes], rowBytes),
                0)
          << seq << ", row " << y;
  }
  EXPECT_EQ(FileClose(reading), KV_OK);
}

const CloseCase kCases[] = {
    {"two_frames.nd2", 16, 12, 0, 2, -1, 0, KV_OK, KV_OK},
    {"two_frames.jp2", 16, 12, 0, 2, -1, 0, KV_OK, KV_OK},
    // Nothing stored: no frame handed over, or every one refused (32-bit
    // integer samples, which ND2 readers take for float ones; one-bit
    // images; more significant bits than JPEG 2000 files hold).
    {"no_frame.nd2", 16, 16, 0, 0, -1, 0, KV_OK, KV_ERR_INVALID_DATA},
    {"no_frame.jp2", 16, 16, 0, 0, -1, 0, KV_OK, KV_ERR_JP2_FINALIZE_BOX},
    {"int32.nd2", 32, 32, 0, 1, -1, 0, KV_ERR_INVALID_DATA, KV_ERR_INVALID_DATA},
    {"int32_twice.nd2", 32, 32, 0, 2, -1, 0, KV_ERR_INVALID_DATA, KV_ERR_INVALID_DATA},
    {"one_bit.nd2", 8, 1, 0, 1, -1, 0, KV_ERR_INVALID_DATA, KV_ERR_INVALID_DATA},
    {"int32.jp2", 32, 32, 0, 1, -1, 0, KV_ERR_NOT_SUPPORTED, KV_ERR_JP2_NO_CODESTREAM},
    // A count declared, at creation or later, is not a frame stored.
    {"declared_more.nd2", 16, 12, 5, 2, -1, 0, KV_OK, KV_OK},
    {"declared_more.jp2", 16, 12, 5, 2, -1, 0, KV_OK, KV_OK},
    {"redeclared_none.nd2", 16, 12, 0, 2, 0, 0, KV_OK, KV_OK},
    {"redeclared_more.nd2", 16, 12, 0, 2, 9, 0, KV_OK, KV_OK},
    {"redeclared_more.jp2", 16, 12, 0, 2, 9, 0, KV_OK, KV_OK},
    // Loops, counting the frames stored or others: an ND2 file opens with
    // the frames it holds; a JPEG 2000 file, whose loops place its frames,
    // fails its close.
    {"looped.nd2", 8, 8, 0, 3, -1, 3, KV_OK, KV_OK},
    {"looped.jp2", 8, 8, 0, 3, -1, 3, KV_OK, KV_OK},
    {"looped_more.nd2", 8, 8, 0, 3, -1, 5, KV_OK, KV_OK},
    {"looped_fewer.nd2", 8, 8, 0, 3, -1, 2, KV_OK, KV_OK},
    {"looped_more.jp2", 8, 8, 0, 3, -1, 5, KV_OK, KV_ERR_INVALID_DATA},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileSdkWriteClose, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// What stands at the path of a new file when its handle closes without a
// frame: the file the handle made, or what was put there meanwhile.
enum class AtPath { Made, OtherFileRenamedOver, LinkToOtherFile, LinkToMadeFile, Folder };

struct NoFrameCase {
  const char* name;
  AtPath at;
};

void PrintTo(const NoFrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FileSdkNoFrameClose : public ::testing::TestWithParam<NoFrameCase> {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  kvtest::TempDir dir;
};

TEST_P(FileSdkNoFrameClose, RemovesOnlyTheFileItMade) {
  const std::string path = dir.file("empty.nd2");
  const std::string other = dir.file("other.txt");
  const std::string moved = dir.file("moved.nd2");
  const std::wstring wide = kvtest::Wide(path);
  const std::string text = "Sample text";
  kvtest::WriteFileBytes(other, Bytes(text.begin(), text.end()));
  const SKvAttributesDesc a = Attributes(16, 16, 0);
  const int32_t handle = FileCreateForWriting(wide.c_str(), &a, nullptr, nullptr);
  ASSERT_GE(handle, 1024);
  switch (GetParam().at) {
    case AtPath::Made:
      break;
    case AtPath::OtherFileRenamedOver:
      ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
      break;
    case AtPath::LinkToOtherFile:
      ASSERT_EQ(unlink(path.c_str()), 0);
      ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
      break;
    case AtPath::LinkToMadeFile:
      ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
      ASSERT_EQ(symlink(moved.c_str(), path.c_str()), 0);
      break;
    case AtPath::Folder:
      ASSERT_EQ(unlink(path.c_str()), 0);
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      break;
  }
  const kvtest::PathState atPath = kvtest::StateOf(path);
  const kvtest::PathState otherFile = kvtest::StateOf(other);
  EXPECT_EQ(FileClose(handle), KV_ERR_INVALID_DATA);
  if (GetParam().at != AtPath::Made) {
    EXPECT_EQ(kvtest::StateOf(path), atPath);
    EXPECT_EQ(kvtest::StateOf(other), otherFile);
    return;
  }
  EXPECT_FALSE(kvtest::StateOf(path).Exists());
  // Nothing stands in the way of the next file.
  const int32_t again = FileCreateForWriting(wide.c_str(), &a, nullptr, nullptr);
  ASSERT_GE(again, 1024);
  SKvPictureDesc picture;
  const Bytes frame = Frame(a, 0, &picture);
  EXPECT_EQ(FileWriteImage(again, &picture, nullptr), KV_OK);
  EXPECT_EQ(FileClose(again), KV_OK);
  const int32_t reading = FileOpenForReading(wide.c_str());
  EXPECT_GE(reading, 1024);
  FileClose(reading);
}

// A ".jp2" handle made where nothing was makes no file without a frame: a
// JPEG 2000 file another program puts at the path (one of OpenJPEG's, one
// of ours) stays byte for byte through the close, which answers as any
// close without a frame does, without the items it did not store.
TEST(FileSdkNoFrameJp2Close, AJpeg2000FilePutAtTheFreePathStaysAsItWas) {
  kvtest::TempDir dir;
  ASSERT_TRUE(kvtest::HaveTool("opj_compress")) << "opj_compress (libopenjp2-tools) is missing";
  const std::string path = dir.file("x.jp2");
  const std::string theirs = dir.file("theirs.jp2");
  const std::string ours = dir.file("ours.jp2");
  const std::string source = dir.file("source.pgm");
  kvtest::WritePnm(source, kvtest::PnmPattern(64, 48, 1, 255));
  std::string log;
  ASSERT_EQ(kvtest::RunTool({"opj_compress", "-i", source, "-o", theirs}, &log), 0) << log;
  const SKvAttributesDesc a = Attributes(8, 8, 0);
  const int32_t writer = FileCreateForWriting(kvtest::Wide(ours).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(writer, 1024);
  SKvPictureDesc picture;
  const Bytes frame = Frame(a, 0, &picture);
  ASSERT_EQ(FileWriteImage(writer, &picture, nullptr), KV_OK);
  ASSERT_EQ(FileClose(writer), KV_OK);
  for (const std::string& other : {theirs, ours}) {
    SCOPED_TRACE(other);
    std::filesystem::remove(path);
    const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
    ASSERT_GE(handle, 1024);
    EXPECT_EQ(FileSetCustomData(handle, L"Item", "value", 5), KV_OK);
    std::filesystem::copy_file(other, path);
    const Bytes before = kvtest::ReadFileBytes(path);
    EXPECT_EQ(FileClose(handle), KV_ERR_JP2_FINALIZE_BOX);
    EXPECT_EQ(kvtest::ReadFileBytes(path), before);
  }
}

// Another program renames a ".jp2" handle's file away after its first frame
// and puts a file of its own at the path (a hard link, a copy, a symbolic
// link). The close completes the handle's own file where it now is, with
// the items set, and answers 0; the other program's file and what is at the
// path stay byte for byte.
TEST(FileSdkJp2Close, AFileRenamedAwayTakesItsItemsAndThePathStaysAsItWas) {
  kvtest::TempDir dir;
  const std::string path = dir.file("x.jp2");
  const std::string moved = dir.file("moved.jp2");
  const std::string theirs = dir.file("theirs.jp2");
  const SKvAttributesDesc a = Attributes(8, 8, 0);
  SKvPictureDesc picture;
  const Bytes frame = Frame(a, 0, &picture);
  const int32_t other = FileCreateForWriting(kvtest::Wide(theirs).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(other, 1024);
  ASSERT_EQ(FileWriteImage(other, &picture, nullptr), KV_OK);
  ASSERT_EQ(FileClose(other), KV_OK);
  using Put = void (*)(const std::string& theirs, const std::string& path);
  const struct {
    const char* name;
    Put put;
  } puts[] = {
      {"hard link", [](const std::string& t, const std::string& p) {
         std::filesystem::create_hard_link(t, p);
       }},
      {"copy", [](const std::string& t, const std::string& p) {
         std::filesystem::copy_file(t, p);
       }},
      {"symbolic link", [](const std::string&, const std::string& p) {
         std::filesystem::create_symlink("theirs.jp2", p);
       }},
  };
  for (const auto& put : puts) {
    SCOPED_TRACE(put.name);
    std::filesystem::remove(path);
    std::filesystem::remove(moved);
    const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
    ASSERT_GE(handle, 1024);
    ASSERT_EQ(FileWriteImage(handle, &picture, nullptr), KV_OK);
    EXPECT_EQ(FileSetCustomData(handle, L"Item", "value", 5), KV_OK);
    std::filesystem::rename(path, moved);
    put.put(theirs, path);
    const kvtest::PathState atPath = kvtest::StateOf(path);
    const kvtest::PathState theirFile = kvtest::StateOf(theirs);
    EXPECT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(kvtest::StateOf(path), atPath);
    EXPECT_EQ(kvtest::StateOf(theirs), theirFile);
    const int32_t reading = FileOpenForReading(kvtest::Wide(moved).c_str());
    ASSERT_GE(reading, 1024);
    uint8_t item[5] = {};
    EXPECT_EQ(FileGetCustomData(reading, L"Item", item), 5u);
    EXPECT_EQ(std::memcmp(item, "value", 5), 0);
    FileClose(reading);
  }
}

const NoFrameCase kNoFrameCases[] = {
    {"Made", AtPath::Made},
    {"OtherFileRenamedOver", AtPath::OtherFileRenamedOver},
    {"LinkToOtherFile", AtPath::LinkToOtherFile},
    {"LinkToMadeFile", AtPath::LinkToMadeFile},
    {"Folder", AtPath::Folder},
};

INSTANTIATE_TEST_SUITE_P(AtPath, FileSdkNoFrameClose, ::testing::ValuesIn(kNoFrameCases),
                         [](const ::testing::TestParamInfo<NoFrameCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
