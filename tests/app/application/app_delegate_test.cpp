/*
 * Tests AppDelegate against a fixture made of a temporary directory, a QSettings INI file inside
 * it, a WindowPlatform that records alerts and supplies dialog answers, and optional injected
 * parts. Those parts are a LUT panel factory and export and information hooks, and each counts
 * what the delegate asks of it. Documents are written as ND2 files in the directory and opened
 * through the delegate. The tests cover persistence of the synchronise switch, synchronising an
 * open document, menu validation for integer and float images, the LUT panel toggle, the quit
 * prompt and a failed open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QSettings>

#include "app/application/app_delegate.h"
#include "app/document/current_document.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/main_view_window_controller.h"
#include "support/window_fixture.h"

namespace {

// A LUT panel that records what the delegate asks of it.
struct FakePanel final : LUTPanelRole {
  void updateFromCurrentDocument() override { ++updates; }
  void channelChanged() override { ++channelChanges; }
  bool isPanelVisible() const override { return visible; }
  void setPanelVisible(bool on) override { visible = on; }
  // Starts hidden so the delegate's first toggle shows the panel.
  bool visible = false;
  int updates = 0;
  int channelChanges = 0;
};

struct AppDelegateTest : ::testing::Test {
  AppDelegateTest()
      : settings(QString::fromStdString(dir.file("defaults.ini")), QSettings::IniFormat) {}

  std::unique_ptr<AppDelegate> Launch(AppDelegateParts parts = {}) {
    auto delegate = std::make_unique<AppDelegate>(settings, platform, std::move(parts));
    // Every test takes the delegate through awakeFromNib before using it.
    delegate->awakeFromNib();
    return delegate;
  }
  AppDelegateParts WithPanel() {
    AppDelegateParts parts;
    // The delegate takes ownership of the panel. panel keeps only a raw pointer to it, for
    // inspection.
    parts.makeLUTPanel = [this] {
      auto made = std::make_unique<FakePanel>();
      panel = made.get();
      return made;
    };
    parts.runExportDialog = [this](HLVDocument&) { ++exports; };
    parts.runInformationDialog = [this](HLVDocument&) { ++informations; };
    return parts;
  }
  HLVDocument* OpenFile(AppDelegate& delegate, kvtest::DocFileDesc desc, const std::string& name) {
    kvtest::WriteDocFile(dir.file(name), desc);
    // Writes the file first, so the delegate opens real data from the test directory.
    return delegate.openDocumentWithContentsOfURL(QString::fromStdString(dir.file(name)), true);
  }

  kvtest::TempDir dir;
  QSettings settings;
  kvtest::WindowPlatform platform;
  FakePanel* panel = nullptr;
  int exports = 0;
  int informations = 0;
};

TEST_F(AppDelegateTest, SynchronizeSwitchPersistsInTheUserDefault) {
  {
    auto delegate = Launch();
    EXPECT_FALSE(delegate->synchronizeViewEnabled());
    EXPECT_FALSE(delegate->toggleSynchronizeViewMenuItem()->isChecked());
    EXPECT_FALSE(delegate->applicationShouldOpenUntitledFile());
    // No document: only the check mark and the default change.
    delegate->toggleSynchronizeViewMenuItem()->trigger();
    EXPECT_TRUE(delegate->synchronizeViewEnabled());
    EXPECT_TRUE(delegate->toggleSynchronizeViewMenuItem()->isChecked());
  }
  EXPECT_TRUE(settings.value("SynchornizeView").toBool());
  auto relaunched = Launch();
  EXPECT_TRUE(relaunched->synchronizeViewEnabled());
  EXPECT_TRUE(relaunched->toggleSynchronizeViewMenuItem()->isChecked());
  // Calling the action directly turns the switch back off and writes false.
  relaunched->toggleSynchronizeView();
  EXPECT_FALSE(settings.value("SynchornizeView").toBool());
}

TEST_F(AppDelegateTest, SwitchingSynchronisationOnSyncsTheCurrentDocument) {
  auto delegate = Launch();
  HLVDocument* source = OpenFile(*delegate, kvtest::GreyDesc(400, 300), "source.nd2");
  HLVDocument* result = OpenFile(*delegate, kvtest::GreyDesc(400, 300), "result.nd2");
  ASSERT_TRUE(source && result);
  // Linking the result to the source makes the two documents synchronisation partners.
  result->setDeconvSourceUrl(source->absoluteUrl());
  auto& a = static_cast<MainViewWindowController&>(*source->windowControllers()[0]);
  auto& b = static_cast<MainViewWindowController&>(*result->windowControllers()[0]);
  // Segment 1 of the zoom control sets 100 % on a alone, because synchronisation is still off.
  a.zoomModeControl()->performClick(1);  // 100 %, not synchronised yet
  EXPECT_NE(b.zoom(), 1.0);
  // Makes a the current window, so switching synchronisation on copies a's position to b.
  a.windowDidBecomeMain();
  delegate->setSynchronizeView(true);
  EXPECT_EQ(b.zoom(), 1.0);
}

TEST_F(AppDelegateTest, MenuItemsFollowTheCurrentDocument) {
  auto delegate = Launch(WithPanel());
  QAction* exportItem = delegate->exportNDMenuItem();
  QAction* information = delegate->imageInformationMenuItem();
  EXPECT_FALSE(delegate->validateMenuItem(exportItem));
  EXPECT_FALSE(delegate->validateMenuItem(information));
  // The LUT panel toggle is valid even with no document open.
  EXPECT_TRUE(delegate->validateMenuItem(delegate->toggleLUTPanelMenuItem()));
  // The items, and so their shortcuts, are enabled as validated, with no
  // menu shown.
  EXPECT_FALSE(exportItem->isEnabled());
  EXPECT_FALSE(information->isEnabled());
  delegate->NDExport();
  delegate->ImageInformation();
  // The platform records each alert as its title and text joined by '|'. Both actions alert
  // instead of running their dialog hooks.
  EXPECT_EQ(platform.alerts, std::vector<std::string>(2, "Halvora Viewer|No opened ND2 image."));
  EXPECT_EQ(exports + informations, 0);

  HLVDocument* integer = OpenFile(*delegate, kvtest::GreyDesc(8, 6), "integer.nd2");
  ASSERT_NE(integer, nullptr);
  // Opening it again shows the same document.
  EXPECT_EQ(delegate->openDocumentWithContentsOfURL(QString::fromStdString(dir.file("integer.nd2")),
                                                    true),
            integer);
  EXPECT_EQ(delegate->documentController().documents().size(), 1u);
  CurrentDocument::set(integer);
  // An integer image enables both export and information.
  EXPECT_TRUE(delegate->validateMenuItem(exportItem));
  EXPECT_TRUE(exportItem->isEnabled());
  EXPECT_TRUE(delegate->validateMenuItem(information));
  delegate->NDExport();
  EXPECT_EQ(exports, 1);
  // The main window's "Image Properties..." reaches the delegate.
  static_cast<MainViewWindowController&>(*integer->windowControllers()[0]).showImageInfo();
  EXPECT_EQ(informations, 1);

  kvtest::DocFileDesc floats = kvtest::GreyDesc(8, 6);
  // A 32-bit image still allows information, but export is refused.
  floats.bits = 32;
  CurrentDocument::set(OpenFile(*delegate, floats, "float.nd2"));
  EXPECT_FALSE(delegate->validateMenuItem(exportItem));
  EXPECT_TRUE(delegate->validateMenuItem(information));
  EXPECT_FALSE(exportItem->isEnabled());
  EXPECT_TRUE(information->isEnabled());
}

TEST_F(AppDelegateTest, LUTPanelToggleUpdatesTheMenuAndEveryWindow) {
  auto delegate = Launch(WithPanel());
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(delegate->getLUTsPanelVisibility());
  HLVDocument* doc = OpenFile(*delegate, kvtest::GreyDesc(8, 6), "doc.nd2");
  auto& window = static_cast<MainViewWindowController&>(*doc->windowControllers()[0]);
  const int updates = panel->updates;
  delegate->toggleVisibilityForLUTsPanel();
  EXPECT_TRUE(panel->visible);
  // The panel is refreshed exactly once as it is shown.
  EXPECT_EQ(panel->updates, updates + 1);  // refreshed before it shows
  // The visible text; "&" marks the mnemonic.
  EXPECT_EQ(delegate->toggleLUTPanelMenuItem()->text().remove('&'), "Hide LUTs panel");
  // Segment 4 of the window's LUT control follows the panel's visibility.
  EXPECT_TRUE(window.lutsSegmentedControl()->isSelected(4));
  // Closing the panel sends the same message with no sender.
  delegate->toggleVisibilityForLUTsPanel();
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(delegate->toggleLUTPanelMenuItem()->text().remove('&'), "Show LUTs panel");
  EXPECT_FALSE(window.lutsSegmentedControl()->isSelected(4));
  // The window's LUT segment goes through the delegate.
  window.lutsSegmentedControl()->performClick(4);
  EXPECT_TRUE(panel->visible);
  delegate->channelChanged();
  EXPECT_EQ(panel->channelChanges, 1);
  delegate->applicationWillTerminate();
  // Termination drops the panel controller, and visibility then reads false.
  EXPECT_EQ(delegate->lutControlPanelController(), nullptr);
  EXPECT_FALSE(delegate->getLUTsPanelVisibility());
}

TEST_F(AppDelegateTest, QuittingAsksFirstAndOpeningAFileThatIsNoND2Says) {
  auto delegate = Launch();
  // Answer 1 cancels quitting; answer 0, set below, confirms it.
  platform.answer = 1;  // Cancel
  EXPECT_FALSE(delegate->applicationShouldTerminate());
  platform.answer = 0;
  EXPECT_TRUE(delegate->applicationShouldTerminate());
  EXPECT_EQ(platform.alerts[0], "Halvora Viewer|This will end Halvora Viewer.");

  const std::string junk = dir.file("junk.nd2");
  FILE* file = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not an image", file);
  std::fclose(file);
  // A file with the .nd2 name but no image content yields no document, an alert naming the file,
  // and nothing added to the document list.
  EXPECT_EQ(delegate->openDocumentWithContentsOfURL(QString::fromStdString(junk), true), nullptr);
  EXPECT_EQ(platform.alerts.back(),
            "Halvora Viewer|The document \"junk.nd2\" could not be opened.");
  EXPECT_TRUE(delegate->documentController().documents().empty());
}

}  // namespace
