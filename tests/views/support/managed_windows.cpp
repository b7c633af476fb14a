#include "support/managed_windows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMargins>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <functional>

#include "app/document/hlv_document.h"
#include "app/windows/base_view_window_controller.h"

namespace kvtest {

namespace {

constexpr int kWaitMs = 10000;

// Runs the event loop until the condition holds; false when it does not
// after ten seconds.
bool Settles(const std::function<bool()>& condition) {
  const QDeadlineTimer deadline(kWaitMs);
  while (!deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (condition()) return true;
  }
  return false;
}

// What xprop prints of one property of the window; empty when it fails.
// The event loop runs meanwhile, as in an application waiting for the
// user, so that the window manager's answers are read as they come.
QString WindowProperty(const QWidget& window, const QString& property) {
  QProcess xprop;
  xprop.start(qEnvironmentVariable("KV_XPROP", "xprop"),
              {"-id", QString::number(window.winId()), property});
  const QDeadlineTimer deadline(kWaitMs);
  while (xprop.state() != QProcess::NotRunning && !deadline.hasExpired())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (xprop.state() != QProcess::NotRunning || xprop.exitStatus() != QProcess::NormalExit)
    return QString();
  return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

// Runs the event loop a little longer, for a frame's final geometry to come
// back from the window manager.
void SettleFrame() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

bool HasWindowManager() {
  return !qEnvironmentVariableIsEmpty("KV_WINDOW_MANAGER");
}

bool Framed(const QWidget& window) {
  if (!Settles(
          [&] { return window.isVisible() && window.frameGeometry().size() != window.size(); }))
    return false;
  SettleFrame();
  return true;
}

QMainWindow* WindowOf(HLVDocument& document, ViewKind kind) {
  for (const auto& controller : document.windowControllers())
    if (controller->viewKind() == kind)
      if (auto* view = dynamic_cast<BaseViewWindowController*>(controller.get()))
        return view->window();
  return nullptr;
}

QString WindowManagerState(const QWidget& window) {
  static const QRegularExpression state("window state: (\\w+)");
  const QRegularExpressionMatch match = state.match(WindowProperty(window, "WM_STATE"));
  return match.hasMatch() ? match.captured(1) : QString();
}

QStringList NetWindowStates(const QWidget& window) {
  static const QRegularExpression atom("_NET_WM_STATE_\\w+");
  QStringList states;
  for (const QRegularExpressionMatch& match :
       atom.globalMatch(WindowProperty(window, "_NET_WM_STATE")))
    states.append(match.captured());
  return states;
}

QRect WindowManagerFrame(const QWidget& window) {
  // Left, right, top, bottom.
  static const QRegularExpression extents("= (\\d+), (\\d+), (\\d+), (\\d+)");
  const QRegularExpressionMatch match = extents.match(WindowProperty(window, "_NET_FRAME_EXTENTS"));
  if (!match.hasMatch()) return window.geometry();
  const auto side = [&](int i) { return match.captured(i).toInt(); };
  return window.geometry().marginsAdded(QMargins(side(1), side(3), side(2), side(4)));
}

bool ReachesWindowManagerState(const QWidget& window, const QString& state) {
  return Settles([&] { return WindowManagerState(window) == state; });
}

bool ReachesShown(const QWidget& window, bool maximized) {
  if (!Settles([&] {
        const QStringList states = NetWindowStates(window);
        return states.contains("_NET_WM_STATE_MAXIMIZED_VERT") == maximized &&
               states.contains("_NET_WM_STATE_MAXIMIZED_HORZ") == maximized &&
               WindowManagerState(window) == "Normal" &&
               (WindowManagerFrame(window) == window.screen()->availableGeometry()) == maximized;
      }))
    return false;
  SettleFrame();
  return true;
}

}  // namespace kvtest
