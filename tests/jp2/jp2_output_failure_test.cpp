#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_error.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"

// What a writer leaves at its path when frames or metadata cannot be
// written: the file that was there, byte for byte, or a valid file holding
// exactly the frames reported written.

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::NewWriter;

// Runs body in a child process and hands back the results it returns; a
// child that dies gives none.
std::vector<int> InChild(const std::function<std::vector<int>()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    const std::vector<int> results = body();
    const ssize_t size = ssize_t(results.size() * sizeof(int));
    _exit(write(channel[1], results.data(), size_t(size)) == size ? 0 : 1);
  }
  close(channel[1]);
  std::vector<int> results;
  int value = 0;
  while (read(channel[0], &value, sizeof value) == ssize_t(sizeof value)) results.push_back(value);
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? results : std::vector<int>{};
}

// Files may grow to limit bytes (none: no limit) from here on, in this
// process only.
void LimitFileSize(rlim_t limit) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = limit == 0 ? r.rlim_max : limit;
  setrlimit(RLIMIT_FSIZE, &r);
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Noise that no coder shrinks much below its 12 bits.
Bytes NoisyFrame(const SKvImageAttributes& a, uint32_t seed) {
  Bytes frame = kvtest::TestFrame(a, 0);
  uint32_t state = seed;
  for (size_t i = 0; i + 1 < frame.size(); i += 2) {
    state = state * 1664525u + 1013904223u;
    const uint16_t v = uint16_t(state >> 20);
    memcpy(&frame[i], &v, 2);
  }
  return frame;
}

class Jp2WriterFailures : public kvtest::Jp2WriterTest {
 protected:
  // Frame 0 of the file at path through the format's reader, with the
  // number of frames it holds; empty when the file does not open.
  Bytes FirstFrame(IKvImageFormat& format, const std::string& path, uint32_t* frames) {
    IKvInputImageFile* reader = nullptr;
    if (format.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader) != KV_OK) return {};
    SKvImageAttributes a{};
    EXPECT_EQ(reader->GetImageAttributes(&a), KV_OK);
    *frames = a.uiSequenceCount;
    Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight, 0);
    EXPECT_EQ(reader->GetImage(0, frame.data()), KV_OK);
    reader->Release();
    return frame;
  }
};

TEST_F(Jp2WriterFailures, AFailedFrameNeverCostsTheFileAtThePath) {
  enum Cause { kRefusedSamples, kFailedWrites };
  SKvImageAttributes a = kvtest::FrameAttributes(96, 80, 1, 16);
  a.uiBpcSignificant = 12;
  // Frame 0 codes small unless it is the one that fails; a failing frame is
  // noise, too large for the file-size limit, or a sample above 12 bits.
  const Bytes quiet = kvtest::TestFrame(a, 0);
  const Bytes noisy = NoisyFrame(a, 7);
  Bytes tooDeep = quiet;
  const uint16_t above = 4096;
  memcpy(&tooDeep[2 * 45], &above, 2);
  constexpr rlim_t kLimit = 12 * 1024;

  struct Format {
    IKvImageFormat* format;
    const char* name;
  };
  for (const Format& f : {Format{&nd, "nd"}, Format{&jp2, "jp2"}})
    for (const bool existing : {false, true})
      for (const uint32_t failing : {0u, 1u})
        for (const bool finalize : {true, false})
          for (const Cause cause : {kRefusedSamples, kFailedWrites}) {
            // A first frame refused on its samples is no frame handed over
            // (the rejected calls' table has it): Finalize then updates what
            // is at the path with the attributes set.
            if (cause == kRefusedSamples && failing == 0) continue;
            SCOPED_TRACE(testing::Message()
                         << f.name << (existing ? ", existing file" : ", no file") << ", frame "
                         << failing << " fails"
                         << (cause == kRefusedSamples ? " (samples)" : " (writes)")
                         << (finalize ? ", Finalize" : ", release"));
            kvtest::TempDir folder;
            const std::string path = folder.file("scan.jp2");
            Bytes old;
            if (existing) {
              kvtest::Jp2Acquisition acq(20, 10, 1, 8, 1);
              ASSERT_EQ(kvtest::WriteJp2Acquisition(*f.format, path, acq), KV_OK);
              old = kvtest::ReadFileBytes(path);
            }
            const Bytes& bad = cause == kRefusedSamples ? tooDeep : noisy;
            const std::vector<int> rc = InChild([&]() -> std::vector<int> {
              auto writer = NewWriter(f.format, CKvStringW(kvtest::Wide(path).c_str()));
              std::vector<int> results{writer->SetImageAttributes(&a)};
              if (cause == kFailedWrites) LimitFileSize(kLimit);
              results.push_back(writer->FlushData(0, failing == 0 ? bad.data() : quiet.data()));
              if (failing == 1) results.push_back(writer->FlushData(1, bad.data()));
              LimitFileSize(0);
              if (finalize) results.push_back(writer->Finalize());
              writer.reset();
              return results;
            });
            ASSERT_FALSE(rc.empty());
            EXPECT_EQ(rc[0], KV_OK);
            EXPECT_NE(rc[1 + failing], KV_OK);
            if (cause == kRefusedSamples) {
              EXPECT_EQ(rc[1 + failing], KV_ERR_INVALID_DATA);
            }
            if (failing == 1) {
              EXPECT_EQ(rc[1], KV_OK);
            }
            // Finalize says whether a frame reached the file.
            if (finalize) {
              EXPECT_EQ(rc.back(), failing == 0 ? int(KV_ERR_JP2_NO_CODESTREAM) : int(KV_OK));
            }

            // No file half written, no journal, nothing beside the file.
            EXPECT_EQ(FilesIn(folder.path()), (existing || failing == 1
                                                   ? std::set<std::string>{"scan.jp2"}
                                                   : std::set<std::string>{}));
            if (failing == 0) {
              if (existing) {
                EXPECT_EQ(kvtest::ReadFileBytes(path), old);
              }
              continue;
            }
            uint32_t frames = 0;
            const Bytes back = FirstFrame(*f.format, path, &frames);
            EXPECT_EQ(frames, 1u);
            EXPECT_EQ(back, quiet);
          }
}

TEST_F(Jp2WriterFailures, AFirstFrameDiscardedBeforeItIsWholeLeavesNoFile) {
  SKvImageAttributes a = kvtest::FrameAttributes(64, 32, 1, 8);
  a.uiTileWidth = a.uiTileHeight = 32;
  const Bytes tile(32 * 32, 7);
  auto writer = NewWriter(&jp2, CKvStringW(Path().c_str()));
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  ASSERT_EQ(writer->FlushTileData(0, 0, tile.data(), nullptr, nullptr), KV_OK);
  ASSERT_EQ(writer->DiscardFrames(1), KV_OK);
  EXPECT_EQ(writer->Finalize(), KV_ERR_JP2_NO_CODESTREAM);
  writer.reset();
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST_F(Jp2WriterFailures, AFailedMetadataUpdateLeavesTheFileAsItWas) {
  // A file with metadata a rewrite takes back and writes again; a text too
  // large for the limit makes the new tail fail part-way.
  kvtest::Jp2Acquisition acq(40, 30, 1, 12, 2);
  ASSERT_EQ(kvtest::WriteJp2Acquisition(nd, target, acq), KV_OK);
  const Bytes old = kvtest::ReadFileBytes(target);
  SKvImageTextInfo info;
  info.sDescription = CKvStringW(std::wstring(64 * 1024, L'x').c_str());
  const auto update = [&](rlim_t limit) {
    return InChild([&]() -> std::vector<int> {
      auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
      std::vector<int> results{writer->SetTextInfo(&info)};
      LimitFileSize(limit);
      results.push_back(writer->Finalize());
      // The destructor's Finalize fails the same way.
      writer.reset();
      return results;
    });
  };
  // Too little room for the copy, then for the new tail in the copy.
  for (const rlim_t limit : {rlim_t(old.size() / 2), rlim_t(old.size() + 4096)}) {
    SCOPED_TRACE(limit);
    const std::vector<int> rc = update(limit);
    ASSERT_EQ(rc.size(), 2u);
    EXPECT_EQ(rc[0], KV_OK);
    EXPECT_NE(rc[1], KV_OK);
    // Nor does its journal stay, whose text readers would report.
    EXPECT_EQ(kvtest::ReadFileBytes(target), old);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"scan.jp2"}));
  }

  // With room the update goes through, and the file keeps its metadata.
  const std::vector<int> rc = update(0);
  ASSERT_EQ(rc.size(), 2u);
  EXPECT_EQ(rc[1], KV_OK);
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"scan.jp2"}));
  IKvInputImageFile* reader = nullptr;
  ASSERT_EQ(nd.OpenInputFile(CKvStringW(Path().c_str()), &reader), KV_OK);
  SKvImageTextInfo back;
  EXPECT_EQ(reader->GetTextInfo(&back), KV_OK);
  EXPECT_TRUE(back.sDescription == info.sDescription);
  // What the update did not set is as the file had it.
  SKvPictureMetadata picture;
  EXPECT_EQ(reader->GetPictureMetadata(1, &picture), KV_OK);
  EXPECT_EQ(picture.dTimeAbsolute, acq.Picture(1).dTimeAbsolute);
  SKvImageAttributes a{};
  EXPECT_EQ(reader->GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiSequenceCount, 2u);
  reader->Release();
}

}  // namespace
