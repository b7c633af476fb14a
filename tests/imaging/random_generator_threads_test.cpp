// The process-wide generator drawn from on several threads at once. Also
// run under ThreadSanitizer by kvtests_tsan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "imaging/random_generator.h"

namespace {

constexpr int kThreads = 8;
constexpr int kDraws = 4000;

// Concurrent callers split one sequence: together they draw exactly the
// values one caller would have drawn, none twice and none lost.
TEST(RandomGeneratorThreads, ConcurrentDrawsShareOneSequence) {
  KV_RandomSeed(-7);
  std::vector<double> alone(kThreads * kDraws);
  for (double& v : alone) v = KV_RandomUniform();

  KV_RandomSeed(-7);
  std::vector<std::vector<double>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&drawn, t] {
      drawn[t].reserve(kDraws);
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(KV_RandomUniform());
    });
  for (std::thread& th : threads) th.join();
  std::vector<double> together;
  for (const auto& d : drawn) together.insert(together.end(), d.begin(), d.end());
  std::sort(alone.begin(), alone.end());
  std::sort(together.begin(), together.end());
  EXPECT_EQ(together, alone);
}

// Normal deviates, uniform draws and reseeds interleaved on many threads
// keep every value finite and in range.
TEST(RandomGeneratorThreads, MixedCallersStayInRange) {
  std::vector<std::thread> threads;
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&bad, t] {
      for (int i = 0; i < kDraws; ++i) {
        if (t == 0 && i % 500 == 0) KV_RandomSeed(-(i + 1));
        const double u = KV_RandomUniform();
        const double g = KV_RandomGaussian(10.0, 2.0);
        if (!(u >= 0.0 && u < 1.0) || !std::isfinite(g)) ++bad[t];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
}

}  // namespace
