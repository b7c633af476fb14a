#pragma once

// Playback through the document alone, as the main window's loop bar drives
// it without a window: a position change of the time loop up to the
// display image, into an image made at every position (as a caller of the
// document's image gets it). Shared by the pipeline's benchmark and the
// viewer's, which sets its rate beside the real window's in the same run.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/document/hlv_document.h"
#include "app/document/plane_read_ahead.h"
#include "lut/histo.h"
#include "lut/row_bands.h"
#include "playback_sample.h"

namespace kvbench {

// The application around the document: the LUT panel, when shown, draws
// the histogram of the current plane whenever the position moves.
class PanelApp final : public AppDelegateRole {
 public:
  bool synchronizeViewEnabled() const override { return false; }
  void updateLUTsPanel() override {
    if (shown && document != nullptr) benchmark::DoNotOptimize(document->histogram()->pHisto);
  }
  bool getLUTsPanelVisibility() const override { return shown; }
  HLVDocument* document = nullptr;
  bool shown = false;
};

// Threads for a run of `cores` (0: the machine's), set back when it ends.
class CoreLimit {
 public:
  explicit CoreLimit(int64_t cores) {
    kv::detail::SetMixThreadLimit(static_cast<uint32_t>(cores));
    PlaneReadAhead::SetWorkerCount(cores > 0 ? static_cast<int32_t>(cores - 1) : -1);
  }
  ~CoreLimit() {
    kv::detail::SetMixThreadLimit(0);
    PlaneReadAhead::SetWorkerCount(-1);
  }
};

// The process's peak resident memory from now on (Linux: the kernel's
// high-water mark is set back to what is resident now).
inline void ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident memory in MiB since the last reset, 0 when
// it cannot be read.
inline double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// CPU time of the whole process (all its threads) in seconds: on a
// machine shared with other work it tells the work a position costs,
// whatever share of the cores the process gets.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Plays the sample (raw or zlib) through a document, with the LUT panel
// shown or hidden, on `cores` cores; counters "fps" (positions a second),
// "threads", "cpu_ms" (process CPU time a position) and "peak_rss_mib"
// (the process while it played). Answers the positions a second of the
// timed loop.
inline double PlayPipeline(benchmark::State& state, bool raw, bool panel, int64_t cores) {
  const CoreLimit limit(cores);
  ResetPeakResident();
  PanelApp app;
  app.shown = panel;
  DocumentEnvironment environment;
  environment.appDelegate = &app;
  HLVDocument doc(environment);
  app.document = &doc;
  if (!doc.readFromURL(SampleFile(raw), kND2DocumentType, nullptr)) {
    state.SkipWithError("cannot open the sample");
    return 0.0;
  }
  // The timer of the time loop's bar drives playback.
  doc.ndControlData().playingLoopIdx = 0;
  int32_t position = 0;
  const auto tick = [&] {
    position = (position + 1) % int32_t(kFrames);
    doc.moveOnExperimentAxis(0, position);
    RgbaImage image = doc.imageAtSequenceIndex(doc.sequenceIndex(), false);
    benchmark::DoNotOptimize(image.pixels.get());
  };
  for (uint32_t k = 0; k < kFrames; ++k) tick();  // the page cache, the buffers
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) tick();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0)
    state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu) * 1e3 / double(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = kv::detail::GetMixThreadCount();
  state.counters["peak_rss_mib"] = PeakResidentMiB();
  return seconds.count() > 0.0 ? double(state.iterations()) / seconds.count() : 0.0;
}

}  // namespace kvbench
