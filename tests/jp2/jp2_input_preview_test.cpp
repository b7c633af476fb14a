// The LUT-rendered preview of spectral files: written by the library's ND
// writer with spectral channels, with and without the display parameters
// of the acquiring program, rendered through the spectral colour mix.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "jp2/jp2_input_file.h"
#include "lut/auto_contrast.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_data_spectral.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_param_convert.h"
#include "lut/lut_param_variant.h"
#include "lut/lut_spectral_build.h"
#include "metadata/picture_metadata.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_writer_probe.h"

namespace {

using Jp2SpectralPreview = kvtest::Jp2WriterTest;

// Frames are 32 x 24 pixels whose samples sit in 16-bit containers with 12 significant bits.
constexpr uint32_t kW = 32, kH = 24, kBits = 12;
// Each RGB row is rounded up to a multiple of 4 bytes: (32 * 3 + 3) & ~3 = 99 & ~3 = 96, so at
// this width rows carry no padding.
constexpr uint32_t kRowBytes = (kW * 3 + 3) & ~3u;

// The display parameters a spectral acquisition keeps: two groups, each
// with its own colour, gain and offset, in the given colour mode; the
// transmitted channel (when there is one) shows half its range.
SKvLutParam StoredParams(uint32_t mode, uint32_t comps, uint32_t spectral) {
  // Builds parameters only through the shown setters, so each test case can change one field (the
  // group count, for instance) before writing.
  SKvLutParam p;
  p.SetColorSpace(4, 0, comps, spectral);
  SKvLUTDataSpectral& s = p.sLutDataSpectral;
  s.ResizeGroups(2);
  s.m_uiGroupCount = 2;
  s.m_uiSpectralColorMode = mode;
  // Splits the spectral channels between the two groups at spectral / 2: with 4 channels, 0 and 1
  // go to group 0 and 2 and 3 to group 1; with 3 channels, only channel 0 goes to group 0.
  for (uint32_t c = 0; c < spectral; ++c) p.sCompLutParam[c].uiGroup = c < spectral / 2 ? 0 : 1;
  s.m_pCustomColors[0] = 0x0000FF;
  s.m_pCustomColors[1] = 0xFF8000;
  s.m_pGroupedColors[0] = 0x00FF00;
  s.m_pGroupedColors[1] = 0xFF00FF;
  s.SetGain(0, 0.8);
  s.SetGain(1, 1.6);
  s.SetOffset(1, -100.0);
  // Runs only for channels past the spectral ones, so for {4, 4} it sets nothing and for {4, 3} it
  // touches channel 3 alone.
  for (uint32_t c = spectral; c < comps; ++c) p.SetCompMaxSrc(c, 0.5);
  return p;
}

// One picture layout; comps counts every channel, and spectral must not exceed it, since channels
// at index spectral and above are written as brightfield.
struct Fixture {
  uint32_t comps;
  uint32_t spectral;  // the spectral channels; the others are brightfield
};

// One frame of kW x kH 12-bit samples whose channels are spectral (the
// first f.spectral) or transmitted; params, when given, stored as the
// program's display parameters.
int WriteSpectralFile(CKvImageFormatND& nd, const std::string& path, const Fixture& f,
                      const SKvLutParam* params) {
  auto writer = kvtest::NewWriter(&nd, CKvStringW(kvtest::Wide(path).c_str()));
  SKvImageAttributes a = kvtest::FrameAttributes(kW, kH, f.comps, 16);
  // Declares 12 significant bits inside the 16-bit samples set just above, matching the depth that
  // Frame and the expected renders use.
  a.uiBpcSignificant = kBits;
  int rc = writer->SetImageAttributes(&a);
  SKvPictureMetadata picture;
  picture.Reset();
  picture.sPicturePlanes.SetCompCount(f.comps);
  static constexpr uint32_t kColours[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0080FF, 0x0000FF};
  for (uint32_t c = 0; c < f.comps; ++c) {
    SKvPicturePlaneDesc& plane = picture.sPicturePlanes.sPlane[c];
    plane.uiModalityMask =
        c < f.spectral ? KV_MODALITY_WIDEFIELD | KV_MODALITY_SPECTRAL : KV_MODALITY_BRIGHTFIELD;
    // Plane colours cycle through five entries by c % 5.
    plane.uiColor = kColours[c % 5];
  }
  // Each later step runs only while rc is still KV_OK, so the first failure is the code returned.
  if (rc == KV_OK) rc = writer->SetPictureMetadata(0, &picture, 0);
  const std::vector<uint8_t> frame = kvtest::TestFrame(a, 0);
  if (rc == KV_OK) rc = writer->FlushData(0, frame.data());
  // The parameters become a variant named m_sLutParam, wrapped in a one-item list and stored under
  // the LUTDataV1_0 custom-data key; with no parameters, that key is never written.
  if (params != nullptr && rc == KV_OK) {
    CKvVariant param;
    KV_LutParamToVariant(param, *params);
    param.SetName(L"m_sLutParam");
    CKvVariant lutData;
    lutData.MakeEmptyList();
    lutData.AddItem(param);
    rc = writer->SetCustomDataVar(L"LUTDataV1_0", &lutData);
  }
  // Finalize is called only when every earlier step succeeded; otherwise the first error is
  // returned without finalizing.
  return rc == KV_OK ? writer->Finalize() : rc;
}

struct ReleaseReader {
  // Lets ReaderPtr give back its reference through Release rather than delete.
  void operator()(CKvJP2InputFile* reader) const { reader->Release(); }
};
using ReaderPtr = std::unique_ptr<CKvJP2InputFile, ReleaseReader>;

ReaderPtr OpenReader(CKvImageFormatND& nd, const std::string& path) {
  CKvJP2InputFile* reader = nullptr;
  // A failed Open yields a null pointer, which each test checks before use.
  if (CKvJP2InputFile::Open(&nd, CKvStringW(kvtest::Wide(path).c_str()), &reader) != KV_OK)
    return nullptr;
  // The smart pointer takes its own reference here, and the deleter gives it back when the pointer
  // goes out of scope.
  reader->AddRef();
  return ReaderPtr(reader);
}

std::vector<uint8_t> Render(CKvJP2InputFile& reader, bool autoContrast) {
  uint32_t w = kW, h = kH;
  // Render and Frame::Through both start from buffers filled with 0xEE, so any byte the renderer
  // leaves untouched still compares equal between them.
  std::vector<uint8_t> rgb(kRowBytes * kH, 0xEE);
  EXPECT_EQ(reader.RenderPreview(&w, &h, rgb.data(), true, autoContrast, nullptr, nullptr), KV_OK);
  return rgb;
}

// The frame read whole, as a picture of the significant depth.
struct Frame {
  std::vector<uint8_t> bytes;
  SKvPicBuf pic;
  // Reserves two bytes per sample per channel: 32 * 24 * 4 * 2 = 6144 bytes for four channels.
  explicit Frame(CKvJP2InputFile& reader, uint32_t comps) : bytes(size_t(kW) * kH * comps * 2) {
    EXPECT_EQ(reader.GetImage(0, bytes.data()), KV_OK);
    KV_PicBufInit(&pic);
    pic.pData = bytes.data();
    pic.uiWidth = kW;
    pic.uiHeight = kH;
    pic.uiWidthBytes = kW * comps * 2;
    // Marks the picture as 12-bit even though samples are 2 bytes wide, so contrast fitting and
    // conversion work over the significant range.
    pic.uiBpc = kBits;
    pic.uiComp = comps;
    pic.uiSize = uint64_t(kH) * pic.uiWidthBytes;
  }
  std::vector<uint8_t> Through(SKvLut& lut) const {
    std::vector<uint8_t> rgb(kRowBytes * kH, 0xEE);
    EXPECT_EQ(KV_ConvertToRGB8(rgb.data(), kRowBytes, pic.pData, pic.uiComp, kBits,
                               pic.uiWidthBytes, kW, kW * kH, &lut),
              KV_OK);
    // Frees the LUT once it has been used, so each LUT passed in is consumed and must be rebuilt
    // before any further use.
    KV_LutFree(&lut);
    return rgb;
  }
};

// The spectral classes of each colour mode set up as the acquiring program
// shows them.
template <class P>
int Setup(P& p, const SKvLutParam* stored, const Fixture& f, const uint32_t* table);
template <>
int Setup(CKvLutParamSpectralTrueColor& p, const SKvLutParam* stored, const Fixture& f,
          const uint32_t* table) {
  // True colour is the only class that can start without stored parameters, through Create; the
  // custom and grouped classes are reached only by cases that store parameters.
  return stored ? KV_LutParamToSpectralTrueColor(&p, stored, f.spectral, f.comps, f.comps, table,
                                                 kBits)
                : p.Create(f.spectral, f.comps, f.comps, table, kBits);
}
template <>
int Setup(CKvLutParamSpectralCustomColor& p, const SKvLutParam* stored, const Fixture& f,
          const uint32_t* table) {
  return KV_LutParamToSpectralCustomColor(&p, stored, f.spectral, f.comps, f.comps, table, kBits);
}
template <>
int Setup(CKvLutParamSpectralGrouped& p, const SKvLutParam* stored, const Fixture& f,
          const uint32_t* table) {
  return KV_LutParamToSpectralGrouped(&p, stored, f.spectral, f.comps, f.comps, table, kBits);
}

// Their contrast fitted to the frame, and their LUTs mixed at the spectral
// component count.
constexpr double kCut = 0.001;
void Fit(CKvLutParamSpectralTrueColor& p, const SKvPicBuf& pic, const uint32_t* colours) {
  KV_AutoContrastLutParamSpectralTrueColor(&p, colours, &pic, true, true, kCut, kCut);
}
void Fit(CKvLutParamSpectralCustomColor& p, const SKvPicBuf& pic, const uint32_t*) {
  KV_AutoContrastLutParamSpectralCustomColor(&p, &pic, true, true, kCut, kCut);
}
void Fit(CKvLutParamSpectralGrouped& p, const SKvPicBuf& pic, const uint32_t*) {
  KV_AutoContrastLutParamSpectralGrouped(&p, &pic, true, true, kCut, kCut);
}
int Build(SKvLut* lut, const CKvLutParamSpectralTrueColor& p, const uint32_t* colours) {
  return KV_LutBuildFromLutParamSpectralTrueColor(lut, &p, colours, p.GetSpectralComponentCount());
}
int Build(SKvLut* lut, const CKvLutParamSpectralCustomColor& p, const uint32_t*) {
  return KV_LutBuildFromLutParamSpectralCustomColor(lut, &p, p.GetSpectralComponentCount());
}
int Build(SKvLut* lut, const CKvLutParamSpectralGrouped& p, const uint32_t*) {
  return KV_LutBuildFromLutParamSpectralGrouped(lut, &p, p.GetSpectralComponentCount());
}

// The spectral display of the frame: parameters at full range, or fitted
// to the frame.
template <class P>
std::vector<uint8_t> SpectralExpectedOf(const SKvLutParam* stored, const Fixture& f,
                                        const Frame& frame, const uint32_t* colours, bool fit) {
  // Holds comps + 1 entries, all 1, for Setup.
  const std::vector<uint32_t> table(f.comps + 1, 1);
  P p;
  EXPECT_EQ(Setup(p, stored, f, table.data()), KV_OK);
  // Either fits the contrast to the frame, matching a preview rendered with auto contrast, or
  // calls Reset for the full-range case.
  if (fit)
    Fit(p, frame.pic, colours);
  else
    p.Reset();
  SKvLut lut;
  EXPECT_EQ(Build(&lut, p, colours), KV_OK);
  return frame.Through(lut);
}

std::vector<uint8_t> SpectralExpected(uint32_t mode, const SKvLutParam* stored, const Fixture& f,
                                      const Frame& frame, const uint32_t* colours, bool fit) {
  // Any other mode, grey scale included, is rendered through the true-colour class.
  if (mode == KV_SPECTRAL_CUSTOM_COLORS)
    return SpectralExpectedOf<CKvLutParamSpectralCustomColor>(stored, f, frame, colours, fit);
  if (mode == KV_SPECTRAL_GROUPED_COLORS)
    return SpectralExpectedOf<CKvLutParamSpectralGrouped>(stored, f, frame, colours, fit);
  return SpectralExpectedOf<CKvLutParamSpectralTrueColor>(stored, f, frame, colours, fit);
}

// The same frame shown as ordinary channels, each in its colour.
std::vector<uint8_t> MultichannelExpected(const Fixture& f, const Frame& frame,
                                          const uint32_t* colours) {
  // Holds one entry of 1 per channel followed by a trailing 0, the layout handed to the
  // multichannel Create.
  std::vector<uint32_t> table(f.comps, 1);
  table.push_back(0);
  CKvLutParamMCH p;
  EXPECT_EQ(p.Create(f.comps, f.comps, table.data(), kBits), KV_OK);
  SKvLut lut;
  EXPECT_EQ(KV_LutBuildFromLutParamMCH(&lut, &p, colours), KV_OK);
  return frame.Through(lut);
}

TEST_F(Jp2SpectralPreview, MixesTheSpectralChannelsOfEachColourMode) {
  struct Case {
    const char* name;
    Fixture f;
    bool stored;
    uint32_t mode;
  } cases[] = {
      {"no stored parameters", {4, 4}, false, KV_SPECTRAL_TRUE_COLOR},
      {"true colour", {4, 4}, true, KV_SPECTRAL_TRUE_COLOR},
      {"custom colours", {4, 4}, true, KV_SPECTRAL_CUSTOM_COLORS},
      {"grouped colours", {4, 4}, true, KV_SPECTRAL_GROUPED_COLORS},
      {"grey scale", {4, 4}, true, KV_SPECTRAL_GRAY_SCALE},
      {"custom colours and a transmitted channel", {4, 3}, true, KV_SPECTRAL_CUSTOM_COLORS},
      {"grouped colours and a transmitted channel", {4, 3}, true, KV_SPECTRAL_GROUPED_COLORS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file before reopening it.
    const std::string path = dir.file("spectral.nd2");
    // Built even when the case stores nothing, because shown is copied from it below.
    const SKvLutParam params = StoredParams(c.mode, c.f.comps, c.f.spectral);
    ASSERT_EQ(WriteSpectralFile(nd, path, c.f, c.stored ? &params : nullptr), KV_OK);
    ReaderPtr reader = OpenReader(nd, path);
    ASSERT_NE(reader, nullptr);
    SKvPictureMetadata picture;
    reader->GetPictureMetadata(0, &picture);
    // The picture must read back as spectral, or the spectral expectations below do not apply.
    ASSERT_TRUE(picture.sPicturePlanes.IsSpectral());

    // GetCompColors receives shown, and the same object then feeds the expected render, so both
    // sides see the same parameters.
    SKvLutParam shown(params);
    std::vector<uint32_t> colours(c.f.comps + 1);
    picture.sPicturePlanes.GetCompColors(colours.data(), c.f.comps + 1, nullptr, true,
                                         c.stored ? &shown : nullptr);
    // Reads the whole frame once and reuses it for both the full-range and the fitted comparison.
    const Frame frame(*reader, c.f.comps);
    const SKvLutParam* stored = c.stored ? &shown : nullptr;
    for (const bool fit : {false, true}) {
      SCOPED_TRACE(fit ? "fitted" : "full range");
      const std::vector<uint8_t> preview = Render(*reader, fit);
      EXPECT_EQ(preview, SpectralExpected(c.mode, stored, c.f, frame, colours.data(), fit));
      // The preview must differ from a plain per-channel colour render, showing that the spectral
      // mix was applied.
      EXPECT_NE(preview, MultichannelExpected(c.f, frame, colours.data()));
      // The fit brings the brightest mixed colour up to full scale.
      if (fit && c.mode != KV_SPECTRAL_GROUPED_COLORS) {
        uint8_t top = 0;
        // Scans only the kW * 3 pixel bytes of each row, skipping any row padding.
        for (uint32_t y = 0; y < kH; ++y)
          top = std::max(top, *std::max_element(preview.begin() + y * kRowBytes,
                                                preview.begin() + y * kRowBytes + kW * 3));
        EXPECT_GE(top, 250);
      }
    }
  }
}

// Stored parameters of a colour mode that name no group, or far more groups
// than the picture has components, are no reason to fail the preview.
TEST_F(Jp2SpectralPreview, StoredGroupsThatDoNotFitThePicture) {
  const Fixture f{4, 4};
  struct Case {
    uint32_t mode, groups;
  } cases[] = {{KV_SPECTRAL_CUSTOM_COLORS, 0}, {KV_SPECTRAL_GROUPED_COLORS, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.groups);
    SKvLutParam params = StoredParams(c.mode, f.comps, f.spectral);
    // Overrides the two groups set by StoredParams after they were sized, giving 0 groups for
    // custom colours and 4000 for grouped colours.
    params.sLutDataSpectral.m_uiGroupCount = c.groups;
    const std::string path = dir.file("groups.nd2");
    ASSERT_EQ(WriteSpectralFile(nd, path, f, &params), KV_OK);
    ReaderPtr reader = OpenReader(nd, path);
    ASSERT_NE(reader, nullptr);
    // The only check is that RenderPreview returns KV_OK in both modes; the pixels are discarded.
    for (const bool fit : {false, true}) Render(*reader, fit);
  }
}

}  // namespace
