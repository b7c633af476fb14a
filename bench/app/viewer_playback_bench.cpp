// The viewer itself: the main window of a document over the raw playback
// file (2048 x 2048, 4 channels of 16 bits, 20 frames) plays 50 positions
// of its time loop, driven by its loop bar's own playback timer (1000
// positions per second asked for, so that the timer is not what bounds the
// rate), on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Each position is read, converted, set on
// the image view and painted at the window's best-fit zoom. The LUT panel
// is hidden, as it is when the viewer starts.
//
// Beside it, first in the same run, its peer: the same playback through the
// document alone (BM_PipelinePlaysRawFile, the pipeline of
// playback_pipeline_bench on all cores). Counters of the window:
// "positions_per_second", "of_pipeline" (that rate over the pipeline's
// measured just before), and the split of a position's time in ms: "slot_ms"
// (the loop bar's timer slot: the position change and the image drawn),
// "paint_ms" (the window's painting), "other_ms" (other events and waiting
// for the timer); "cpu_ms" is the process's CPU time a position (as the
// pipeline's), which a machine shared with other work changes far less.
// "peak_rss_mib" of each is the peak resident memory of a process of its
// own that plays the same way (the program run again as
// "viewer_playback_bench --peak-of pipeline|window").

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/document/app_roles.h"
#include "app/document/hlv_document.h"
#include "app/windows/main_view_window_controller.h"
#include "app/windows/nd_control.h"
#include "main_window_platform.h"
#include "playback_pipeline.h"

namespace {

constexpr int kPositions = 50;
constexpr int32_t kAskedRate = 1000;  // positions a second asked of the timer

// The application, timing the events it delivers (the outermost ones: a
// paint delivered within an update request counts once) by kind.
class TimedApplication final : public QApplication {
 public:
  TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    if (m_depth > 0) return QApplication::notify(receiver, event);
    const QEvent::Type type = event->type();
    QElapsedTimer clock;
    clock.start();
    ++m_depth;
    const bool handled = QApplication::notify(receiver, event);
    --m_depth;
    const qint64 spent = clock.nsecsElapsed();
    if (type == QEvent::Timer)
      timerNs += spent;
    else if (type == QEvent::UpdateRequest || type == QEvent::Paint)
      paintNs += spent;
    return handled;
  }
  void resetTimes() { timerNs = paintNs = 0; }
  qint64 timerNs = 0;
  qint64 paintNs = 0;

 private:
  int m_depth = 0;
};

TimedApplication& Application() {
  static int argc = 1;
  static char name[] = "viewer_playback_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone when static objects are.
  static auto* application = new TimedApplication(argc, argv);
  return *application;
}

// The main window of a document over the raw sample, shown; its loop bar
// plays kAskedRate positions a second from Start() on.
class PlayingWindow {
 public:
  explicit PlayingWindow(TimedApplication& application)
      : m_application(application), m_doc(Environment(m_platform)) {
    if (!m_doc.readFromURL(kvbench::SampleFile(true), kND2DocumentType, nullptr)) {
      m_problem = "cannot open the sample";
      return;
    }
    m_doc.makeWindowControllers();
    auto* window =
        m_doc.windowControllers().empty()
            ? nullptr
            : dynamic_cast<MainViewWindowController*>(m_doc.windowControllers()[0].get());
    if (window == nullptr || window->ndControlView() == nullptr) {
      m_problem = "no main window with a loop bar";
      return;
    }
    window->showWindow();
    application.processEvents();
    m_bar = window->ndControlView();
    m_doc.ndControlData().loops[0].loopPlayingFPS = kAskedRate;
  }
  // Null when the window plays.
  const char* Problem() const { return m_problem; }
  void Start() { m_bar->playbackStart(0); }
  void Stop() { m_bar->playbackStop(); }
  // Returns once the loop has moved `positions` times.
  void Wait(int positions) {
    int seen = 0;
    int32_t last = m_doc.ndControlData().loops[0].loopPos;
    while (seen < positions) {
      m_application.processEvents(QEventLoop::WaitForMoreEvents);
      const int32_t now = m_doc.ndControlData().loops[0].loopPos;
      if (now != last) ++seen;
      last = now;
    }
  }

 private:
  static DocumentEnvironment Environment(kvbench::MainWindowPlatform& platform) {
    DocumentEnvironment environment;
    environment.platform = &platform;
    return environment;
  }

  TimedApplication& m_application;
  kvbench::MainWindowPlatform m_platform;
  HLVDocument m_doc;
  NDControl* m_bar = nullptr;
  const char* m_problem = nullptr;
};

// The pipeline's rate in this run, for the window's ratio.
double g_pipelinePositionsPerSecond = 0.0;

void BM_PipelinePlaysRawFile(benchmark::State& state) {
  g_pipelinePositionsPerSecond = kvbench::PlayPipeline(state, true, false, 0);
  state.counters["positions_per_second"] = g_pipelinePositionsPerSecond;
  kvbench::CountPeakOfOwnProcess(state, {"pipeline"});
}
BENCHMARK(BM_PipelinePlaysRawFile)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ViewerPlaysRawFile(benchmark::State& state) {
  TimedApplication& application = Application();
  PlayingWindow window(application);
  if (window.Problem() != nullptr) {
    state.SkipWithError(window.Problem());
    return;
  }
  int played = 0;
  double total = 0.0;
  qint64 timerNs = 0, paintNs = 0;
  double cpu = 0.0;
  for (auto _ : state) {
    // Playback starts, and one pass through the file warms the page cache
    // and the buffers; the next positions of the same playback are timed.
    window.Start();
    window.Wait(int(kvbench::kFrames));
    QElapsedTimer clock;
    application.resetTimes();
    const double cpuStart = kvbench::ProcessCpuSeconds();
    clock.start();
    window.Wait(kPositions);
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    cpu += kvbench::ProcessCpuSeconds() - cpuStart;
    window.Stop();
    state.SetIterationTime(seconds);
    played += kPositions;
    total += seconds;
    timerNs += application.timerNs;
    paintNs += application.paintNs;
  }
  const double rate = total > 0.0 ? played / total : 0.0;
  state.counters["positions_per_second"] = rate;
  if (g_pipelinePositionsPerSecond > 0.0)
    state.counters["of_pipeline"] = rate / g_pipelinePositionsPerSecond;
  if (played > 0) {
    const double slot = double(timerNs) * 1e-6 / played;
    const double paint = double(paintNs) * 1e-6 / played;
    state.counters["slot_ms"] = slot;
    state.counters["paint_ms"] = paint;
    state.counters["other_ms"] = total * 1e3 / played - slot - paint;
    state.counters["cpu_ms"] = cpu * 1e3 / played;
  }
  kvbench::CountPeakOfOwnProcess(state, {"window"});
}
BENCHMARK(BM_ViewerPlaysRawFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// In a process of its own: the window plays a pass through the file and
// the positions of one timed run, then prints the process's peak.
int PrintPeakOfWindow() {
  PlayingWindow window(Application());
  if (window.Problem() != nullptr) return 1;
  window.Start();
  window.Wait(int(kvbench::kFrames) + kPositions);
  window.Stop();
  return kvbench::PrintPeakResident();
}

}  // namespace

// The benchmarks, or the peak of the pipeline's or the window's playback in
// this process alone.
int main(int argc, char** argv) {
  return kvbench::BenchmarkMain(argc, argv, [](const std::vector<std::string>& names) {
    if (names == std::vector<std::string>{"pipeline"})
      return kvbench::PrintPeakOfPlayback(true, false, 0);
    if (names == std::vector<std::string>{"window"}) return PrintPeakOfWindow();
    return 1;
  });
}
