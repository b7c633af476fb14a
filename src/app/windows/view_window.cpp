/*
 * Passes the window's activation, close and key events to its controller. A close is reported at
 * once, and the document controller is told of it on a later turn of the event loop.
 */
#include "app/windows/view_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "app/document/hlv_document.h"
#include "app/windows/base_view_window_controller.h"
#include "app/windows/nd_control.h"

ViewWindow::ViewWindow(BaseViewWindowController& controller) : m_controller(controller) {}

void ViewWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // A close that a handler refused leaves the controller untold.
  if (!event->isAccepted()) return;
  m_controller.windowWillClose();
  // The controller owns this window: it is dropped once the close is over,
  // and only while the window still exists (its document then does too).
  QPointer<ViewWindow> window(this);
  // The zero-delay shot with qApp as context runs after closeEvent returns; the guard skips it if
  // the window was destroyed meanwhile.
  QTimer::singleShot(0, qApp, [window] {
    if (!window) return;
    BaseViewWindowController& controller = window->controller();
    HLVDocument& document = controller.document();
    if (DocumentController* documents = document.environment().documentController)
      documents->windowDidClose(&document, &controller);
  });
}

void ViewWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    m_controller.windowDidBecomeMain();
}

void ViewWindow::keyPressEvent(QKeyEvent* event) {
  NDControl* bar = m_controller.ndControlView();
  // The loop bar sees the key first; only keys it declines reach QMainWindow.
  if (bar != nullptr && bar->navigationKey(*event)) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}
