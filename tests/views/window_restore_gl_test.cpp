// A minimized view window comes back, active and as large as it was, when
// the user asks for it again: from its document's other view with the
// view's shortcut, or from the Window menu, on a desktop whose window
// manager iconifies it. A maximized one comes back maximized, and the
// minimize shortcut works from the first window on.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QSettings>
#include <QTest>
#include <functional>
#include <string>

#include "app/application/app_delegate.h"
#include "app/application/app_delegate_parts.h"
#include "app/application/qt_platform_services.h"
#include "app/document/hlv_document.h"
#include "metadata/experiment.h"
#include "support/managed_windows.h"
#include "support/window_fixture.h"

namespace {

// Makes the window the active one, as a click on it would.
bool Activate(QMainWindow& window) {
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// A key pressed on the active window, as the user presses it.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key, modifiers);
}

// The user's application, with one document of a z-stack opened and its
// main window shown, as when the viewer starts on a file.
struct UserApplication {
  UserApplication()
      : settings(QString::fromStdString(dir.file("defaults.ini")), QSettings::IniFormat),
        delegate(settings, platform, DefaultAppDelegateParts(platform)) {
    const std::string path = dir.file("stack.nd2");
    kvtest::WriteDocFile(path, kvtest::GreyDesc(64, 48, {{KV_EXP_ZSTACK, 4}}));
    doc = delegate.openDocumentWithContentsOfURL(QString::fromStdString(path), true);
  }

  kvtest::TempDir dir;
  QSettings settings;
  QtPlatformServices platform;
  AppDelegate delegate;
  HLVDocument* doc = nullptr;
};

// Chooses the window in the Window menu of the active window: Alt+W opens
// the menu, the window's number in it chooses it.
void ChooseInWindowMenu(const QWidget& window) {
  Press(Qt::Key_W, Qt::AltModifier);
  QWidget* menu = QApplication::activePopupWidget();
  ASSERT_NE(menu, nullptr);
  for (const QAction* item : menu->actions())
    if (item->text().endsWith(" " + window.windowTitle()) && item->text().startsWith('&')) {
      QTest::keyClick(menu, Qt::Key(Qt::Key_0 + item->text().mid(1, 1).toInt()));
      return;
    }
  ADD_FAILURE() << "no item for " << window.windowTitle().toStdString();
}

TEST(MinimizedWindow, CtrlMMinimizesTheFirstWindowBeforeAnyMenuOpened) {
  if (!kvtest::HasWindowManager())
    GTEST_SKIP() << "needs a window manager (CTest test views_window_placement)";
  UserApplication app;
  ASSERT_NE(app.doc, nullptr);
  ASSERT_EQ(app.doc->windowControllers().size(), 1u);
  QMainWindow* main = kvtest::WindowOf(*app.doc, ViewKind::Main);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(kvtest::Framed(*main));
  ASSERT_TRUE(Activate(*main));
  Press(Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(kvtest::ReachesWindowManagerState(*main, "Iconic"));
}

TEST(MinimizedWindow, ComesBackInItsStateFromTheViewShortcutAndTheWindowMenu) {
  if (!kvtest::HasWindowManager())
    GTEST_SKIP() << "needs a window manager (CTest test views_window_placement)";
  UserApplication app;
  ASSERT_NE(app.doc, nullptr);
  HLVDocument& doc = *app.doc;
  QMainWindow* main = kvtest::WindowOf(doc, ViewKind::Main);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(kvtest::Framed(*main));
  ASSERT_TRUE(Activate(*main));
  for (const Qt::Key shortcut : {Qt::Key_2, Qt::Key_3, Qt::Key_4})
    Press(shortcut, Qt::ControlModifier);

  struct View {
    ViewKind kind;
    Qt::Key shortcut;
    const char* name;
  };
  const View views[] = {{ViewKind::Main, Qt::Key_1, "main"},
                        {ViewKind::Sliced, Qt::Key_2, "sliced"},
                        {ViewKind::Tiled, Qt::Key_3, "tiled"},
                        {ViewKind::Volume, Qt::Key_4, "volume"}};
  for (const View& view : views) {
    QMainWindow* window = kvtest::WindowOf(doc, view.kind);
    ASSERT_NE(window, nullptr) << view.name;
    ASSERT_TRUE(kvtest::Framed(*window)) << view.name;
    // The user asks for it back from another window of the document.
    QMainWindow* other =
        kvtest::WindowOf(doc, view.kind == ViewKind::Main ? ViewKind::Sliced : ViewKind::Main);
    struct Way {
      const char* name;
      std::function<void()> ask;
    };
    const Way ways[] = {
        {"its view shortcut", [&] { Press(view.shortcut, Qt::ControlModifier); }},
        {"the Window menu", [&] { ChooseInWindowMenu(*window); }},
    };
    // The window manager's answers to a minimize race with the toolkit's
    // reading of them (a maximized state could be lost on about one minimize
    // in five), so each case is played a few rounds.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round)
      for (const bool maximized : {false, true})
        for (const Way& way : ways) {
          SCOPED_TRACE(std::string(maximized ? "maximized " : "normal ") + view.name +
                       " window, back by " + way.name + ", round " + std::to_string(round));
          if (maximized)
            window->showMaximized();
          else
            window->showNormal();
          ASSERT_TRUE(kvtest::ReachesShown(*window, maximized));
          const QSize size = kvtest::WindowManagerFrame(*window).size();
          ASSERT_TRUE(Activate(*window));
          Press(Qt::Key_M, Qt::ControlModifier);
          ASSERT_TRUE(kvtest::ReachesWindowManagerState(*window, "Iconic"));
          ASSERT_TRUE(Activate(*other));
          way.ask();
          ASSERT_TRUE(kvtest::ReachesShown(*window, maximized));
          EXPECT_FALSE(window->isMinimized());
          EXPECT_EQ(window->isMaximized(), maximized);
          EXPECT_TRUE(QTest::qWaitForWindowActive(window));
          EXPECT_EQ(kvtest::WindowManagerFrame(*window).size(), size);
        }
  }
}

}  // namespace
