// Frames handed to the writing entry as pictures: each read at its own row
// layout and stored in the file's, or refused whole when it describes
// another frame than the file's. Round trips through ND2 and .jp2 files.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "metadata/library_startup.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Format {
  uint32_t width;
  uint32_t widthBytes;  // as the caller gives it at creation; 0: the writer's
  uint32_t height;
  uint32_t components;
  uint32_t bits;
};

SKvAttributesDesc Attributes(const Format& f) {
  SKvAttributesDesc a{};
  a.uiWidth = f.width;
  a.uiWidthBytes = f.widthBytes;
  a.uiHeight = f.height;
  a.uiComp = f.components;
  a.uiBpcInMemory = a.uiBpcSignificant = f.bits;
  a.uiCompression = 2;
  return a;
}

uint32_t SampleBytes(uint32_t bits) {
  return bits <= 8 ? 1 : 2;
}

uint32_t Sample(uint32_t x, uint32_t y, uint32_t c, uint32_t bits) {
  return (y * 977 + x * 31 + c * 7 + 1) & ((1u << bits) - 1);
}

// Pixels a sparse picture sets.
bool SparseSet(uint32_t x, uint32_t y) {
  return (x + y) % 3 == 0;
}

// A picture of rows of rowBytes (0: FileAllocPicture's), every sample a
// function of its place (of a sparse picture only where SparseSet, the rest
// 0), the bytes after each row's samples 0xA5. Its block starts offset
// bytes into the memory it is given.
class Picture {
 public:
  Picture(const Format& f, uint32_t rowBytes, uint32_t offset = 0, bool sparse = false) {
    const uint32_t sampleBytes = SampleBytes(f.bits);
    if (rowBytes == 0) {
      m_desc = SKvPictureDesc{};
      FileAllocPicture(&m_desc, f.width, f.height, f.bits, f.components);
      rowBytes = m_desc.uiWidthBytes;
      FileFreePicture(&m_desc);
    }
    m_bytes.assign(offset + uint64_t{rowBytes} * f.height, 0xA5);
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x)
        for (uint32_t c = 0; c < f.components; ++c) {
          // Rows too short for their samples run into the next (the last
          // one stops at the block's end).
          const uint64_t at =
              offset + uint64_t{y} * rowBytes + (x * f.components + c) * sampleBytes;
          const uint32_t v = sparse && !SparseSet(x, y) ? 0 : Sample(x, y, c, f.bits);
          if (at + sampleBytes <= m_bytes.size()) std::memcpy(&m_bytes[at], &v, sampleBytes);
        }
    m_desc = SKvPictureDesc{f.width,
                            f.height,
                            f.bits,
                            f.components,
                            rowBytes,
                            m_bytes.size() - offset,
                            m_bytes.data() + offset};
  }
  const SKvPictureDesc* Desc() const { return &m_desc; }

 private:
  Bytes m_bytes;
  SKvPictureDesc m_desc{};
};

// Samples of frame seq of the file that differ from the picture's of f;
// -1 when the frame cannot be read.
int64_t WrongSamples(const std::string& path, uint32_t seq, const Format& f) {
  const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
  if (handle < 1024) return -1;
  SKvAttributesDesc a{};
  FileGetAttributesDesc(handle, &a);
  Bytes frame(uint64_t{a.uiWidthBytes} * a.uiHeight, 0);
  SKvPictureDesc picture{a.uiWidth,      a.uiHeight,   a.uiBpcInMemory, a.uiComp,
                         a.uiWidthBytes, frame.size(), frame.data()};
  SKvFrameInfoDesc info{};
  const int32_t rc = FileGetImage(handle, seq, &picture, &info);
  FileClose(handle);
  if (rc != KV_OK || a.uiWidth != f.width || a.uiHeight != f.height || a.uiComp != f.components)
    return -1;
  const uint32_t sampleBytes = SampleBytes(f.bits);
  int64_t wrong = 0;
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < f.width; ++x)
      for (uint32_t c = 0; c < f.components; ++c) {
        uint32_t v = 0;
        std::memcpy(&v, &frame[uint64_t{y} * a.uiWidthBytes + (x * f.components + c) * sampleBytes],
                    sampleBytes);
        wrong += v != Sample(x, y, c, f.bits) ? 1 : 0;
      }
  return wrong;
}

uint32_t FrameCount(const std::string& path) {
  const int32_t handle = FileOpenForReading(kvtest::Wide(path).c_str());
  if (handle < 1024) return 0;
  SKvAttributesDesc a{};
  FileGetAttributesDesc(handle, &a);
  FileClose(handle);
  return a.uiSequenceCount;
}

class FileSdkWritePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }

  // A writing handle on a new file of format f at path (its extension
  // picks the file format).
  static int32_t Create(const std::string& path, const Format& f) {
    const SKvAttributesDesc a = Attributes(f);
    return FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
  }

  kvtest::TempDir dir;
};

// A picture of the file's frame is read at its own rows into the file's; one
// of another frame stores nothing, not even a place: the file's own picture
// handed over next is frame 0, and the file holds that one frame.
TEST_F(FileSdkWritePicture, PicturesAreStoredInTheFilesRowsOrRefusedWhole) {
  const Format odd{41, 0, 8, 1, 16};
  const struct {
    const char* name;  // its extension picks the format
    Format file;
    Format picture;
    uint32_t pictureRowBytes;  // 0: FileAllocPicture's
    int32_t result;
    bool none = false;  // no picture is handed over
  } cases[] = {
      // Rows of 82 bytes in the file, of 84 in the picture.
      {"given_rows.nd2", {41, 82, 8, 1, 16}, odd, 0, KV_OK},
      {"writer_rows.nd2", odd, odd, 0, KV_OK},
      {"padded_rows.nd2", {41, 96, 8, 1, 16}, odd, 0, KV_OK},
      {"colour.nd2", {5, 15, 3, 3, 8}, {5, 0, 3, 3, 8}, 0, KV_OK},
      {"wide_picture.nd2", {41, 82, 8, 1, 16}, odd, 100, KV_OK},
      // The JPEG 2000 writer reads rows of 84 whatever the file was given.
      {"given_rows.jp2", {41, 82, 8, 1, 16}, odd, 0, KV_OK},
      {"packed_picture.jp2", odd, odd, 82, KV_OK},
      {"colour.jp2", {5, 15, 3, 3, 8}, {5, 0, 3, 3, 8}, 15, KV_OK},

      {"wider.nd2", {40, 0, 8, 1, 16}, odd, 0, KV_ERR_ARGUMENT},
      {"wider.jp2", {40, 0, 8, 1, 16}, odd, 0, KV_ERR_ARGUMENT},
      {"narrower.nd2", {41, 82, 8, 1, 16}, {40, 0, 8, 1, 16}, 0, KV_ERR_ARGUMENT},
      {"colour_into_grey.jp2", {8, 0, 4, 1, 8}, {8, 0, 4, 3, 8}, 0, KV_ERR_ARGUMENT},
      {"grey_into_colour.nd2", {8, 0, 4, 3, 8}, {8, 0, 4, 1, 8}, 0, KV_ERR_ARGUMENT},
      {"taller.nd2", {8, 0, 4, 1, 8}, {8, 0, 5, 1, 8}, 0, KV_ERR_ARGUMENT},
      {"deeper.jp2", {8, 0, 4, 1, 8}, {8, 0, 4, 1, 16}, 0, KV_ERR_ARGUMENT},
      {"shallower.nd2", {8, 0, 4, 1, 16}, {8, 0, 4, 1, 8}, 0, KV_ERR_ARGUMENT},
      // A picture whose rows cannot hold its own width's samples.
      {"short_rows.nd2", odd, odd, 80, KV_ERR_INVALID_DATA},
      // No picture at all.
      {"none.nd2", odd, odd, 0, KV_ERR_ARGUMENT, true},
      {"none.jp2", odd, odd, 0, KV_ERR_ARGUMENT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    const int32_t handle = Create(path, c.file);
    ASSERT_GE(handle, 1024);
    const Picture picture(c.picture, c.pictureRowBytes);
    EXPECT_EQ(FileWriteImage(handle, c.none ? nullptr : picture.Desc(), nullptr), c.result);
    if (c.result != KV_OK) {
      const Picture own(c.file, 0);
      EXPECT_EQ(FileWriteImage(handle, own.Desc(), nullptr), KV_OK);
    }
    ASSERT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(FrameCount(path), 1u);
    EXPECT_EQ(WrongSamples(path, 0, c.file), 0);
  }
}

// A call without a picture between two frames stores nothing and takes no
// place: the frames around it are frames 0 and 1 of the file.
TEST_F(FileSdkWritePicture, NoPictureBetweenFramesTakesNoPlace) {
  for (const char* name : {"between.nd2", "between.jp2"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const Format f{6, 0, 4, 1, 16};
    const int32_t handle = Create(path, f);
    ASSERT_GE(handle, 1024);
    const Picture picture(f, 0);
    EXPECT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);
    EXPECT_EQ(FileWriteImage(handle, nullptr, nullptr), KV_ERR_ARGUMENT);
    EXPECT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);
    ASSERT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(FrameCount(path), 2u);
    EXPECT_EQ(WrongSamples(path, 0, f), 0);
    EXPECT_EQ(WrongSamples(path, 1, f), 0);
  }
}

// Once a frame is written the writer takes every later one in its layout:
// a format or attributes that describe other frames are refused (-10),
// the same ones are taken.
TEST_F(FileSdkWritePicture, TheFrameFormatStaysOnceAFrameIsWritten) {
  for (const char* name : {"format.nd2", "format.jp2"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const Format f{6, 0, 4, 1, 16};
    const int32_t handle = Create(path, f);
    ASSERT_GE(handle, 1024);
    EXPECT_EQ(FileSetImageFormat(handle, 9, 9, 8, 8), KV_OK);  // changed again below
    EXPECT_EQ(FileSetImageFormat(handle, 6, 4, 16, 16), KV_OK);
    const Picture picture(f, 0);
    ASSERT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);

    EXPECT_EQ(FileSetImageFormat(handle, 2, 2, 16, 16), KV_ERR_NOT_WRITABLE);
    EXPECT_EQ(FileSetImageFormat(handle, 6, 4, 16, 12), KV_ERR_NOT_WRITABLE);
    EXPECT_EQ(FileSetImageFormat(handle, 6, 4, 16, 16), KV_OK);
    SKvAttributesDesc larger = Attributes({60, 0, 40, 1, 16});
    EXPECT_EQ(FileSetAttributes(handle, &larger), KV_ERR_NOT_WRITABLE);
    SKvAttributesDesc same = Attributes({6, 12, 4, 1, 16});  // rows as FileSetImageFormat gave
    EXPECT_EQ(FileSetAttributes(handle, &same), KV_OK);

    EXPECT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);
    const Picture small({2, 0, 2, 1, 16}, 0);
    EXPECT_EQ(FileWriteImage(handle, small.Desc(), nullptr), KV_ERR_ARGUMENT);
    ASSERT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(FrameCount(path), 2u);
    EXPECT_EQ(WrongSamples(path, 1, f), 0);
  }
}

// The file holds the frames written, whatever count the caller's attributes
// give: at creation, or with the same frame format after the last frame.
TEST_F(FileSdkWritePicture, TheFileCountsTheFramesWritten) {
  const Format f{6, 0, 4, 1, 16};
  const struct {
    const char* name;  // its extension picks the format
    uint32_t createdCount;
    bool attributesAfterFrames;
    uint32_t laterCount;
  } cases[] = {
      {"declared.nd2", 5, false, 0},      {"declared.jp2", 5, false, 0},
      {"same_after.nd2", 0, true, 0},     {"same_after.jp2", 0, true, 0},
      {"more_after.nd2", 0, true, 5},     {"more_after.jp2", 0, true, 5},
      {"declared_after.nd2", 5, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    SKvAttributesDesc created = Attributes(f);
    created.uiSequenceCount = c.createdCount;
    const int32_t handle = FileCreateForWriting(kvtest::Wide(path).c_str(), &created, nullptr, nullptr);
    ASSERT_GE(handle, 1024);
    const Picture picture(f, 0);
    ASSERT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);
    ASSERT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);
    if (c.attributesAfterFrames) {
      SKvAttributesDesc same = Attributes(f);
      same.uiSequenceCount = c.laterCount;
      EXPECT_EQ(FileSetAttributes(handle, &same), KV_OK);
    }
    ASSERT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(FrameCount(path), 2u);
    EXPECT_EQ(WrongSamples(path, 1, f), 0);
  }
}

// The writer takes the record's format before the first frame: a format it
// refuses stores no frame and takes no place, whatever format the writer
// was given directly before.
TEST_F(FileSdkWritePicture, AFormatTheWriterRefusesStoresNoFrame) {
  for (const char* name : {"refused.nd2", "refused.jp2"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const Format f{5, 0, 3, 3, 8};
    const int32_t handle = Create(path, f);
    ASSERT_GE(handle, 1024);
    SKvAttributesDesc other = Attributes({5, 100, 3, 4, 8});
    ASSERT_EQ(FileSetAttributes(handle, &other), KV_OK);
    ASSERT_EQ(FileSetImageFormat(handle, 5, 3, 8, 1), KV_OK);  // one-bit images are not stored
    EXPECT_EQ(FileWriteImage(handle, nullptr, nullptr), KV_ERR_ARGUMENT);
    const Picture picture(f, 0);
    EXPECT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_ERR_INVALID_DATA);
    ASSERT_EQ(FileSetImageFormat(handle, 5, 3, 8, 8), KV_OK);
    EXPECT_EQ(FileWriteImage(handle, picture.Desc(), nullptr), KV_OK);
    ASSERT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(FrameCount(path), 1u);
    EXPECT_EQ(WrongSamples(path, 0, f), 0);
  }
}

// Pictures need not start on a sample's boundary, nor need their rows:
// frames and layers are read where they lie.
TEST_F(FileSdkWritePicture, PicturesAtAnyAddressAreRead) {
  for (const char* name : {"odd.nd2", "odd.jp2"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const Format f{7, 0, 3, 1, 16};
    const int32_t handle = Create(path, f);
    ASSERT_GE(handle, 1024);
    auto layers = std::make_unique<SKvBinaryLayersDesc>();
    layers->uiCount = 1;
    ASSERT_EQ(FileSetBinaryLayers(handle, layers.get()), KV_OK);
    const Picture frame(f, 14, 1);
    const Picture layer(f, 15, 1, true);
    EXPECT_EQ(FileWriteImage(handle, frame.Desc(), layer.Desc()), KV_OK);
    ASSERT_EQ(FileClose(handle), KV_OK);
    EXPECT_EQ(WrongSamples(path, 0, f), 0);

    const int32_t reading = FileOpenForReading(kvtest::Wide(path).c_str());
    ASSERT_GE(reading, 1024);
    SKvPictureDesc ids{};
    ASSERT_NE(FileAllocPicture(&ids, f.width, f.height, 32, 1), 0u);
    EXPECT_EQ(FileGetBinaryLayer(reading, 0, 0, &ids), KV_OK);
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) {
        uint32_t id = 0;
        std::memcpy(&id, static_cast<uint8_t*>(ids.pImageData) + y * ids.uiWidthBytes + 4 * x, 4);
        EXPECT_EQ(id != 0, SparseSet(x, y)) << x << "," << y;
      }
    FileFreePicture(&ids);
    FileClose(reading);
  }
}

// Pictures keep 17- to 24-bit samples in four bytes, files in three: such
// a frame is refused rather than stored shifted.
TEST_F(FileSdkWritePicture, SamplesOfOtherBytesThanTheFilesAreRefused) {
  const int32_t handle = Create(dir.file("deep.nd2"), {4, 0, 2, 1, 24});
  ASSERT_GE(handle, 1024);
  SKvPictureDesc picture{};
  ASSERT_NE(FileAllocPicture(&picture, 4, 2, 24, 1), 0u);
  EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), KV_ERR_NOT_SUPPORTED);
  FileFreePicture(&picture);
  FileClose(handle);
}

// Samples of no bits: a file may be made for them, but no picture of them
// is read.
TEST_F(FileSdkWritePicture, PicturesOfNoBitsAreRefused) {
  for (const char* name : {"none.nd2", "none.jp2"}) {
    SCOPED_TRACE(name);
    const Format f{4, 4, 2, 1, 0};
    const int32_t handle = Create(dir.file(name), f);
    ASSERT_GE(handle, 1024);
    Bytes bytes(8, 0);
    const SKvPictureDesc picture{4, 2, 0, 1, 4, bytes.size(), bytes.data()};
    EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), KV_ERR_INVALID_DATA);
    FileClose(handle);
  }
}

}  // namespace
