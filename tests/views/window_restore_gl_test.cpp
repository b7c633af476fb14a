// A minimized view window comes back, active and as large as it was, when
// the user asks for it again: from its document's other view with the
// view's shortcut, or from the Window menu, on a desktop whose window
// manager iconifies it. The minimize shortcut works from the first window
// on.

#include <gtest/gtest.h>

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

TEST(MinimizedWindow, ComesBackFromTheViewShortcutAndTheWindowMenu) {
  if (!kvtest::HasWindowManager())
    GTEST_SKIP() << "needs a window manager (CTest test views_window_placement)";
  UserApplication app;
  HLVDocument* doc = app.doc;
  ASSERT_NE(doc, nullptr);
  QMainWindow* main = kvtest::WindowOf(*doc, ViewKind::Main);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(kvtest::Framed(*main));
  ASSERT_TRUE(Activate(*main));
  Press(Qt::Key_2, Qt::ControlModifier);
  QMainWindow* sliced = kvtest::WindowOf(*doc, ViewKind::Sliced);
  ASSERT_NE(sliced, nullptr);
  ASSERT_TRUE(kvtest::Framed(*sliced));

  struct Way {
    const char* name;
    std::function<void()> ask;
  };
  const Way ways[] = {
      {"Ctrl+1 in the sliced view", [] { Press(Qt::Key_1, Qt::ControlModifier); }},
      // Alt+W opens the Window menu; 1 chooses its first window, the main one.
      {"the Window menu",
       [] {
         Press(Qt::Key_W, Qt::AltModifier);
         QWidget* menu = QApplication::activePopupWidget();
         ASSERT_NE(menu, nullptr);
         QTest::keyClick(menu, Qt::Key_1);
       }},
  };
  const QSize size = main->frameGeometry().size();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Each way starts from the main window shown.
    main->showNormal();
    ASSERT_TRUE(kvtest::ReachesWindowManagerState(*main, "Normal"));
    ASSERT_TRUE(Activate(*main));
    Press(Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(kvtest::ReachesWindowManagerState(*main, "Iconic"));
    ASSERT_TRUE(Activate(*sliced));
    way.ask();
    EXPECT_TRUE(kvtest::ReachesWindowManagerState(*main, "Normal"));
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(main->frameGeometry().size(), size);
  }
}

}  // namespace
