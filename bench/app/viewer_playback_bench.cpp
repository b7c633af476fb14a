// The viewer itself: the main window of a document over the raw playback
// file (2048 x 2048, 4 channels of 16 bits, 20 frames) plays 50 positions
// of its time loop, driven by its loop bar's own playback timer (100
// positions per second asked for), on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Each position is read, converted, set on
// the image view and painted at the window's best-fit zoom. The counter
// "positions_per_second" is the figure; the LUT panel is hidden, as it is
// when the viewer starts.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "app/document/app_roles.h"
#include "app/document/hlv_document.h"
#include "app/windows/main_view_window_controller.h"
#include "app/windows/nd_control.h"
#include "playback_sample.h"

namespace {

constexpr int kPositions = 50;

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

QApplication& Application() {
  static int argc = 1;
  static char name[] = "viewer_playback_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

void BM_ViewerPlaysRawFile(benchmark::State& state) {
  QApplication& application = Application();
  const std::string& file = kvbench::SampleFile(true);
  MainWindowPlatform platform;
  DocumentEnvironment environment;
  environment.platform = &platform;
  HLVDocument doc(environment);
  if (!doc.readFromURL(file, kND2DocumentType, nullptr)) {
    state.SkipWithError("cannot open the sample");
    return;
  }
  doc.makeWindowControllers();
  auto* window = doc.windowControllers().empty()
                     ? nullptr
                     : dynamic_cast<MainViewWindowController*>(doc.windowControllers()[0].get());
  if (window == nullptr || window->ndControlView() == nullptr) {
    state.SkipWithError("no main window with a loop bar");
    return;
  }
  window->showWindow();
  application.processEvents();
  NDControl& bar = *window->ndControlView();
  int played = 0;
  double total = 0.0;
  for (auto _ : state) {
    // One pass through the file first: the page cache and the buffers.
    const auto play = [&](int positions) {
      int seen = 0;
      int32_t last = doc.ndControlData().loops[0].loopPos;
      bar.playbackStart(0);
      while (seen < positions) {
        application.processEvents(QEventLoop::WaitForMoreEvents);
        const int32_t now = doc.ndControlData().loops[0].loopPos;
        if (now != last) ++seen;
        last = now;
      }
      bar.playbackStop();
    };
    play(int(kvbench::kFrames));
    QElapsedTimer clock;
    clock.start();
    play(kPositions);
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    state.SetIterationTime(seconds);
    played += kPositions;
    total += seconds;
  }
  state.counters["positions_per_second"] = total > 0.0 ? played / total : 0.0;
}
BENCHMARK(BM_ViewerPlaysRawFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
