#pragma once

// The top-level window of a view window controller. It tells its
// controller when it becomes the active (main) window, when it closes and
// when its content view changes size; after a close, the window's
// controller is dropped from its document once the close has finished
// (which closes the document when that was its last window). Keys that no
// control of the window took go to its loop bar, so that Space plays and
// the arrows step wherever the focus is.

#include <QMainWindow>

class BaseViewWindowController;

class ViewWindow final : public QMainWindow {
 public:
  explicit ViewWindow(BaseViewWindowController& controller);
  BaseViewWindowController& controller() const { return m_controller; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  BaseViewWindowController& m_controller;
};
