// JPEG 2000 files, and what lies beside them, that made opening fail, hang
// or take seconds: a damaged journal, a FIFO, a device, a socket or a
// folder in place of the file or its journal, many small boxes, a
// code-stream box cut short or still being written, many components. Each
// one opens with the frames it really holds, or is refused at once with a
// clear code.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_box_types.h"
#include "metadata/library_startup.h"
#include "nd2/file_io.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_box_builder.h"
#include "support/jp2_nd_file_builder.h"
#include "support/test_paths.h"
#include "support/unix_socket.h"

namespace {

using kvtest::Bytes;

kvtest::Bytes FourByFour() {
  uint8_t samples[16];
  for (int i = 0; i < 16; ++i) samples[i] = uint8_t(i * 15);
  return kvtest::EncodeCodestream(4, 4, 1, 8, samples);
}

uint32_t Be32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The offset of the first top-level box of that type; the size when none.
size_t FirstBox(const Bytes& file, uint32_t type) {
  size_t at = 0;
  while (at + 8 <= file.size() && Be32At(file, at + 4) != type && Be32At(file, at) >= 8)
    at += Be32At(file, at);
  return std::min(at, file.size());
}

Bytes FreeBoxes(size_t count) {
  Bytes boxes;
  const Bytes one = kvtest::Box("free", {});
  for (size_t i = 0; i < count; ++i) boxes.insert(boxes.end(), one.begin(), one.end());
  return boxes;
}

struct Hazard {
  const char* name;
  // Makes the case at path, where a valid file of two 4 x 4 frames lies.
  std::function<void(const std::string& path)> make;
  int32_t refusal;  // 0: the file opens
  uint32_t frames;  // frames it then reports, each readable
};

class FileSdkOpenHazards : public ::testing::TestWithParam<Hazard> {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  kvtest::TempDir dir;
};

TEST_P(FileSdkOpenHazards, OpensWithTheFramesItHoldsOrIsRefused) {
  const Hazard& hazard = GetParam();
  const std::string path = dir.file("scan.nd2");
  kvtest::NdFileSpec spec;
  spec.codestreams = {FourByFour(), FourByFour()};
  ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
  hazard.make(path);

  const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
  if (hazard.refusal != 0) {
    EXPECT_EQ(handle, hazard.refusal);
    return;
  }
  ASSERT_GE(handle, 1024);
  SKvAttributesDesc a{};
  ASSERT_EQ(FileGetAttributesDesc(handle, &a), KV_OK);
  EXPECT_EQ(a.uiSequenceCount, hazard.frames);
  Bytes block(size_t(a.uiWidthBytes) * a.uiHeight);
  for (uint32_t seq = 0; seq < a.uiSequenceCount; ++seq) {
    SKvPictureDesc picture{a.uiWidth,      a.uiHeight,   a.uiBpcInMemory, a.uiComp,
                           a.uiWidthBytes, block.size(), block.data()};
    SKvFrameInfoDesc info{};
    EXPECT_EQ(FileGetImage(handle, seq, &picture, &info), KV_OK) << seq;
  }
  EXPECT_EQ(FileClose(handle), KV_OK);
}

void Journal(const std::string& path, const Bytes& bytes) {
  kvtest::WriteFileBytes(path + ".endmeta", bytes);
}

Bytes RandomBytes(size_t n) {
  std::mt19937 random(33);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// The valid file with its bytes changed by edit, and no box map.
std::function<void(const std::string&)> Rebuilt(std::function<void(Bytes&)> edit) {
  return [edit](const std::string& path) {
    Bytes file = kvtest::MinimalJp2({FourByFour(), FourByFour()});
    edit(file);
    kvtest::WriteFileBytes(path, file);
  };
}

const Hazard kHazards[] = {
    {"EmptyJournal", [](const std::string& p) { Journal(p, {}); }, 0, 2},
    {"JournalOfRandomBytes", [](const std::string& p) { Journal(p, RandomBytes(4096)); }, 0, 2},
    {"JournalLinkedToADevice",
     [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", (p + ".endmeta").c_str()), 0); }, 0,
     2},
    {"JournalThatIsAFifo",
     [](const std::string& p) { ASSERT_EQ(mkfifo((p + ".endmeta").c_str(), 0600), 0); }, 0, 2},
    {"FileThatIsAFifo",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
     },
     KV_ERR_FILE_NOT_REGULAR, 0},
    {"FileThatIsASocket",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_TRUE(kvtest::MakeUnixSocket(p));
     },
     KV_ERR_FILE_NOT_REGULAR, 0},
    {"FileThatIsAFolder",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
     },
     KV_ERR_FILE_NOT_REGULAR, 0},
    {"FileLinkedToAFolder",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(symlink("/tmp", p.c_str()), 0);
     },
     KV_ERR_FILE_NOT_REGULAR, 0},
    {"FileLinkedToARandomDevice",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(symlink("/dev/urandom", p.c_str()), 0);
     },
     KV_ERR_FILE_NOT_REGULAR, 0},
    {"FreeBoxesBeforeTheCodestreams", Rebuilt([](Bytes& file) {
       const Bytes free = FreeBoxes(5000);
       file.insert(file.begin() + ptrdiff_t(FirstBox(file, j2_codestream_box)), free.begin(),
                   free.end());
     }),
     0, 2},
    {"FreeBoxesAfterTheCodestreams", Rebuilt([](Bytes& file) {
       const Bytes free = FreeBoxes(5000);
       file.insert(file.end(), free.begin(), free.end());
     }),
     0, 2},
    {"LastCodestreamBoxCutShort", Rebuilt([](Bytes& file) { file.resize(file.size() - 7); }), 0,
     1},
    // A writer's last box runs to the end of the file until it is closed;
    // without its end marker the code-stream is still being written.
    {"LastCodestreamStillBeingWritten", Rebuilt([](Bytes& file) {
       const Bytes last = FourByFour();
       file.resize(file.size() - last.size() - 8);
       const Bytes open = kvtest::OpenBox("jp2c", Bytes(last.begin(), last.end() - 30));
       file.insert(file.end(), open.begin(), open.end());
     }),
     0, 1},
    {"LastCodestreamWrittenWholeWithoutALength", Rebuilt([](Bytes& file) {
       const Bytes last = FourByFour();
       file.resize(file.size() - last.size() - 8);
       const Bytes open = kvtest::OpenBox("jp2c", last);
       file.insert(file.end(), open.begin(), open.end());
     }),
     0, 2},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FileSdkOpenHazards, ::testing::ValuesIn(kHazards),
                         [](const ::testing::TestParamInfo<Hazard>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
