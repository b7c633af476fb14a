// The two JPEG 2000 format objects (capabilities, presets, readers and
// writers they hand out) and the LUT-rendered preview of a JP2 reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_input_file.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_param_classes.h"
#include "metadata/image_attributes.h"
#include "metadata/picture_metadata.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"

namespace {

using Jp2Formats = kvtest::Jp2WriterTest;

TEST_F(Jp2Formats, CapabilitiesFollowEachFormat) {
  struct Bits {
    uint8_t in, jp2, nd;
  };
  // Each row gives a requested bit depth and what each format makes of it. JP2 turns 1 to 8 into 8
  // and anything above 8 into 16, but leaves 0 as 0. nd raises 0 and 1 to 8, keeps 9 and 12, and
  // caps 40 at 16.
  for (const Bits b : {Bits{0, 0, 8}, Bits{1, 8, 8}, Bits{8, 8, 8}, Bits{9, 16, 9},
                       Bits{12, 16, 12}, Bits{40, 16, 16}}) {
    uint8_t j = b.in, n = b.in;
    EXPECT_EQ(jp2.AdjustImageFormat(nullptr, nullptr, &j, nullptr), KV_OK);
    EXPECT_EQ(nd.AdjustImageFormat(nullptr, nullptr, &n, nullptr), KV_OK);
    EXPECT_EQ(j, b.jp2) << int(b.in);
    EXPECT_EQ(n, b.nd) << int(b.in);
  }
  // Pixel type 15 separates the two formats, since only nd accepts it. Both formats refuse 11.
  EXPECT_EQ(jp2.IsPixelTypeSupported(15), KV_ERR_UNSUPPORTED_ID);
  EXPECT_EQ(nd.IsPixelTypeSupported(15), KV_OK);
  EXPECT_EQ(jp2.IsPixelTypeSupported(11), KV_ERR_UNSUPPORTED_ID);
  EXPECT_EQ(nd.IsPixelTypeSupported(11), KV_ERR_UNSUPPORTED_ID);
  EXPECT_EQ(jp2.IsImageFormatSupported(1, 1, 7, 1), KV_ERR_UNSUPPORTED_ID);
  EXPECT_EQ(nd.IsImageFormatSupported(1, 1, 16, 1), KV_OK);

  SKvImageAttributes a{};
  a.uiWidth = 100;
  a.uiComp = 3;
  a.uiBpcInMemory = 12;
  a.eCompression = 1;
  a.dCompressionParam = 5.0;
  EXPECT_EQ(jp2.AdjustAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiBpcInMemory, 16);
  // 600 is 100 pixels x 3 components x 2 bytes, for the 16 bits just set.
  EXPECT_EQ(a.uiWidthBytes, 600u);
  // With compression type 1, JP2 brings a parameter of 5.0 down to 1.0. nd below keeps both a
  // negative value and a fractional one as given.
  EXPECT_EQ(a.dCompressionParam, 1.0);
  a.eCompression = 1;
  a.dCompressionParam = -0.5;
  EXPECT_EQ(nd.AdjustAttributes(&a), KV_OK);
  EXPECT_EQ(a.dCompressionParam, -0.5);
  a.dCompressionParam = 0.3;
  EXPECT_EQ(nd.AdjustAttributes(&a), KV_OK);
  EXPECT_EQ(a.dCompressionParam, 0.3);

  CKvStringW name;
  uint32_t type = 9;
  double parameter = 0;
  // Index 6 is refused for JP2 and index 2 for nd, with KV_ERR_ARGUMENT. JP2's index 3 is Medium
  // with parameter 0.07, and nd's index 1 sets type 2.
  EXPECT_EQ(jp2.GetCompressionPreset(6, name, &type, &parameter), KV_ERR_ARGUMENT);
  EXPECT_EQ(jp2.GetCompressionPreset(3, name, &type, &parameter), KV_OK);
  EXPECT_EQ(name, CKvStringW(L"Medium"));
  EXPECT_EQ(parameter, 0.07);
  EXPECT_EQ(nd.GetCompressionPreset(1, name, &type, &parameter), KV_OK);
  EXPECT_EQ(name, CKvStringW(L"TIFF No Compression"));
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(nd.GetCompressionPreset(2, name, &type, &parameter), KV_ERR_ARGUMENT);
  CKvStringW extensions;
  jp2.GetFileExtensions(&extensions);
  EXPECT_EQ(extensions, CKvStringW(L".jp2;.j2k"));
}

TEST_F(Jp2Formats, ReadersAndWritersComeWithOneReference) {
  // reader starts as a non-null sentinel, so the test can see that a failed open writes nullptr
  // into it.
  IKvInputImageFile* reader = reinterpret_cast<IKvInputImageFile*>(1);
  EXPECT_EQ(jp2.OpenInputFile(CKvStringW(kvtest::Wide(dir.file("none.jp2")).c_str()), &reader),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader, nullptr);
  EXPECT_EQ(nd.OpenInputFile(CKvStringW(kvtest::Wide(dir.file("none.nd2")).c_str()), &reader),
            KV_ERR_INVALID_DATA);

  IKvOutputImageFile* writer = nullptr;
  // The acquisition written here is read back below with a sequence count of 2.
  ASSERT_EQ(jp2.CreateOutputFile(CKvStringW(Path().c_str()), &writer), KV_OK);
  kvtest::Jp2Acquisition acq(20, 10, 1, 8, 2);
  ASSERT_EQ(acq.Write(*writer), KV_OK);
  // A count of 0 after one Release shows the writer came with exactly one reference.
  EXPECT_EQ(writer->Release(), 0u);
  ASSERT_EQ(jp2.OpenInputFile(CKvStringW(Path().c_str()), &reader), KV_OK);
  EXPECT_EQ(reader->GetImageFormat(), &jp2);
  // AddRef and Release return the new count: 1 after opening, 2 after AddRef, then down to 0.
  EXPECT_EQ(reader->AddRef(), 2u);
  EXPECT_EQ(reader->Release(), 1u);
  EXPECT_EQ(reader->Release(), 0u);

  // The same bytes in memory, and a writer into memory.
  CKvByteArray bytes(1024);
  const std::vector<uint8_t> file = kvtest::ReadFileBytes(target);
  // The file's bytes are copied into a byte array, so the same image is opened from memory.
  bytes.PutData(file.data(), file.size(), CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
  ASSERT_EQ(jp2.OpenInputFile(&bytes, &reader), KV_OK);
  SKvImageAttributes a{};
  EXPECT_EQ(reader->GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiSequenceCount, 2u);
  reader->Release();
  CKvByteArray short1(file.data(), 1, 16);
  // A one-byte array cannot hold a file and is refused with KV_ERR_INVALID_DATA.
  EXPECT_EQ(nd.OpenInputFile(&short1, &reader), KV_ERR_INVALID_DATA);
  CKvByteArray target2(1024);
  ASSERT_EQ(nd.CreateOutputFile(&target2, &writer), KV_OK);
  ASSERT_EQ(acq.Write(*writer), KV_OK);
  // The memory writer is finalized before it is released, then read back from the same array with
  // the same frame count.
  EXPECT_EQ(writer->Finalize(), KV_OK);
  writer->Release();
  ASSERT_EQ(nd.OpenInputFile(&target2, &reader), KV_OK);
  EXPECT_EQ(reader->GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiSequenceCount, 2u);
  reader->Release();

  // An existing file that cannot be written is refused by the JP2 format.
  chmod(target.c_str(), 0444);
  // The check runs only when chmod really removed write access, which elevated privileges can
  // prevent. The mode is restored afterwards either way.
  if (access(target.c_str(), W_OK) != 0) {
    EXPECT_EQ(jp2.CreateOutputFile(CKvStringW(Path().c_str()), &writer), KV_ERR_NOT_WRITABLE);
    EXPECT_EQ(writer, nullptr);
  }
  chmod(target.c_str(), 0644);

  // KV_CreateJP2InputFile returns a reader directly, and nullptr for a file that does not exist.
  CKvJP2InputFile* direct = KV_CreateJP2InputFile(Path().c_str());
  ASSERT_NE(direct, nullptr);
  direct->AddRef();
  direct->Release();
  EXPECT_EQ(KV_CreateJP2InputFile(kvtest::Wide(dir.file("none.jp2")).c_str()), nullptr);
}

// The preview against the display kernels over the frame read whole, with
// the LUT of the same parameters: 2 channels at 12 bits, and RGB.
TEST_F(Jp2Formats, ThePreviewIsTheFrameThroughTheDisplayLut) {
  for (uint32_t components : {2u, 3u}) {
    SCOPED_TRACE(components);
    const uint32_t bits = components == 3 ? 8 : 12;
    kvtest::Jp2Acquisition acq(32, 24, components, bits, 1);
    const std::string path = dir.file("preview.nd2");
    ASSERT_EQ(kvtest::WriteJp2Acquisition(nd, path, acq), KV_OK);
    CKvJP2InputFile* reader = nullptr;
    ASSERT_EQ(CKvJP2InputFile::Open(&nd, CKvStringW(kvtest::Wide(path).c_str()), &reader), KV_OK);
    reader->AddRef();
    uint32_t w = 32, h = 24;
    // Preview rows are 24-bit RGB padded to 4 bytes: (32 x 3 + 3) & ~3 = 96, already a multiple of
    // 4.
    const uint32_t rowBytes = (32 * 3 + 3) & ~3u;
    // Both buffers start filled with 0xEE, so a byte that one side leaves unwritten compares equal
    // only if the other side leaves it too.
    std::vector<uint8_t> preview(rowBytes * 24, 0xEE);
    ASSERT_EQ(reader->RenderPreview(&w, &h, preview.data(), true, false, nullptr, nullptr), KV_OK);

    SKvImageAttributes a{};
    reader->GetImageAttributes(&a);
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight);
    ASSERT_EQ(reader->GetImage(0, frame.data()), KV_OK);
    SKvLut lut;
    // RGB builds its LUT from an RGB parameter of the frame's depth. Two channels use a
    // multi-channel parameter, with the channel colours taken from the picture metadata.
    if (components == 3) {
      CKvLutParamRGB param;
      ASSERT_EQ(param.Create(bits), KV_OK);
      ASSERT_EQ(KV_LutBuildFromLutParamRGB(&lut, &param, 7, true), KV_OK);
    } else {
      SKvPictureMetadata picture;
      reader->GetPictureMetadata(0, &picture);
      // colours has one more slot than the channel count, matching the size passed to
      // GetCompColors.
      std::vector<uint32_t> colours(components + 1);
      picture.sPicturePlanes.GetCompColors(colours.data(), components + 1, nullptr, true, nullptr);
      const uint32_t table[] = {1, 1, 0};
      CKvLutParamMCH param;
      ASSERT_EQ(param.Create(2, 2, table, bits), KV_OK);
      ASSERT_EQ(KV_LutBuildFromLutParamMCH(&lut, &param, colours.data()), KV_OK);
    }
    std::vector<uint8_t> expected(rowBytes * 24, 0xEE);
    ASSERT_EQ(KV_ConvertToRGB8(expected.data(), rowBytes, frame.data(), components, bits,
                               a.uiWidthBytes, 32, 32 * 24, &lut),
              KV_OK);
    KV_LutFree(&lut);
    EXPECT_EQ(preview, expected);

    // Sizes fitted to the image's aspect ratio; no buffer only fits.
    w = 20, h = 20;
    // A 20 x 20 request on a 32 x 24 image keeps the width and gives a height of 20 x 24 / 32 =
    // 15. A null buffer only computes the size.
    EXPECT_EQ(reader->RenderPreview(&w, &h, nullptr, false, false, nullptr, nullptr), KV_OK);
    EXPECT_EQ(w, 20u);
    EXPECT_EQ(h, 15u);
    w = 1, h = 1;
    // A 1 x 1 request still gives a height of 1, not the 0 that 1 x 24 / 32 would round down to.
    EXPECT_EQ(reader->RenderPreview(&w, &h, nullptr, false, false, nullptr, nullptr), KV_OK);
    EXPECT_EQ(h, 1u);
    reader->Release();
  }
}

}  // namespace
