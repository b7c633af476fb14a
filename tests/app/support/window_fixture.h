#pragma once

// Real view windows for the window tests: documents over fixture files with
// their main window made and shown (Qt's offscreen platform), in an
// application of fakes whose platform makes real main windows.

#include <memory>
#include <string>
#include <vector>

#include "app/windows/main_view_window_controller.h"
#include "support/fake_roles.h"
#include "support/open_document.h"

namespace kvtest {

// Makes real main windows and records alerts.
struct WindowPlatform final : PlatformServices {
  int runAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons) override;
  bool openWithDefaultApplication(const std::string&) override { return true; }
  std::string homeFolder() const override { return "/nonexistent"; }
  std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(
      ViewKind kind, HLVDocument& document) override;

  int answer = 0;
  std::vector<std::string> alerts;
};

struct WindowApplication {
  DocumentController documents;
  FakeAppDelegate delegate;
  WindowPlatform platform;
  DocumentEnvironment environment() { return {&documents, &delegate, &platform}; }
};

// The document's main window, made by the document and shown.
MainViewWindowController* ShowMainWindow(HLVDocument& document);

// A mono 8-bit description (display values are the stored samples once
// the document's LUTs are off).
DocFileDesc GreyDesc(uint32_t width, uint32_t height,
                     std::vector<std::pair<int32_t, uint32_t>> loops = {});
// The stored sample of a mono 8-bit document.
uint8_t StoredGrey(const HLVDocument& document, uint32_t seq, uint32_t x, uint32_t y);
// The grey of the image the window shows (image pixels).
uint8_t ShownGrey(const MainViewWindowController& window, int x, int y);
// The grey drawn on screen at the centre of an image pixel.
uint8_t DrawnGrey(const MainViewWindowController& window, int x, int y);
// Runs the event loop for about ms milliseconds.
void Spin(int ms);

}  // namespace kvtest
