// Per-pixel hot paths of the numerical units on 1024 x 1024 planes: one
// level of the 2-D wavelet decomposition and reconstruction (Daubechies 4,
// 8 taps), the integral image with box sums, and one diffusion step.
// Baselines in the same binary: a memcpy of as many bytes as each kernel
// reads plus writes, and a plain 8-tap FIR loop over the same samples (the
// arithmetic a decomposition cannot avoid).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/diffusion.h"
#include "imaging/float_pic_buf.h"
#include "imaging/wavelet.h"

namespace {

constexpr uint32_t kSide = 1024;
constexpr size_t kPixels = size_t{kSide} * kSide;

std::vector<double> RandomDoubles() {
  std::mt19937 rng(3);
  std::vector<double> v(kPixels);
  for (double& x : v) x = rng() % 4096;
  return v;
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
// Doubles in and out (wavelet), floats in and out (integral, box sums),
// seven float planes in and one out (diffusion step).
BENCHMARK(BM_Memcpy)->Arg(kPixels * 16)->Arg(kPixels * 8)->Arg(kPixels * 32);

// Two 8-tap filters over every row and then every column at half the
// samples: the multiply-adds of one decomposition level, without borders.
void BM_PlainFir(benchmark::State& state) {
  const std::vector<double> img = RandomDoubles();
  std::vector<double> rows(kPixels), out(kPixels);
  const double* f = KV_DaubechiesTable(4);
  for (auto _ : state) {
    for (size_t y = 0; y < kSide; ++y)
      for (size_t k = 0; k + 4 <= kSide / 2; ++k) {
        double a = 0, b = 0;
        for (size_t i = 0; i < 8; ++i) {
          a += f[i] * img[y * kSide + 2 * k + i];
          b += f[7 - i] * img[y * kSide + 2 * k + i];
        }
        rows[y * kSide + k] = a;
        rows[y * kSide + kSide / 2 + k] = b;
      }
    for (size_t x = 0; x < kSide; ++x)
      for (size_t k = 0; k + 4 <= kSide / 2; ++k) {
        double a = 0, b = 0;
        for (size_t i = 0; i < 8; ++i) {
          a += f[i] * rows[(2 * k + i) * kSide + x];
          b += f[7 - i] * rows[(2 * k + i) * kSide + x];
        }
        out[k * kSide + x] = a + b;
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_PlainFir)->Unit(benchmark::kMillisecond);

struct Filters {
  double* lo = nullptr;
  double* hi = nullptr;
  uint32_t length = 0;
  Filters() {
    KV_DaubechiesLowPass(&lo, &length, 4);
    KV_DaubechiesHighPass(&hi, &length, 4);
  }
  ~Filters() {
    KV_WaveletFilterFree(&lo);
    KV_WaveletFilterFree(&hi);
  }
};

void BM_Wavelet2DForward(benchmark::State& state) {
  const std::vector<double> img = RandomDoubles();
  Filters f;
  std::vector<double> bands(kPixels);
  double* out[4];
  for (int i = 0; i < 4; ++i) out[i] = bands.data() + i * kPixels / 4;
  uint32_t hw, hh;
  for (auto _ : state) {
    KV_Wavelet2DForward(&out[0], &out[1], &out[2], &out[3], &hw, &hh, img.data(), kSide, kSide,
                        f.hi, f.lo, f.length);
    benchmark::DoNotOptimize(bands.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_Wavelet2DForward)->Unit(benchmark::kMillisecond);

void BM_Wavelet2DInverse(benchmark::State& state) {
  const std::vector<double> bands = RandomDoubles();
  Filters f;
  std::vector<double> img(kPixels);
  double* out = img.data();
  const double* in = bands.data();
  uint32_t w, h;
  for (auto _ : state) {
    KV_Wavelet2DInverse(&out, &w, &h, in, in + kPixels / 4, in + kPixels / 2, in + 3 * kPixels / 4,
                        kSide / 2, kSide / 2, f.hi, f.lo, f.length);
    benchmark::DoNotOptimize(img.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_Wavelet2DInverse)->Unit(benchmark::kMillisecond);

void BM_IntegralAndBoxSums(benchmark::State& state) {
  std::vector<float> values(kPixels, 1.0f), integral(kPixels), box(kPixels);
  for (auto _ : state) {
    std::memcpy(integral.data(), values.data(), kPixels * sizeof(float));
    KV_IntegralImage(integral.data(), kSide, kSide);
    KV_BoxSumFromIntegral(box.data(), integral.data(), kSide, kSide, 7);
    benchmark::DoNotOptimize(box.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_IntegralAndBoxSums)->Unit(benchmark::kMillisecond);

void BM_DiffusionStep(benchmark::State& state) {
  SKvFloatPicBuf p[7];
  for (SKvFloatPicBuf& q : p) {
    KV_FloatPicBufInit(&q);
    KV_FloatPicBufAlloc(&q, kSide, kSide, 0, 1, false);
    for (size_t i = 0; i < kPixels; ++i) q.pData[i] = 0.25f;
  }
  for (auto _ : state) {
    KV_DiffusionStep(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], 0.1f);
    benchmark::DoNotOptimize(p[0].pData);
  }
  for (SKvFloatPicBuf& q : p) KV_FloatPicBufFree(&q);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_DiffusionStep)->Unit(benchmark::kMillisecond);

}  // namespace
