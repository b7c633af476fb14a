// Resampling on several threads gives the bytes of one thread, for every
// kernel family; several callers may resample at once. Also run under
// ThreadSanitizer by kvtests_tsan.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "imaging/resample.h"
#include "lut/row_bands.h"

namespace {

constexpr uint32_t kW = 301, kH = 257, kComps = 3;

struct Source {
  std::vector<uint16_t> samples = std::vector<uint16_t>(size_t{kW} * kH * kComps);
  std::vector<float> floats = std::vector<float>(size_t{kW} * kH * kComps);
  Source() {
    uint32_t x = 987654321u;
    for (size_t i = 0; i < samples.size(); ++i) {
      x = x * 1103515245u + 12345u;
      samples[i] = uint16_t(x >> 16);
      floats[i] = (x >> 8) % 7 == 0 ? kKvMissingSample : float(x >> 20);
    }
  }
};

// One call of each family into a destination of w x h pixels; out holds
// everything written.
using Family = std::function<int(const Source&, std::vector<uint8_t>& out)>;

struct Named {
  const char* name;
  Family run;
};

std::vector<Named> Families() {
  std::vector<Named> f;
  for (uint32_t mode : {0u, 2u, 3u, 5u})
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{150, 128}, {80, 69}, {451, 385}}) {
      f.push_back({"KV_Resample", [=](const Source& s, std::vector<uint8_t>& out) {
                     out.assign(size_t{w} * h * kComps * 2, 0);
                     return KV_Resample(out.data(), kComps, w * kComps * 2, 16, w, h,
                                        s.samples.data(), kW * kComps * 2, kW, kH, 0, 0, kW, kH,
                                        mode);
                   }});
      f.push_back({"KV_ResampleWindow", [=](const Source& s, std::vector<uint8_t>& out) {
                     const uint16_t fill[kComps] = {1, 2, 3};
                     out.assign(size_t{w} * h * kComps * 2, 0);
                     return KV_ResampleWindow(out.data(), w - 10, h - 7, kComps, w * kComps * 2, 16,
                                              w, h, 5, 3, s.samples.data() + 2 * kComps, 2, 0,
                                              kW - 2, kH, kW, kH, kW * kComps * 2, int32_t(mode),
                                              fill);
                   }});
      f.push_back({"KV_FloatResample", [=](const Source& s, std::vector<uint8_t>& out) {
                     out.assign(size_t{w} * h * kComps * 4, 0);
                     return KV_FloatResample(reinterpret_cast<float*>(out.data()), kComps,
                                             w * kComps * 4, w, h, s.floats.data(), kW * kComps * 4,
                                             kH, 0, 0, kW, kH, mode);
                   }});
      f.push_back({"KV_FloatResampleMasked", [=](const Source& s, std::vector<uint8_t>& out) {
                     out.assign(size_t{w} * h * 4, 0);
                     return KV_FloatResampleMasked(reinterpret_cast<float*>(out.data()), 1, w * 4,
                                                   w, h, s.floats.data(), kW * kComps * 4, kH, 0, 0,
                                                   kW * kComps, kH, mode);
                   }});
    }
  return f;
}

struct ThreadLimit {
  explicit ThreadLimit(uint32_t n) { kv::detail::SetMixThreadLimit(n); }
  ~ThreadLimit() { kv::detail::SetMixThreadLimit(0); }
};

TEST(ResampleThreads, ManyThreadsGiveTheBytesOfOne) {
  const Source s;
  for (const Named& f : Families()) {
    std::vector<uint8_t> one, many;
    {
      ThreadLimit limit(1);
      ASSERT_EQ(f.run(s, one), KV_OK) << f.name;
    }
    {
      ThreadLimit limit(8);
      ASSERT_EQ(f.run(s, many), KV_OK) << f.name;
    }
    EXPECT_EQ(one, many) << f.name;
  }
}

TEST(ResampleThreads, CallersMayResampleAtOnce) {
  const Source s;
  const std::vector<Named> families = Families();
  std::vector<std::vector<uint8_t>> alone(families.size());
  for (size_t i = 0; i < families.size(); ++i) ASSERT_EQ(families[i].run(s, alone[i]), KV_OK);
  std::vector<std::vector<uint8_t>> together(families.size());
  std::vector<std::thread> callers;
  for (size_t t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      for (size_t i = t; i < families.size(); i += 4) families[i].run(s, together[i]);
    });
  for (auto& c : callers) c.join();
  for (size_t i = 0; i < families.size(); ++i) EXPECT_EQ(alone[i], together[i]) << families[i].name;
}

}  // namespace
