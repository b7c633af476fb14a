// The file SDK over JPEG 2000 files: a JPEG 2000 based ".nd2" and a plain
// ".jp2" written by the library's writers, and a raw ".j2k" code-stream,
// opened by path like any ND2 file and answering their frames and metadata.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_error.h"
#include "metadata/library_startup.h"
#include "nd2/file_io.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/fifo_release.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_nd_file_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for the JPEG 2000 tests: each test gets its own temporary directory, and every handle
// opened through Open is closed when the test ends.
class FileSdkJp2 : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so every test and every writer it builds starts
  // with the library set up.
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }

  // A handle on path, closed when the test ends.
  int32_t Open(const std::string& path) {
    const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
    // Throughout these tests a handle of 1024 or more is a valid one, and anything lower is a
    // failure returned as it is; failures are not recorded, so TearDown never tries to close them.
    if (handle >= 1024) handles.push_back(handle);
    return handle;
  }
  void TearDown() override {
    // Each recorded handle is closed exactly once, and a close that fails marks the test as
    // failed; handles a test opens directly with FileOpenForReading are not in this list and are
    // closed by that test.
    for (int32_t handle : handles) EXPECT_EQ(FileClose(handle), KV_OK);
  }

  // Width, height, components, bits in memory and significant, frames.
  static SKvAttributesDesc ExpectAttributes(int32_t handle, std::vector<uint32_t> expected) {
    // The six values are compared as one vector in a fixed order, so a mismatch shows all of them
    // together; the whole descriptor is returned so callers can use fields such as uiWidthBytes.
    SKvAttributesDesc a{};
    EXPECT_EQ(FileGetAttributesDesc(handle, &a), KV_OK);
    EXPECT_EQ((std::vector<uint32_t>{a.uiWidth, a.uiHeight, a.uiComp, a.uiBpcInMemory,
                                     a.uiBpcSignificant, a.uiSequenceCount}),
              expected);
    return a;
  }

  // Reads one frame into a buffer sized from the handle's own attributes, uiWidthBytes times
  // uiHeight, so any padding at the end of rows is included.
  Bytes Frame(int32_t handle, uint32_t seq, SKvFrameInfoDesc* info) {
    SKvFrameInfoDesc ignored{};
    if (info == nullptr) info = &ignored;
    SKvAttributesDesc a{};
    EXPECT_EQ(FileGetAttributesDesc(handle, &a), KV_OK);
    // Filling the buffer with 0xEE makes any byte the read leaves unwritten show up when the
    // result is compared.
    Bytes block(size_t(a.uiWidthBytes) * a.uiHeight, 0xEE);
    // The aggregate fields are, in order: width, height, bits per sample in memory, components,
    // bytes per row, buffer size and data.
    SKvPictureDesc picture{a.uiWidth,        a.uiHeight,  a.uiBpcInMemory, a.uiComp,
                           a.uiWidthBytes,   block.size(), block.data()};
    EXPECT_EQ(FileGetImage(handle, seq, &picture, info), KV_OK) << seq;
    return block;
  }

  kvtest::TempDir dir;
  std::vector<int32_t> handles;
};

TEST_F(FileSdkJp2, WrittenJpeg2000FilesAnswerTheirFramesAndMetadata) {
  CKvImageFormatND nd;
  CKvImageFormatJP2 jp2;
  struct Kind {
    IKvImageFormat* format;
    const char* name;
  };
  // The same acquisition is written once by the ND writer and once by the JP2 writer, and both
  // files must answer the same way.
  for (const Kind& kind : {Kind{&nd, "scan.nd2"}, Kind{&jp2, "scan.jp2"}}) {
    SCOPED_TRACE(kind.name);
    // 26 by 18 pixels, 2 components, 12 significant bits and 3 frames; because the samples are
    // held in 16 bits, the expected attributes are {26, 18, 2, 16, 12, 3}.
    kvtest::Jp2Acquisition acq(26, 18, 2, 12, 3);
    const std::string path = dir.file(kind.name);
    ASSERT_EQ(kvtest::WriteJp2Acquisition(*kind.format, path, acq), KV_OK);
    const int32_t handle = Open(path);
    ASSERT_GE(handle, 1024);

    ExpectAttributes(handle, {26, 18, 2, 16, 12, 3});
    for (uint32_t f = 0; f < 3; ++f) {
      SKvFrameInfoDesc info{};
      // Each frame has to match, byte for byte, the samples the acquisition helper generates for
      // that index.
      EXPECT_EQ(Frame(handle, f, &info), kvtest::TestFrame(acq.attributes, f)) << f;
    }

    SKvExperimentDesc experiment{};
    ASSERT_EQ(FileGetExperimentDesc(handle, &experiment), KV_OK);
    // The three frames come back as a single time loop with a count of 3.
    ASSERT_EQ(experiment.uiLoopCount, 1u);
    EXPECT_EQ(experiment.sLoop[0].uiType, uint32_t{KV_SDK_LOOP_TIME});
    EXPECT_EQ(experiment.sLoop[0].uiCount, 3u);

    auto metadata = std::make_unique<SKvMetadataDesc>();
    ASSERT_EQ(FileGetMetadataDesc(handle, metadata.get()), KV_OK);
    EXPECT_EQ(metadata->uiCompCount, 2u);
    EXPECT_STREQ(metadata->wsObjectiveName, L"20x");

    auto text = std::make_unique<SKvTextInfoDesc>();
    ASSERT_EQ(FileGetTextInfoDesc(handle, text.get()), KV_OK);
    EXPECT_STREQ(text->wsAuthor, L"author");
    EXPECT_STREQ(text->wsDescription, acq.info.sDescription.GetString());
    EXPECT_STREQ(text->wsOptics, L"Dry 20x/0.75");

    auto event = std::make_unique<SKvEventDesc>();
    int32_t id = 0;
    // The first call, starting from id 0, finds the one event at 12.5; the next call with the same
    // id variable finds nothing more.
    ASSERT_EQ(FileGetEventDesc(handle, &id, event.get()), KV_OK);
    EXPECT_DOUBLE_EQ(event->dTime, 12.5);
    EXPECT_EQ(FileGetEventDesc(handle, &id, event.get()), KV_ERR_NOT_PRESENT);

    // The five bytes 1 .. 5 hold one whole 32-bit number.
    uint32_t number = 0;
    EXPECT_EQ(FileGetCustomDataUInt(handle, L"Blob", 0, &number), KV_OK);
    // The bytes 01 02 03 04, read in little-endian order, give 0x04030201; index 1 would need four
    // more bytes, but only the fifth byte is left.
    EXPECT_EQ(number, 0x04030201u);
    EXPECT_EQ(FileGetCustomDataUInt(handle, L"Blob", 1, &number), KV_ERR_NOT_PRESENT);
  }
}

TEST_F(FileSdkJp2, FewSignificantBitsInSixteenBitSamplesReadBackAsWritten) {
  // 4 x 2 samples 10, 40, ... 220 held in 16 bits, 8 of them significant.
  Bytes pixels(16, 0);
  // Samples are 10 + 30 * i for i from 0 to 7, so the largest is 220, which fits in the 8
  // significant bits; each is copied in host byte order.
  for (uint16_t i = 0; i < 8; ++i) {
    const uint16_t v = uint16_t(10 + 30 * i);
    memcpy(&pixels[2 * i], &v, 2);
  }
  const std::string jp2 = dir.file("rt.jp2");
  SKvAttributesDesc a{};
  a.uiWidth = 4;
  a.uiHeight = 2;
  a.uiComp = 1;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 8;
  const int32_t writing = FileCreateForWriting(kvtest::Wide(jp2).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(writing, 1024);
  ASSERT_EQ(FileSetImageFormat(writing, 4, 2, 16, 8), KV_OK);
  // Each row takes 8 bytes (4 samples of 2 bytes), and the two rows make the whole 16-byte buffer.
  SKvPictureDesc picture{4, 2, 16, 1, 8, pixels.size(), pixels.data()};
  ASSERT_EQ(FileWriteImage(writing, &picture, nullptr), KV_OK);
  ASSERT_EQ(FileClose(writing), KV_OK);

  // The same frame in an ND file written by the library's writer.
  CKvImageFormatND nd;
  const std::string ndPath = dir.file("rt.nd2");
  {
    auto writer = kvtest::NewWriter(&nd, CKvStringW(kvtest::Wide(ndPath).c_str()));
    SKvImageAttributes attributes = kvtest::FrameAttributes(4, 2, 1, 16);
    attributes.uiBpcSignificant = 8;
    ASSERT_EQ(writer->SetImageAttributes(&attributes), KV_OK);
    ASSERT_EQ(writer->FlushData(0, pixels.data()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  // Both the SDK-written JP2 file and the ND file must report 16 bits in memory with 8
  // significant, and return the exact input bytes.
  for (const std::string& path : {jp2, ndPath}) {
    SCOPED_TRACE(path);
    const int32_t handle = Open(path);
    ASSERT_GE(handle, 1024);
    ExpectAttributes(handle, {4, 2, 1, 16, 8, 1});
    EXPECT_EQ(Frame(handle, 0, nullptr), pixels);
  }
}

TEST_F(FileSdkJp2, ARawCodestreamIsOneFrameWithoutMetadata) {
  const SKvImageAttributes attributes = kvtest::FrameAttributes(21, 13, 3, 8);
  const Bytes samples = kvtest::TestFrame(attributes, 0);
  const std::string path = dir.file("plain.j2k");
  kvtest::WriteFileBytes(path, kvtest::EncodeCodestream(21, 13, 3, 8, samples.data()));
  const int32_t handle = Open(path);
  ASSERT_GE(handle, 1024);
  // A bare code-stream reports 8 bits both in memory and significant, and a single frame.
  const SKvAttributesDesc a = ExpectAttributes(handle, {21, 13, 3, 8, 8, 1});
  const Bytes frame = Frame(handle, 0, nullptr);
  // Three components are held blue first, the code-stream's red first.
  for (uint32_t y = 0; y < 13; ++y)
    for (uint32_t x = 0; x < 21; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(frame[size_t(y) * a.uiWidthBytes + x * 3 + c],
                  samples[(size_t(y) * 21 + x) * 3 + (2 - c)])
            << x << "," << y << "," << c;
  SKvFrameInfoDesc info{};
  // A second buffer of the same size, prefilled, so that comparing it to frame shows the full-size
  // scaled read wrote the same bytes as FileGetImage.
  Bytes block(frame.size(), 0xEE);
  // Scaled windows come from the code-stream as from a JP2 file.
  ASSERT_EQ(FileGetScaledImage(handle, 0, 21, 13, 0, 0, 21, 13, block.data(), a.uiWidthBytes, 0,
                               &info),
            KV_OK);
  EXPECT_EQ(block, frame);
  // A 10 by 6 window at 3 bytes per pixel needs 30 bytes per row, so a stride of 32 works; 6 rows
  // of 32 bytes fit well within the block.
  EXPECT_EQ(FileGetScaledImage(handle, 0, 10, 6, 0, 0, 10, 6, block.data(), 32, 0, &info), KV_OK);
  SKvPictureDesc picture{21, 13, 8, 3, a.uiWidthBytes, block.size(), block.data()};
  // Asking for frame 1 of a one-frame code-stream fails with the JP2-specific frame index error
  // rather than a general one.
  EXPECT_EQ(FileGetImage(handle, 1, &picture, &info), KV_ERR_JP2_FRAME_INDEX);
  auto text = std::make_unique<SKvTextInfoDesc>();
  EXPECT_EQ(FileGetTextInfoDesc(handle, text.get()), KV_OK);
  // With no metadata stored, reading the text info still succeeds and gives an empty description.
  EXPECT_STREQ(text->wsDescription, L"");
}

TEST_F(FileSdkJp2, WrittenFilesReportTheirCoding) {
  struct Case {
    const char* name;
    uint32_t compression, percent;
  } cases[] = {{"lossless.jp2", 0, 0}, {"lossy.jp2", 1, 5}};
  const SKvImageAttributes attributes = kvtest::FrameAttributes(256, 192, 1, 8);
  Bytes samples = kvtest::TestFrame(attributes, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fields run width, bytes per row, height, components, bits in memory, significant bits and
    // frame count; the last two hold the compression kind and its percentage, which are read back
    // below.
    SKvAttributesDesc want{256, 256, 192, 1, 8, 8, 1, 0, 0, c.compression, c.percent};
    const std::string path = dir.file(c.name);
    const int32_t writer = FileCreateForWriting(kvtest::Wide(path).c_str(), &want, nullptr, nullptr);
    ASSERT_GE(writer, 1024);
    SKvPictureDesc picture{256, 192, 8, 1, 256, samples.size(), samples.data()};
    ASSERT_EQ(FileWriteImage(writer, &picture, nullptr), KV_OK);
    ASSERT_EQ(FileClose(writer), KV_OK);
    const int32_t handle = Open(path);
    ASSERT_GE(handle, 1024);
    SKvAttributesDesc got{};
    ASSERT_EQ(FileGetAttributesDesc(handle, &got), KV_OK);
    EXPECT_EQ(got.uiCompression, c.compression);
    // Lossy coding keeps to its budget: at most the percentage asked for.
    if (c.compression == 1) {
      // The lossy file reports a nonzero percentage that is no more than the 5 requested.
      EXPECT_GE(got.uiCompressionParam, 1u);
      EXPECT_LE(got.uiCompressionParam, c.percent);
    }
  }
}

TEST_F(FileSdkJp2, RawCodestreamsAreNotWritten) {
  SKvAttributesDesc a{8, 8, 8, 1, 8, 8, 1, 0, 0, 0, 0};
  // The extension is matched case-insensitively: both spellings are refused.
  for (const char* name : {"frame.j2k", "FRAME.J2K"}) {
    const std::string path = dir.file(name);
    EXPECT_EQ(FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr),
              KV_ERR_NOT_SUPPORTED);
    // A refused create leaves nothing at the path that KV_FileAccess can find.
    EXPECT_NE(KV_FileAccess(kvtest::Wide(path).c_str(), 0), KV_OK) << name;
  }
  // The lower-level JP2 creator also returns no writer for a .j2k path.
  EXPECT_EQ(KV_CreateJP2OutputFile(kvtest::Wide(dir.file("direct.j2k")).c_str()), nullptr);
}

TEST_F(FileSdkJp2, AFileWithoutACodestreamDoesNotOpen) {
  const std::string path = dir.file("empty.jp2");
  // Just one 12-byte box and nothing after it, so there is no code-stream to open.
  kvtest::WriteFileBytes(path, Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A});
  EXPECT_LT(FileOpenForReading(kvtest::Wide(path).c_str()), 0);
  // A code-stream cut off one byte after its first markers must also fail to open.
  kvtest::WriteFileBytes(dir.file("cut.j2k"), Bytes{0xFF, 0x4F, 0xFF, 0x51, 0x00});
  EXPECT_LT(FileOpenForReading(kvtest::Wide(dir.file("cut.j2k")).c_str()), 0);
}

TEST_F(FileSdkJp2, ARefusedFrameCanBeWrittenAgainAndMissingFramesFailTheClose) {
  // Three frames of 8 x 4 samples of 12 bits held in 16; the refused frame
  // has a sample above the significant bits.
  auto frame = [](uint16_t first) {
    // frame(first) holds the 32 samples first to first + 31 as 64 bytes; frame(300) tops out at
    // 331, well within 12 bits.
    Bytes bytes(8 * 4 * 2);
    for (uint16_t i = 0; i < 32; ++i) {
      const uint16_t v = uint16_t(first + i);
      memcpy(&bytes[2 * i], &v, 2);
    }
    return bytes;
  };
  Bytes refused = frame(0);
  const uint16_t above = 4096;
  // Sample 3 (bytes 6 and 7) is set to 4096, one past the 12-bit maximum of 4095, so the writer
  // refuses this frame with KV_ERR_INVALID_DATA.
  memcpy(&refused[6], &above, 2);
  const Bytes frames[3] = {frame(100), frame(200), frame(300)};
  SKvExperimentDesc loops{};
  loops.uiLoopCount = 1;
  // A single time loop of 3 frames, which is the count the close checks the written frames
  // against.
  loops.sLoop[0] = {KV_SDK_LOOP_TIME, 3, 100.0};
  SKvAttributesDesc a{8, 16, 4, 1, 16, 12, 1, 0, 0, 0, 0};
  struct Case {
    const char* name;
    bool again;  // the refused frame is handed over again
  } cases[] = {{"again.jp2", true}, {"short.jp2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    const int32_t writing = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, &loops, nullptr);
    ASSERT_GE(writing, 1024);
    auto write = [&](const Bytes& bytes) {
      SKvPictureDesc picture{8, 4, 16, 1, 16, bytes.size(), const_cast<uint8_t*>(bytes.data())};
      return FileWriteImage(writing, &picture, nullptr);
    };
    EXPECT_EQ(write(frames[0]), KV_OK);
    EXPECT_EQ(write(refused), KV_ERR_INVALID_DATA);
    // With again, frames 1 and 2 follow, for 3 frames in total and a successful close; without it
    // only frame 2 follows, giving 2 frames and a failing close.
    const std::vector<Bytes> rest =
        c.again ? std::vector<Bytes>{frames[1], frames[2]} : std::vector<Bytes>{frames[2]};
    for (const Bytes& bytes : rest) EXPECT_EQ(write(bytes), KV_OK);
    // A file of fewer frames than its loops is no success.
    if (c.again) {
      EXPECT_EQ(FileClose(writing), KV_OK);
    } else {
      EXPECT_NE(FileClose(writing), KV_OK);
    }

    const int32_t handle = Open(path);
    ASSERT_GE(handle, 1024);
    // The refused frame is not counted (1 + rest.size() frames), and the file can still be read
    // even after a failing close.
    ExpectAttributes(handle, {8, 4, 1, 16, 12, 1 + uint32_t(rest.size())});
    EXPECT_EQ(Frame(handle, 0, nullptr), frames[0]);
    // The frames that followed come straight after frame 0, so the refused write left no gap.
    for (uint32_t f = 0; f < rest.size(); ++f) EXPECT_EQ(Frame(handle, f + 1, nullptr), rest[f]);
  }
}

// Only ND2 files take items back from a reading handle: a JPEG 2000 file
// refuses them at the call, and closes without error or change.
TEST_F(FileSdkJp2, ItemsAReadingHandleCouldNotStoreAreRefusedAtOnce) {
  CKvImageFormatND nd;
  CKvImageFormatJP2 jp2;
  struct Kind {
    IKvImageFormat* format;
    const char* name;
  };
  for (const Kind& kind : {Kind{&nd, "back.nd2"}, Kind{&jp2, "back.jp2"}}) {
    SCOPED_TRACE(kind.name);
    kvtest::Jp2Acquisition acq(8, 6, 1, 8, 1);
    const std::string path = dir.file(kind.name);
    ASSERT_EQ(kvtest::WriteJp2Acquisition(*kind.format, path, acq), KV_OK);
    // A byte-for-byte snapshot, to show that neither the refused call nor the close changes the
    // file.
    const Bytes before = kvtest::ReadFileBytes(path);
    const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
    ASSERT_GE(handle, 1024);
    const uint8_t byte = 7;
    EXPECT_EQ(FileSetCustomData(handle, L"Added", &byte, 1), KV_ERR_NOT_SUPPORTED);
    // The refused item is not visible even through the same handle.
    EXPECT_EQ(FileGetCustomData(handle, L"Added", nullptr), 0u);
    EXPECT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(kvtest::ReadFileBytes(path), before);
  }
}

// A handle makes a new file: a file put at the path after the handle was
// made is never replaced by the first frame, and a link there that leads to
// no file is refused at once, whatever the format, and stays as it was.
TEST_F(FileSdkJp2, NothingAtThePathOfANewFileIsWrittenOver) {
  // 8 pixels wide with 8 bytes per row, 4 rows high, one 8-bit component.
  SKvAttributesDesc a{8, 8, 4, 1, 8, 8, 1, 0, 0, 0, 0};
  Bytes pixels(32, 9);
  SKvPictureDesc picture{8, 4, 8, 1, 8, pixels.size(), pixels.data()};
  const std::string path = dir.file("w.jp2");
  const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(handle, 1024);
  const Bytes other = {'m', 'i', 'n', 'e'};
  // Puts a different 4-byte file at the path after the handle was made; the first frame must not
  // overwrite it.
  kvtest::WriteFileBytes(path, other);
  EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), KV_ERR_NOT_WRITABLE);
  EXPECT_NE(FileClose(handle), KV_OK);
  EXPECT_EQ(kvtest::ReadFileBytes(path), other);

  for (const char* name : {"dangling.jp2", "dangling.nd2", "looping.jp2", "looping.nd2"}) {
    SCOPED_TRACE(name);
    const std::string link = dir.file(name);
    // Names starting with 'd' link to a missing target; the others link to themselves, forming a
    // loop.
    const std::string to = name[0] == 'd' ? std::string("missing") : std::string(name);
    std::filesystem::create_symlink(to, link);
    EXPECT_EQ(FileCreateForWriting(kvtest::Wide(link).c_str(), &a, nullptr, nullptr),
              KV_ERR_NOT_WRITABLE);
    // The refused create leaves the link pointing where it did.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), to);
  }
  // Five entries: w.jp2 and the four links, so no other file was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            5);
}

// A FIFO put at the path after the handle was made is refused by the first
// frame at once, as opening refuses one, and is left as it is.
TEST_F(FileSdkJp2, AFifoAtThePathOfANewFileIsRefusedByTheFirstFrame) {
  const std::string path = dir.file("w.jp2");
  SKvAttributesDesc a{8, 8, 4, 1, 8, 8, 1, 0, 0, 0, 0};
  const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(handle, 1024);
  // mkfifo fails if anything already exists at the path, so its success also shows that creating
  // the handle did not leave a file there.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Bytes pixels(32, 9);
  SKvPictureDesc picture{8, 4, 8, 1, 8, pixels.size(), pixels.data()};
  EXPECT_EQ(kvtest::CallBesideFifo(path, [&] { return FileWriteImage(handle, &picture, nullptr); }),
            KV_ERR_FILE_NOT_REGULAR);
  // The result of the close is ignored; what matters afterwards is that the FIFO is left in place.
  kvtest::CallBesideFifo(path, [&] { return FileClose(handle); });
  struct stat st;
  // lstat does not follow links, so this checks the path itself is still the FIFO.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Only the FIFO is in the directory, so writing left no other file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
