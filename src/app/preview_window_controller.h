#pragma once

// A plain window that shows the document's current plane at full size in a
// scroll area; it stands in for the main view window.

#include <memory>

#include "app/view_roles.h"

class HLVDocument;
class QLabel;
class QScrollArea;

class PreviewWindowController final : public BaseViewWindowControllerProtocol {
 public:
  explicit PreviewWindowController(HLVDocument& document);
  ~PreviewWindowController() override;

  ViewKind viewKind() const override { return ViewKind::Main; }
  NDControlProtocol* ndControl() override { return nullptr; }
  void updateFromDocument() override;
  bool setViewPosition(const SynchroData&) override { return false; }
  void getViewPosition(SynchroData&) override {}
  void viewChanged() override {}
  void showWindow() override;

  // The label that shows the image (for the tests).
  QLabel* imageLabel() const { return m_label; }

 private:
  HLVDocument& m_document;
  std::unique_ptr<QScrollArea> m_window;
  QLabel* m_label;  // owned by the scroll area
};
