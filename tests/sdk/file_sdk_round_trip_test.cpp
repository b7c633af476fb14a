// Files written through the SDK's writing entries, read back through the SDK
// and through the library's own readers.

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_record.h"
#include "sdk/custom_data_names.h"
#include "sdk/kv_file_sdk.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/rle_fixtures.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each frame is 9 x 6 pixels with two interleaved 16-bit components.
constexpr uint32_t kWidth = 9;
constexpr uint32_t kHeight = 6;
constexpr uint32_t kComp = 2;
// The loops below multiply out to 3 x 2 = 6 frames, written and read in that order.
constexpr uint32_t kFrames = 6;  // time 3 x Z 2
constexpr uint32_t kLayers = 2;

// The 0x0FFF mask keeps each value within the 12 significant bits. Example: frame 1, x 3, y 5, c 1
// gives 977 + 655 + 51 + 4001 = 5684, and 5684 & 0x0FFF = 1588.
uint16_t Sample(uint32_t frame, uint32_t x, uint32_t y, uint32_t c) {
  return static_cast<uint16_t>((frame * 977 + y * 131 + x * 17 + c * 4001) & 0x0FFF);
}

// Layer pictures: a few blobs that move with the frame and layer.
bool LayerPixel(uint32_t frame, uint32_t layer, uint32_t x, uint32_t y) {
  // Rows 0..3 are set in every column where (x + frame + layer) is divisible by 4, plus one pixel
  // in column 8 at row (frame + layer) % 6. Frame 0, layer 0 sets columns 0, 4 and 8 in rows 0..3,
  // and pixel (8, 0).
  return ((x + frame + layer) % 4 == 0 && y < 4) || (x == 8 && y == (frame + layer) % kHeight);
}

// Everything a caller describes of a new file, and the file written from it.
class FileSdkRoundTrip : public ::testing::Test {
 protected:
  // Each test gets a freshly written file.
  void SetUp() override {
    path = dir.file("round.nd2");
    WriteThroughSdk();
  }

  // Calls go in this order: create, format, metadata, custom data, layers, then every frame, then
  // close. The reads in both tests check what each step stored.
  void WriteThroughSdk() {
    SKvAttributesDesc a{};
    a.uiWidth = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = kComp;
    a.uiBpcInMemory = 16;
    a.uiBpcSignificant = 12;
    a.uiCompression = 0;
    a.uiCompressionParam = 100;
    SKvExperimentDesc loops{};
    loops.uiLoopCount = 2;
    // Time is the outer loop (3 steps of 50.0) and Z the inner one (2 steps of 1.5). The library
    // reader expects Z as the next level under time.
    loops.sLoop[0] = SKvLoopDesc{KV_SDK_LOOP_TIME, 3, 50.0};
    loops.sLoop[1] = SKvLoopDesc{KV_SDK_LOOP_Z, 2, 1.5};
    auto text = std::make_unique<SKvTextInfoDesc>();
    std::wcscpy(text->wsDescription, L"written through the SDK");
    std::wcscpy(text->wsOptics, L"optics");
    const int32_t h = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, &loops, text.get());
    ASSERT_GE(h, 1024);
    ASSERT_EQ(FileSetImageFormat(h, kWidth, kHeight, 16, 12), KV_OK);

    auto md = std::make_unique<SKvMetadataDesc>();
    md->uiPlaneCount = 2;
    md->uiCompCount = 2;
    md->dCalibration = 0.325;
    md->dAspect = 1.0;
    md->dObjectiveMag = 20.0;
    md->dObjectiveNA = 0.75;
    std::wcscpy(md->wsObjectiveName, L"Dry 20x/0.75");
    const wchar_t* names[] = {L"DAPI", L"FITC"};
    for (uint32_t i = 0; i < 2; ++i) {
      md->sChannel[i].uiCompCount = 1;
      md->sChannel[i].uiColor = i == 0 ? 0xFF0000u : 0x00FF00u;
      std::wcscpy(md->sChannel[i].wsDescription, names[i]);
      md->sChannel[i].dEmissionWavelength = i == 0 ? 450.0 : 520.0;
    }
    // Two planes of one component each, matching the two components of the attributes.
    ASSERT_EQ(FileSetMetadataDesc(h, md.get()), KV_OK);

    const uint8_t note[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(FileSetCustomData(h, L"Note", note, sizeof note), KV_OK);
    // make_unique value-initializes the list, so the "Empty" item keeps a null pData and a uiSize
    // of 0.
    auto list = std::make_unique<SKvCustomDataListDesc>();
    list->uiCount = 2;
    std::wcscpy(list->sItem[0].wsName, L"Listed");
    // This points at the member listed, which lives as long as the fixture, so the read-back can
    // compare against it.
    list->sItem[0].pData = listed;
    list->sItem[0].uiSize = sizeof listed;
    std::wcscpy(list->sItem[1].wsName, L"Empty");
    ASSERT_EQ(FileAddCustomDataList(h, list.get()), KV_OK);

    // Layer 1 is tied to the component "FITC". The library read expects uiState 0x80000 and
    // uiCompOrder 1 for it, and 0 for the unbound layer 0.
    auto layers = std::make_unique<SKvBinaryLayersDesc>();
    layers->uiCount = kLayers;
    std::wcscpy(layers->sLayer[0].wsName, L"Nuclei");
    layers->sLayer[0].uiColor = 0x0000FF;
    std::wcscpy(layers->sLayer[1].wsName, L"Spots");
    std::wcscpy(layers->sLayer[1].wsCompName, L"FITC");
    layers->sLayer[1].uiColor = 0x00FF00;
    ASSERT_EQ(FileSetBinaryLayers(h, layers.get()), KV_OK);

    SKvPictureDesc frame{};
    ASSERT_NE(FileAllocPicture(&frame, kWidth, kHeight, 16, kComp), 0u);
    SKvPictureDesc layerPictures[kLayers]{};
    for (SKvPictureDesc& p : layerPictures)
      ASSERT_NE(FileAllocPicture(&p, kWidth, kHeight, 8, 1), 0u);
    for (uint32_t f = 0; f < kFrames; ++f) {
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          for (uint32_t c = 0; c < kComp; ++c) {
            const uint16_t v = Sample(f, x, y, c);
            // Interleaved 16-bit samples sit at byte (x * 2 + c) * 2 of the row. For x 3, c 1 that
            // is byte 14.
            std::memcpy(static_cast<uint8_t*>(frame.pImageData) + y * frame.uiWidthBytes +
                            (x * kComp + c) * 2,
                        &v, 2);
          }
          for (uint32_t l = 0; l < kLayers; ++l)
            static_cast<uint8_t*>(
                layerPictures[l].pImageData)[y * layerPictures[l].uiWidthBytes + x] =
                LayerPixel(f, l, x, y) ? 7 : 0;
        }
      // Each write takes the frame plus one picture per layer, in layer order.
      ASSERT_EQ(FileWriteImage(h, &frame, layerPictures), KV_OK);
    }
    FileFreePicture(&frame);
    for (SKvPictureDesc& p : layerPictures) FileFreePicture(&p);
    // Closing must succeed; this is when the file is completed.
    ASSERT_EQ(FileClose(h), KV_OK);
  }

  kvtest::TempDir dir;
  std::string path;
  // This must outlive the FileAddCustomDataList call, because the list only points at it.
  uint8_t listed[3] = {7, 8, 9};
};

TEST_F(FileSdkRoundTrip, ReadBackThroughTheSdk) {
  const int32_t h = FileOpenForReading(kvtest::Wide(path).c_str());
  ASSERT_GE(h, 1024);
  SKvAttributesDesc a{};
  ASSERT_EQ(FileGetAttributesDesc(h, &a), KV_OK);
  EXPECT_EQ(a.uiWidth, kWidth);
  EXPECT_EQ(a.uiHeight, kHeight);
  EXPECT_EQ(a.uiComp, kComp);
  EXPECT_EQ(a.uiBpcInMemory, 16u);
  EXPECT_EQ(a.uiBpcSignificant, 12u);
  EXPECT_EQ(a.uiSequenceCount, kFrames);

  SKvPictureDesc frame{};
  ASSERT_NE(FileAllocPicture(&frame, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp), 0u);
  // Every sample of every frame must come back unchanged.
  for (uint32_t f = 0; f < kFrames; ++f) {
    SKvFrameInfoDesc info{};
    ASSERT_EQ(FileGetImage(h, f, &frame, &info), KV_OK);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        for (uint32_t c = 0; c < kComp; ++c) {
          uint16_t v = 0;
          std::memcpy(
              &v,
              static_cast<uint8_t*>(frame.pImageData) + y * a.uiWidthBytes + (x * kComp + c) * 2,
              2);
          ASSERT_EQ(v, Sample(f, x, y, c)) << f << " " << x << " " << y;
        }
  }
  FileFreePicture(&frame);

  auto md = std::make_unique<SKvMetadataDesc>();
  ASSERT_EQ(FileGetMetadataDesc(h, md.get()), KV_OK);
  EXPECT_EQ(md->uiPlaneCount, 2u);
  EXPECT_STREQ(md->wsObjectiveName, L"Dry 20x/0.75");
  EXPECT_DOUBLE_EQ(md->dCalibration, 0.325);
  EXPECT_STREQ(md->sChannel[1].wsDescription, L"FITC");
  EXPECT_EQ(md->sChannel[0].uiColor, 0xFF0000u);
  EXPECT_DOUBLE_EQ(md->sChannel[1].dEmissionWavelength, 520.0);

  SKvExperimentDesc loops{};
  ASSERT_EQ(FileGetExperimentDesc(h, &loops), KV_OK);
  ASSERT_EQ(loops.uiLoopCount, 2u);
  // The time loop reads back as type 0 and the Z loop as type 2.
  EXPECT_EQ(loops.sLoop[0].uiType, 0u);
  EXPECT_EQ(loops.sLoop[0].uiCount, 3u);
  EXPECT_DOUBLE_EQ(loops.sLoop[0].dStep, 50.0);
  EXPECT_EQ(loops.sLoop[1].uiType, 2u);
  EXPECT_EQ(loops.sLoop[1].uiCount, 2u);
  EXPECT_DOUBLE_EQ(loops.sLoop[1].dStep, 1.5);

  auto text = std::make_unique<SKvTextInfoDesc>();
  ASSERT_EQ(FileGetTextInfoDesc(h, text.get()), KV_OK);
  EXPECT_STREQ(text->wsDescription, L"written through the SDK");
  EXPECT_STREQ(text->wsOptics, L"optics");

  // Custom data: the cache holds what was stored, the empty item listed only.
  auto list = std::make_unique<SKvCustomDataListDesc>();
  ASSERT_EQ(FileGetCustomDataList(h, list.get()), KV_OK);
  // The three items come back as Empty, Listed, Note: name order here, not the order they were
  // written (Note, Listed, Empty).
  ASSERT_EQ(list->uiCount, 3u);
  EXPECT_STREQ(list->sItem[0].wsName, L"Empty");
  EXPECT_EQ(list->sItem[0].uiSize, 0u);
  EXPECT_STREQ(list->sItem[1].wsName, L"Listed");
  EXPECT_EQ(list->sItem[1].uiSize, 3u);
  EXPECT_STREQ(list->sItem[2].wsName, L"Note");
  EXPECT_EQ(list->sItem[2].uiSize, 5u);
  uint8_t listedBack[3] = {};
  EXPECT_EQ(FileGetCustomData(h, L"Listed", listedBack), 3u);
  EXPECT_EQ(std::memcmp(listedBack, listed, 3), 0);
  // Called with null, it returns the size of the encoded name list; called again with a buffer, it
  // fills the buffer and returns the same size. The bytes must equal EncodeCustomDataNames of the
  // three names.
  const int64_t namesSize = FileGetCustomDataNames(h, nullptr);
  const Bytes expectedNames = kv::detail::EncodeCustomDataNames(
      {CKvStringW(L"Empty"), CKvStringW(L"Listed"), CKvStringW(L"Note")});
  ASSERT_EQ(namesSize, static_cast<int64_t>(expectedNames.size()));
  Bytes names(namesSize);
  EXPECT_EQ(FileGetCustomDataNames(h, names.data()), namesSize);
  EXPECT_EQ(names, expectedNames);

  auto layers = std::make_unique<SKvBinaryLayersDesc>();
  ASSERT_EQ(FileGetBinaryLayersDesc(h, layers.get()), KV_OK);
  ASSERT_EQ(layers->uiCount, kLayers);
  EXPECT_STREQ(layers->sLayer[0].wsName, L"Nuclei");
  EXPECT_STREQ(layers->sLayer[1].wsCompName, L"FITC");
  EXPECT_EQ(layers->sLayer[1].uiColor, 0x00FF00u);
  SKvPictureDesc ids{};
  ASSERT_NE(FileAllocPicture(&ids, kWidth, kHeight, 32, 1), 0u);
  for (uint32_t f = 0; f < kFrames; ++f)
    for (uint32_t l = 0; l < kLayers; ++l) {
      // Each frame and layer is read into the 32-bit id picture and compared with LayerPixel pixel
      // by pixel.
      ASSERT_EQ(FileGetBinaryLayer(h, f, l, &ids), KV_OK);
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          uint32_t id = 0;
          std::memcpy(&id, static_cast<uint8_t*>(ids.pImageData) + y * ids.uiWidthBytes + 4 * x, 4);
          ASSERT_EQ(id != 0, LayerPixel(f, l, x, y)) << f << l << x << y;
        }
    }
  // A layer index equal to the layer count is out of range.
  EXPECT_EQ(FileGetBinaryLayer(h, 0, kLayers, &ids), KV_ERR_NOT_PRESENT);
  FileFreePicture(&ids);
  int32_t id = 0;
  // No events were written, so the walk answers KV_ERR_NOT_PRESENT from the first id.
  EXPECT_EQ(FileGetEventDesc(h, &id, nullptr), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(FileClose(h), KV_OK);
}

TEST_F(FileSdkRoundTrip, ReadBackThroughTheLibrary) {
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  SKvImageAttributes a{};
  ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiSequenceCount, kFrames);
  EXPECT_EQ(a.eCompression, 0);
  Bytes plane(uint64_t{a.uiWidthBytes} * a.uiHeight);
  for (uint32_t f = 0; f < kFrames; ++f) {
    ASSERT_EQ(reader->GetImage(f, plane.data()), KV_OK);
    uint16_t v = 0;
    // This reads pixel (3, 5), component 1, at byte 5 * stride + 14. For frame 1 Sample gives
    // 1588.
    std::memcpy(&v, plane.data() + 5 * a.uiWidthBytes + (3 * kComp + 1) * 2, 2);
    EXPECT_EQ(v, Sample(f, 3, 5, 1));
  }

  SKvPictureMetadata md;
  ASSERT_EQ(reader->GetPictureMetadata(0, &md), KV_OK);
  ASSERT_EQ(md.sPicturePlanes.uiCount, 2u);
  EXPECT_STREQ(md.sPicturePlanes.sPlane[0].sDescription.GetString(), L"DAPI");
  EXPECT_TRUE(md.bCalibrated);
  EXPECT_STREQ(md.wsObjectiveName.GetString(), L"Dry 20x/0.75");

  SKvExperiment* loops = nullptr;
  ASSERT_EQ(KV_ExpCreate(&loops), KV_OK);
  ASSERT_EQ(reader->GetExperiment(loops), KV_OK);
  EXPECT_EQ(loops->eType, KV_EXP_TIME);
  ASSERT_EQ(loops->uiNextLevelCount, 1u);
  EXPECT_EQ(loops->ppNextLevelEx[0]->eType, KV_EXP_ZSTACK);
  KV_ExpDelete(loops);

  SKvImageTextInfo text;
  ASSERT_EQ(reader->GetTextInfo(&text), KV_OK);
  EXPECT_STREQ(text.sDescription.GetString(), L"written through the SDK");

  CKvBinaryMetadata list;
  ASSERT_EQ(list.Load(reader.get()), KV_OK);
  ASSERT_EQ(list.GetCount(), kLayers);
  // Layer tags are numbered from 1, so layer 0 is stored as RleZipBinarySequence_1_v1.
  EXPECT_STREQ(list.GetItem(0)->strFileTag.GetString(), L"RleZipBinarySequence_1_v1");
  EXPECT_STREQ(list.GetItem(1)->strFileTag.GetString(), L"RleZipBinarySequence_2_v1");
  EXPECT_EQ(list.GetItem(0)->uiState, 0u);
  EXPECT_EQ(list.GetItem(1)->uiState, 0x80000u);
  EXPECT_EQ(list.GetItem(1)->uiCompOrder, 1u);
  CKvByteArray blob(1024);
  // This is frame 2 of layer 0, where columns 2 and 6 are set in rows 0..3, so the decoded set
  // must hold objects and be 9 wide.
  ASSERT_EQ(reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", 2, &blob), KV_OK);
  kvtest::RleSet set;
  ASSERT_EQ(KV_RleBinFromZip(&set, 0, static_cast<const uint8_t*>(blob.GetData()), blob.GetSize()),
            KV_OK);
  EXPECT_EQ(set.uiWidth, kWidth);
  EXPECT_GT(set.uiObjectCount, 0u);

  CKvByteArray bytes(1024);
  ASSERT_EQ(reader->GetCustomData(L"Note", &bytes), KV_OK);
  EXPECT_EQ(bytes.GetSize(), 5u);
  // An item without bytes is listed but not stored.
  EXPECT_NE(reader->GetCustomData(L"Empty", &bytes), KV_OK);
  // The SDK's name list is kept under this entry, and it holds the three names.
  ASSERT_EQ(reader->GetCustomData(L"KesApi_CustomData", &bytes), KV_OK);
  EXPECT_EQ(kv::detail::DecodeCustomDataNames(bytes).size(), 3u);
}

// Extended metadata is set through FileSetMetadata and read back through the library reader's
// picture metadata.
TEST(FileSdkRoundTripEx, ExtendedMetadataCarriesProbeAndFilterBands) {
  kvtest::TempDir dir;
  const std::string path = dir.file("ex.nd2");
  SKvAttributesDesc a{};
  a.uiWidth = 4;
  a.uiHeight = 3;
  a.uiComp = 1;
  a.uiBpcInMemory = 8;
  a.uiBpcSignificant = 8;
  a.uiCompression = 2;
  const int32_t h = FileCreateForWriting(kvtest::Wide(path).c_str(), &a, nullptr, nullptr);
  ASSERT_GE(h, 1024);
  ASSERT_EQ(FileSetImageFormat(h, 4, 3, 8, 8), KV_OK);
  auto md = std::make_unique<SKvMetadataDescEx>();
  md->uiPlaneCount = 1;
  md->uiCompCount = 1;
  md->dTemperK = 310.0;
  SKvChannelDescEx& ch = md->sChannel[0];
  ch.uiCompCount = 1;
  ch.uiColor = 0x00FF00;
  std::wcscpy(ch.wsDescription, L"GFP");
  ch.dExcitationLow = 470.0;
  ch.dExcitationHigh = 490.0;
  ch.dEmissionLow = 500.0;
  ch.dEmissionHigh = 550.0;
  ch.dFilterEmissionLow = 505.0;
  ch.dFilterEmissionHigh = 545.0;
  ch.dFilterExcitationLow = ch.dFilterExcitationHigh = -1.0;
  ASSERT_EQ(FileSetMetadata(h, md.get()), KV_OK);
  // Two planes against a one-component image are refused. The library read still finds the single
  // plane set first.
  md->uiPlaneCount = 2;
  EXPECT_EQ(FileSetMetadata(h, md.get()), KV_ERR_INVALID_DATA);
  uint8_t pixels[16] = {};
  // Twelve bytes are needed (stride 4 x height 3), and the 16-byte block covers them.
  SKvPictureDesc picture{4, 3, 8, 1, 4, sizeof pixels, pixels};
  ASSERT_EQ(FileWriteImage(h, &picture, nullptr), KV_OK);
  ASSERT_EQ(FileClose(h), KV_OK);

  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  ASSERT_TRUE(reader);
  SKvPictureMetadata back;
  ASSERT_EQ(reader->GetPictureMetadata(0, &back), KV_OK);
  ASSERT_EQ(back.sPicturePlanes.uiCount, 1u);
  EXPECT_DOUBLE_EQ(back.dTemperK, 310.0);
  const SKvPicturePlaneDesc& plane = back.sPicturePlanes.sPlane[0];
  EXPECT_STREQ(plane.pFluorescentProbe.m_sName.GetString(), L"Dye");
  ASSERT_EQ(plane.pFilterPath.GetCount(), 1u);
  EXPECT_DOUBLE_EQ(plane.pFilterPath.GetEmissionLow(), 505.0);
  EXPECT_DOUBLE_EQ(plane.pFilterPath.GetEmissionHigh(), 545.0);
}

}  // namespace
