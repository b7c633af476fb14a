// The viewer's histogram of every shown frame (KV_HistoCompute with clearing,
// 32-bit bins) on 2048 x 2048 12- and 16-bit planes of 1, 3 and 4
// components, next to a plain counting loop over the same plane
// (BM_PlainCount: clear, then one increment per sample and one for the
// mean), so each result reads as a ratio to that loop, and next to what
// users would call instead: OpenCV's calcHist with 2^bits bins, once per
// component. KV_HistoCompute counts large planes on the shared row pool;
// BM_HistoComputeOneThread/12 is the same on the calling thread.
//
// The planes look like fluorescence images: a dim noisy background with
// bright cells, so that neighbouring pixels often share a bin.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "lut/row_bands.h"

namespace {

constexpr uint32_t kSide = 2048;

struct Plane {
  Plane(uint32_t bits, uint32_t comps) {
    KV_PicBufInit(&pic);
    KV_PicBufAlloc(&pic, kSide, kSide, 0, bits, comps, false);
    std::mt19937 rng(bits * 7 + comps);
    std::normal_distribution<double> noise(0.0, 12.0);
    const double max = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
    for (uint32_t y = 0; y < kSide; ++y) {
      auto* row =
          reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pic.pData) + y * pic.uiWidthBytes);
      for (uint32_t x = 0; x < kSide; ++x)
        for (uint32_t c = 0; c < comps; ++c) {
          const bool cell = std::sin(x * 0.02 + c) * std::cos(y * 0.015) > 0.6;
          const double v = max * (cell ? 0.45 : 0.05) + noise(rng);
          row[x * comps + c] = static_cast<uint16_t>(std::clamp(v, 0.0, max));
        }
    }
  }
  ~Plane() { KV_PicBufFree(&pic); }
  SKvPicBuf pic;
};

template <uint32_t N>
void PlainCount(const SKvPicBuf& pic, std::vector<uint32_t>& bins) {
  const uint32_t size = 1u << pic.uiBpc, mask = size - 1;
  std::fill(bins.begin(), bins.end(), 0u);
  uint32_t* combined = bins.data();
  uint32_t* comp[N];
  for (uint32_t c = 0; c < N; ++c) comp[c] = bins.data() + (N > 1 ? c + 1 : 0) * size;
  for (uint32_t y = 0; y < pic.uiHeight; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(pic.pData) +
                                                        size_t{y} * pic.uiWidthBytes);
    for (uint32_t x = 0; x < pic.uiWidth; ++x) {
      uint32_t sum = 0;
      for (uint32_t c = 0; c < N; ++c) {
        const uint32_t v = row[x * N + c] & mask;
        ++comp[c][v];
        sum += v;
      }
      if (N > 1) ++combined[sum / N];
    }
  }
}

template <uint32_t N>
void BM_PlainCount(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  Plane plane(bits, N);
  std::vector<uint32_t> bins((N > 1 ? N + 1 : 1) << bits);
  for (auto _ : state) {
    PlainCount<N>(plane.pic, bins);
    benchmark::DoNotOptimize(bins.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

template <uint32_t N>
void BM_HistoCompute(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  Plane plane(bits, N);
  SKvHisto h;
  KV_HistoInit(&h);
  KV_HistoAlloc32(&h, &plane.pic);
  for (auto _ : state) {
    KV_HistoCompute(&h, &plane.pic, true);
    benchmark::DoNotOptimize(h.pHisto);
    benchmark::ClobberMemory();
  }
  KV_HistoFree(&h);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

template <uint32_t N>
void BM_HistoComputeOneThread(benchmark::State& state) {
  kv::detail::SetMixThreadLimit(1);
  BM_HistoCompute<N>(state);
  kv::detail::SetMixThreadLimit(0);
}

// OpenCV's histogram of each component of the same plane into 2^bits float
// bins.
template <uint32_t N>
void BM_OpenCVCalcHist(benchmark::State& state) {
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  Plane plane(bits, N);
  const cv::Mat image(static_cast<int>(kSide), static_cast<int>(kSide), CV_16UC(int(N)),
                      plane.pic.pData, plane.pic.uiWidthBytes);
  const int bins = 1 << bits;
  const float range[] = {0.0f, float(bins)};
  const float* ranges[] = {range};
  cv::Mat hist[N];
  const auto count = [&] {
    for (int c = 0; c < int(N); ++c)
      cv::calcHist(&image, 1, &c, cv::Mat(), hist[c], 1, &bins, ranges);
  };
  count();  // OpenCV sets itself up on its first call
  for (auto _ : state) {
    count();
    benchmark::DoNotOptimize(hist[0].data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

BENCHMARK(BM_OpenCVCalcHist<1>)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_HistoComputeOneThread<1>)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCVCalcHist<4>)
    ->Arg(12)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_HistoComputeOneThread<4>)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCount<1>)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoCompute<1>)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PlainCount<3>)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoCompute<3>)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PlainCount<4>)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoCompute<4>)
    ->Arg(12)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
