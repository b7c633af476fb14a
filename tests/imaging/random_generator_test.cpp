#include "imaging/random_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The subtractive generator written out from its definition (one-based
// table of 55 entries, seed given to the first call).
class Reference {
 public:
  explicit Reference(long seed) {
    long mj = std::labs(161803398L - std::labs(seed)) % 1000000000L;
    ma_[55] = mj;
    long mk = 1;
    for (int i = 1; i <= 54; ++i) {
      const int ii = (21 * i) % 55;
      ma_[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += 1000000000L;
      mj = ma_[ii];
    }
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        ma_[i] -= ma_[1 + (i + 30) % 55];
        if (ma_[i] < 0) ma_[i] += 1000000000L;
      }
  }
  double Uniform() {
    if (++inext_ == 56) inext_ = 1;
    if (++inextp_ == 56) inextp_ = 1;
    long mj = ma_[inext_] - ma_[inextp_];
    if (mj < 0) mj += 1000000000L;
    ma_[inext_] = mj;
    return mj * 1e-9;
  }
  // The polar method's pair: the first deviate now, the second next time.
  double Gaussian() {
    if (stored_) {
      stored_ = false;
      return second_;
    }
    double v1, v2, rsq;
    do {
      v1 = 2.0 * Uniform() - 1.0;
      v2 = 2.0 * Uniform() - 1.0;
      rsq = v1 * v1 + v2 * v2;
    } while (rsq >= 1.0 || rsq == 0.0);
    const double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
    second_ = v2 * fac;
    stored_ = true;
    return v1 * fac;
  }

 private:
  long ma_[56] = {};
  int inext_ = 0, inextp_ = 31;
  bool stored_ = false;
  double second_ = 0;
};

TEST(RandomGenerator, UniformFollowsTheSubtractiveGenerator) {
  for (int32_t seed : {1, 12345, -7, 0}) {
    KV_RandomSeed(seed);
    Reference ref(seed);
    for (int i = 0; i < 5000; ++i) {
      const double u = KV_RandomUniform();
      ASSERT_EQ(u, ref.Uniform()) << "seed " << seed << " draw " << i;
      ASSERT_GE(u, 0.0);
      ASSERT_LT(u, 1.0);
      const double scaled = u * 1e9;
      ASSERT_NEAR(scaled, std::round(scaled), 1e-6);
    }
  }
}

TEST(RandomGenerator, GaussianPairsDrawFromTheUniformSequence) {
  KV_RandomSeed(1);
  Reference ref(1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(KV_RandomGaussian(0.0, 1.0), ref.Gaussian()) << i;

  // The first deviate of a pair draws (at least two) uniform values, the
  // second none: the uniform draw after them is the reference's next one.
  KV_RandomSeed(5);
  Reference counted(5);
  const double first = KV_RandomGaussian(10.0, 2.0);
  const double second = KV_RandomGaussian(10.0, 2.0);
  EXPECT_EQ(first, 10.0 + 2.0 * counted.Gaussian());
  EXPECT_EQ(second, 10.0 + 2.0 * counted.Gaussian());
  EXPECT_EQ(KV_RandomUniform(), counted.Uniform());

  EXPECT_EQ(KV_RandomGaussian(3.5, 0.0), 3.5);

  // Many deviates: mean near 0, variance near 1.
  double sum = 0, squares = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double g = KV_RandomGaussian(0.0, 1.0);
    sum += g;
    squares += g * g;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.02);
}

// The point (0, 0) of the polar method would give ln(0) / 0: it is drawn
// again like a point outside the circle.
TEST(RandomGenerator, PolarMethodRedrawsTheCentre) {
  const std::vector<double> script = {0.5, 0.5, 0.95, 0.1, 0.75, 0.5};
  size_t next = 0;
  double second = 0;
  const double first = kv::detail::PolarNormalPair([&] { return script[next++]; }, &second);
  EXPECT_EQ(next, 6u);  // (0, 0) and (0.9, -0.8) refused, (0.5, 0) taken
  const double factor = std::sqrt(-2.0 * std::log(0.25) / 0.25);
  EXPECT_DOUBLE_EQ(first, 0.5 * factor);
  EXPECT_EQ(second, 0.0);
  EXPECT_TRUE(std::isfinite(first));
}

}  // namespace
