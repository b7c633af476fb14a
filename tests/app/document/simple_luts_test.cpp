#include "app/document/simple_luts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/document/hlv_document.h"
#include "imaging/float_pic_buf.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;

// The first value of component comp's entry for sample 1 (enough to see
// whether the table was rebuilt).
uint8_t& Entry(const SKvLut& lut, uint32_t comp) {
  auto** components = static_cast<uint8_t***>(lut.pLut);
  return components[comp][1][0];
}

TEST(ViewLutState, RebuiltOnlyWhenItsInputsChange) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.channels = {1, 1, 1};
  desc.colors = {0x0000FF, 0x00FF00, 0xFF0000};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  SimpleLUTs& luts = *doc->luts();
  const SKvLut* lut = luts.viewLutData();
  ASSERT_NE(lut, nullptr);
  ASSERT_EQ(lut->uiSrcComp, 3);
  const uint8_t built = Entry(*lut, 0);
  Entry(*lut, 0) = built ^ 0x5A;  // a mark that only a rebuild removes
  EXPECT_EQ(luts.viewLutData(), lut);
  EXPECT_EQ(Entry(*lut, 0), built ^ 0x5A);

  // Hiding a channel rebuilds, and the LUT shows only the visible ones.
  doc->visibleChannels()->Set(1, false);
  lut = luts.viewLutData();
  EXPECT_EQ(Entry(*lut, 0), built);
  EXPECT_TRUE(lut->aCompMask.IsSet(0));
  EXPECT_FALSE(lut->aCompMask.IsSet(1));

  // So does a change of the parameters or of the colour mode.
  Entry(*lut, 0) ^= 0x5A;
  luts.setViewComponentInColor(false);
  EXPECT_EQ(Entry(*luts.viewLutData(), 0), built);
}

// The display LUT lent to a drawing off the main thread is not rebuilt
// under it: viewLutData waits until the loan's last copy is dropped.
TEST(ViewLutState, ALentLutIsRebuiltOnlyOnceItIsBack) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.channels = {1, 1};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  SimpleLUTs& luts = *doc->luts();
  std::shared_ptr<const SKvLut> loan = luts.lendViewLutData();
  ASSERT_NE(loan, nullptr);
  const uint64_t lent = luts.viewLutGeneration();
  std::shared_ptr<const SKvLut> copy = loan;
  luts.setViewComponentInColor(!luts.viewComponentInColor());
  std::atomic<bool> rebuilt{false};
  std::thread main([&] {
    luts.viewLutData();
    rebuilt = true;
  });
  loan.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(rebuilt.load());  // a copy of the loan is still out
  copy.reset();
  main.join();
  EXPECT_TRUE(rebuilt.load());
  EXPECT_NE(luts.viewLutGeneration(), lent);
}

TEST(ViewLutState, ChannelsHiddenBeforeTheFirstImageStayHidden) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.channels = {1, 1};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  doc->visibleChannels()->Set(0, false);
  const SKvLut* lut = doc->luts()->viewLutData();
  ASSERT_NE(lut, nullptr);
  EXPECT_FALSE(lut->aCompMask.IsSet(0));
  EXPECT_TRUE(lut->aCompMask.IsSet(1));
}

TEST(ViewLutState, RgbImagesSkipTheLutOnlyWhenNeutral) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.channels = {3};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  SimpleLUTs& luts = *doc->luts();
  luts.setEnabled(false);
  EXPECT_EQ(luts.viewLutData(), nullptr);
  // Exposure colours are kept with the LUTs off.
  luts.lutParam()->bColorOverExp = true;
  luts.lutParam()->uiOverExpColor = 0x0000FF;
  const SKvLut* lut = luts.viewLutData();
  ASSERT_NE(lut, nullptr);
  EXPECT_NE(lut->pOverExpColor, nullptr);
  luts.lutParam()->bColorOverExp = false;
  EXPECT_EQ(luts.viewLutData(), nullptr);
  doc->visibleChannels()->Set(0, false);
  EXPECT_NE(luts.viewLutData(), nullptr);
  luts.setEnabled(true);
  doc->visibleChannels()->SetAll();
  EXPECT_NE(luts.viewLutData(), nullptr);  // auto-contrast has set a window
}

TEST(ViewLutState, InitialSwitchesAndSpectralGroups) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.channels = {1, 1, 1, 1, 1};
  desc.modality = 1 | uint64_t{1} << 21;  // widefield spectral channels
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->isSpectral());
  const SimpleLUTs& luts = *doc->luts();
  EXPECT_TRUE(luts.viewComponentInColor());
  EXPECT_FALSE(luts.autoContrastContinuous());
  EXPECT_TRUE(luts.autoContrastBlackLevel());
  EXPECT_TRUE(luts.autoContrastWhiteLevel());
  EXPECT_FALSE(luts.autoContrastGammaLevel());
  SKvLutParam& p = *doc->luts()->lutParam();
  const uint32_t groups[] = {0, 0, 1, 1, 2};
  for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(p.sCompLutParam[c].uiGroup, groups[c]) << c;
  // A spectral image renders through the mixing records.
  EXPECT_FALSE(doc->imageAtSequenceIndex(0).isNull());
}

TEST(ViewLutState, FloatParametersFromThePlaneRange) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 32;
  desc.channels = {1, 1};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  SimpleLUTs& luts = *doc->luts();
  luts.lutParam()->Reset();
  std::vector<float> samples = {-2.0f, 1.0f, 4.0f, 8.0f};  // two pixels of two components
  SKvFloatPicBuf picture{};
  picture.uiWidth = 2;
  picture.uiHeight = 1;
  picture.uiWidthBytes = 16;
  picture.uiBpc = 32;
  picture.uiComp = 2;
  picture.uiSize = 16;
  picture.pData = samples.data();
  luts.initFloatLutParam(&picture);
  const SKvLutParam& p = *luts.lutParam();
  EXPECT_EQ(picture.fMin, -2.0f);
  EXPECT_EQ(picture.fMax, 8.0f);
  EXPECT_EQ(p.GetCompMaxSrc(0), 0.5);
  EXPECT_EQ(p.GetCompMaxSrc(1), 1.0);
  EXPECT_EQ(p.fMinSrc, -2.0f);
  EXPECT_EQ(p.fMaxSrc, 8.0f);
  luts.initFloatLutParam(nullptr);

  // A plane without range keeps whole component windows.
  luts.lutParam()->Reset();
  std::vector<float> zeros(4, 0.0f);
  picture.pData = zeros.data();
  picture.fMin = picture.fMax = 0.0f;
  luts.initFloatLutParam(&picture);
  EXPECT_EQ(luts.lutParam()->GetCompMaxSrc(0), 1.0);
}

TEST(ViewLutState, ConversionRefusesUnusableSizes) {
  const uint8_t src[16] = {};
  uint8_t dst[64];
  std::fill(std::begin(dst), std::end(dst), 0x77);
  EXPECT_NE(SimpleLUTs::convertBufferToRGBA8Bit(src, dst, 0, 1, 4, 16, 1, 8, false, 0, 0, nullptr),
            0);
  EXPECT_NE(SimpleLUTs::convertBufferToRGBA8Bit(src, dst, 4, 1, 4, 8, 1, 8, false, 0, 0, nullptr),
            0);
  EXPECT_EQ(dst[0], 0x77);
  // Conversions the kernels refuse (two components without a LUT) show black.
  EXPECT_NE(SimpleLUTs::convertBufferToRGBA8Bit(src, dst, 4, 2, 8, 16, 2, 8, false, 0, 0, nullptr),
            0);
  for (int i = 0; i < 32; i += 4) {
    EXPECT_EQ(dst[i], 0);
    EXPECT_EQ(dst[i + 3], 255);
  }
  // Float rows that do not start on whole samples are refused the same way.
  EXPECT_NE(SimpleLUTs::convertBufferToRGBA8Bit(src, dst, 1, 2, 6, 4, 1, 32, true, 0, 1, nullptr),
            0);
}

}  // namespace
