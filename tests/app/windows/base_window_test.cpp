/*
 * Tests the main document window's controls: the channel selector for mono, RGB and many-channel
 * files, the status line, the LUT segmented control's commands, and what closing windows does to
 * documents, the current document and playback. Each test describes a file with a DocFileDesc.
 * Open writes that file into the fixture's temporary directory, hands the document to the
 * application's document list and shows its window. The checks act on controls through
 * performClick and then read back both the control and the document or the delegate's counters.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/document/current_document.h"
#include "app/widgets/bottom_up_view.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/nd_control.h"
#include "metadata/experiment.h"
#include "support/nd2_fixture.h"
#include "support/window_fixture.h"

namespace {

using kvtest::DocFileDesc;

struct BaseWindowTest : ::testing::Test {
  // Returns null when the file cannot be opened, so every caller asserts the result before using
  // it. Otherwise app.documents holds the document, and the window is shown for the kept pointer.
  // Distinct names let one test open several files in the same directory.
  MainViewWindowController* Open(const DocFileDesc& desc, const std::string& name = "doc.nd2") {
    auto doc = kvtest::OpenDocument(dir, desc, app.environment(), name);
    if (!doc) return nullptr;
    HLVDocument* kept = app.documents.keepDocument(std::move(doc));
    return kvtest::ShowMainWindow(*kept);
  }
  // Resizes the window so that its content view gets the width.
  static void SetContentWidth(MainViewWindowController& window, int width) {
    QMainWindow& frame = *window.window();
    // The chrome is everything the frame adds around the content view, taken as the difference of
    // the two sizes. Adding it back gives the frame width at which the content is exactly width
    // wide; the height is kept.
    const QSize chrome = frame.size() - window.contentView()->size();
    frame.resize(width + chrome.width(), frame.height());
    // Lets the resize and the relayout it starts run before the test reads frames, segment counts
    // or the first channel.
    QCoreApplication::processEvents();
  }
  // Collects the labels in segment order, so a whole selector can be compared with one
  // QStringList.
  static QStringList Labels(const SegmentedControl& control) {
    QStringList labels;
    for (int i = 0; i < control.segmentCount(); ++i) labels << control.label(i);
    return labels;
  }

  kvtest::TempDir dir;
  kvtest::WindowApplication app;
};

// Each entry is one channel with that many components: {1} gives one mono channel, {3} one RGB
// channel and {1, 1, 1} three mono channels. Samples are 8-bit, and the other fields keep
// DocFileDesc's defaults.
DocFileDesc Channels(std::vector<uint32_t> channels) {
  DocFileDesc desc;
  desc.bits = 8;
  desc.channels = std::move(channels);
  return desc;
}

TEST_F(BaseWindowTest, MonoAndRGBChannelSelectors) {
  MainViewWindowController* mono = Open(Channels({1}), "mono.nd2");
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(Labels(*mono->viewChannelsControl()), QStringList({"Channel 0"}));
  EXPECT_TRUE(mono->viewChannelsControl()->isSelected(0));
  // At the default width of 850 points the selector spans 850 - 2 * 20 = 810 points.
  EXPECT_EQ(mono->contentView()->frameOf(mono->viewChannelsControl()), QRectF(20, 20, 810, 30));

  MainViewWindowController* rgb = Open(Channels({3}), "rgb.nd2");
  ASSERT_NE(rgb, nullptr);
  SegmentedControl& selector = *rgb->viewChannelsControl();
  EXPECT_EQ(Labels(selector), QStringList({"All", "Red", "Green", "Blue"}));
  EXPECT_TRUE(selector.isSelected(0));
  HLVDocument& doc = rgb->document();
  // "Red" leaves only component 2 (stored blue, green, red) visible.
  selector.performClick(1);
  EXPECT_EQ(doc.visibleChannels()->GetCount(-1), 1u);
  EXPECT_TRUE(doc.visibleChannels()->IsSet(2));
  EXPECT_TRUE(selector.isSelected(1));
  EXPECT_FALSE(selector.isSelected(0));
  // The delegate counts the one click that changed the visible channels.
  EXPECT_EQ(app.delegate.channelChanges, 1);
  selector.performClick(0);
  EXPECT_TRUE(doc.visibleChannels()->IsFull());
  EXPECT_TRUE(selector.isSelected(0));
}

TEST_F(BaseWindowTest, ManyChannelsScrollInANarrowWindow) {
  // Twenty mono channels give 21 segments: "All" plus one segment per channel.
  MainViewWindowController* window = Open(Channels(std::vector<uint32_t>(20, 1)));
  ASSERT_NE(window, nullptr);
  SegmentedControl& selector = *window->viewChannelsControl();
  // 850 points: A = 704 holds 23 segments of 30: all 20 shown.
  EXPECT_EQ(selector.segmentCount(), 21);
  EXPECT_EQ(window->viewChannelsNextControl(), nullptr);
  // The 20 channel segments share the 704 points: 704 / 20 = 35.2, less 1, gives 34.2 each.
  EXPECT_DOUBLE_EQ(selector.width(1), 704.0 / 20 - 1);
  EXPECT_TRUE(selector.isSelected(0));
  for (int i = 1; i < 21; ++i) EXPECT_FALSE(selector.isSelected(i));

  // At a content width of 440 points the 20 channels no longer fit, so next and previous arrows
  // appear.
  SetContentWidth(*window, 440);
  // A = 294: arrows, and (294 - 47) / 31 = 7 channel segments of 30.
  ASSERT_NE(window->viewChannelsNextControl(), nullptr);
  EXPECT_EQ(window->contentView()->frameOf(window->viewChannelsNextControl()),
            QRectF(380, 20, 47, 30));
  // There are 8 segments: "All" plus the 7 channels that fit.
  EXPECT_EQ(selector.segmentCount(), 8);
  EXPECT_EQ(selector.width(1), 30);
  SegmentedControl& arrows = *window->viewChannelsNextControl();
  // Twenty clicks are more than needed. The first channel stops at 20 - 7 = 13, so the seventh
  // channel segment shows channel 19.
  for (int i = 0; i < 20; ++i) arrows.performClick(1);
  // The last segment stops at the last channel.
  EXPECT_EQ(window->firstViewChannel(), 13);
  EXPECT_EQ(selector.label(7), "Channel 19");
  arrows.performClick(0);
  EXPECT_EQ(window->firstViewChannel(), 12);
  EXPECT_EQ(selector.label(1), "Channel 12");
  // A channel segment shows that channel alone.
  selector.performClick(2);
  EXPECT_TRUE(window->document().visibleChannels()->IsSet(13));
  EXPECT_EQ(window->document().visibleChannels()->GetCount(-1), 1u);

  // When the window is wide again the arrows go and the view starts at channel 0. The selected
  // channel 13 moves to segment 13 + 1 = 14.
  SetContentWidth(*window, 850);
  EXPECT_EQ(window->viewChannelsNextControl(), nullptr);
  EXPECT_EQ(selector.segmentCount(), 21);
  EXPECT_EQ(window->firstViewChannel(), 0);
  EXPECT_TRUE(selector.isSelected(14));
}

TEST_F(BaseWindowTest, StatusLineTexts) {
  struct Case {
    std::vector<uint32_t> channels;
    uint8_t bits;
    uint32_t width, height;
    const char* text;
  };
  // A single mono channel reads "Mono", several mono channels read "3x", one RGB channel reads
  // "RGB", and 32-bit samples read "float".
  const Case cases[] = {
      {{1}, 16, 512, 256, "Mono 16bit: 512 x 256 pixels (uncalibrated)"},
      {{1, 1, 1}, 12, 8, 6, "3x12bit: 8 x 6 pixels (uncalibrated)"},
      {{3}, 8, 8, 6, "RGB 8bit: 8 x 6 pixels (uncalibrated)"},
      {{1}, 32, 8, 6, "Mono float: 8 x 6 pixels (uncalibrated)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    DocFileDesc desc = Channels(c.channels);
    desc.bits = c.bits;
    desc.width = c.width;
    desc.height = c.height;
    MainViewWindowController* window = Open(desc, "status" + std::to_string(n++) + ".nd2");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusBarText()->text(), c.text);
  }
  // A calibrated file: the length in its best unit.
  kvtest::Nd2Layout layout;
  layout.bits = 8;
  kvtest::WriteNd2Fixture(dir.file("calibrated.nd2"), 3, layout, 2);
  // This file comes from WriteNd2Fixture rather than a DocFileDesc, so it is read with readFromURL
  // and kept by hand instead of going through Open.
  auto doc = std::make_unique<HLVDocument>(app.environment());
  ASSERT_TRUE(doc->readFromURL(dir.file("calibrated.nd2"), nullptr, nullptr));
  HLVDocument* kept = app.documents.keepDocument(std::move(doc));
  MainViewWindowController* window = kvtest::ShowMainWindow(*kept);
  EXPECT_EQ(window->statusBarText()->text(), "2x8bit: 7 x 5 pixels (250.00 nm/px)");
}

TEST_F(BaseWindowTest, LUTsItemCommands) {
  DocFileDesc desc = Channels({1});
  desc.bits = 32;  // float samples from -3.5 up
  MainViewWindowController* window = Open(desc);
  ASSERT_NE(window, nullptr);
  HLVDocument& doc = window->document();
  SimpleLUTs& luts = *doc.luts();
  SegmentedControl& control = *window->lutsSegmentedControl();
  EXPECT_TRUE(control.isSelected(0));
  // Segment 0's image follows whether LUTs are enabled.
  EXPECT_EQ(control.imageName(0), "LUT_ON");

  control.performClick(0);  // off
  EXPECT_FALSE(luts.enabled());
  EXPECT_EQ(control.imageName(0), "LUT_OFF");
  control.performClick(1);  // continuous auto-contrast on, LUTs on
  EXPECT_TRUE(luts.enabled());
  EXPECT_TRUE(luts.autoContrastContinuous());
  EXPECT_TRUE(control.isSelected(0));  // shown again from the document
  control.performClick(2);             // once
  // Segments 2 and 3 run a command and do not stay selected.
  EXPECT_FALSE(control.isSelected(2));

  // Reset: off, and the float range from the picture (its minimum below 0).
  luts.lutParam()->fMinSrc = 7.0f;
  control.performClick(3);
  EXPECT_FALSE(control.isSelected(3));
  EXPECT_FALSE(luts.enabled());
  EXPECT_FALSE(luts.autoContrastContinuous());
  EXPECT_FLOAT_EQ(doc.fPicMin(), -3.5f);
  EXPECT_FLOAT_EQ(luts.lutParam()->fMinSrc, -3.5f);
  EXPECT_FLOAT_EQ(luts.lutParam()->fMaxSrc, doc.fPicMax());

  // Segment 4 only asks the delegate to toggle its panel; its selection is then set through
  // updateLUTSButton.
  control.performClick(4);
  EXPECT_EQ(app.delegate.panelToggles, 1);
  window->updateLUTSButton(true);
  EXPECT_TRUE(control.isSelected(4));
}

TEST_F(BaseWindowTest, ClosingTheLastWindowsClosesDocumentsAndTheCurrentOne) {
  MainViewWindowController* first = Open(Channels({1}), "first.nd2");
  MainViewWindowController* second = Open(Channels({1}), "second.nd2");
  ASSERT_TRUE(first && second);
  HLVDocument* firstDoc = &first->document();
  HLVDocument* secondDoc = &second->document();
  // Becoming main makes the window's document the current one.
  first->windowDidBecomeMain();
  EXPECT_EQ(CurrentDocument::get(), firstDoc);
  // The current document closes while another stays open: it is no longer
  // current.
  first->window()->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(app.documents.documents(), std::vector<HLVDocument*>({secondDoc}));
  // The list is checked only after processEvents. Closing the current document leaves no current
  // document, even though another document is still open.
  EXPECT_EQ(CurrentDocument::get(), nullptr);
  second->windowDidBecomeMain();
  EXPECT_EQ(CurrentDocument::get(), secondDoc);
  const int updates = app.delegate.panelUpdates;
  second->window()->close();
  // The current document is cleared and the panels are updated during close itself, before any
  // events run.
  EXPECT_EQ(CurrentDocument::get(), nullptr);
  EXPECT_GT(app.delegate.panelUpdates, updates);
  QCoreApplication::processEvents();
  EXPECT_TRUE(app.documents.documents().empty());
}

TEST_F(BaseWindowTest, ClosingAWindowStopsPlayback) {
  DocFileDesc desc = Channels({1});
  // One time loop of 3 points gives playback a loop to play.
  desc.loops = {{KV_EXP_TIME, 3}};
  MainViewWindowController* window = Open(desc);
  ASSERT_NE(window, nullptr);
  NDControlData& data = window->document().ndControlData();
  window->ndControlView()->playbackStart(0);
  ASSERT_EQ(data.playingLoopIdx, 0);
  window->window()->close();
  // Checked before processEvents, so closing the window stops playback by itself.
  EXPECT_EQ(data.playingLoopIdx, -1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(app.documents.documents().empty());
}

}  // namespace
