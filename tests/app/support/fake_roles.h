#pragma once

// Fakes of the application around a document: the application delegate,
// the platform services, view windows and their loop navigation bars. Each
// records what it was asked.

#include <memory>
#include <string>
#include <vector>

#include "app/document/app_roles.h"
#include "app/document/synchro_data.h"
#include "app/document/view_roles.h"

namespace kvtest {

struct FakeNDControl final : NDControlProtocol {
  // Each call only bumps its counter; nothing else reacts.
  void updatePosFromData() override { ++positionUpdates; }
  void updatePlayingStateFromData() override { ++playingUpdates; }
  void playbackStop() override { ++stops; }
  int positionUpdates = 0;
  int playingUpdates = 0;
  int stops = 0;
};

struct FakeWindow final : BaseViewWindowControllerProtocol {
  explicit FakeWindow(ViewKind kind = ViewKind::Main, bool withControl = true) : kind(kind) {
    // With withControl false, control stays null, so ndControl answers null, as for a window
    // without a navigation bar.
    if (withControl) control = std::make_unique<FakeNDControl>();
  }
  ViewKind viewKind() const override { return kind; }
  NDControlProtocol* ndControl() override { return control.get(); }
  void updateFromDocument() override { ++updates; }
  bool setViewPosition(const SynchroData& data) override {
    ++positionsReceived;
    // Reports a change only when the data carries kSyncBinary and the test has set
    // changesOnBinary; every call is counted either way.
    return data.has(kSyncBinary) && changesOnBinary;
  }
  // Always writes kSyncBinary = 1, so a position taken from this window carries the key that
  // setViewPosition reacts to.
  void getViewPosition(SynchroData& data) override { data.set(kSyncBinary, 1); }
  void viewChanged() override { ++viewChanges; }
  void showWindow() override { ++shown; }

  ViewKind kind;
  std::unique_ptr<FakeNDControl> control;
  bool changesOnBinary = false;
  int updates = 0;
  int positionsReceived = 0;
  int viewChanges = 0;
  int shown = 0;
};

struct FakeAppDelegate final : AppDelegateRole {
  bool synchronizeViewEnabled() const override { return synchronize; }
  void updateLUTsPanel() override { ++panelUpdates; }
  bool getLUTsPanelVisibility() const override { return panelVisible; }
  void toggleVisibilityForLUTsPanel() override { ++panelToggles; }
  void channelChanged() override { ++channelChanges; }
  void ImageInformation() override { ++informationRequests; }
  bool synchronize = false;
  bool panelVisible = false;
  int panelUpdates = 0;
  int panelToggles = 0;
  int channelChanges = 0;
  int informationRequests = 0;
};

struct FakePlatform final : PlatformServices {
  int runAlert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons) override {
    // Title and message are kept as one "title|message" string, with the buttons in a parallel
    // list, index for index.
    alerts.push_back(title + "|" + message);
    alertButtons.push_back(buttons);
    // Scripted answers are used front first, one per alert, and once they run out every alert gets
    // answer; answers {1, 2} with answer 0 give 1, 2, 0, 0.
    if (answers.empty()) return answer;
    const int next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  bool openWithDefaultApplication(const std::string& path) override {
    opened.push_back(path);
    // Records the path and reports success without opening anything.
    return true;
  }
  std::string homeFolder() const override { return home; }
  std::unique_ptr<BaseViewWindowControllerProtocol> makeWindowController(ViewKind kind,
                                                                         HLVDocument&) override {
    auto window = std::make_unique<FakeWindow>(kind);
    // The caller takes ownership of the window; made keeps only raw pointers, which stay usable
    // only while the owner keeps the window.
    made.push_back(window.get());
    return window;
  }

  int answer = 0;
  std::vector<int> answers;  // given first, one an alert, before answer
  std::string home;
  std::vector<std::string> alerts;
  std::vector<std::vector<std::string>> alertButtons;
  std::vector<std::string> opened;
  std::vector<FakeWindow*> made;
};

// A document environment of fakes.
struct FakeApplication {
  DocumentController documents;
  FakeAppDelegate delegate;
  FakePlatform platform;
  // The environment points into these members, so the FakeApplication must outlive every document
  // opened with it.
  DocumentEnvironment environment() { return {&documents, &delegate, &platform}; }
};

}  // namespace kvtest
