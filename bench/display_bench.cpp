// The display path of playback: a 2048 x 2048 plane of 1 to 7 channels to
// 8-bit RGB through KV_ConvertToRGB8, against memcpy of the same input and
// output bytes; the 4-channel 12-bit plane to the viewer's RGBA pixels
// (KV_ConvertToRGBA8) against what users would write with OpenCV instead
// (per-channel convertTo with scale and offset, then colour weighting with a
// saturating sum); threaded colour mixing on 1, 2 and all threads; and the
// cost of starting the mixing threads for one frame.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "imaging/pixel_dispatch.h"
#include "lut/color_mix.h"
#include "lut/lut.h"
#include "lut/lut_tables.h"
#include "lut/row_bands.h"

namespace {

constexpr uint32_t kSide = 2048;

std::vector<uint16_t> Plane(uint32_t comps, uint32_t bits) {
  std::vector<uint16_t> p(size_t{kSide} * kSide * comps);
  std::mt19937 rng(comps * 100 + bits);
  // A smooth picture with noise, as a camera gives it.
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t c = 0; c < comps; ++c) {
        const uint32_t base = ((x + y * (c + 1)) * 7) & ((1u << bits) - 1);
        p[(size_t{y} * kSide + x) * comps + c] =
            static_cast<uint16_t>((base + (rng() & 63)) & ((1u << bits) - 1));
      }
  return p;
}

void FillLut(SKvLut& lut, uint32_t bits, uint32_t comps) {
  KV_LutAlloc(&lut, bits, comps, 8, 3);
  for (uint32_t c = 0; c < comps; ++c) {
    uint8_t* const* e = kv::detail::LutEntryPointers<uint8_t>(lut, c);
    for (uint32_t v = 0; v < (1u << bits); ++v)
      for (uint32_t k = 0; k < 3; ++k)
        e[v][k] = static_cast<uint8_t>((v >> (bits - 8)) * (k + c + 1) / 8);
  }
}

void BM_MemcpyInOut(benchmark::State& state) {
  const uint32_t comps = static_cast<uint32_t>(state.range(0));
  const size_t in = size_t{kSide} * kSide * comps * 2, out = size_t{kSide} * kSide * 3;
  std::vector<uint8_t> a(in + out, 1), b(in + out);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), in + out);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in + out));
}
BENCHMARK(BM_MemcpyInOut)->Arg(1)->Arg(3)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

// Arguments: channels, bits, hidden (every third channel hidden), exposure.
void BM_ConvertToRGB8(benchmark::State& state) {
  const uint32_t comps = static_cast<uint32_t>(state.range(0));
  const uint32_t bits = static_cast<uint32_t>(state.range(1));
  const std::vector<uint16_t> src = Plane(comps, bits);
  std::vector<uint8_t> dst(size_t{kSide} * kSide * 3);
  SKvLut lut;
  FillLut(lut, bits, comps);
  if (state.range(2))
    for (uint32_t c = 1; c < comps; c += 3) lut.aCompMask.Reset(c);
  if (state.range(3)) {
    const uint32_t over = 0x000000FF, under = 0x00FF0000;
    KV_LutSetOverExpColor(&lut, &over);
    KV_LutSetUnderExpColor(&lut, &under);
  }
  for (auto _ : state) {
    const int rc = KV_ConvertToRGB8(dst.data(), kSide * 3, src.data(), comps, bits,
                                    kSide * comps * 2, kSide, kSide * kSide, &lut);
    if (rc != 0) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 2 + dst.size()));
}
BENCHMARK(BM_ConvertToRGB8)
    ->ArgsProduct({{1, 3, 4, 7}, {12, 16}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same on the calling thread alone (4 channels, 12 bits, all visible).
void BM_ConvertToRGB8OneThread(benchmark::State& state) {
  kv::detail::SetMixThreadLimit(1);
  BM_ConvertToRGB8(state);
  kv::detail::SetMixThreadLimit(0);
}
BENCHMARK(BM_ConvertToRGB8OneThread)->Args({4, 12, 0, 0})->Unit(benchmark::kMillisecond);

// The viewer's four-byte pixels through the same LUT (4 channels, 12 bits,
// all visible); argument: threads (0: all).
void BM_ConvertToRGBA8(benchmark::State& state) {
  const std::vector<uint16_t> src = Plane(4, 12);
  std::vector<uint8_t> dst(size_t{kSide} * kSide * 4);
  SKvLut lut;
  FillLut(lut, 12, 4);
  kv::detail::SetMixThreadLimit(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    if (KV_ConvertToRGBA8(dst.data(), kSide * 4, src.data(), 4, 12, kSide * 8, kSide, kSide * kSide,
                          &lut) != 0)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["threads"] = kv::detail::GetMixThreadCount();
  kv::detail::SetMixThreadLimit(0);
}
BENCHMARK(BM_ConvertToRGBA8)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same picture with OpenCV: each channel to 8 bits with its own scale
// and offset (contrast), then each output colour as a weighted sum of the
// channels (their colours), saturated to 255. Argument: OpenCV's threads
// (0: its default).
void BM_OpenCVConvertScaleBlend(benchmark::State& state) {
  const int threadsBefore = cv::getNumThreads();
  if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
  std::vector<uint16_t> src = Plane(4, 12);
  const cv::Mat plane(static_cast<int>(kSide), static_cast<int>(kSide), CV_16UC4, src.data());
  const double scale[4] = {255.0 / 4095, 255.0 / 3500, 255.0 / 3000, 255.0 / 4095};
  const double offset[4] = {0.0, -10.0, -20.0, -5.0};
  // Blue, green, red weights of the four channels.
  const cv::Matx34f colours(0.0f, 0.0f, 1.0f, 1.0f,  //
                            0.0f, 1.0f, 0.0f, 0.0f,  //
                            1.0f, 0.0f, 0.0f, 1.0f);
  std::vector<cv::Mat> channels, scaled(4);
  cv::Mat merged, rgb;
  const auto render = [&] {
    cv::split(plane, channels);
    for (int c = 0; c < 4; ++c)
      channels[size_t(c)].convertTo(scaled[size_t(c)], CV_8U, scale[c], offset[c]);
    cv::merge(scaled, merged);
    cv::transform(merged, rgb, colours);
  };
  render();  // OpenCV sets itself up on its first call
  for (auto _ : state) {
    render();
    benchmark::DoNotOptimize(rgb.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  cv::setNumThreads(threadsBefore);
}
BENCHMARK(BM_OpenCVConvertScaleBlend)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Colour mixing of a 4-channel 12-bit plane on 1, 2 and all threads.
void BM_ColorMixToRGB(benchmark::State& state) {
  const uint32_t threads = state.range(0) ? static_cast<uint32_t>(state.range(0))
                                          : kv::detail::GetLogicalProcessorCount();
  const std::vector<uint16_t> src = Plane(4, 12);
  std::vector<uint8_t> dst(size_t{kSide} * kSide * 3);
  SKvLut lut;
  KV_LutAlloc(&lut, 12, 4, 8, 3);
  SKvParam* p = KV_LutAllocCompParam(&lut);
  for (uint32_t c = 0; c < 4; ++c) p[c] = SKvParam{0.0, 1.0, 0.8, 0x00FF8040u >> (4 * c)};
  kv::detail::SetMixThreadLimit(threads);
  for (auto _ : state) {
    KV_ColorMixToRGB16(dst.data(), kSide * 3, src.data(), 12, kSide * 8, 4, &lut, kSide,
                       kSide * kSide);
    benchmark::DoNotOptimize(dst.data());
  }
  kv::detail::SetMixThreadLimit(0);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_ColorMixToRGB)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What handing one frame's bands to threads costs, with no work: threads
// started and joined for the frame, against the shared pool.
void BM_FrameThreadsStarted(benchmark::State& state) {
  const uint32_t bands = kv::detail::GetLogicalProcessorCount();
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (uint32_t k = 1; k < bands; ++k) workers.emplace_back([k] { benchmark::DoNotOptimize(k); });
    for (auto& t : workers) t.join();
  }
  state.counters["threads"] = bands;
}
BENCHMARK(BM_FrameThreadsStarted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameThreadsPooled(benchmark::State& state) {
  const uint32_t bands = kv::detail::GetLogicalProcessorCount();
  for (auto _ : state) {
    kv::detail::RunRowBands(kSide, bands, [](uint32_t, kv::detail::RowBand band) {
      benchmark::DoNotOptimize(band.first);
    });
  }
  state.counters["threads"] = bands;
}
BENCHMARK(BM_FrameThreadsPooled)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
