// From the open of a one-plane file to the first paint of its main window:
// the document reads the plane, counts its histogram and sets the LUTs, the
// window is made, shown and painted with the plane's image at best fit, on
// Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. The file:
// 2048 x 2048 pixels, four 16-bit channels (12 bits used), zlib-compressed
// (argument 0) or raw (1), written by the library's writer.
//
// Beside it, first in the same run, its peer: a bare Qt window of the main
// window's size, made and shown until its first paint: what any window of
// that size costs before it shows anything. Counters of the document's
// run: "open_ms" (the document's open alone) and "of_bare" (the first-paint
// time over the bare window's measured just before). The CPU column is the
// process's (every thread's) CPU time, which a machine shared with other
// work changes far less than the time.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QSize>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/document/app_roles.h"
#include "app/document/hlv_document.h"
#include "app/windows/main_view_window_controller.h"
#include "main_window_platform.h"
#include "metadata/library_startup.h"
#include "playback_sample.h"

namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "first_paint_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone when static objects are.
  static auto* application = new QApplication(argc, argv);
  return *application;
}

// The one-plane file, written once a run.
const std::string& OnePlaneFile(bool raw) {
  static const std::string files[2] = {"/tmp/kv_first_paint_bench_zlib.nd2",
                                       "/tmp/kv_first_paint_bench_raw.nd2"};
  static bool written[2] = {false, false};
  const int k = raw ? 1 : 0;
  if (!written[k]) {
    InitLibraryAndRecordTemplates();
    std::remove(files[k].c_str());
    if (!kvbench::WriteFile(files[k], raw, 1)) std::abort();
    written[k] = true;
  }
  return files[k];
}

// Notes the first paint event the widget receives; the event loop returns
// once that paint, and the rest of its window's, is done.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
  void waitForPaint() {
    while (!painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  bool painted = false;
};

// A document of the file with its main window made (not shown), and the
// time its open took; no window when either cannot be had.
struct Opened {
  std::unique_ptr<HLVDocument> doc;
  MainViewWindowController* window = nullptr;
  double openSeconds = 0.0;
};

Opened OpenWithWindow(const std::string& file, const DocumentEnvironment& environment) {
  Opened opened;
  QElapsedTimer clock;
  clock.start();
  opened.doc = std::make_unique<HLVDocument>(environment);
  if (!opened.doc->readFromURL(file, kND2DocumentType, nullptr)) return opened;
  opened.openSeconds = double(clock.nsecsElapsed()) * 1e-9;
  opened.doc->makeWindowControllers();
  if (!opened.doc->windowControllers().empty())
    opened.window =
        dynamic_cast<MainViewWindowController*>(opened.doc->windowControllers()[0].get());
  return opened;
}

// The main window's size, for the bare window.
QSize MainWindowSize() {
  static const QSize size = [] {
    kvbench::MainWindowPlatform platform;
    DocumentEnvironment environment;
    environment.platform = &platform;
    const Opened opened = OpenWithWindow(OnePlaneFile(false), environment);
    if (opened.window == nullptr) std::abort();
    return opened.window->window()->size();
  }();
  return size;
}

// The bare window's first paint in this run, for the document's ratio.
double g_bareSeconds = 0.0;

void BM_BareWindowFirstPaint(benchmark::State& state) {
  Application();
  const QSize size = MainWindowSize();
  double total = 0.0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    QWidget window;
    window.resize(size);
    PaintWatch watch(window);
    window.show();
    watch.waitForPaint();
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    state.SetIterationTime(seconds);
    total += seconds;
  }
  g_bareSeconds = total / double(state.iterations());
}
BENCHMARK(BM_BareWindowFirstPaint)
    ->Iterations(50)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_OnePlaneFileFirstPaint(benchmark::State& state) {
  Application();
  const bool raw = state.range(0) != 0;
  const std::string& file = OnePlaneFile(raw);
  kvbench::MainWindowPlatform platform;
  DocumentEnvironment environment;
  environment.platform = &platform;
  double total = 0.0;
  double open = 0.0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    Opened opened = OpenWithWindow(file, environment);
    if (opened.window == nullptr) {
      state.SkipWithError("cannot open the sample with a main window");
      return;
    }
    PaintWatch watch(*opened.window->imageView());
    opened.window->showWindow();
    watch.waitForPaint();
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    state.SetIterationTime(seconds);
    total += seconds;
    open += opened.openSeconds;
    opened.doc.reset();
    QApplication::processEvents();
  }
  const double iterations = double(state.iterations());
  state.counters["open_ms"] = open * 1e3 / iterations;
  if (g_bareSeconds > 0.0) state.counters["of_bare"] = total / iterations / g_bareSeconds;
}
BENCHMARK(BM_OnePlaneFileFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
