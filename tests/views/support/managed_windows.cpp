#include "support/managed_windows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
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

}  // namespace

bool HasWindowManager() {
  return !qEnvironmentVariableIsEmpty("KV_WINDOW_MANAGER");
}

bool Framed(const QWidget& window) {
  if (!Settles(
          [&] { return window.isVisible() && window.frameGeometry().size() != window.size(); }))
    return false;
  // A little longer, for the frame's final position to come back.
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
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
  QProcess xprop;
  xprop.start(qEnvironmentVariable("KV_XPROP", "xprop"),
              {"-id", QString::number(window.winId()), "WM_STATE"});
  if (!xprop.waitForFinished(kWaitMs)) return QString();
  static const QRegularExpression state("window state: (\\w+)");
  const QRegularExpressionMatch match =
      state.match(QString::fromLocal8Bit(xprop.readAllStandardOutput()));
  return match.hasMatch() ? match.captured(1) : QString();
}

bool ReachesWindowManagerState(const QWidget& window, const QString& state) {
  return Settles([&] { return WindowManagerState(window) == state; });
}

}  // namespace kvtest
