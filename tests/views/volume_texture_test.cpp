#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/document/hlv_document.h"
#include "app/document/nd_control_data.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "metadata/experiment.h"
#include "nd2/image_file.h"
#include "support/nd2_fixture.h"
#include "support/open_document.h"
#include "views/volume_texture.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::OpenDocument;
using kvtest::TempDir;

constexpr int32_t kZ = 2, kTime = 1;

int32_t Fade(int intensity) {
  int32_t table[256];
  ComputeFadeAlphaLUT(table, 3);
  return table[intensity];
}

uint8_t AlphaOf(uint8_t intensity) {
  return static_cast<uint8_t>(~static_cast<uint32_t>(Fade(intensity)) & 0xFF);
}

TEST(VolumeTexture, FadeTable) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Fade(i), -1);
  EXPECT_EQ(Fade(10), 255);
  EXPECT_EQ(Fade(100), 234);
  EXPECT_EQ(Fade(128), 210);
  EXPECT_EQ(Fade(200), 115);
  EXPECT_EQ(Fade(250), 51);
  EXPECT_EQ(Fade(255), 46);
  // Opacity: none up to 10, then rising.
  EXPECT_EQ(AlphaOf(10), 0);
  EXPECT_EQ(AlphaOf(11), 1);
  EXPECT_EQ(AlphaOf(100), 21);
  EXPECT_EQ(AlphaOf(128), 45);
  EXPECT_EQ(AlphaOf(200), 140);
  EXPECT_EQ(AlphaOf(255), 209);
}

TEST(VolumeTexture, SizesLayersAndBox) {
  const VolumeTextureSize a = VolumeTextureSizeFor(1024, 512, 40, 2048);
  EXPECT_EQ(a.x, 256);
  EXPECT_EQ(a.y, 256);
  EXPECT_EQ(a.z, 40);
  const VolumeBoxSizes box = VolumeBoxSizesFor(1024, 512, 40, 4.0);
  EXPECT_DOUBLE_EQ(box.x, 100);
  EXPECT_DOUBLE_EQ(box.y, 15.625);
  EXPECT_DOUBLE_EQ(box.z, 50);

  const VolumeTextureSize b = VolumeTextureSizeFor(200, 100, 300, 0);
  EXPECT_EQ(b.x, 200);
  EXPECT_EQ(b.z, 256);
  EXPECT_EQ(VolumeTextureSlice(255, 256, 300), 299);
  EXPECT_EQ(VolumeTextureSlice(128, 256, 300), 150);
  EXPECT_EQ(VolumeTextureSlice(0, 256, 300), 0);
  EXPECT_EQ(VolumeTextureSlice(0, 1, 1), 0);
  EXPECT_EQ(VolumeTextureSlice(3, 4, 4), 3);

  // The GL's own limit, 257 or more, untrusted negative counts.
  const VolumeTextureSize c = VolumeTextureSizeFor(257, 300, -5, 128);
  EXPECT_EQ(c.x, 128);
  EXPECT_EQ(c.y, 128);
  EXPECT_EQ(c.z, 0);
  EXPECT_EQ(VolumeTextureSizeFor(257, 256, 7, 0).x, 256);
}

TEST(VolumeTexture, BoxOfAnUnusableZScale) {
  // A z scale that is no positive finite number (a negative Z step, a
  // calibration of 0) counts as one pixel per slice, never as a negative or
  // endless box.
  for (const double scale : {-3.0, 0.0, double(NAN), double(INFINITY)}) {
    const VolumeBoxSizes box = VolumeBoxSizesFor(100, 50, 20, scale);
    EXPECT_DOUBLE_EQ(box.x, 100) << scale;
    EXPECT_DOUBLE_EQ(box.y, 20) << scale;
    EXPECT_DOUBLE_EQ(box.z, 50) << scale;
  }
  const VolumeBoxSizes empty = VolumeBoxSizesFor(100, 50, 0, 4.0);
  EXPECT_DOUBLE_EQ(empty.y, 0);
  EXPECT_FALSE(VolumeBoxIsDrawable(empty));
}

NDLoopData Loop(int32_t type, int32_t size, int32_t pos = 0) {
  NDLoopData loop;
  loop.loopType = type;
  loop.loopSize = size;
  loop.loopPos = pos;
  return loop;
}

TEST(VolumeTexture, SequenceIndexOfASlice) {
  NDControlData loops;
  // The Z position shown elsewhere does not count; a spectral level of
  // size 0 takes no part.
  loops.loops = {Loop(kTime, 3, 2), Loop(3, 0), Loop(kZ, 5, 4)};
  EXPECT_EQ(VolumeSequenceIndex(loops, 1), 1 + 2 * 5);
  // A level of another kind with size 0 inside the Z loop is skipped too:
  // it must not zero the multiplier of the loops outside it.
  loops.loops = {Loop(kZ, 4), Loop(0, 0), Loop(kTime, 6, 2)};
  EXPECT_EQ(VolumeSequenceIndex(loops, 3), 3 * 6 + 2);
  // Sizes that multiply past 32 bits give an index no file has; a negative
  // position never gives a negative index.
  loops.loops = {Loop(kTime, INT32_MAX, 5), Loop(kTime, INT32_MAX), Loop(kZ, INT32_MAX)};
  EXPECT_EQ(VolumeSequenceIndex(loops, 1), INT32_MAX);
  loops.loops = {Loop(kTime, 2, -1), Loop(kZ, 2)};
  EXPECT_EQ(VolumeSequenceIndex(loops, 1), 0);
  // Without a Z loop every slice is the current plane.
  loops.loops = {Loop(kTime, 4, 3)};
  EXPECT_EQ(VolumeSequenceIndex(loops, 2), 3);
}

TEST(VolumeTexture, ComponentMax) {
  struct Case {
    uint32_t comps;
    std::vector<uint8_t> pixels;  // two pixels
    uint8_t max0, max1;
  };
  for (const Case& c : {Case{1, {7, 9}, 7, 9}, Case{3, {1, 5, 3, 9, 0, 2}, 5, 9},
                        Case{4, {4, 3, 2, 8, 6, 0, 0, 1}, 8, 6}}) {
    SKvPicBuf src, dst;
    KV_PicBufInit(&src);
    KV_PicBufInit(&dst);
    ASSERT_EQ(KV_PicBufAlloc(&src, 2, 1, 0, 8, c.comps, true), KV_OK);
    ASSERT_EQ(KV_PicBufAlloc(&dst, 2, 1, 0, 8, 1, true), KV_OK);
    std::copy(c.pixels.begin(), c.pixels.end(), static_cast<uint8_t*>(src.pData));
    EXPECT_EQ(PicBufComponentMax(&dst, &src), KV_OK);
    EXPECT_EQ(static_cast<uint8_t*>(dst.pData)[0], c.max0) << c.comps;
    EXPECT_EQ(static_cast<uint8_t*>(dst.pData)[1], c.max1) << c.comps;
    // Pictures of different sizes or a deep destination are refused.
    SKvPicBuf other;
    KV_PicBufInit(&other);
    ASSERT_EQ(KV_PicBufAlloc(&other, 3, 1, 0, 8, 1, true), KV_OK);
    EXPECT_EQ(PicBufComponentMax(&other, &src), KV_ERR_INVALID_DATA);
    EXPECT_EQ(PicBufComponentMax(&dst, nullptr), KV_ERR_INVALID_DATA);
    KV_PicBufFree(&other);
    KV_PicBufFree(&src);
    KV_PicBufFree(&dst);
  }
}

// The texture of a document at its current position.
std::vector<uint8_t> Texture(HLVDocument& doc, VolumeTextureSize* size = nullptr) {
  const SKvImageAttributes& a = *doc.inputFile()->imageAttributes();
  const int32_t slices = doc.inputFile()->experiment()->zStackLoopSize;
  const VolumeTextureSize s = VolumeTextureSizeFor(a.uiWidth, a.uiHeight, slices, 0);
  int32_t fade[256];
  ComputeFadeAlphaLUT(fade, 3);
  std::vector<uint8_t> texels;
  EXPECT_EQ(BuildVolumeTexture(doc, s, slices, fade, texels), KV_OK);
  EXPECT_EQ(texels.size(), s.texels() * 4);
  if (size != nullptr) *size = s;
  return texels;
}

TEST(VolumeTexture, ZStackOfTheCurrentTimePointExactBytes) {
  // An 8-bit RGB image with its LUTs switched off is shown as stored (no
  // LUT): every texel holds the stored red, green and blue (the
  // picture's components are blue, green, red) and the opacity of the
  // brightest of them. Rows are stored 3 samples longer than the pixels;
  // the same samples held in 16-bit words give the same texture.
  for (const uint8_t inMemory : {8, 16}) {
    SCOPED_TRACE(int(inMemory));
    TempDir dir;
    DocFileDesc desc;
    desc.width = 5;
    desc.height = 4;
    desc.bits = 8;
    desc.bitsInMemory = inMemory;
    desc.channels = {3};
    desc.rowPadding = 3u * inMemory / 8;
    desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 3}};
    auto doc = OpenDocument(dir, desc);
    ASSERT_TRUE(doc);
    doc->luts()->setEnabled(false);
    ASSERT_EQ(doc->luts()->viewLutData(), nullptr);
    SKvImageAttributes a;
    ASSERT_EQ(doc->inputFile()->inputFileCore()->GetImageAttributes(&a), KV_OK);
    const uint32_t sample = inMemory / 8;
    ASSERT_EQ(a.uiWidthBytes, sample * 18u);
    doc->ndControlData().loops[0].loopPos = 1;  // the second time point

    const std::vector<uint8_t> texels = Texture(*doc);
    ASSERT_EQ(texels.size(), 5u * 4 * 3 * 4);
    for (uint32_t layer = 0; layer < 3; ++layer) {
      const std::vector<uint8_t> stored = kvtest::Nd2Plane(a, 3 + layer);
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
          // The low bytes of little-endian words hold the 8 bits.
          const uint8_t* s = stored.data() + y * a.uiWidthBytes + x * 3 * sample;
          const uint8_t p[3] = {s[0], s[sample], s[2 * sample]};
          const uint8_t* t = texels.data() + ((layer * 4 + y) * 5 + x) * 4;
          ASSERT_EQ(t[0], p[2]) << layer << " " << x << "," << y;
          ASSERT_EQ(t[1], p[1]);
          ASSERT_EQ(t[2], p[0]);
          ASSERT_EQ(t[3], AlphaOf(std::max({p[0], p[1], p[2]})));
        }
    }
  }
}

TEST(VolumeTexture, LayersShowWhatTheDocumentShows) {
  // Two channels of 12 bits through the document's own display LUT: each
  // layer of a full-size texture holds the colours of the document's image
  // of that plane, with the opacity of its brightest component.
  TempDir dir;
  DocFileDesc desc;
  desc.width = 9;
  desc.height = 7;
  desc.channels = {1, 1};
  desc.colors = {0x0000FF, 0x00FF00};
  desc.loops = {{KV_EXP_ZSTACK, 4}};
  auto doc = OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  const std::vector<uint8_t> texels = Texture(*doc);
  for (int32_t layer = 0; layer < 4; ++layer) {
    const RgbaImage image = doc->imageAtSequenceIndex(layer);
    ASSERT_FALSE(image.isNull());
    for (uint32_t y = 0; y < 7; ++y)
      for (uint32_t x = 0; x < 9; ++x) {
        const kvtest::Rgb rgb = kvtest::PixelOf(image, x, y);
        const uint8_t* t = texels.data() + ((layer * 7 + y) * 9 + x) * 4;
        ASSERT_EQ((kvtest::Rgb{t[0], t[1], t[2]}), rgb) << layer << " " << x << "," << y;
        ASSERT_EQ(t[3], AlphaOf(std::max({rgb.r, rgb.g, rgb.b})));
      }
  }
}

TEST(VolumeTexture, PlanesOfFewerThanEightBitsAreScaled) {
  // Samples of 6 significant bits held in bytes: every layer must be
  // rendered, not left transparent because the scaling refused the depth.
  TempDir dir;
  DocFileDesc desc;
  desc.width = 300;  // scaled down to 256 columns
  desc.height = 3;
  desc.bits = 6;
  desc.loops = {{KV_EXP_ZSTACK, 2}};
  auto doc = OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  VolumeTextureSize size;
  const std::vector<uint8_t> texels = Texture(*doc, &size);
  EXPECT_EQ(size.x, 256);
  for (int32_t layer = 0; layer < 2; ++layer) {
    const auto begin = texels.begin() + layer * 256 * 3 * 4;
    EXPECT_TRUE(std::any_of(begin, begin + 256 * 3 * 4, [](uint8_t v) { return v != 0; }))
        << "layer " << layer << " left empty";
  }
}

TEST(VolumeTexture, FloatPlanesAndMissingFrames) {
  TempDir dir;
  DocFileDesc desc;
  desc.width = 6;
  desc.height = 5;
  desc.bits = 32;
  desc.loops = {{KV_EXP_ZSTACK, 3}};
  auto doc = OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  // Every layer is rendered with the one range the document shows its
  // planes with, not stretched to its own: each holds the colours of the
  // document's image of that plane, though the planes' ranges differ.
  const std::vector<uint8_t> texels = Texture(*doc);
  for (int32_t layer = 0; layer < 3; ++layer) {
    const RgbaImage image = doc->imageAtSequenceIndex(layer);
    uint8_t brightest = 0;
    for (uint32_t i = 0; i < 30; ++i) {
      const uint8_t* t = texels.data() + (layer * 30 + i) * 4;
      ASSERT_EQ((kvtest::Rgb{t[0], t[1], t[2]}), kvtest::PixelOf(image, i % 6, i / 6))
          << layer << " " << i;
      brightest = std::max(brightest, t[0]);
    }
    // The plane the document shows (the Z home) is not black.
    if (layer == 1) {
      EXPECT_GT(brightest, 0);
    }
  }

  // Loop data that promise more frames than the file holds (as an
  // inconsistent file could): a position whose sequence index the file does
  // not have reads nothing, and the layers stay transparent.
  const std::vector<NDLoopData> saved = doc->ndControlData().loops;
  doc->ndControlData().loops = {Loop(kTime, 5, 4), Loop(kZ, 3)};
  const std::vector<uint8_t> beyond = Texture(*doc);
  EXPECT_TRUE(std::all_of(beyond.begin(), beyond.end(), [](uint8_t v) { return v == 0; }));
  doc->ndControlData().loops = saved;
}

TEST(VolumeTexture, RefusedSizes) {
  TempDir dir;
  DocFileDesc desc;
  desc.loops = {{KV_EXP_ZSTACK, 2}};
  auto doc = OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  int32_t fade[256];
  ComputeFadeAlphaLUT(fade, 3);
  std::vector<uint8_t> texels(5);
  EXPECT_EQ(BuildVolumeTexture(*doc, {8, 6, 0}, 2, fade, texels), KV_ERR_ARGUMENT);
  EXPECT_TRUE(texels.empty());
  EXPECT_EQ(BuildVolumeTexture(*doc, {8, 6, 257}, 2, fade, texels), KV_ERR_ARGUMENT);
  HLVDocument empty;
  EXPECT_EQ(BuildVolumeTexture(empty, {8, 6, 2}, 2, fade, texels), KV_ERR_ARGUMENT);
}

}  // namespace

// What a texture is made of changes with the time point and the display
// LUT, not with the position along Z (but for the range of float data); a texture coloured again from the
// planes kept in the cache holds the bytes of one read from the file, for
// integer and float planes.
TEST(VolumeTexture, InputsAndKeptPlanes) {
  for (uint8_t bits : {uint8_t{12}, uint8_t{32}}) {
    SCOPED_TRACE(int(bits));
    TempDir dir;
    DocFileDesc desc;
    desc.width = 300;  // scaled down to 256 columns
    desc.height = 5;
    desc.bits = bits;
    desc.channels = {1, 1};
    desc.colors = {0x0000FF, 0x00FF00};
    desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 3}};
    auto doc = OpenDocument(dir, desc);
    ASSERT_TRUE(doc);
    VolumeTextureSize size;
    Texture(*doc, &size);
    const int32_t slices = 3;
    const VolumeTextureInputs first = VolumeTextureInputsOf(*doc, size, slices);
    EXPECT_EQ(first.seqs, (std::vector<int32_t>{0, 1, 2}));
    doc->moveOnExperimentAxis(1, 0);  // along Z
    const VolumeTextureInputs alongZ = VolumeTextureInputsOf(*doc, size, slices);
    if (bits == 32) {
      // Float layers are coloured in the range (and the LUT made for it)
      // of the plane the document shows, which differs from plane to
      // plane: the same planes, but not the same texture.
      EXPECT_EQ(alongZ.seqs, first.seqs);
      EXPECT_NE(alongZ, first);
    } else {
      EXPECT_EQ(alongZ, first);
    }
    doc->moveOnExperimentAxis(0, 1);  // the next time point
    const VolumeTextureInputs second = VolumeTextureInputsOf(*doc, size, slices);
    EXPECT_EQ(second.seqs, (std::vector<int32_t>{3, 4, 5}));

    int32_t fade[256];
    ComputeFadeAlphaLUT(fade, 3);
    VolumeLayerCache cache;
    std::vector<uint8_t> cached, again;
    ASSERT_EQ(BuildVolumeTexture(*doc, size, slices, fade, cached, &cache), KV_OK);
    EXPECT_EQ(cached, Texture(*doc));
    // A new LUT: the kept planes are coloured again.
    doc->luts()->setViewComponentInColor(!doc->luts()->viewComponentInColor());
    doc->visibleChannels()->Set(1, false);
    EXPECT_NE(VolumeTextureInputsOf(*doc, size, slices), second);
    ASSERT_EQ(BuildVolumeTexture(*doc, size, slices, fade, again, &cache), KV_OK);
    EXPECT_EQ(again, Texture(*doc));
    EXPECT_NE(again, cached);
    // Back at the first time point the cache holds other planes.
    doc->moveOnExperimentAxis(0, 0);
    ASSERT_EQ(BuildVolumeTexture(*doc, size, slices, fade, again, &cache), KV_OK);
    EXPECT_EQ(again, Texture(*doc));
  }
}
