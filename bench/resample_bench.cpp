// Resampling of 2048 x 2048 planes (8- and 16-bit, one and three
// components) shrunk by 2 and by 3.7 and enlarged by 1.5, nearest,
// B-spline and area average, on one thread and on all, each next to a
// memcpy of the bytes it reads plus writes (BM_Memcpy/<bytes>), so that each
// result reads as a ratio to moving the same data; and the volume view's
// shrink of a 2048 x 2048 plane to 256 x 256 by area average beside
// OpenCV's resize with INTER_AREA on the same plane, at equal threads.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "base/processor_count.h"
#include "imaging/resample.h"
#include "lut/row_bands.h"

namespace {

constexpr uint32_t kSide = 2048;

// Destination sides: shrink by 2, shrink by 3.7, enlarge by 1.5.
constexpr uint32_t kSides[3] = {kSide / 2, 553, kSide * 3 / 2};

int64_t PlaneBytes(uint32_t side, int64_t bytes, int64_t comps) {
  return int64_t{side} * side * bytes * comps;
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void MemcpyArgs(benchmark::internal::Benchmark* b) {
  for (int64_t bytes : {1, 2})
    for (int64_t comps : {1, 3})
      for (uint32_t side : kSides)
        b->Arg(PlaneBytes(kSide, bytes, comps) + PlaneBytes(side, bytes, comps));
}
BENCHMARK(BM_Memcpy)->Apply(MemcpyArgs)->Unit(benchmark::kMicrosecond);

// Args: bits, components, destination (index into kSides), mode, threads
// (0: all of the row pool's).
void BM_Resample(benchmark::State& state) {
  const auto bits = static_cast<uint32_t>(state.range(0));
  const auto comps = static_cast<uint32_t>(state.range(1));
  const uint32_t side = kSides[state.range(2)];
  const auto mode = static_cast<uint32_t>(state.range(3));
  const auto threads = static_cast<uint32_t>(state.range(4));
  const uint32_t bytes = bits > 8 ? 2 : 1;
  std::mt19937 rng(bits + comps);
  std::vector<uint8_t> src(PlaneBytes(kSide, bytes, comps)), dst(PlaneBytes(side, bytes, comps));
  for (auto& v : src) v = static_cast<uint8_t>(rng() >> 24);
  kv::detail::SetMixThreadLimit(threads);
  for (auto _ : state) {
    const int rc =
        KV_Resample(dst.data(), comps, side * comps * bytes, bits, side, side, src.data(),
                    kSide * comps * bytes, kSide, kSide, 0, 0, kSide, kSide, mode);
    if (rc != 0) state.SkipWithError("resampling failed");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads ? threads : kv::detail::GetMixThreadCount();
  kv::detail::SetMixThreadLimit(0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() + dst.size()));
}

void ResampleArgs(benchmark::internal::Benchmark* b) {
  for (int64_t bits : {8, 16})
    for (int64_t comps : {1, 3})
      for (int64_t dest : {0, 1, 2})
        for (int64_t mode : {0, 2, 5}) {
          if (dest == 2 && mode == 5) continue;  // the area average only reduces
          for (int64_t threads : {1, 0}) b->Args({bits, comps, dest, mode, threads});
        }
}
BENCHMARK(BM_Resample)->Apply(ResampleArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

namespace {

// The shrink to 256 x 256 of a 16-bit plane of 1 or 4 components (first
// argument), ours by area average, OpenCV's INTER_AREA, at equal threads
// (second argument: 1, or 0 for every logical processor). OpenCV renders
// such a small output in one stripe, so its many-thread run cuts the output
// into as many bands of rows with cv::parallel_for_, each resized from its
// own source rows (the scale is a whole 8, so the bands' pixels are those
// of one call).
constexpr uint32_t kSmall = 256;

std::vector<uint16_t> NoisyPlane(uint32_t comps) {
  std::vector<uint16_t> p(size_t{kSide} * kSide * comps);
  std::mt19937 rng(comps);
  for (auto& v : p) v = static_cast<uint16_t>(rng() >> 20);
  return p;
}

uint32_t ShrinkThreads(const benchmark::State& state) {
  return state.range(1) ? static_cast<uint32_t>(state.range(1))
                        : kv::detail::GetLogicalProcessorCount();
}

void BM_AreaShrinkTo256(benchmark::State& state) {
  const auto comps = static_cast<uint32_t>(state.range(0));
  const uint32_t threads = ShrinkThreads(state);
  const std::vector<uint16_t> src = NoisyPlane(comps);
  std::vector<uint16_t> dst(size_t{kSmall} * kSmall * comps);
  kv::detail::SetMixThreadLimit(threads);
  for (auto _ : state) {
    if (KV_Resample(dst.data(), comps, kSmall * comps * 2, 16, kSmall, kSmall, src.data(),
                    kSide * comps * 2, kSide, kSide, 0, 0, kSide, kSide, 5) != 0)
      state.SkipWithError("resampling failed");
    benchmark::DoNotOptimize(dst.data());
  }
  kv::detail::SetMixThreadLimit(0);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_AreaShrinkTo256)
    ->ArgsProduct({{1, 4}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_OpenCVResizeAreaTo256(benchmark::State& state) {
  const int comps = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(ShrinkThreads(state));
  const int threadsBefore = cv::getNumThreads();
  cv::setNumThreads(threads);
  std::vector<uint16_t> src = NoisyPlane(uint32_t(comps));
  const cv::Mat plane(static_cast<int>(kSide), static_cast<int>(kSide), CV_16UC(comps), src.data());
  cv::Mat small(static_cast<int>(kSmall), static_cast<int>(kSmall), CV_16UC(comps));
  constexpr int kScale = int(kSide / kSmall);
  const auto shrink = [&] {
    cv::parallel_for_(
        cv::Range(0, threads),
        [&](const cv::Range& r) {
          for (int b = r.start; b < r.end; ++b) {
            const int first = int(kSmall) * b / threads, end = int(kSmall) * (b + 1) / threads;
            cv::Mat band = small.rowRange(first, end);
            cv::resize(plane.rowRange(first * kScale, end * kScale), band,
                       cv::Size(int(kSmall), end - first), 0, 0, cv::INTER_AREA);
          }
        },
        threads);
  };
  shrink();  // OpenCV sets itself up on its first call
  for (auto _ : state) {
    shrink();
    benchmark::DoNotOptimize(small.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  cv::setNumThreads(threadsBefore);
}
BENCHMARK(BM_OpenCVResizeAreaTo256)
    ->ArgsProduct({{1, 4}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
