// Float picture hot paths on 2048 x 2048 planes: the box mean filter of
// float and 16-bit planes and the conversions between 16-bit and float
// pictures. Baselines in the same binary: a memcpy of as many bytes as each
// kernel reads plus writes (BM_Memcpy/<bytes>) and plain one-pass loops over
// the same planes (a conversion loop, a scaling loop).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/box_filter.h"
#include "imaging/float_filters.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"

namespace {

constexpr uint32_t kSide = 2048;
constexpr int64_t kPixels = int64_t{kSide} * kSide;

struct Pictures {
  SKvPicBuf src16{}, dst16{};
  SKvFloatPicBuf srcF{}, dstF{};
  Pictures() {
    KV_PicBufAlloc(&src16, kSide, kSide, 0, 16, 1, false);
    KV_PicBufAlloc(&dst16, kSide, kSide, 0, 16, 1, true);
    std::mt19937 rng(1);
    auto* s = static_cast<uint16_t*>(src16.pData);
    for (int64_t i = 0; i < kPixels; ++i) s[i] = static_cast<uint16_t>(rng());
    KV_FloatPicBufFromPicBuf(&srcF, &src16);
    KV_FloatPicBufAlloc(&dstF, kSide, kSide, 0, 1, true);
  }
  ~Pictures() {
    KV_PicBufFree(&src16);
    KV_PicBufFree(&dst16);
    KV_FloatPicBufFree(&srcF);
    KV_FloatPicBufFree(&dstF);
  }
};

Pictures& Shared() {
  static Pictures p;
  return p;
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
// Bytes read plus written: 16-bit in, float out (and back); float in and
// out; 16-bit in and out.
BENCHMARK(BM_Memcpy)
    ->Arg(kPixels*(2 + 4))
    ->Arg(kPixels*(4 + 4))
    ->Arg(kPixels*(2 + 2))
    ->Unit(benchmark::kMicrosecond);

// Baseline of the conversions: a plain loop from 16-bit samples to floats.
void BM_PlainLoopU16ToFloat(benchmark::State& state) {
  Pictures& p = Shared();
  const auto* s = static_cast<const uint16_t*>(p.src16.pData);
  for (auto _ : state) {
    for (int64_t i = 0; i < kPixels; ++i) p.dstF.pData[i] = s[i];
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainLoopU16ToFloat)->Unit(benchmark::kMicrosecond);

// Baseline of the filters: one plain pass that reads and writes each float.
void BM_PlainLoopScaleFloat(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    for (int64_t i = 0; i < kPixels; ++i) p.dstF.pData[i] = p.srcF.pData[i] * 0.5f + 1.0f;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainLoopScaleFloat)->Unit(benchmark::kMicrosecond);

void BM_FloatPicBufFromPicBuf16(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    KV_FloatPicBufFromPicBuf(&p.dstF, &p.src16);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloatPicBufFromPicBuf16)->Unit(benchmark::kMicrosecond);

void BM_FloatPicBufToPicBuf16(benchmark::State& state) {
  Pictures& p = Shared();
  const float lo = 0, hi = 65535;
  for (auto _ : state) {
    KV_FloatPicBufToPicBuf(&p.dst16, &p.srcF, &lo, &hi, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloatPicBufToPicBuf16)->Unit(benchmark::kMicrosecond);

void BM_MeanFilterFloat(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    KV_MeanFilterFloat(&p.dstF, &p.srcF, static_cast<int32_t>(state.range(0)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeanFilterFloat)->Arg(3)->Arg(31)->Unit(benchmark::kMicrosecond);

void BM_MeanFilter16(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    KV_MeanFilter16(&p.dst16, &p.src16, static_cast<int32_t>(state.range(0)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeanFilter16)->Arg(3)->Arg(31)->Unit(benchmark::kMicrosecond);

}  // namespace
