// The display path of playback: a 2048 x 2048 plane of 1 to 7 channels to
// 8-bit RGB through KV_ConvertToRGB8, against memcpy of the same input and
// output bytes; the 4-channel 12-bit plane to the viewer's pixels
// (KV_ConvertToBGRA8) against a plain streaming pass and against what users
// would write with OpenCV instead, on one thread and on all; threaded
// colour mixing on 1, 2 and all threads; and the cost of starting the
// mixing threads for one frame.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "imaging/pixel_dispatch.h"
#include "lut/color_mix.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_param.h"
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

// The viewer's display conversion: the 4-channel 12-bit plane to its
// four-byte pixels (blue, green, red, alpha 255), through the display LUT
// the viewer builds (a straight contrast window per channel, gamma 1),
// against a plain streaming pass over the same bytes and against what a
// competent OpenCV user writes for the same pixels. Both conversions are
// checked to give the same pixels before anything is timed.
//
// Channel colours: 0/1 colours (blue, green, red, magenta) or fractional
// ones. Threads: 1, or every logical processor (OpenCV then converts as
// many stripes of rows with cv::parallel_for_ on as many threads).

enum Colours { kBinaryColours, kFractionalColours };
// Red bits 0-7, green 8-15, blue 16-23.
constexpr uint32_t kChannelColours[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF},
                                            {0xFF8040, 0x40C0FF, 0x2060A0, 0x80FF80}};
constexpr double kWindow[4][2] = {{0.0, 1.0}, {0.02, 0.85}, {0.05, 0.73}, {0.01, 0.9}};
constexpr uint32_t kTop12 = 4095;

uint32_t ThreadsOf(const benchmark::State& state) {
  return state.range(1) ? static_cast<uint32_t>(state.range(1))
                        : kv::detail::GetLogicalProcessorCount();
}

// The channels' source windows and destination levels at 12 bits, as the
// LUT has them.
struct ViewerLut {
  SKvLutParam param;
  SKvLut lut;
  uint32_t low[4], high[4], base[4], top[4];
  explicit ViewerLut(Colours colours) {
    for (uint32_t c = 0; c < 4; ++c) {
      param.SetCompMinSrc(c, kWindow[c][0]);
      param.SetCompMaxSrc(c, kWindow[c][1]);
      low[c] = param.GetEffMinSrcAtBpc(c, 12);
      high[c] = param.GetEffMaxSrcAtBpc(c, 12);
      base[c] = param.GetEffMinDstAtBpc(c, 12);
      top[c] = param.GetEffMaxDstAtBpc(c, 12);
    }
    KV_LutBuildMultichannel(&lut, &param, 12, 4, kChannelColours[colours], false, false, nullptr);
  }
};

bool ConvertOurs(const std::vector<uint16_t>& src, std::vector<uint8_t>& dst,
                 const ViewerLut& viewer) {
  return KV_ConvertToBGRA8(dst.data(), kSide * 4, src.data(), 4, 12, kSide * 8, kSide,
                           kSide * kSide, &viewer.lut) == 0;
}

// The same pixels with OpenCV, in the fastest form found that gives them.
// The LUT gives each 12-bit sample its channel's entry, and cv::LUT takes
// 8-bit samples only; so each channel's display function is evaluated once
// for every 12-bit value, with OpenCV's arithmetic on a ramp of them, into
// a table of its complemented colour values (blue, green, red, and 0 for
// alpha) in 16-bit lanes. The plane is then converted in one pass, in
// stripes of rows on OpenCV's threads (cv::parallel_for_, one stripe a
// thread): a chunk of a row small enough to stay in the first-level cache
// gathers the four entries of each pixel, then folds them channel by
// channel in ascending order with the screen blend, which on complements
// is a product, 255 - S(a, b) = floor((255 - a)(255 - b) / 255), in a loop
// the compiler vectorises, and stores the complement (alpha 255).
//
// The table: x = clamp(v, low, high) - low, the level
// base + floor(x rise / width) and each colour byte's value
// floor(byte level / 4095), as the LUT has them. On 32-bit integers
// convertTo computes in double precision, where round((p - (d - 1) / 2) / d)
// is exactly floor(p / d) (no quotient lies on a half); in the single
// precision it uses on 8- and 16-bit data many windows have levels one off
// for some samples.
//
// What would be faster gives other pixels: samples cut to 8 bits for
// cv::LUT lose the 12-bit windows; a fold that divides by 256 (a shift) or
// rounds the quotient (cv::multiply with a scale of 1/255), or a saturating
// add, addWeighted or max in place of the screen blend, or another order
// of the channels (the screen blend is not associative) each change some
// pixels. OpenCV's own calls on every pixel (split; per channel two
// convertTo and a min for the level and a convertTo per colour; a multiply
// and a convertTo per fold; merge) give the same pixels, but even over
// bands that stay in cache their twenty and more passes cost 1.5 to 2.5
// times this one.
class OpenCVDisplay {
 public:
  OpenCVDisplay(const ViewerLut& viewer, Colours colours, int threads) : m_threads(threads) {
    cv::Mat ramp(1, kTop12 + 1, CV_32S);
    for (int v = 0; v <= int(kTop12); ++v) ramp.at<int>(v) = v;
    for (int c = 0; c < 4; ++c) {
      const double low = viewer.low[c], width = viewer.high[c] - low, base = viewer.base[c];
      const double rise = double(viewer.top[c]) - base;
      cv::Mat clamped, product, level;
      cv::min(cv::max(ramp, low), double(viewer.high[c]), clamped);
      clamped.convertTo(product, CV_32S, rise, -low * rise);
      product.convertTo(level, CV_32S, 1.0 / width, base - (width - 1.0) / (2.0 * width));
      const uint32_t colour = kChannelColours[colours][c];
      const uint32_t bytes[3] = {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF};
      // 255 - floor(byte level / 4095) = round((255 x 4095 - byte level + 2047) / 4095).
      cv::Mat lanes[4];
      for (int k = 0; k < 3; ++k)
        level.convertTo(lanes[k], CV_16U, -double(bytes[k]) / kTop12,
                        255.0 + (kTop12 - 1.0) / (2.0 * kTop12));
      lanes[3] = cv::Mat::zeros(1, kTop12 + 1, CV_16U);
      cv::merge(lanes, 4, m_tables[c]);
    }
  }

  // The whole plane (CV_16UC4) into out (CV_8UC4, blue first).
  void Render(const cv::Mat& plane, cv::Mat& out) const {
    cv::parallel_for_(
        cv::Range(0, plane.rows),
        [&](const cv::Range& rows) {
          for (int y = rows.start; y < rows.end; ++y)
            Row(plane.ptr<uint16_t>(y), out.ptr<uint8_t>(y), plane.cols);
        },
        m_threads);
  }

 private:
  static constexpr int kChunk = 256;  // pixels
  static_assert(std::endian::native == std::endian::little, "samples are read as words");

  void Row(const uint16_t* samples, uint8_t* pixels, int width) const {
    const uint16_t* tables[4] = {m_tables[0].ptr<uint16_t>(), m_tables[1].ptr<uint16_t>(),
                                 m_tables[2].ptr<uint16_t>(), m_tables[3].ptr<uint16_t>()};
    uint16_t entries[4][4 * kChunk];  // by channel: four values a pixel
    for (int x0 = 0; x0 < width; x0 += kChunk) {
      const int len = std::min(kChunk, width - x0);
      const uint16_t* s = samples + 4 * x0;
      for (int i = 0; i < len; ++i, s += 4) {
        uint64_t pixel;  // its four samples at once, the first in the low bits
        std::memcpy(&pixel, s, 8);
        for (int c = 0; c < 4; ++c)
          std::memcpy(&entries[c][4 * i], tables[c] + 4 * (pixel >> 16 * c & kTop12), 8);
      }
      uint8_t* d = pixels + 4 * x0;
      for (int j = 0; j < 4 * len; ++j) {
        uint16_t folded = entries[0][j];
        for (int c = 1; c < 4; ++c) folded = uint16_t(folded * entries[c][j]) / 255;
        d[j] = uint8_t(255 - folded);
      }
    }
  }

  cv::Mat m_tables[4];  // CV_16UC4, by channel
  int m_threads;
};

// Whether ours and the peer give the same pixels for these colours on
// `threads` threads (each conversion then runs as it is timed).
bool SamePixels(Colours colours, uint32_t threads) {
  const std::vector<uint16_t> src = Plane(4, 12);
  const ViewerLut viewer(colours);
  std::vector<uint8_t> ours(size_t{kSide} * kSide * 4);
  kv::detail::SetMixThreadLimit(threads);
  const bool converted = ConvertOurs(src, ours, viewer);
  kv::detail::SetMixThreadLimit(0);
  if (!converted) return false;
  const int threadsBefore = cv::getNumThreads();
  cv::setNumThreads(static_cast<int>(threads));
  const cv::Mat plane(static_cast<int>(kSide), static_cast<int>(kSide), CV_16UC4,
                      const_cast<uint16_t*>(src.data()));
  cv::Mat peer(static_cast<int>(kSide), static_cast<int>(kSide), CV_8UC4);
  OpenCVDisplay(viewer, colours, static_cast<int>(threads)).Render(plane, peer);
  cv::setNumThreads(threadsBefore);
  return std::memcmp(peer.data, ours.data(), ours.size()) == 0;
}

// Arguments: colours, threads (0: all).
void BM_DisplayPixels(benchmark::State& state) {
  const Colours colours = static_cast<Colours>(state.range(0));
  const uint32_t threads = ThreadsOf(state);
  if (!SamePixels(colours, threads)) {
    state.SkipWithError("the conversion and OpenCV give different pixels");
    return;
  }
  const std::vector<uint16_t> src = Plane(4, 12);
  std::vector<uint8_t> dst(size_t{kSide} * kSide * 4);
  const ViewerLut viewer(colours);
  kv::detail::SetMixThreadLimit(threads);
  for (auto _ : state) {
    if (!ConvertOurs(src, dst, viewer)) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["threads"] = threads;
  kv::detail::SetMixThreadLimit(0);
}
BENCHMARK(BM_DisplayPixels)
    ->ArgsProduct({{kBinaryColours, kFractionalColours}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor of any conversion on one thread: each input pixel (four 16-bit
// samples) read and one four-byte pixel written.
void BM_StreamPlaneToPixels(benchmark::State& state) {
  const std::vector<uint16_t> src = Plane(4, 12);
  std::vector<uint32_t> dst(size_t{kSide} * kSide);
  for (auto _ : state) {
    const uint16_t* s = src.data();
    for (size_t i = 0; i < dst.size(); ++i, s += 4)
      dst[i] = uint32_t(s[0] >> 4) | uint32_t(s[1] >> 4) << 8 | uint32_t(s[2] >> 4) << 16 |
               uint32_t(s[3] >> 4) << 24;
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 2 + dst.size() * 4));
}
BENCHMARK(BM_StreamPlaneToPixels)->Unit(benchmark::kMillisecond);

// Arguments: colours, threads (0: all).
void BM_OpenCVDisplayPixels(benchmark::State& state) {
  const Colours colours = static_cast<Colours>(state.range(0));
  const uint32_t threads = ThreadsOf(state);
  if (!SamePixels(colours, threads)) {
    state.SkipWithError("the conversion and OpenCV give different pixels");
    return;
  }
  const int threadsBefore = cv::getNumThreads();
  cv::setNumThreads(static_cast<int>(threads));
  std::vector<uint16_t> src = Plane(4, 12);
  const cv::Mat plane(static_cast<int>(kSide), static_cast<int>(kSide), CV_16UC4, src.data());
  cv::Mat out(static_cast<int>(kSide), static_cast<int>(kSide), CV_8UC4);
  OpenCVDisplay display(ViewerLut(colours), colours, static_cast<int>(threads));
  display.Render(plane, out);  // OpenCV sets itself up and the bands their planes
  for (auto _ : state) {
    display.Render(plane, out);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["threads"] = cv::getNumThreads();
  cv::setNumThreads(threadsBefore);
}
BENCHMARK(BM_OpenCVDisplayPixels)
    ->ArgsProduct({{kBinaryColours, kFractionalColours}, {1, 0}})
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
