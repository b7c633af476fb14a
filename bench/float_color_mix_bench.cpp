// Float planes through a colour-mixing LUT (RenderFloatColorMix) against a
// plain per-pixel loop over the LUT's records computing the same bytes, and
// against memcpy of the same input and output bytes; 1024 x 1024 pixels of
// 1, 3, 8 and 32 components, every gamma 1 or every other gamma 0.8.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "lut/float_color_mix.h"
#include "lut/lut.h"
#include "lut/palette.h"

namespace {

constexpr uint32_t kSide = 1024;
// Upper end of the input range: the renderer gets 0..kMax, and the plain loop scales by 1/kMax, so
// an input of kMax maps to 255 before the colour mix.
constexpr float kMax = 4000.0f;

// Seeded by the component count, so each shape gets the same input on every run. Samples are (x +
// y*(c+1)) % 3800 plus noise in [0, 200), so they stay below kMax; for example, x=10, y=2, c=1
// gives 14 plus noise.
std::vector<float> Plane(uint32_t comps) {
  std::vector<float> p(size_t{kSide} * kSide * comps);
  std::mt19937 rng(comps);
  std::uniform_real_distribution<float> noise(0.0f, 200.0f);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t c = 0; c < comps; ++c)
        p[(size_t{y} * kSide + x) * comps + c] =
            static_cast<float>((x + y * (c + 1)) % 3800) + noise(rng);
  return p;
}

// Every component visible but each fifth, coloured around the hue circle.
void MixLut(SKvLut& lut, uint32_t comps, bool gamma) {
  lut.uiSrcComp = static_cast<uint8_t>(comps);
  lut.uiDstBpc = 8;
  lut.uiDstComp = 3;
  KV_LutAllocCompParam(&lut);
  lut.aCompMask.SetSize(comps);
  lut.aCompMask.SetAll();
  for (uint32_t c = 0; c < comps; ++c) {
    // The low byte gets c*0x10 ORed in: c=4 gives 0x00FF40, while c=3 stays 0x0000FF.
    const uint32_t colour = c % 3 == 0 ? 0x0000FF : c % 3 == 1 ? 0x00FF00 : 0xFF0000;
    // Offset -100 and scale 1.2 for every component; gamma 0.8 only for odd components, and only
    // when gamma is asked for.
    lut.pCompParam[c] = SKvParam{-100.0, 1.2, gamma && c % 2 ? 0.8 : 1.0, colour | (c * 0x10)};
    // Components are hidden only when there are more than four, so the 1- and 3-component shapes
    // have every component visible.
    if (comps > 4 && c % 5 == 4) lut.aCompMask.Reset(c);
  }
  lut.m_iGradient = -1;
}

// The plain loop: per pixel, every component's record and visibility read
// from the LUT and converted on the spot.
void PlainLoop(uint8_t* dst, const float* src, uint32_t comps, const SKvLut& lut, float fMax) {
  // k255 lets the gamma-1 path skip pow: for src 1000, (1000-100)*1.2 = 1080, and 1080*255/4000 =
  // 68.85.
  const float k = 1.0f / fMax, k255 = 255.0f * k;
  const uint8_t* palette = KV_PaletteTable(lut.m_iGradient);
  for (size_t i = 0; i < size_t{kSide} * kSide; ++i) {
    float acc[3] = {0, 0, 0};
    for (uint32_t c = 0; c < comps; ++c) {
      if (!lut.aCompMask.IsSet(c)) continue;
      const SKvParam& p = lut.pCompParam[c];
      float x = (src[i * comps + c] + float(p.dOffset)) * float(p.dScale);
      // The negated test also turns NaN into 0.
      if (!(x > 0.0f)) x = 0.0f;  // below the black level
      const float g = float(p.dGamma);
      const float y = g == 1.0f ? x * k255 : std::pow(x * k, g) * 255.0f;
      for (int l = 0; l < 3; ++l) {
        const float t = float((p.uiColor >> (8 * l)) & 0xFF) / 255.0f * y;
        // Screen blend: with acc=100 and t=100, the result is 200 - 39.2 = 160.8, so overlapping
        // colours brighten without simply adding.
        acc[l] = (acc[l] + t) - (t * acc[l]) / 255.0f;
      }
    }
    for (int b = 0; b < 3; ++b) {
      const float v = acc[2 - b];
      // Truncates, and clamps both ends, because y can pass 255 when the scaled input exceeds
      // kMax.
      const uint8_t byte = !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>(v);
      // Output byte b takes accumulator 2-b, so the first output byte comes from the colour's
      // third byte. A palette, when there is one, replaces the byte.
      dst[i * 3 + b] = palette ? palette[byte * 3 + 2 - b] : byte;
    }
  }
}

// Arguments: components, gamma (0: all 1, 1: every other 0.8).
void BM_RenderFloatColorMix(benchmark::State& state) {
  const auto comps = static_cast<uint32_t>(state.range(0));
  const std::vector<float> src = Plane(comps);
  std::vector<uint8_t> dst(size_t{kSide} * kSide * 3);
  SKvLut lut;
  MixLut(lut, comps, state.range(1) != 0);
  for (auto _ : state) {
    // Row pitches in bytes: three 8-bit outputs per pixel, and comps 4-byte floats per input
    // pixel.
    if (RenderFloatColorMix(dst.data(), kSide * 3, src.data(), kSide * comps * 4, comps, &lut,
                            kSide, uint64_t{kSide} * kSide, 0.0f, kMax) != 0)
      state.SkipWithError("render failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_PlainLoopBaseline(benchmark::State& state) {
  const auto comps = static_cast<uint32_t>(state.range(0));
  const std::vector<float> src = Plane(comps);
  std::vector<uint8_t> dst(size_t{kSide} * kSide * 3), check(dst.size());
  SKvLut lut;
  MixLut(lut, comps, state.range(1) != 0);
  // The renderer's bytes are made once, outside the timed loop, and must equal the plain loop's
  // bytes exactly.
  RenderFloatColorMix(check.data(), kSide * 3, src.data(), kSide * comps * 4, comps, &lut, kSide,
                      uint64_t{kSide} * kSide, 0.0f, kMax);
  for (auto _ : state) {
    PlainLoop(dst.data(), src.data(), comps, lut, kMax);
    benchmark::DoNotOptimize(dst.data());
  }
  if (dst != check) state.SkipWithError("the plain loop and the renderer disagree");
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_MemcpyInOut(benchmark::State& state) {
  const auto comps = static_cast<uint32_t>(state.range(0));
  // Bytes read plus written per pixel: comps floats in, three bytes out.
  const size_t bytes = size_t{kSide} * kSide * (comps * 4 + 3);
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void Shapes(benchmark::internal::Benchmark* b) {
  // Eight runs: each component count with gamma off and on.
  for (int comps : {1, 3, 8, 32})
    for (int gamma : {0, 1}) b->Args({comps, gamma});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RenderFloatColorMix)->Apply(Shapes);
BENCHMARK(BM_PlainLoopBaseline)->Apply(Shapes);
BENCHMARK(BM_MemcpyInOut)->Arg(1)->Arg(3)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
