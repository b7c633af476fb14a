// The LUT panel over documents of each image kind: refreshing from the
// current document, sliders written back into its LUT parameters and
// reaching its display, the command segments, the channel pop-up and the
// histogram picture.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "app/document/current_document.h"
#include "app/lut_panel/lut_control_panel_controller.h"
#include "app/lut_panel/lut_histogram_picture.h"
#include "app/widgets/custom_image_view.h"
#include "app/widgets/double_slider.h"
#include "app/widgets/segmented_control.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/nd2_fixture.h"
#include "support/open_document.h"
#include "support/spectral_levels.h"

namespace {

class LUTPanel : public ::testing::Test {
 protected:
  void TearDown() override { CurrentDocument::set(nullptr); }

  // Opens the file as the current document, with a window that counts
  // the updates it is sent.
  HLVDocument* Open(const kvtest::DocFileDesc& desc, const std::string& name = "doc.nd2") {
    docs.push_back(kvtest::OpenDocument(dir, desc, app.environment(), name));
    HLVDocument* doc = docs.back().get();
    if (doc == nullptr) return nullptr;
    auto window = std::make_unique<kvtest::FakeWindow>();
    windows.push_back(window.get());
    doc->addWindowController(std::move(window));
    CurrentDocument::set(doc);
    return doc;
  }

  kvtest::TempDir dir;
  kvtest::FakeApplication app;
  std::vector<std::unique_ptr<HLVDocument>> docs;
  std::vector<kvtest::FakeWindow*> windows;
};

TEST_F(LUTPanel, MonoSlidersReachTheDocumentAndItsDisplay) {
  kvtest::DocFileDesc desc;
  desc.bits = 12;
  HLVDocument* doc = Open(desc);
  ASSERT_NE(doc, nullptr);
  LUTControlPanelController panel(&app.delegate);
  panel.updateFromCurrentDocument();
  EXPECT_EQ(panel.currentSubPanel(), panel.monoPanelView);
  EXPECT_EQ(panel.maxMonoSlider->maxValue(), 4095.0);
  const SKvLutParam* p = doc->luts()->lutParam();
  EXPECT_NEAR(panel.maxMonoSlider->doubleValue(), p->GetMaxSrc() * 4095.0, 1e-9);
  EXPECT_EQ(panel.maxMonoText->text(), QString::number(panel.maxMonoSlider->intValue()));

  const RgbaImage before = doc->imageAtSequenceIndex(doc->sequenceIndex());
  doc->luts()->setAutoContrastContinuous(true);
  const int updates = windows[0]->updates;
  panel.minMonoSlider->setDoubleValue(0.0);
  panel.maxMonoSlider->setDoubleValue(100.0);
  panel.gammaMonoSlider->setDoubleValue(1.5);
  panel.lutsChanged(panel.maxMonoSlider);
  EXPECT_NEAR(p->GetMaxSrc(), 100.0 / 4095.0, 1.0 / 65535.0);
  EXPECT_NEAR(p->GetMinSrc(), 0.0, 1e-9);
  EXPECT_EQ(p->GetGammaSrc(), 1.5);
  EXPECT_TRUE(doc->luts()->enabled());
  EXPECT_FALSE(doc->luts()->autoContrastContinuous());
  EXPECT_GT(windows[0]->updates, updates);
  EXPECT_EQ(panel.monoSegmentedControl->imageName(0), "LUT_ON");
  EXPECT_EQ(panel.gammaMonoText->text(), "1.50");
  const RgbaImage after = doc->imageAtSequenceIndex(doc->sequenceIndex());
  ASSERT_EQ(before.width, after.width);
  bool changed = false;
  for (uint32_t y = 0; y < after.height; ++y)
    for (uint32_t x = 0; x < after.width; ++x)
      changed |= !(kvtest::PixelOf(before, x, y) == kvtest::PixelOf(after, x, y));
  EXPECT_TRUE(changed);

  // A min slider moved past its max is pushed back; the max stays.
  panel.minMonoSlider->setDoubleValue(300.0);
  panel.lutsChanged(panel.minMonoSlider);
  EXPECT_EQ(panel.minMonoSlider->doubleValue(), 100.0);
  EXPECT_EQ(panel.maxMonoSlider->doubleValue(), 100.0);
  panel.maxMonoSlider->setDoubleValue(50.0);
  panel.lutsChanged(panel.maxMonoSlider);
  EXPECT_EQ(panel.maxMonoSlider->doubleValue(), 100.0);

  // Switching the LUT off and resetting.
  panel.monoSegmentedControl->performClick(0);
  EXPECT_FALSE(doc->luts()->enabled());
  EXPECT_EQ(panel.monoSegmentedControl->imageName(0), "LUT_OFF");
  panel.monoSegmentedControl->performClick(3);
  EXPECT_FALSE(panel.monoSegmentedControl->isSelected(3));
  EXPECT_TRUE(p->IsDefault() || p->GetMaxSrc() == 1.0);
  EXPECT_EQ(panel.maxMonoSlider->doubleValue(), 4095.0);
}

TEST_F(LUTPanel, RgbChannelsWriteTheirOwnComponents) {
  kvtest::DocFileDesc desc;
  desc.channels = {3};
  desc.bits = 8;
  HLVDocument* doc = Open(desc);
  ASSERT_NE(doc, nullptr);
  LUTControlPanelController panel(&app.delegate);
  panel.updateFromCurrentDocument();
  ASSERT_EQ(panel.currentSubPanel(), panel.rgbPanelView);
  SKvLutParam* p = doc->luts()->lutParam();
  // Inside a global window of its own (as auto-contrast leaves it).
  p->SetMinSrc(0.1);
  p->SetMaxSrc(0.9);
  p->SetGammaSrc(0.5);
  panel.updateFromCurrentDocument();
  const double greenMax = p->GetEffMaxSrc(1);
  const double greenMin = p->GetEffMinSrc(1);
  for (int change = 0; change < 5; ++change) {
    panel.maxRedSlider->setDoubleValue(51.0);
    panel.gammaBlueSlider->setDoubleValue(2.0);
    panel.lutsChanged(panel.maxRedSlider);
  }
  EXPECT_NEAR(p->GetEffMaxSrc(2), 0.2, 2.0 / 65535.0);
  EXPECT_NEAR(p->GetEffGamma(0), 2.0, 1e-9);
  // The channels not moved keep what they showed, change after change.
  EXPECT_NEAR(p->GetEffMaxSrc(1), greenMax, 2.0 / 65535.0);
  EXPECT_NEAR(p->GetEffMinSrc(1), greenMin, 2.0 / 65535.0);
  // The panel reads back what it wrote.
  panel.updateFromCurrentDocument();
  EXPECT_NEAR(panel.maxRedSlider->doubleValue(), 51.0, 0.01);
}

TEST_F(LUTPanel, MultichannelPopUpChoosesTheChannelShown) {
  kvtest::DocFileDesc desc;
  desc.channels = {1, 1, 1};
  desc.bits = 16;
  HLVDocument* doc = Open(desc);
  ASSERT_NE(doc, nullptr);
  LUTControlPanelController panel(&app.delegate);
  panel.updateFromCurrentDocument();
  ASSERT_EQ(panel.currentSubPanel(), panel.mchPanelView);
  ASSERT_EQ(panel.activeChannelPopUp->count(), 3);
  EXPECT_EQ(panel.activeChannelPopUp->itemText(1), "Channel 1");
  EXPECT_EQ(panel.activeChannelPopUp->currentIndex(), 0);

  panel.activeChannelPopUp->setCurrentIndex(2);
  panel.channelSelected();
  const CKvRangeMask* visible = doc->visibleChannels();
  EXPECT_EQ(visible->GetCount(-1), 1u);
  EXPECT_TRUE(visible->IsSet(2));
  panel.minMCHSlider->setDoubleValue(1000.0);
  panel.lutsChanged(panel.minMCHSlider);
  EXPECT_NEAR(doc->luts()->lutParam()->GetEffMinSrc(2), 1000.0 / 65535.0, 1.0 / 65535.0);
  EXPECT_NEAR(doc->luts()->lutParam()->GetEffMinSrc(0), 0.0, 1.0 / 65535.0);

  // The views chose channel 1 alone: the pop-up follows.
  doc->visibleChannels()->Clear();
  doc->visibleChannels()->Set(1, true);
  panel.channelChanged();
  EXPECT_EQ(panel.activeChannelPopUp->currentIndex(), 1);

  // A document of fewer channels keeps the pop-up inside its list.
  kvtest::DocFileDesc two;
  two.channels = {1, 1};
  Open(two, "two.nd2");
  panel.activeChannelPopUp->setCurrentIndex(2);
  panel.updateFromCurrentDocument();
  EXPECT_EQ(panel.activeChannelPopUp->count(), 2);
  EXPECT_EQ(panel.activeChannelPopUp->currentIndex(), 1);
}

TEST_F(LUTPanel, SpectralAutoAndContinuousSetTheMixGain) {
  // Four spectral channels and a transmitted one; the file's planes are
  // those the document reads (12 significant bits in 16).
  HLVDocument* doc = Open(kvtest::SpectralDesc(12, 16, 4, 1));
  ASSERT_NE(doc, nullptr);
  const SKvImageAttributes& a = *doc->inputFile()->imageAttributes();
  const std::vector<uint32_t> colours = kvtest::SpectralColours(5);
  SKvLutParam* p = doc->luts()->lutParam();
  LUTControlPanelController panel(&app.delegate);
  panel.updateFromCurrentDocument();
  ASSERT_EQ(panel.currentSubPanel(), panel.spectralPanelView);
  const double atOpen = kvtest::IntegerMixGain(a, 0, colours, {0, 1, 2, 3});
  ASSERT_LT(atOpen, 20.0);  // inside the brightness slider
  EXPECT_NEAR(panel.brightnessSpectralSlider->doubleValue(), atOpen, 1e-4 * atOpen);
  EXPECT_EQ(panel.blackSpectralSlider->doubleValue(), 0.0);

  // "Auto" after a reset.
  panel.spectralSegmentedControl->performClick(3);
  EXPECT_EQ(p->sLutDataSpectral.GetGain(0), 1.0);
  EXPECT_FALSE(doc->luts()->enabled());
  panel.spectralSegmentedControl->performClick(2);
  EXPECT_TRUE(doc->luts()->enabled());
  EXPECT_NEAR(p->sLutDataSpectral.GetGain(0), atOpen, 1e-4 * atOpen);

  // "Continuous": the gain follows the plane.
  panel.spectralSegmentedControl->performClick(1);
  EXPECT_TRUE(doc->luts()->autoContrastContinuous());
  doc->moveOnExperimentAxis(0, 1);
  const double moved = kvtest::IntegerMixGain(a, 1, colours, {0, 1, 2, 3});
  EXPECT_NEAR(p->sLutDataSpectral.GetGain(0), moved, 1e-4 * moved);
  panel.updateFromCurrentDocument();
  EXPECT_TRUE(panel.spectralSegmentedControl->isSelected(1));
  EXPECT_NEAR(panel.brightnessSpectralSlider->doubleValue(), moved, 1e-4 * moved);
}

TEST_F(LUTPanel, WithoutACurrentDocumentNothingIsShownOrDone) {
  LUTControlPanelController panel(&app.delegate);
  panel.updateFromCurrentDocument();
  EXPECT_EQ(panel.currentSubPanel(), nullptr);
  panel.lutsChanged(panel.minMonoSlider);
  panel.segmentedControlClicked(panel.monoSegmentedControl);
  panel.channelAutoContrastClicked(3);
  panel.channelChanged();
  EXPECT_EQ(panel.histogramImage.pixel(0, 0), qRgb(255, 0, 0));
  // Closing the window tells the delegate, whose state follows.
  panel.show();
  panel.close();
  EXPECT_EQ(app.delegate.panelToggles, 1);
}

TEST_F(LUTPanel, ZoomSlidersShareOneValue) {
  kvtest::DocFileDesc desc;
  HLVDocument* doc = Open(desc);
  ASSERT_NE(doc, nullptr);
  LUTControlPanelController panel(&app.delegate);
  panel.mchZoomSlider->setDoubleValue(0.5);
  panel.histoZoomChanged(panel.mchZoomSlider);
  EXPECT_EQ(panel.histogramZoom, 0.5);
  EXPECT_EQ(panel.spectralZoomSlider->doubleValue(), 0.5);
  EXPECT_EQ(panel.monoHistogram->image(), panel.histogramImage);
}

// An 8-bit one-component histogram with the given counts.
struct Histogram {
  SKvHisto h;
  explicit Histogram(const std::vector<std::pair<uint32_t, uint32_t>>& counts) {
    KV_HistoInit(&h);
    SKvPicBuf shape;
    KV_PicBufInit(&shape);
    shape.uiWidth = shape.uiHeight = 1;
    shape.uiBpc = 8;
    shape.uiComp = 1;
    KV_HistoAlloc32(&h, &shape);
    KV_HistoClear(&h);
    for (auto [bin, count] : counts) static_cast<uint32_t*>(h.ppHistoComps[0])[bin] = count;
  }
  ~Histogram() { KV_HistoFree(&h); }
};

TEST(LutHistogramPicture, ColumnsScaledToTheInnerBins) {
  const QRgb grey = qRgb(100, 100, 100);
  // An 8-bit histogram has one bin per column. The end bins do not raise the
  // reference: bin 255 of 1000 is drawn to the top like bin 10 of 50.
  Histogram h({{10, 50}, {20, 25}, {255, 1000}});
  const QImage linear = LutHistogramPicture(&h.h, LutHistogramCurves::One, 0, 0.0);
  ASSERT_EQ(linear.size(), QSize(256, 120));
  EXPECT_NE(linear.pixel(10, 2), grey);
  EXPECT_NE(linear.pixel(255, 2), grey);
  EXPECT_EQ(linear.pixel(30, 2), grey);
  EXPECT_NE(linear.pixel(20, 119 - 55), grey);  // half the reference: row 59
  EXPECT_EQ(linear.pixel(20, 119 - 65), grey);
  // The zoom lifts low counts.
  const QImage zoomed = LutHistogramPicture(&h.h, LutHistogramCurves::One, 0, 2.0);
  EXPECT_NE(zoomed.pixel(20, 119 - 100), grey);

  // Spectral images and empty histograms.
  const QImage spectral = LutHistogramPicture(&h.h, LutHistogramCurves::None, 0, 1.0);
  EXPECT_EQ(spectral.pixel(128, 60), grey);
  Histogram empty({});
  const QImage flat = LutHistogramPicture(&empty.h, LutHistogramCurves::One, 0, 1.0);
  EXPECT_NE(flat.pixel(128, 1), grey);  // a reference of 0: every column at the top

  EXPECT_EQ(kv::detail::HistogramRow(5, 0, 1.0), 119);
  EXPECT_EQ(kv::detail::HistogramRow(50, 50, 0.515), 119);
  EXPECT_EQ(kv::detail::HistogramRow(25, 50, 1.0), 59);
  EXPECT_EQ(kv::detail::HistogramRow(0, 50, 1.0), 0);
}

}  // namespace

// The panel draws the histogram of the current plane while it is shown, and
// leaves it alone (nothing is counted for it) while hidden; shown again, it
// draws the plane the document has moved to meanwhile.
TEST_F(LUTPanel, HistogramIsDrawnWhileShown) {
  kvtest::DocFileDesc desc;
  desc.bits = 8;
  desc.width = 40;
  desc.height = 30;
  desc.loops = {{KV_EXP_TIME, 3}};
  HLVDocument* doc = Open(desc);
  ASSERT_NE(doc, nullptr);
  const auto pictureOf = [&](uint32_t seq) {
    const SKvImageAttributes& a = *doc->inputFile()->imageAttributes();
    std::vector<uint8_t> plane = kvtest::Nd2Plane(a, seq);
    SKvPicBuf pic{a.uiWidth, a.uiHeight, a.uiWidthBytes, 8, 1, plane.size(), plane.data()};
    SKvHisto h;
    KV_HistoInit(&h);
    EXPECT_EQ(KV_HistoAlloc32(&h, &pic), KV_OK);
    EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
    const QImage picture = LutHistogramPicture(&h, LutHistogramCurves::One, 0, 1.0);
    KV_HistoFree(&h);
    return picture;
  };
  LUTControlPanelController panel(&app.delegate);
  panel.updateFromCurrentDocument();
  EXPECT_EQ(panel.histogramImage.pixel(0, 0), qRgb(255, 0, 0));  // hidden: never drawn
  panel.setPanelVisible(true);
  EXPECT_EQ(panel.histogramImage, pictureOf(0));
  EXPECT_EQ(panel.monoHistogram->image(), panel.histogramImage);
  doc->moveOnExperimentAxis(0, 2);
  panel.updateFromCurrentDocument();
  EXPECT_EQ(panel.histogramImage, pictureOf(2));
  panel.setPanelVisible(false);
  doc->moveOnExperimentAxis(0, 1);
  panel.updateFromCurrentDocument();
  EXPECT_EQ(panel.histogramImage, pictureOf(2));
  panel.setPanelVisible(true);
  EXPECT_EQ(panel.histogramImage, pictureOf(1));
  EXPECT_NE(pictureOf(1), pictureOf(2));
}
