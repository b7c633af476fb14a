// Playback through the document: a position change of the time loop up to
// the RGBA image the main window shows, on a 2048 x 2048, 4-channel,
// 16-bit (12 bits used), 20-frame file, raw and zlib-compressed, read from
// the page cache. Beside it in the same run, each stage alone: the plane
// read through a reader of its own, the display conversion of a plane in
// memory into a buffer made once, and the histogram the LUT panel shows.
//
// BM_Playback arguments: file (0 raw, 1 zlib), LUT panel (0 hidden, 1
// shown: the panel then draws the histogram of every plane), cores (the
// banded kernels' threads and, for compressed files, one fewer read-ahead
// workers, or as many as the read-ahead's byte budget holds; a raw file's
// next plane is read ahead by one worker in bands on the same threads
// whenever there are two cores or more; 0: the machine's). The "fps"
// counter is positions per second; "peak_rss_mib" the peak resident memory
// of a process of its own that opens the file and plays the same
// configuration (the program run again as
// "playback_pipeline_bench --peak-of FILE PANEL CORES").
// For true core counts run the program under taskset -c 0-(n-1).

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "app/input/nd2_input_file.h"
#include "imaging/pic_buf.h"
#include "playback_pipeline.h"

namespace {

using namespace kvbench;

void BM_Playback(benchmark::State& state) {
  PlayPipeline(state, state.range(0) == 0, state.range(1) != 0, state.range(2));
  CountPeakOfOwnProcess(state, {std::to_string(state.range(0)), std::to_string(state.range(1)),
                                std::to_string(state.range(2))});
}
BENCHMARK(BM_Playback)
    ->ArgsProduct({{0}, {0, 1}, {1, 0}})
    ->ArgsProduct({{1}, {0}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Stage: the plane of the next position read by a reader of its own into a
// buffer made once (raw files: in bands on the row pool's threads; zlib
// files: one inflate on the calling thread). Arguments: file (0 raw, 1
// zlib), cores, as above.
void BM_StagePlaneRead(benchmark::State& state) {
  const CoreLimit limit(state.range(1));
  std::unique_ptr<ND2InputFile> file = ND2InputFile::initFromURL(SampleFile(state.range(0) == 0));
  if (file == nullptr) {
    state.SkipWithError("cannot open the sample");
    return;
  }
  std::vector<uint8_t> plane(kPlaneBytes);
  int32_t seq = 0;
  const auto read = [&] {
    seq = (seq + 1) % int32_t(kFrames);
    return file->dataAtSeqenceIndex(seq, plane.data()) != nullptr;
  };
  // One pass first, as playback makes: the page cache, the reader's own
  // buffers.
  for (uint32_t k = 0; k < kFrames; ++k) read();
  for (auto _ : state) {
    if (!read()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlaneBytes));
  state.counters["threads"] = kv::detail::GetMixThreadCount();
}
BENCHMARK(BM_StagePlaneRead)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The document of the raw file, for the stages that need its LUT.
HLVDocument& RawDocument() {
  static HLVDocument* doc = [] {
    auto* made = new HLVDocument();
    if (!made->readFromURL(SampleFile(true), kND2DocumentType, nullptr)) std::abort();
    return made;
  }();
  return *doc;
}

std::vector<uint8_t> PlaneInMemory() {
  std::vector<uint8_t> plane(kPlaneBytes);
  DrawPlane(1, plane);
  return plane;
}

// Stage: the display conversion of a plane in memory to RGBA through the
// document's display LUT, into a buffer made once. Argument: cores, as
// above.
void BM_StageDisplayConversion(benchmark::State& state) {
  const CoreLimit limit(state.range(0));
  HLVDocument& doc = RawDocument();
  const SKvLut* lut = doc.luts()->viewLutData();
  const std::vector<uint8_t> plane = PlaneInMemory();
  std::vector<uint8_t> rgba(uint64_t{kSide} * kSide * 4);
  for (auto _ : state) {
    ConvertPlaneToRgba(plane, rgba, lut);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.counters["threads"] = kv::detail::GetMixThreadCount();
}
BENCHMARK(BM_StageDisplayConversion)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Stage: the histogram of a plane in memory, as the document counts it.
// Argument: cores, as above.
void BM_StageHistogram(benchmark::State& state) {
  const CoreLimit limit(state.range(0));
  const std::vector<uint8_t> plane = PlaneInMemory();
  SKvPicBuf picture{kSide,
                    kSide,
                    kSide * kChannels * 2,
                    12,
                    kChannels,
                    kPlaneBytes,
                    const_cast<uint8_t*>(plane.data())};
  SKvHisto histogram;
  KV_HistoInit(&histogram);
  KV_HistoAlloc32(&histogram, &picture);
  for (auto _ : state) {
    KV_HistoCompute(&histogram, &picture, true);
    benchmark::DoNotOptimize(histogram.pHisto);
  }
  KV_HistoFree(&histogram);
  state.counters["threads"] = kv::detail::GetMixThreadCount();
}
BENCHMARK(BM_StageHistogram)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

// The benchmarks, or the peak of one playback, named by BM_Playback's
// arguments, in this process alone.
int main(int argc, char** argv) {
  return kvbench::BenchmarkMain(argc, argv, [](const std::vector<std::string>& names) {
    int64_t args[3];
    if (names.size() != 3) return 1;
    for (size_t k = 0; k < 3; ++k) {
      const std::string& text = names[k];
      if (std::from_chars(text.data(), text.data() + text.size(), args[k]).ec != std::errc())
        return 1;
    }
    return kvbench::PrintPeakOfPlayback(args[0] == 0, args[1] != 0, args[2]);
  });
}
