// Writers in processes that fork: a fork copies the descriptors of every
// open file, with the locks their descriptions hold. A writer's hold must
// still end when its writer is done, in the process that took it, and a
// child's copy of any writer, new or continuing a file, neither writes,
// cuts nor removes anything nor ends its parent's hold: the parent's writer
// goes on as if the child did not exist.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/j2k_codec.h"
#include "metadata/library_startup.h"
#include "nd2/image_file.h"
#include "nd2/image_format_nd2.h"
#include "sdk/kv_file_sdk.h"
#include "support/child_process.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"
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

// Every file of a folder with its bytes: the files a writer made, its
// journal and its scratch files included.
using FolderBytes = std::map<std::string, Bytes>;

FolderBytes ReadFolder(const std::string& folder) {
  FolderBytes files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = kvtest::ReadFileBytes(entry.path().string());
  return files;
}

// A writer of each kind the library has, new or continuing a file at its
// path; the frames are small enough for any of them.
enum class WriterKind { Nd2, Nd2Version2, Jp2, NdJp2 };

struct ForkedWriterCase {
  const char* name;
  WriterKind kind;
  bool continued;  // the file exists, and gets custom data but no frame
};

void PrintTo(const ForkedWriterCase& c, std::ostream* os) {
  *os << c.name;
}

class FileSdkWriterFork : public ::testing::TestWithParam<ForkedWriterCase> {
 protected:
  static void SetUpTestSuite() {
    InitLibraryAndRecordTemplates();
    // A child is forked from a parent without codec workers to inherit.
    KV_SetJ2kEncodeThreads(1);
  }
  static void TearDownTestSuite() { KV_SetJ2kEncodeThreads(0); }

  const SKvImageAttributes attributes = kvtest::FrameAttributes(16, 8, 1, 8);

  IKvImageFormat& Format(WriterKind kind) {
    if (kind == WriterKind::Jp2) return jp2;
    return kind == WriterKind::NdJp2 ? static_cast<IKvImageFormat&>(nd) : nd2;
  }

  // The writer at path once it took what it is given before the fork:
  // custom data, and two frames of a new file.
  kvtest::WriterPtr Begin(const ForkedWriterCase& c, const std::string& path) {
    if (c.continued && c.kind == WriterKind::NdJp2) {
      kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
      EXPECT_EQ(kvtest::WriteJp2Acquisition(nd, path, acq), KV_OK);
    } else if (c.continued) {
      kvtest::WriteNd2Fixture(path, c.kind == WriterKind::Nd2Version2 ? 2 : 3, kvtest::Nd2Layout{},
                              2);
    }
    kvtest::WriterPtr writer;
    if (c.kind == WriterKind::Nd2Version2 && !c.continued) {
      writer = kvtest::OpenNd2Writer(path, 2);
    } else {
      IKvOutputImageFile* made = nullptr;
      EXPECT_EQ(Format(c.kind).CreateOutputFile(CKvStringW(Wide(path).c_str()), &made), KV_OK);
      writer.reset(made);
    }
    if (!writer) return writer;
    const Bytes item(300, 0x42);
    EXPECT_EQ(writer->SetCustomData(L"Before", item.data(), item.size()), KV_OK);
    if (!c.continued) {
      EXPECT_EQ(writer->SetImageAttributes(&attributes), KV_OK);
      for (uint32_t seq = 0; seq < 2; ++seq)
        EXPECT_EQ(writer->FlushData(seq, kvtest::TestFrame(attributes, seq).data()), KV_OK);
    }
    return writer;
  }

  // One more step, as either process takes it: custom data, and the next
  // frame of a new file. The first failure.
  int More(const ForkedWriterCase& c, IKvOutputImageFile& writer) {
    const Bytes item(200, 0x41);
    int rc = writer.SetCustomData(L"After", item.data(), item.size());
    if (!c.continued) {
      const int frame = writer.FlushData(2, kvtest::TestFrame(attributes, 2).data());
      if (rc == KV_OK) rc = frame;
    }
    return rc;
  }

  CKvImageFormatND2 nd2;
  CKvImageFormatJP2 jp2;
  CKvImageFormatND nd;
};

TEST_P(FileSdkWriterFork, AChildsCopyOfAWriterChangesNoFile) {
  const ForkedWriterCase& c = GetParam();
  const char* name = c.kind == WriterKind::Jp2 ? "forked.jp2" : "forked.nd2";
  kvtest::TempDir alone;
  {
    kvtest::WriterPtr writer = Begin(c, alone.file(name));
    ASSERT_TRUE(writer);
    ASSERT_EQ(More(c, *writer), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  const FolderBytes expected = ReadFolder(alone.path());

  kvtest::TempDir forked;
  kvtest::WriterPtr writer = Begin(c, forked.file(name));
  ASSERT_TRUE(writer);
  const FolderBytes before = ReadFolder(forked.path());
  const pid_t child = fork();
  if (child == 0) {
    // Whatever the copy is handed, its finalization refuses and its
    // release leaves everything as it was.
    More(c, *writer);
    const bool refused = writer->Finalize() == KV_ERR_INVALID_DATA;
    writer.reset();
    _exit(refused ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(kvtest::WaitForChild(child, kHang), 0);
  EXPECT_TRUE(ReadFolder(forked.path()) == before);

  EXPECT_EQ(More(c, *writer), KV_OK);
  EXPECT_EQ(writer->Finalize(), KV_OK);
  writer.reset();
  EXPECT_TRUE(ReadFolder(forked.path()) == expected);
}

const ForkedWriterCase kForkedWriters[] = {
    {"NewNd2", WriterKind::Nd2, false},
    {"NewNd2Version2", WriterKind::Nd2Version2, false},
    {"ContinuedNd2Version2", WriterKind::Nd2Version2, true},
    {"NewJp2", WriterKind::Jp2, false},
    {"NewNdJp2", WriterKind::NdJp2, false},
    {"UpdatedNdJp2", WriterKind::NdJp2, true},
};

INSTANTIATE_TEST_SUITE_P(Writers, FileSdkWriterFork, ::testing::ValuesIn(kForkedWriters),
                         [](const ::testing::TestParamInfo<ForkedWriterCase>& info) {
                           return std::string(info.param.name);
                         });

// Through the SDK: the child's close of its copy of a new file's handle
// answers -9 and changes nothing; the parent's close then stores the file
// exactly as without the fork.
class FileSdkWriteHandleFork : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    InitLibraryAndRecordTemplates();
    KV_SetJ2kEncodeThreads(1);
  }
  static void TearDownTestSuite() { KV_SetJ2kEncodeThreads(0); }

  static SKvAttributesDesc Attributes() { return kvtest::Raw8BitAttributes(16, 8); }

  // A handle for a new file at path that took frames [0, frames).
  static int32_t Create(const std::string& path, uint32_t frames) {
    const SKvAttributesDesc a = Attributes();
    const int32_t handle = FileCreateForWriting(Wide(path).c_str(), &a, nullptr, nullptr);
    for (uint32_t seq = 0; seq < frames && handle >= 1024; ++seq)
      EXPECT_EQ(WriteFrame(handle, seq), KV_OK);
    return handle;
  }

  static int WriteFrame(int32_t handle, uint32_t seq) {
    const SKvAttributesDesc a = Attributes();
    Bytes samples(size_t{a.uiWidth} * a.uiHeight, uint8_t(seq * 40 + 1));
    SKvPictureDesc picture{a.uiWidth, a.uiHeight, 8, 1, a.uiWidth, samples.size(), samples.data()};
    return FileWriteImage(handle, &picture, nullptr);
  }
};

TEST_P(FileSdkWriteHandleFork, AChildsCloseLeavesTheFileToItsParent) {
  kvtest::TempDir alone;
  const std::string expectedPath = alone.file(GetParam());
  ASSERT_EQ(FileClose(Create(expectedPath, 3)), KV_OK);
  const Bytes expected = kvtest::ReadFileBytes(expectedPath);

  kvtest::TempDir forked;
  const std::string path = forked.file(GetParam());
  const int32_t handle = Create(path, 2);
  ASSERT_GE(handle, 1024);
  const FolderBytes before = ReadFolder(forked.path());
  const pid_t child = fork();
  if (child == 0) {
    const int frame = WriteFrame(handle, 2);
    const int closed = FileClose(handle);
    _exit(frame != KV_OK && closed == KV_ERR_INVALID_DATA ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(kvtest::WaitForChild(child, kHang), 0);
  EXPECT_TRUE(ReadFolder(forked.path()) == before);
  EXPECT_EQ(WriteFrame(handle, 2), KV_OK);
  EXPECT_EQ(FileClose(handle), KV_OK);
  EXPECT_TRUE(kvtest::ReadFileBytes(path) == expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileSdkWriteHandleFork, ::testing::Values("new.nd2", "new.jp2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(name.find('.') + 1);
                         });

}  // namespace
