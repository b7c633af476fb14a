// Planes of 8 significant bits held in 16-bit samples: the document must
// treat them as the 8-bit data they are, from open through display,
// histogram and auto-contrast, exactly as the same samples held in bytes.

#include <gtest/gtest.h>

#include <cstring>

#include "app/document/hlv_document.h"
#include "lut/histo.h"
#include "lut/lut_param.h"
#include "metadata/experiment.h"
#include "support/nd2_fixture.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;

std::vector<uint8_t> Pixels(const RgbaImage& image) {
  std::vector<uint8_t> bytes;
  for (uint32_t y = 0; y < image.height; ++y)
    bytes.insert(bytes.end(), image.pixel(0, y), image.pixel(0, y) + 4 * image.width);
  return bytes;
}

TEST(DocumentSampleDepth, EightSignificantBitsHeldInSixteenAreShownAsBytes) {
  for (const std::vector<uint32_t>& channels :
       {std::vector<uint32_t>{1}, std::vector<uint32_t>{3}, std::vector<uint32_t>{1, 1, 1}}) {
    SCOPED_TRACE(channels.size() * 10 + channels[0]);
    kvtest::TempDir dir;
    DocFileDesc desc;
    desc.width = 11;
    desc.height = 7;
    desc.channels = channels;
    desc.colors = {0x0000FF, 0x00FF00, 0xFF0000};
    desc.bits = 8;
    desc.loops = {{KV_EXP_TIME, 2}};
    auto bytes = kvtest::OpenDocument(dir, desc, {}, "bytes.nd2");
    desc.bitsInMemory = 16;
    desc.rowPadding = 6;
    const SKvImageAttributes file = kvtest::WriteDocFile(dir.file("words.nd2"), desc);
    ASSERT_EQ(file.uiBpcInMemory, 16);
    auto words = kvtest::OpenDocument(dir, desc, {}, "words.nd2");
    ASSERT_TRUE(bytes && words);

    // The planes come as bytes in packed rows.
    const SKvImageAttributes& a = *words->inputFile()->imageAttributes();
    EXPECT_EQ(a.uiBpcInMemory, 8);
    EXPECT_EQ(a.uiBpcSignificant, 8);
    EXPECT_EQ(a.uiWidthBytes, desc.width * a.uiComp);
    std::vector<uint8_t> plane(KvPlaneBytes(a));
    ASSERT_NE(words->inputFile()->dataAtSeqenceIndex(1, plane.data()), nullptr);
    const std::vector<uint8_t> stored = kvtest::Nd2Plane(file, 1);
    for (uint32_t y = 0; y < desc.height; ++y)
      for (uint32_t i = 0; i < a.uiWidthBytes; ++i)
        ASSERT_EQ(plane[y * a.uiWidthBytes + i], stored[y * file.uiWidthBytes + 2 * i]) << i;

    // The histogram counts the samples of the current plane.
    ASSERT_EQ(words->sequenceIndex(), 0);
    ASSERT_NE(words->inputFile()->dataAtSeqenceIndex(0, plane.data()), nullptr);
    std::vector<std::vector<int64_t>> counts(a.uiComp, std::vector<int64_t>(256, 0));
    for (size_t i = 0; i < plane.size(); ++i) ++counts[i % a.uiComp][plane[i]];
    ASSERT_EQ(words->histogram()->uiBpc, 8u);
    for (uint32_t c = 0; c < a.uiComp; ++c)
      for (uint32_t bin = 0; bin < 256; ++bin)
        ASSERT_EQ(KV_HistoGetBin(words->histogram(), c, bin), counts[c][bin]) << c << "," << bin;

    // Auto-contrast, the image with and without LUTs, on every plane, as
    // for the samples held in bytes.
    for (int32_t t = 0; t < 2; ++t) {
      words->moveOnExperimentAxis(0, t);
      bytes->moveOnExperimentAxis(0, t);
      words->performAutoContrast();
      bytes->performAutoContrast();
      EXPECT_TRUE(*words->luts()->lutParam() == *bytes->luts()->lutParam()) << t;
      EXPECT_EQ(Pixels(words->imageAtSequenceIndex(t)), Pixels(bytes->imageAtSequenceIndex(t)));
      words->luts()->setEnabled(false);
      bytes->luts()->setEnabled(false);
      EXPECT_EQ(Pixels(words->imageAtSequenceIndex(t)), Pixels(bytes->imageAtSequenceIndex(t)));
      words->luts()->setEnabled(true);
      bytes->luts()->setEnabled(true);
    }
  }
}

}  // namespace
