// The viewer's hot pixel kernels on 2048 x 2048 planes, each next to a
// memcpy of as many bytes as the kernel reads plus writes (BM_Memcpy/<bytes>),
// so that each result reads as a ratio to moving the same data.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/bin_buf.h"
#include "imaging/layout_kernels.h"
#include "imaging/lut_kernels.h"
#include "imaging/pic_buf.h"

namespace {

constexpr uint32_t kSide = 2048;
constexpr uint32_t kPixels = kSide * kSide;

template <class T>
std::vector<T> Random(size_t n, uint32_t max, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(rng() % (max + 1));
  return v;
}

// Baseline: one memcpy of range(0) bytes.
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

// In plus out bytes of each kernel below (the strided channel read counts
// the bytes it uses).
constexpr int64_t kLut1 = kPixels * (2 + 1), kLut3 = kPixels * 3 * (2 + 1),
                  kLut4 = kPixels * 4 * (2 + 1), kGrey = kPixels * (1 + 3),
                  kComp = kPixels * 3 * 2 + kPixels * 2, kOr = kPixels * 4 * 3,
                  kPaint8 = kPixels / 8 + kPixels, kPaintOr8 = kPixels / 8 + 2 * kPixels,
                  kPaintRgba = kPixels / 8 + kPixels * 4, kOneChannel = kPixels * (2 + 3);
BENCHMARK(BM_Memcpy)
    ->Arg(kLut1)
    ->Arg(kLut3)
    ->Arg(kLut4)
    ->Arg(kGrey)
    ->Arg(kComp)
    ->Arg(kOr)
    ->Arg(kPaint8)
    ->Arg(kPaintOr8)
    ->Arg(kPaintRgba)
    ->Arg(kOneChannel)
    ->Unit(benchmark::kMicrosecond);

// 12-bit planes through 16 -> 8 tables: flat (1 component), entry tables of
// 4096 entries (3 and 4 components), one shared table (3 components).
struct LutFixture {
  explicit LutFixture(uint32_t comps)
      : src(Random<uint16_t>(size_t{kPixels} * comps, 4095, comps)),
        dst(size_t{kPixels} * comps),
        values(Random<uint8_t>(4096 * 4, 255, 9)),
        flat(Random<uint8_t>(4096, 255, 8)) {
    for (size_t v = 0; v < 4096; ++v) entries.push_back(&values[v * 4]);
  }
  std::vector<uint16_t> src;
  std::vector<uint8_t> dst, values, flat;
  std::vector<const uint8_t*> entries;
};

void BM_LutApply16To8(benchmark::State& state) {
  LutFixture f(1);
  for (auto _ : state)
    KV_LutApply16To8(f.dst.data(), kSide, f.src.data(), 12, kSide * 2, f.flat.data(), kSide,
                     kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kLut1);
}
BENCHMARK(BM_LutApply16To8)->Unit(benchmark::kMicrosecond);

void BM_LutApply16To8RGB(benchmark::State& state) {
  LutFixture f(3);
  for (auto _ : state)
    KV_LutApply16To8RGB(f.dst.data(), kSide * 3, f.src.data(), 12, kSide * 6, f.entries.data(),
                        kSide, kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kLut3);
}
BENCHMARK(BM_LutApply16To8RGB)->Unit(benchmark::kMicrosecond);

void BM_LutApply16To8RGBOneTable(benchmark::State& state) {
  LutFixture f(3);
  for (auto _ : state)
    KV_LutApply16To8RGBOneTable(f.dst.data(), kSide * 3, f.src.data(), 12, kSide * 6, f.flat.data(),
                                kSide, kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kLut3);
}
BENCHMARK(BM_LutApply16To8RGBOneTable)->Unit(benchmark::kMicrosecond);

void BM_LutApply16To8RGBA(benchmark::State& state) {
  LutFixture f(4);
  for (auto _ : state)
    KV_LutApply16To8RGBA(f.dst.data(), kSide * 4, f.src.data(), 12, kSide * 8, f.entries.data(),
                         kSide, kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kLut4);
}
BENCHMARK(BM_LutApply16To8RGBA)->Unit(benchmark::kMicrosecond);

// One channel of a 3-channel 12-bit plane into RGB bytes through an entry
// table: the display of a single visible channel.
void BM_LutComp16ToRGB(benchmark::State& state) {
  LutFixture f(3);
  for (auto _ : state)
    KV_LutComp16ToRGB(f.dst.data(), kSide * 3, f.src.data(), 3, 12, kSide * 6, 1, f.entries.data(),
                      kSide, kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kOneChannel);
}
BENCHMARK(BM_LutComp16ToRGB)->Unit(benchmark::kMicrosecond);

void BM_GrayToRGB8(benchmark::State& state) {
  const auto src = Random<uint8_t>(kPixels, 255, 1);
  std::vector<uint8_t> dst(size_t{kPixels} * 3);
  for (auto _ : state) KV_GrayToRGB8(dst.data(), kSide * 3, src.data(), kSide, kSide, kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kGrey);
}
BENCHMARK(BM_GrayToRGB8)->Unit(benchmark::kMicrosecond);

// Component 1 of a 3-component 16-bit plane into a grey plane.
void BM_CopyComponent16(benchmark::State& state) {
  const auto src = Random<uint16_t>(size_t{kPixels} * 3, 65535, 2);
  std::vector<uint16_t> dst(kPixels);
  for (auto _ : state)
    KV_CopyComponent16(dst.data(), 1, kSide * 2, 0, src.data(), 3, kSide * 6, 1, kSide, kPixels);
  state.SetBytesProcessed(int64_t(state.iterations()) * kComp);
}
BENCHMARK(BM_CopyComponent16)->Unit(benchmark::kMicrosecond);

// Two one-component 32-bit planes, as the binary-layer overlay merges them.
void BM_PicBufOr(benchmark::State& state) {
  SKvPicBuf a, b;
  KV_PicBufInit(&a);
  KV_PicBufInit(&b);
  KV_PicBufAlloc(&a, kSide, kSide, 0, 32, 1, true);
  KV_PicBufAlloc(&b, kSide, kSide, 0, 32, 1, true);
  std::memset(b.pData, 0x11, b.uiSize);
  for (auto _ : state) KV_PicBufOr(&a, &b);
  state.SetBytesProcessed(int64_t(state.iterations()) * kOr);
  KV_PicBufFree(&a);
  KV_PicBufFree(&b);
}
BENCHMARK(BM_PicBufOr)->Unit(benchmark::kMicrosecond);

// A random mask at bit offset 3 painted in replace (0) or add (1) mode.
template <class T, uint32_t kComps>
void PaintBench(benchmark::State& state, int64_t bytes) {
  const uint32_t maskRow = (kSide + 3 + 7) / 8;
  const auto mask = Random<uint8_t>(size_t{maskRow} * kSide, 255, 3);
  std::vector<T> dst(size_t{kPixels} * kComps);
  const T colour[4] = {T(200), T(100), T(50), T(25)};
  const int32_t mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    if constexpr (kComps == 1) {
      KV_PaintBinary8(dst.data(), colour, kSide, mask.data(), 3, maskRow, kSide, kPixels, mode);
    } else {
      KV_PaintBinary8RGBA(dst.data(), colour, kSide * 4, mask.data(), 3, maskRow, kSide, kPixels,
                          mode);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
void BM_PaintBinary8(benchmark::State& state) {
  PaintBench<uint8_t, 1>(state, state.range(0) == 0 ? kPaint8 : kPaintOr8);
}
BENCHMARK(BM_PaintBinary8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
void BM_PaintBinary8RGBA(benchmark::State& state) {
  PaintBench<uint8_t, 4>(state, kPaintRgba);
}
BENCHMARK(BM_PaintBinary8RGBA)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
