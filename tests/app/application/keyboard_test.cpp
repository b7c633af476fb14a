// The viewer without the mouse: menus and their mnemonics and shortcuts,
// the loop bar's keys, the channel selector from the keyboard, all through
// key events on the real widgets of a main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "app/application/app_delegate.h"
#include "app/document/current_document.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/main_view_window_controller.h"
#include "app/windows/nd_control.h"
#include "lut/range_mask.h"
#include "metadata/experiment.h"
#include "support/window_fixture.h"

namespace {

// Real main windows; the other views are recorded, not made.
struct KeyPlatform final : PlatformServices {
  int runAlert(const std::string&, const std::string& message,
               const std::vector<std::string>&) override {
    alerts.push_back(message);
    return 0;
  }
  bool openWithDefaultApplication(const std::string&) override { return true; }
  std::string homeFolder() const override { return "/nonexistent"; }
  std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) override {
    if (kind == ViewKind::Main) return std::make_unique<MainViewWindowController>(document);
    views.push_back(kind);
    return std::make_unique<kvtest::FakeWindow>(kind, false);
  }
  std::vector<std::string> alerts;
  std::vector<ViewKind> views;
};

struct KeyPanel final : LUTPanelRole {
  void updateFromCurrentDocument() override {}
  void channelChanged() override {}
  bool isPanelVisible() const override { return visible; }
  void setPanelVisible(bool on) override { visible = on; }
  bool visible = false;
};

struct KeyboardTest : ::testing::Test {
  KeyboardTest() : settings(QString::fromStdString(dir.file("defaults.ini")), QSettings::IniFormat) {
    AppDelegateParts parts;
    parts.runExportDialog = [this](HLVDocument&) { ++exports; };
    parts.runInformationDialog = [this](HLVDocument&) { ++informations; };
    parts.makeLUTPanel = [this] {
      auto made = std::make_unique<KeyPanel>();
      panel = made.get();
      return made;
    };
    delegate = std::make_unique<AppDelegate>(settings, platform, std::move(parts));
    delegate->awakeFromNib();
  }
  ~KeyboardTest() override { CurrentDocument::set(nullptr); }

  MainViewWindowController* Open(const kvtest::DocFileDesc& desc, const std::string& name) {
    kvtest::WriteDocFile(dir.file(name), desc);
    HLVDocument* doc =
        delegate->openDocumentWithContentsOfURL(QString::fromStdString(dir.file(name)), true);
    if (doc == nullptr) return nullptr;
    auto* window = dynamic_cast<MainViewWindowController*>(doc->windowControllers()[0].get());
    window->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->window()));
    window->windowDidBecomeMain();
    return window;
  }
  // A window with the menu and no document, made active; false when it
  // does not become active.
  bool ShowWithMenuOnly(QMainWindow& window) {
    delegate->installMainMenu(&window);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
  }
  // A key pressed as the user presses it: on the focused widget, or on the
  // active window when nothing has focus.
  static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  // Presses Tab until the widget has focus; false when it never does.
  static bool TabTo(const QWidget* widget) {
    for (int i = 0; i < 60 && QApplication::focusWidget() != widget; ++i) Press(Qt::Key_Tab);
    return QApplication::focusWidget() == widget;
  }

  kvtest::TempDir dir;
  QSettings settings;
  KeyPlatform platform;
  std::unique_ptr<AppDelegate> delegate;
  KeyPanel* panel = nullptr;
  int exports = 0;
  int informations = 0;
};

kvtest::DocFileDesc Stack() {
  kvtest::DocFileDesc desc = kvtest::GreyDesc(64, 48, {{KV_EXP_TIME, 4}, {KV_EXP_ZSTACK, 3}});
  desc.channels = {1, 1, 1};
  return desc;
}

TEST_F(KeyboardTest, SpaceAndArrowsDriveTheLoopsWhereverTheFocusIs) {
  MainViewWindowController* window = Open(Stack(), "stack.nd2");
  ASSERT_NE(window, nullptr);
  HLVDocument& doc = window->document();
  NDControlData& loops = doc.ndControlData();
  const auto& rows = window->ndControlView()->loopControls();
  ASSERT_EQ(loops.loops.size(), 2u);
  const int32_t z = loops.loops[1].loopPos;
  // With no control focused (as after a click on the image) the keys act
  // on the top loop.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  EXPECT_EQ(loops.loops[0].loopPos, 2);
  Press(Qt::Key_Left);
  EXPECT_EQ(loops.loops[0].loopPos, 1);
  Press(Qt::Key_End);
  EXPECT_EQ(loops.loops[0].loopPos, 3);
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.playingLoopIdx, 0);
  EXPECT_EQ(rows[0].playbackControl->imageName(2), "NavPause");
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.playingLoopIdx, -1);
  EXPECT_EQ(loops.loops[1].loopPos, z);
  // Down takes the keys to the Z loop's slider, which steps it.
  Press(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[0].sliderControl);
  Press(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[1].sliderControl);
  Press(Qt::Key_Home);
  EXPECT_EQ(loops.loops[1].loopPos, 0);
  Press(Qt::Key_Right);
  EXPECT_EQ(loops.loops[1].loopPos, 1);
  EXPECT_EQ(doc.sequenceIndex(), 3 * 3 + 1);
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.playingLoopIdx, 1);
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.playingLoopIdx, -1);
  // Up goes back; there is no row above the top one.
  Press(Qt::Key_Up);
  Press(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), rows[0].sliderControl);
  // The playback buttons: one Tab stop, arrows choose, Space presses.
  ASSERT_TRUE(TabTo(rows[0].playbackControl));
  EXPECT_EQ(rows[0].playbackControl->keySegment(), 0);
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.loops[0].loopPos, 0);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.loops[0].loopPos, 1);
  Press(Qt::Key_Left);
  Press(Qt::Key_Return);
  EXPECT_EQ(loops.playingLoopIdx, 0);
  Press(Qt::Key_Space);
  EXPECT_EQ(loops.playingLoopIdx, -1);
}

TEST_F(KeyboardTest, ChannelsAreChosenFromTheKeyboard) {
  MainViewWindowController* window = Open(Stack(), "channels.nd2");
  ASSERT_NE(window, nullptr);
  SegmentedControl* selector = window->viewChannelsControl();
  ASSERT_EQ(selector->segmentCount(), 4);
  ASSERT_TRUE(TabTo(selector));
  // The keyboard starts on the selected segment, "All".
  EXPECT_EQ(selector->keySegment(), 0);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  Press(Qt::Key_Space);
  const CKvRangeMask& mask = *window->document().visibleChannels();
  EXPECT_EQ(mask.GetCount(-1), 1u);
  EXPECT_TRUE(mask.IsSet(1));
  EXPECT_TRUE(selector->isSelected(2));
  // Left stops at the first segment.
  for (int i = 0; i < 4; ++i) Press(Qt::Key_Left);
  Press(Qt::Key_Return);
  EXPECT_TRUE(window->document().visibleChannels()->IsFull());
  // Keys the selector does not use reach the loop bar.
  Press(Qt::Key_Space);
  EXPECT_EQ(window->document().ndControlData().playingLoopIdx, -1);
  EXPECT_TRUE(selector->isSelected(0));
}

TEST_F(KeyboardTest, ShortcutsOpenTheDialogsPanelAndViews) {
  MainViewWindowController* window = Open(Stack(), "views.nd2");
  ASSERT_NE(window, nullptr);
  Press(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(exports, 1);
  Press(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(informations, 1);
  Press(Qt::Key_2, Qt::ControlModifier);
  Press(Qt::Key_3, Qt::ControlModifier);
  Press(Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(platform.views,
            std::vector<ViewKind>({ViewKind::Sliced, ViewKind::Tiled, ViewKind::Volume}));
  ASSERT_NE(panel, nullptr);
  Press(Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(panel->visible);
  Press(Qt::Key_L, Qt::ControlModifier);
  EXPECT_FALSE(panel->visible);

  // A single plane has none of those views, and a float document no export.
  kvtest::DocFileDesc flat = kvtest::GreyDesc(16, 16);
  flat.bits = 32;
  MainViewWindowController* single = Open(flat, "flat.nd2");
  ASSERT_NE(single, nullptr);
  for (int key : {Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_E}) Press(key, Qt::ControlModifier);
  EXPECT_EQ(platform.views.size(), 3u);
  EXPECT_EQ(exports, 1);
  EXPECT_TRUE(platform.alerts.empty());
}

// Opens a menu of the active window by its mnemonic and closes it again, as
// a user who only looks.
void LookIntoMenu(Qt::Key mnemonic) {
  QTest::keyClick(QApplication::activeWindow(), mnemonic, Qt::AltModifier);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup, Qt::Key_Escape);
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(KeyboardTest, ShortcutsFollowTheCurrentDocumentNotTheMenuShownLast) {
  // The File and View menus looked into with no document: their document
  // items are shown disabled.
  QMainWindow empty;
  ASSERT_TRUE(ShowWithMenuOnly(empty));
  LookIntoMenu(Qt::Key_F);
  LookIntoMenu(Qt::Key_V);
  EXPECT_FALSE(delegate->imageInformationMenuItem()->isEnabled());

  MainViewWindowController* integer = Open(Stack(), "integer.nd2");
  ASSERT_NE(integer, nullptr);
  kvtest::DocFileDesc flat = kvtest::GreyDesc(16, 16);
  flat.bits = 32;
  MainViewWindowController* floats = Open(flat, "float.nd2");
  ASSERT_NE(floats, nullptr);
  Press(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(informations, 1);
  // A float document cannot be exported: the File menu shows it so.
  LookIntoMenu(Qt::Key_F);
  EXPECT_FALSE(delegate->exportNDMenuItem()->isEnabled());

  // The integer document's window, made active as the user does it.
  integer->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(integer->window()));
  ASSERT_EQ(CurrentDocument::get(), &integer->document());
  Press(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(exports, 1);
  Press(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(platform.views, std::vector<ViewKind>({ViewKind::Sliced}));
  EXPECT_TRUE(platform.alerts.empty());
}

TEST_F(KeyboardTest, EveryMenuAndItemHasItsOwnMnemonic) {
  MainViewWindowController* window = Open(Stack(), "menus.nd2");
  ASSERT_NE(window, nullptr);
  const auto mnemonic = [](const QString& text) {
    const qsizetype at = text.indexOf(QRegularExpression("&[^&]"));
    return at < 0 ? QChar() : text[at + 1].toLower();
  };
  QMenuBar* bar = window->window()->menuBar();
  QSet<QChar> menus;
  for (QAction* menuAction : bar->actions()) {
    const QChar m = mnemonic(menuAction->text());
    EXPECT_FALSE(m.isNull()) << menuAction->text().toStdString();
    EXPECT_FALSE(menus.contains(m)) << menuAction->text().toStdString();
    menus.insert(m);
    QMenu* menu = menuAction->menu();
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    QSet<QChar> items;
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      const QChar i = mnemonic(item->text());
      EXPECT_FALSE(i.isNull()) << item->text().toStdString();
      EXPECT_FALSE(items.contains(i)) << item->text().toStdString();
      items.insert(i);
    }
  }
  EXPECT_EQ(menus, QSet<QChar>({'f', 'v', 'w'}));
  // Alt+F opens File, E chooses "Export ND...".
  Press(Qt::Key_F, Qt::AltModifier);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup, bar->actions()[0]->menu());
  QTest::keyClick(popup, Qt::Key_E);
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(KeyboardTest, CtrlOBringsUpTheOpenDialog) {
  QMainWindow empty;
  ASSERT_TRUE(ShowWithMenuOnly(empty));
  // The dialog runs modally; Escape leaves it.
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (asked || qobject_cast<QFileDialog*>(modal) == nullptr || !modal->isVisible()) return;
    asked = true;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  watch.start(20);
  Press(Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(delegate->documentController().documents().empty());
}

}  // namespace
