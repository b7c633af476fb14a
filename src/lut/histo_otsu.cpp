// Multi-level Otsu thresholds of a one-component histogram.

#include <new>
#include <type_traits>
#include <vector>

#include "lut/histo_analysis.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

// p becomes its cumulative sums P, s the cumulative first moments S.
void Cumulate(double* p, double* s, uint32_t n) {
  // Works in place: p[i] becomes the sum of p[0..i], and s[i] the sum of j x p[j]. For p =
  // 0.5,0.25,0.25 this gives P = 0.5,0.75,1 and S = 0,0.25,0.75.
  double weight = 0.0, moment = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    moment += static_cast<double>(i) * p[i];
    weight += p[i];
    p[i] = weight;
    s[i] = moment;
  }
}

// Reads the arrays Cumulate produced without owning them; a class is the bin range (a..b].
struct ClassStats {
  const double* P;
  const double* S;

  // Weight and mean of the bins (a..b]; a = -1 for a class from bin 0.
  void Of(int64_t a, uint32_t b, double* w, double* m) const {
    *w = a < 0 ? P[b] : P[b] - P[a];
    // Below weight 1e-10 the mean is left as the moment itself, avoiding a division by almost
    // zero; such a class adds almost nothing to Score.
    const double moment = a < 0 ? S[b] : S[b] - S[a];
    *m = *w > 1e-10 ? moment / *w : moment;
  }
  // w x m^2 of the class.
  double Score(int64_t a, uint32_t b) const {
    double w, m;
    Of(a, b, &w, &m);
    // With weights summing to 1, sum w(m - mu)^2 = sum w m^2 - mu^2. Maximising the sum of Scores
    // therefore picks the same thresholds as maximising the between-class variance.
    return w * m * m;
  }
};

// Candidate step of the exhaustive searches: a large histogram is searched
// on a grid about as fine as a 1024-bin one.
uint32_t CoarseStep(uint32_t n, uint32_t base) {
  // Otsu2 (base 2) steps by 2 on 1024 bins and by 16 on 65536. Otsu3 (base 3) steps by 3 and by
  // 81. Any other size, 256 included, tries every bin.
  switch (n) {
    case 1024:
      return base;
    case 4096:
      return base * base;
    case 16384:
      return base * base * base;
    case 65536:
      return base * base * base * base;
    default:
      return 1;
  }
}

}  // namespace

int KV_HistoOtsu1(uint32_t* thresholds, double* p, double* s, uint32_t n) {
  if (!thresholds || !p || !s) return KV_ERR_ARGUMENT;
  // Zeroed before the n check, so an empty range reports threshold 0.
  thresholds[0] = 0;
  if (n == 0) return KV_OK;
  Cumulate(p, s, n);
  const ClassStats k{p, s};
  const double mu = s[n - 1];
  double best = 0.0;
  // t runs 1..n-2, so the classes 0..t and t+1..n-1 are both non-empty; n < 3 leaves threshold 0.
  // mu is the overall mean only when p sums to 1.
  for (uint32_t t = 1; t + 2 <= n; ++t) {
    double w0, m0, w1, m1;
    k.Of(-1, t, &w0, &m0);
    k.Of(t, n - 1, &w1, &m1);
    const double score = w0 * (m0 - mu) * (m0 - mu) + w1 * (m1 - mu) * (m1 - mu);
    // The test is strict, so the first of equal scores wins; if no score is positive, the
    // threshold stays 0.
    if (score > best) {
      best = score;
      thresholds[0] = t;
    }
  }
  return KV_OK;
}

int KV_HistoOtsu2(uint32_t* thresholds, double* p, double* s, uint32_t n) {
  if (!thresholds || !p || !s) return KV_ERR_ARGUMENT;
  thresholds[0] = thresholds[1] = 0;
  if (n == 0) return KV_OK;
  Cumulate(p, s, n);
  const ClassStats k{p, s};
  const uint32_t step = CoarseStep(n, 2);
  double best = 0.0;
  // The thresholds are the last bins of the first two classes. t2 may reach n-1, which leaves the
  // top class empty.
  for (uint64_t t1 = 0; t1 < n; t1 += step) {
    const double first = k.Score(-1, t1);
    for (uint64_t t2 = t1 + step; t2 < n; t2 += step) {
      const double score = first + k.Score(t1, t2) + k.Score(t2, n - 1);
      if (score > best) {
        best = score;
        thresholds[0] = t1;
        thresholds[1] = t2;
      }
    }
  }
  return KV_OK;
}

int KV_HistoOtsu3(uint32_t* thresholds, double* p, double* s, uint32_t n) {
  if (!thresholds || !p || !s) return KV_ERR_ARGUMENT;
  thresholds[0] = thresholds[1] = thresholds[2] = 0;
  if (n == 0) return KV_OK;
  Cumulate(p, s, n);
  const ClassStats k{p, s};
  const uint32_t step = CoarseStep(n, 3);
  double best = 0.0;
  for (uint64_t t1 = 0; t1 < n; t1 += step) {
    const double first = k.Score(-1, t1);
    for (uint64_t t2 = t1 + step; t2 < n; t2 += step) {
      // The outer classes' partial sums are reused across the inner loops. With 256 bins and step
      // 1 the innermost line still runs about 2.8 million times.
      const double second = first + k.Score(t1, t2);
      for (uint64_t t3 = t2 + step; t3 < n; t3 += step) {
        const double score = second + k.Score(t2, t3) + k.Score(t3, n - 1);
        if (score > best) {
          best = score;
          thresholds[0] = t1;
          thresholds[1] = t2;
          thresholds[2] = t3;
        }
      }
    }
  }
  return KV_OK;
}

int KV_HistoOtsu(uint32_t* thresholds, uint32_t count, const SKvHisto* histo) {
  // Null arguments give invalid data rather than an argument error. Count 0 returns before the
  // record is inspected.
  if (!thresholds || !histo) return KV_ERR_INVALID_DATA;
  if (count == 0) return KV_OK;
  if (histo->uiComp != 1 || count > 3) return KV_ERR_NOT_SUPPORTED;
  if (!HistoIsShaped(histo)) return KV_ERR_INVALID_DATA;
  const uint32_t n = 1u << histo->uiBpc;
  std::vector<double> p, s;
  try {
    p.resize(n);
    s.resize(n);
  } catch (const std::bad_alloc&) {
    return KV_ERR_INVALID_DATA;
  }
  WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    const TB* bins = HistoComp<TB>(histo, 0);
    // Counts are copied to doubles because the searches overwrite p and s in place.
    for (uint32_t v = 0; v < n; ++v) p[v] = static_cast<double>(bins[v]);
    return KV_OK;
  });
  double total = 0.0;
  for (double v : p) total += v;
  // An empty histogram, total below 1e-05, has no thresholds.
  if (total < 1e-05) return KV_ERR_INVALID_DATA;
  // Normalising makes p sum to 1, which the Score identity and mu need. thresholds must hold count
  // values.
  for (double& v : p) v /= total;
  if (count == 1) return KV_HistoOtsu1(thresholds, p.data(), s.data(), n);
  if (count == 2) return KV_HistoOtsu2(thresholds, p.data(), s.data(), n);
  return KV_HistoOtsu3(thresholds, p.data(), s.data(), n);
}
