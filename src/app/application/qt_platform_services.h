#pragma once

// The platform services of the documents on Qt: message boxes, the desktop's
// default applications, the home folder and the view windows. The main
// window is built in; the other view kinds are made by the makers
// registered for them (a kind without one is not available).

#include <functional>
#include <map>

#include "app/document/app_roles.h"

class QtPlatformServices final : public PlatformServices {
 public:
  using WindowMaker =
      std::function<std::unique_ptr<BaseViewWindowControllerProtocol>(HLVDocument&)>;

  int runAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons) override;
  bool openWithDefaultApplication(const std::string& path) override;
  std::string homeFolder() const override;
  std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) override;
  // Makes the windows of a view kind from now on.
  void setWindowMaker(ViewKind kind, WindowMaker maker);

 private:
  std::map<ViewKind, WindowMaker> m_makers;
};
