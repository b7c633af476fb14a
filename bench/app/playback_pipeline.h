#pragma once

// Playback through the document alone, as the main window's loop bar drives
// it without a window: a position change of the time loop up to the
// display image, into an image made at every position (as a caller of the
// document's image gets it). Shared by the pipeline's benchmark and the
// viewer's, which sets its rate beside the real window's in the same run.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "app/document/hlv_document.h"
#include "app/document/plane_read_ahead.h"
#include "lut/histo.h"
#include "lut/row_bands.h"
#include "own_process_peak.h"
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

// CPU time of the whole process (all its threads) in seconds: on a
// machine shared with other work it tells the work a position costs,
// whatever share of the cores the process gets.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The sample (raw or zlib) played through a document, with the LUT panel
// shown or hidden, on `cores` cores: Tick() moves the time loop's position
// on, as the timer of the loop bar does, and draws the image there.
class Playback {
 public:
  Playback(bool raw, bool panel, int64_t cores) : m_limit(cores), m_doc(Environment(m_app)) {
    m_app.shown = panel;
    m_app.document = &m_doc;
    m_opened = m_doc.readFromURL(SampleFile(raw), kND2DocumentType, nullptr);
    m_doc.ndControlData().playingLoopIdx = 0;
  }
  bool Opened() const { return m_opened; }
  void Tick() {
    m_position = (m_position + 1) % int32_t(kFrames);
    m_doc.moveOnExperimentAxis(0, m_position);
    RgbaImage image = m_doc.imageAtSequenceIndex(m_doc.sequenceIndex(), false);
    benchmark::DoNotOptimize(image.pixels.get());
  }
  // One pass through the file: the page cache, the buffers.
  void Warm() {
    for (uint32_t k = 0; k < kFrames; ++k) Tick();
  }

 private:
  static DocumentEnvironment Environment(PanelApp& app) {
    DocumentEnvironment environment;
    environment.appDelegate = &app;
    return environment;
  }

  CoreLimit m_limit;
  PanelApp m_app;
  HLVDocument m_doc;
  int32_t m_position = 0;
  bool m_opened = false;
};

// Plays the sample as Playback does; counters "fps" (positions a second),
// "threads" and "cpu_ms" (process CPU time a position). Answers the
// positions a second of the timed loop.
inline double PlayPipeline(benchmark::State& state, bool raw, bool panel, int64_t cores) {
  Playback playback(raw, panel, cores);
  if (!playback.Opened()) {
    state.SkipWithError("cannot open the sample");
    return 0.0;
  }
  playback.Warm();
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) playback.Tick();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0)
    state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpu) * 1e3 / double(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = kv::detail::GetMixThreadCount();
  return seconds.count() > 0.0 ? double(state.iterations()) / seconds.count() : 0.0;
}

// Positions a process of its own plays after the first pass for its peak.
constexpr uint32_t kPeakPositions = 3 * kFrames;

// In a process of its own: plays the sample as Playback does and prints the
// process's peak resident memory (own_process_peak.h). 0 when printed.
inline int PrintPeakOfPlayback(bool raw, bool panel, int64_t cores) {
  Playback playback(raw, panel, cores);
  if (!playback.Opened()) return 1;
  playback.Warm();
  for (uint32_t k = 0; k < kPeakPositions; ++k) playback.Tick();
  return PrintPeakResident();
}

}  // namespace kvbench
