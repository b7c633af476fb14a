// Display LUT building and picture-level LUT application, each next to a
// plain baseline in the same program:
//  - building a 16-bit LUT of four components (one shared gamma curve, and
//    four different ones) against a plain loop that computes one pow per
//    entry and writes the same entries;
//  - a 2048 x 2048 12-bit grey picture through a LUT into 8-bit RGB against
//    a memcpy of the bytes read plus written.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/pic_buf.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_param.h"

namespace {

constexpr uint32_t kBpc = 16;
constexpr uint32_t kEntries = 1u << kBpc;
constexpr uint32_t kComps = 4;

// Baseline: per component one pow per entry, coloured into 3 bytes (the
// divisor read at run time, as a LUT's depth is).
void BM_PlainGammaLoop(benchmark::State& state) {
  std::vector<uint8_t> entries(size_t{kComps} * kEntries * 3);
  volatile uint32_t depthMax = kEntries - 1;
  const uint32_t max = depthMax;
  const uint32_t curves = static_cast<uint32_t>(state.range(0));
  std::vector<uint16_t> curve(kEntries);
  for (auto _ : state) {
    for (uint32_t c = 0; c < kComps; ++c) {
      if (c < curves) {
        const double gamma = 1.5 + 0.1 * c;
        for (uint32_t v = 0; v < kEntries; ++v)
          curve[v] = static_cast<uint16_t>(std::pow(v / 65535.0, gamma) * 65535.0);
      }
      uint8_t* out = entries.data() + size_t{c} * kEntries * 3;
      for (uint32_t v = 0; v < kEntries; ++v) {
        out[3 * v] = static_cast<uint8_t>(255u * curve[v] / max);
        out[3 * v + 1] = static_cast<uint8_t>(128u * curve[v] / max);
        out[3 * v + 2] = static_cast<uint8_t>(64u * curve[v] / max);
      }
    }
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainGammaLoop)->Arg(1)->Arg(kComps);

// range(0) distinct curves among the four components.
void BM_LutBuildMultichannel(benchmark::State& state) {
  SKvLutParam param;
  const uint32_t curves = static_cast<uint32_t>(state.range(0));
  for (uint32_t c = 0; c < kComps; ++c)
    param.SetCompGammaSrc(c, 1.5 + 0.1 * (c < curves ? c : 0));
  const uint32_t colours[kComps] = {0xFF8040, 0x00FF00, 0x0000FF, 0xFFFFFF};
  SKvLut lut;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        KV_LutBuildMultichannel(&lut, &param, kBpc, kComps, colours, false, false, nullptr));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LutBuildMultichannel)->Arg(1)->Arg(kComps);

constexpr uint32_t kSide = 2048;
constexpr int64_t kApplyBytes = int64_t{kSide} * kSide * (2 + 3);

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
BENCHMARK(BM_Memcpy)->Arg(kApplyBytes);

void BM_PicBufApplyLutGreyToRgb(benchmark::State& state) {
  SKvPicBuf grey, rgb;
  KV_PicBufInit(&grey);
  KV_PicBufInit(&rgb);
  KV_PicBufAlloc(&grey, kSide, kSide, 0, 12, 1, false);
  KV_PicBufAlloc(&rgb, kSide, kSide, 0, 8, 3, false);
  std::mt19937 rng(3);
  auto* samples = static_cast<uint16_t*>(grey.pData);
  for (uint64_t i = 0; i < grey.uiSize / 2; ++i) samples[i] = static_cast<uint16_t>(rng() & 4095);
  SKvLutParam param;
  param.SetGammaSrc(0.8);
  SKvLut lut;
  const uint32_t colour = 0x40C0FF;
  KV_LutBuildMono(&lut, &param, 12, &colour, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KV_PicBufApplyLut(&rgb, &grey, &lut));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kApplyBytes);
  KV_PicBufFree(&grey);
  KV_PicBufFree(&rgb);
}
BENCHMARK(BM_PicBufApplyLutGreyToRgb);

}  // namespace
