// The Jacobi eigen-decomposition of a symmetric matrix (the classical
// jacobi routine with zero-based indices and sweeps).

#include <cmath>
#include <vector>

#include "imaging/matrix.h"

namespace {

// Sweep limit: a matrix whose off-diagonal sum is not exactly 0.0 after 50 sweeps gives the empty
// result at the end.
constexpr int kSweeps = 50;

// x := x - s (y + x tau), y := y + s (x - y tau), both from the old values.
inline void Rotate(double& x, double& y, double s, double tau) {
  const double g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

CKvMatrix CKvMatrix::JacobiEigen() const {
  if (!IsValid() || m_uiRows != m_uiCols) return CKvMatrix();
  const uint32_t n = m_uiRows;
  CKvMatrix a(*this);
  CKvMatrix v(n, n);
  v.SetIdentity();
  std::vector<double> b(n), d(n), z(n, 0.0);
  // d holds the running diagonal (the eigenvalue estimates), b the diagonal at the start of a
  // sweep, and z the changes made during the sweep, folded into b once the sweep ends.
  for (uint32_t p = 0; p < n; ++p) b[p] = d[p] = a.Row(p)[p];

  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    double sum = 0.0;
    for (uint32_t p = 0; p + 1 < n; ++p)
      for (uint32_t q = p + 1; q < n; ++q) sum += std::fabs(a.Row(p)[q]);
    if (sum == 0.0) {
      CKvMatrix result(n + 1, n);
      for (uint32_t q = 0; q < n; ++q) result.Row(0)[q] = d[q];
      for (uint32_t p = 0; p < n; ++p)
        for (uint32_t q = 0; q < n; ++q) result.Row(p + 1)[q] = v.Row(p)[q];
      return result;
    }
    // In the first four sweeps only elements above 0.2 x sum / n^2 are rotated: n 3 with sum 0.9
    // gives 0.02. Later every nonzero element qualifies.
    const double threshold = sweep < 4 ? 0.2 * sum / (double(n) * n) : 0.0;
    for (uint32_t p = 0; p + 1 < n; ++p)
      for (uint32_t q = p + 1; q < n; ++q) {
        double& apq = a.Row(p)[q];
        const double g = 100.0 * std::fabs(apq);
        // After four sweeps an element is zeroed without a rotation when adding 100 times its size
        // leaves both diagonal magnitudes unchanged.
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          apq = 0.0;
        } else if (std::fabs(apq) > threshold) {
          double h = d[q] - d[p], t;
          // When h dwarfs apq, theta is huge and t = apq / h stands in for 1 / (2 theta) without
          // squaring theta.
          if (std::fabs(h) + g == std::fabs(h)) {
            t = apq / h;
          } else {
            const double theta = 0.5 * h / apq;
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t), s = t * c, tau = s / (1.0 + c);
          h = t * apq;
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          apq = 0.0;
          // Only the upper triangle is kept, so each of the three j ranges names the pair of
          // elements in its upper-triangle position.
          for (uint32_t j = 0; j < p; ++j) Rotate(a.Row(j)[p], a.Row(j)[q], s, tau);
          for (uint32_t j = p + 1; j < q; ++j) Rotate(a.Row(p)[j], a.Row(j)[q], s, tau);
          for (uint32_t j = q + 1; j < n; ++j) Rotate(a.Row(p)[j], a.Row(q)[j], s, tau);
          for (uint32_t j = 0; j < n; ++j) Rotate(v.Row(j)[p], v.Row(j)[q], s, tau);
        }
      }
    for (uint32_t p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  return CKvMatrix();
}
