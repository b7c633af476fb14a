// The file SDK as a program outside the project uses it: through the C
// header and the shared library alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kv_file_sdk.h"

// Defined in the C file, it returns 1 only when allocation, free and the -13 answer for an unknown
// handle all hold.
extern "C" int CClientAllocatesPicture(void);

namespace {

// A temporary folder per process and per instance, removed with all its files when the object goes
// away.
class ClientDir {
 public:
  ClientDir() {
    m_path = std::filesystem::temp_directory_path() /
             ("kv_sdk_client_" + std::to_string(getpid()) + "_" + std::to_string(++s_count));
    std::filesystem::create_directories(m_path);
  }
  ~ClientDir() { std::filesystem::remove_all(m_path); }
  // Returns a wide path, since the SDK's file functions take wchar_t names.
  std::wstring File(const char* name) const { return (m_path / name).wstring(); }

 private:
  static inline int s_count = 0;
  std::filesystem::path m_path;
};

// Builds attributes for uncompressed 8-bit samples, leaving every other field zero.
SKvAttributesDesc Attributes(uint32_t width, uint32_t height, uint32_t components) {
  SKvAttributesDesc a{};
  a.uiWidth = width;
  a.uiHeight = height;
  a.uiComp = components;
  a.uiBpcInMemory = 8;
  a.uiBpcSignificant = 8;
  a.uiCompression = 0;
  return a;
}

// Frames 0 .. frames - 1 of 8-bit samples a function of frame and place.
void WriteFrames(int32_t handle, const SKvAttributesDesc& a, uint32_t frames) {
  ASSERT_EQ(FileSetImageFormat(handle, a.uiWidth, a.uiHeight, 8, 8), 0);
  SKvPictureDesc picture{};
  ASSERT_NE(FileAllocPicture(&picture, a.uiWidth, a.uiHeight, 8, a.uiComp), 0u);
  for (uint32_t f = 0; f < frames; ++f) {
    auto* bytes = static_cast<uint8_t*>(picture.pImageData);
    // Byte i of frame f holds f*31 + i cut to 8 bits, so each frame differs and can be checked
    // when read back.
    for (uint32_t i = 0; i < picture.uiSize; ++i) bytes[i] = static_cast<uint8_t>(f * 31 + i);
    ASSERT_EQ(FileWriteImage(handle, &picture, nullptr), 0);
  }
  FileFreePicture(&picture);
}

// Runs first in this program: the handles a process gives out.
TEST(FileSdkClient, HandlesStartAt1024AndAreNeverGivenTwice) {
  ClientDir dir;
  const SKvAttributesDesc a = Attributes(5, 4, 1);
  const int32_t writing = FileCreateForWriting(dir.File("a.nd2").c_str(), &a, nullptr, nullptr);
  EXPECT_EQ(writing, 1024);
  WriteFrames(writing, a, 2);
  EXPECT_EQ(FileClose(writing), 0);
  EXPECT_EQ(FileClose(writing), -13);

  const int32_t reading = FileOpenForReading(dir.File("a.nd2").c_str());
  EXPECT_EQ(reading, 1025);
  const int32_t again = FileOpenForReading(dir.File("a.nd2").c_str());
  EXPECT_EQ(again, 1026);
  EXPECT_EQ(FileClose(reading), 0);
  EXPECT_EQ(FileClose(again), 0);
  EXPECT_EQ(FileOpenForReading(dir.File("a.nd2").c_str()), 1027);
  EXPECT_EQ(FileClose(1027), 0);

  // A failed opening takes no handle.
  EXPECT_LT(FileOpenForReading(dir.File("missing.nd2").c_str()), 0);
  // Creating over the existing file fails and, like the missing file, uses up no handle, so the
  // next open gets 1028.
  EXPECT_LT(FileCreateForWriting(dir.File("a.nd2").c_str(), &a, nullptr, nullptr), 0);
  const int32_t next = FileOpenForReading(dir.File("a.nd2").c_str());
  EXPECT_EQ(next, 1028);
  EXPECT_EQ(FileClose(next), 0);
}

// A 7 by 3, three-component file with one time loop of 4, an author text and a custom note is
// written. All of it must come back from the reader along with the pixels.
TEST(FileSdkClient, WrittenFramesReadBack) {
  ClientDir dir;
  const std::wstring path = dir.File("frames.nd2");
  const SKvAttributesDesc a = Attributes(7, 3, 3);
  SKvExperimentDesc loops{};
  loops.uiLoopCount = 1;
  loops.sLoop[0] = SKvLoopDesc{KV_SDK_LOOP_TIME, 4, 250.0};
  auto text = std::make_unique<SKvTextInfoDesc>();
  std::wcscpy(text->wsAuthor, L"client");
  const int32_t writing = FileCreateForWriting(path.c_str(), &a, &loops, text.get());
  ASSERT_GE(writing, 1024);
  const char note[] = "kept by the client";
  // The note includes its terminating zero, so the size read back equals sizeof note.
  EXPECT_EQ(FileSetCustomData(writing, L"Note", note, sizeof note), 0);
  WriteFrames(writing, a, 4);
  ASSERT_EQ(FileClose(writing), 0);

  const int32_t handle = FileOpenForReading(path.c_str());
  ASSERT_GE(handle, 1024);
  SKvAttributesDesc stored{};
  ASSERT_EQ(FileGetAttributesDesc(handle, &stored), 0);
  EXPECT_EQ(stored.uiWidth, 7u);
  EXPECT_EQ(stored.uiComp, 3u);
  EXPECT_EQ(stored.uiSequenceCount, 4u);
  SKvExperimentDesc readLoops{};
  ASSERT_EQ(FileGetExperimentDesc(handle, &readLoops), 0);
  ASSERT_EQ(readLoops.uiLoopCount, 1u);
  EXPECT_EQ(readLoops.sLoop[0].uiCount, 4u);
  auto readText = std::make_unique<SKvTextInfoDesc>();
  ASSERT_EQ(FileGetTextInfoDesc(handle, readText.get()), 0);
  EXPECT_STREQ(readText->wsAuthor, L"client");
  // A null buffer asks only for the size; the second call fills the buffer.
  std::vector<uint8_t> bytes(FileGetCustomData(handle, L"Note", nullptr));
  ASSERT_EQ(bytes.size(), sizeof note);
  FileGetCustomData(handle, L"Note", bytes.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data()), note);

  SKvPictureDesc picture{};
  ASSERT_NE(FileAllocPicture(&picture, stored.uiWidth, stored.uiHeight, stored.uiBpcInMemory,
                             stored.uiComp),
            0u);
  for (uint32_t f = 0; f < 4; ++f) {
    SKvFrameInfoDesc info{};
    ASSERT_EQ(FileGetImage(handle, f, &picture, &info), 0);
    const auto* px = static_cast<const uint8_t*>(picture.pImageData);
    for (uint32_t y = 0; y < stored.uiHeight; ++y)
      for (uint32_t x = 0; x < stored.uiWidth * 3; ++x) {
        // Only the first width*3 bytes of each row are compared, leaving any row padding
        // unchecked.
        const uint32_t i = y * stored.uiWidthBytes + x;
        ASSERT_EQ(px[i], static_cast<uint8_t>(f * 31 + y * picture.uiWidthBytes + x)) << f;
      }
  }
  FileFreePicture(&picture);
  EXPECT_EQ(FileClose(handle), 0);
}

// Handles never given out, including 0, negatives, 1023 and INT32_MAX, must be refused by every
// call. The answer is -13, or -9 for image reads and format setting, and the layer count stays 0.
TEST(FileSdkClient, UnknownHandlesAreAnsweredNeverFollowed) {
  for (const int32_t handle : {0, -1, 1023, 999999, INT32_MAX}) {
    SKvAttributesDesc attributes{};
    auto text = std::make_unique<SKvTextInfoDesc>();
    auto metadata = std::make_unique<SKvMetadataDesc>();
    auto metadataEx = std::make_unique<SKvMetadataDescEx>();
    SKvExperimentDesc loops{};
    auto layers = std::make_unique<SKvBinaryLayersDesc>();
    auto list = std::make_unique<SKvCustomDataListDesc>();
    SKvPictureDesc picture{};
    SKvFrameInfoDesc info{};
    uint8_t pixels[64];
    picture.pImageData = pixels;
    picture.uiSize = sizeof pixels;
    int32_t id = 0;
    double d = 0;
    uint32_t u = 0;
    wchar_t name[256];
    EXPECT_EQ(FileGetAttributesDesc(handle, &attributes), -13);
    EXPECT_EQ(FileGetTextInfoDesc(handle, text.get()), -13);
    EXPECT_EQ(FileGetMetadataDesc(handle, metadata.get()), -13);
    EXPECT_EQ(FileGetExperimentDesc(handle, &loops), -13);
    EXPECT_EQ(FileGetImage(handle, 0, &picture, &info), -9);
    EXPECT_EQ(FileGetScaledImage(handle, 0, 4, 4, 0, 0, 4, 4, pixels, 4, 0, &info), -9);
    EXPECT_EQ(FileGetEventDesc(handle, &id, nullptr), -13);
    EXPECT_EQ(FileGetLargeImageDesc(handle, &u, &u, &d), -13);
    EXPECT_EQ(FileGetPositionName(handle, 0, name), -13);
    EXPECT_EQ(FileGetBinaryLayersDesc(handle, layers.get()), -13);
    EXPECT_EQ(layers->uiCount, 0u);
    EXPECT_EQ(FileGetBinaryLayer(handle, 0, 0, &picture), -13);
    // For custom data size an unknown handle answers 0 instead of an error code.
    EXPECT_EQ(FileGetCustomData(handle, L"x", nullptr), 0u);
    EXPECT_EQ(FileGetCustomDataNames(handle, nullptr), -13);
    EXPECT_EQ(FileGetCustomDataList(handle, list.get()), -13);
    EXPECT_EQ(FileGetCustomDataDouble(handle, L"x", 0, &d), -13);
    EXPECT_EQ(FileGetCustomDataUInt(handle, L"x", 0, &u), -13);
    EXPECT_EQ(FileGetCustomDataString(handle, L"x", 0, name), -13);
    EXPECT_EQ(FileSetCustomData(handle, L"x", &u, 4), -13);
    EXPECT_EQ(FileAddCustomDataList(handle, list.get()), -13);
    EXPECT_EQ(FileSetImageFormat(handle, 4, 4, 8, 8), -9);
    EXPECT_EQ(FileSetAttributes(handle, &attributes), -13);
    EXPECT_EQ(FileSetMetadataDesc(handle, metadata.get()), -13);
    EXPECT_EQ(FileSetMetadata(handle, metadataEx.get()), -13);
    EXPECT_EQ(FileSetBinaryLayers(handle, layers.get()), -13);
    EXPECT_EQ(FileWriteImage(handle, &picture, nullptr), -13);
    EXPECT_EQ(FileWriteBinaryLayer(handle, 0, 0, &picture), -13);
    EXPECT_EQ(FileClose(handle), -13);
  }
}

TEST(FileSdkClient, TheHeaderServesCPrograms) { EXPECT_EQ(CClientAllocatesPicture(), 1); }

// 3 pixels of 3 components make 9 bytes, rounded up to 12 per row. Two rows make 24 bytes, and 32
// are allocated, the next multiple of 16.
TEST(FileSdkClient, PicturesAreAllocatedInWholeRowsAndSixteenByteBlocks) {
  SKvPictureDesc picture{};
  EXPECT_EQ(FileAllocPicture(&picture, 3, 2, 8, 3), 32u);
  EXPECT_EQ(picture.uiWidthBytes, 12u);
  EXPECT_EQ(picture.uiSize, 24u);
  ASSERT_NE(picture.pImageData, nullptr);
  FileFreePicture(&picture);
  EXPECT_EQ(picture.pImageData, nullptr);
  FileFreePicture(&picture);  // a second free finds nothing
  FileFreePicture(nullptr);
  // With no descriptor nothing is allocated and 0 is returned.
  EXPECT_EQ(FileAllocPicture(nullptr, 3, 2, 8, 3), 0u);

  // A frame past 4 GB keeps its true size: never a short block under it.
  // Just past it (the sanitizers' allocator touches every byte of the
  // block), where a size cut to 32 bits would be a single row.
  const uint64_t allocated = FileAllocPicture(&picture, 65536, 65537, 8, 1);
  // Either the allocation succeeded with a set pointer, or it returned 0 with a null pointer; both
  // are allowed.
  EXPECT_EQ(allocated == 0, picture.pImageData == nullptr);
  // 65536 × 65537 is 4,295,032,832, which exceeds 2^32 by 65536, exactly one row. The full product
  // must be kept whether or not memory was given.
  EXPECT_EQ(picture.uiSize, uint64_t{65536} * 65537);
  EXPECT_TRUE(allocated == 0 || allocated == picture.uiSize) << allocated;
  FileFreePicture(&picture);
}

}  // namespace
