// Knuth's subtractive generator and the polar Box-Muller method over it.

#include "imaging/random_generator.h"

#include "base/fork_locks.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int32_t kBig = 1000000000;
constexpr int32_t kSeed = 161803398;
constexpr double kScale = 1.0 / kBig;

struct GeneratorState {
  int32_t seed = 1;
  bool initialised = false;
  int32_t table[56] = {};  // entries 1..55
  int inext = 0;
  int inextp = 0;
  bool gaussianStored = false;
  double gaussian = 0.0;
};

// Callers on several threads share one sequence: every draw and reseed
// holds this lock, so each value of the sequence goes to exactly one caller.
std::mutex& StateLock() {
  static std::mutex lock;
  return lock;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kStateLockKept =
    (kv::detail::KeepAcrossFork(kv::detail::LockRank::kRandomGenerator, StateLock()), true);

GeneratorState& State() {
  static GeneratorState state;
  return state;
}

void Initialise(GeneratorState& s) {
  s.initialised = true;
  int32_t mj = static_cast<int32_t>(std::llabs(kSeed - std::llabs(int64_t{s.seed})) % kBig);
  s.table[55] = mj;
  int32_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    s.table[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += kBig;
    mj = s.table[ii];
  }
  for (int round = 0; round < 4; ++round)
    for (int i = 1; i <= 55; ++i) {
      s.table[i] -= s.table[1 + (i + 30) % 55];
      if (s.table[i] < 0) s.table[i] += kBig;
    }
  s.inext = 0;
  s.inextp = 31;
  s.seed = 1;
}

// The next uniform draw; the caller holds the lock.
double NextUniform(GeneratorState& s) {
  if (s.seed < 0 || !s.initialised) Initialise(s);
  if (++s.inext == 56) s.inext = 1;
  if (++s.inextp == 56) s.inextp = 1;
  int32_t mj = s.table[s.inext] - s.table[s.inextp];
  if (mj < 0) mj += kBig;
  s.table[s.inext] = mj;
  return mj * kScale;
}

}  // namespace

double KV_RandomUniform() {
  const std::lock_guard<std::mutex> hold(StateLock());
  return NextUniform(State());
}

double KV_RandomGaussian(double mean, double sigma) {
  const std::lock_guard<std::mutex> hold(StateLock());
  GeneratorState& s = State();
  double deviate;
  if (s.gaussianStored) {
    deviate = s.gaussian;
  } else {
    deviate = kv::detail::PolarNormalPair([&s] { return NextUniform(s); }, &s.gaussian);
  }
  s.gaussianStored = !s.gaussianStored;
  return mean + sigma * deviate;
}

void KV_RandomSeed(int32_t seed) {
  const std::lock_guard<std::mutex> hold(StateLock());
  GeneratorState& s = State();
  s.seed = seed;
  s.initialised = false;
  s.gaussianStored = false;
}

namespace kv::detail {

double PolarNormalPair(const std::function<double()>& uniform, double* second) {
  double p, q, rsq;
  // The centre itself is drawn again: ln(0) / 0 has no value.
  do {
    p = 2.0 * uniform() - 1.0;
    q = 2.0 * uniform() - 1.0;
    rsq = p * p + q * q;
  } while (rsq >= 1.0 || rsq == 0.0);
  const double factor = std::sqrt(-2.0 * std::log(rsq) / rsq);
  *second = q * factor;
  return p * factor;
}

}  // namespace kv::detail
