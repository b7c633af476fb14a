#pragma once

// The platform of the viewer's benchmarks: real main windows, no other
// view kinds, no alerts.

#include <memory>
#include <string>
#include <vector>

#include "app/document/app_roles.h"
#include "app/windows/main_view_window_controller.h"

namespace kvbench {

struct MainWindowPlatform final : PlatformServices {
  int runAlert(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return 0;
  }
  bool openWithDefaultApplication(const std::string&) override { return false; }
  std::string homeFolder() const override { return "/tmp"; }
  std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) override {
    if (kind != ViewKind::Main) return nullptr;
    return std::make_unique<MainViewWindowController>(document);
  }
};

}  // namespace kvbench
