#pragma once

// What the dialogs ask of the platform beyond their own controls: modal
// alerts and the choice of a folder. Qt implements it
// (app/platform/qt_dialog_services.h); tests put fakes there.

#include <string>
#include <vector>

class DialogServices {
 public:
  virtual ~DialogServices() = default;
  // A modal critical alert with the title, the message and the buttons (the
  // first is the default); the index of the button chosen.
  virtual int runCriticalAlert(const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons) = 0;
  // An open panel that chooses one folder (folders can be created), starting
  // in start; false when the user cancels.
  virtual bool chooseFolder(const std::string& start, std::string* chosen) = 0;
};
