#pragma once

// The platform services of the documents on Qt: message boxes, the desktop's
// default applications, the home folder and the view windows.

#include "app/app_roles.h"

class QtPlatformServices final : public PlatformServices {
 public:
  int runAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons) override;
  bool openWithDefaultApplication(const std::string& path) override;
  std::string homeFolder() const override;
  std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) override;
};
