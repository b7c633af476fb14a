#pragma once

// The dialogs' platform services on Qt: message boxes and the folder
// chooser, parented to a window (or none).

#include "app/platform/dialog_services.h"

class QWidget;

class QtDialogServices final : public DialogServices {
 public:
  explicit QtDialogServices(QWidget* parent = nullptr) : m_parent(parent) {}
  int runCriticalAlert(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons) override;
  bool chooseFolder(const std::string& start, std::string* chosen) override;

 private:
  QWidget* m_parent;
};
