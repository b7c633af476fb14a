// Singular value decomposition: Householder reduction to bidiagonal form,
// then implicit shifted QR with Givens rotations (the classical svdcmp with
// zero-based indices), and the optional descending sort.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/matrix.h"

#include "base/result_codes.h"

namespace {

// A value no larger than this fraction of the norm estimate counts as zero.
constexpr double kNegligible = 1e-10;
constexpr int kIterations = 30;

double WithSign(double a, double b) {
  return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// Descending sort of w, exchanging the columns of u and v with each pair of
// values. The first value of a range is the pivot; values >= the pivot stay
// at the front, smaller ones go to the back. The smaller part recurses, so
// the depth stays logarithmic; the exchanges are those of a left-first
// recursion, as the parts are disjoint.
class SingularValueSort {
 public:
  SingularValueSort(CKvMatrix& u, CKvMatrix& w, CKvMatrix& v) : m_u(u), m_w(w), m_v(v) {}

  void Sort(int64_t lo, int64_t hi) {
    while (lo < hi) {
      const double pivot = Value(lo);
      int64_t last = hi;
      for (int64_t i = lo + 1; i <= last;) {
        if (Value(i) >= pivot) {
          ++i;
        } else {
          Exchange(i, last);
          --last;
        }
      }
      Exchange(lo, last);
      if (last - lo < hi - last) {
        Sort(lo, last - 1);
        lo = last + 1;
      } else {
        Sort(last + 1, hi);
        hi = last - 1;
      }
    }
  }

 private:
  double Value(int64_t i) { return m_w.Row(static_cast<uint32_t>(i))[0]; }
  void Exchange(int64_t a, int64_t b) {
    if (a == b) return;
    const auto i = static_cast<uint32_t>(a), j = static_cast<uint32_t>(b);
    std::swap(m_w.Row(i)[0], m_w.Row(j)[0]);
    for (uint32_t r = 0; r < m_u.Rows(); ++r) std::swap(m_u.Row(r)[i], m_u.Row(r)[j]);
    for (uint32_t r = 0; r < m_v.Rows(); ++r) std::swap(m_v.Row(r)[i], m_v.Row(r)[j]);
  }

  CKvMatrix& m_u;
  CKvMatrix& m_w;
  CKvMatrix& m_v;
};

}  // namespace

int CKvMatrix::SVD(CKvMatrix& wOut, CKvMatrix& vOut, bool sort) {
  // The three matrices must be distinct: w and v are rebuilt from scratch.
  if (!IsValid() || &wOut == this || &vOut == this || &wOut == &vOut) return KV_ERR_ARGUMENT;
  const int64_t m = m_uiRows, n = m_uiCols;
  wOut = CKvMatrix(m_uiCols, 1);
  vOut = CKvMatrix(m_uiCols, m_uiCols);
  auto a = [this](int64_t i, int64_t j) -> double& { return Row(static_cast<uint32_t>(i))[j]; };
  auto v = [&vOut](int64_t i, int64_t j) -> double& {
    return vOut.Row(static_cast<uint32_t>(i))[j];
  };
  auto w = [&wOut](int64_t i) -> double& { return wOut.Row(static_cast<uint32_t>(i))[0]; };
  std::vector<double> rv1(m_uiCols);

  // Householder reduction to bidiagonal form.
  double g = 0.0, scale = 0.0, anorm = 0.0, s, f, h;
  int64_t l = 0;
  for (int64_t i = 0; i < n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0.0;
    if (i < m) {
      for (int64_t k = i; k < m; ++k) scale += std::fabs(a(k, i));
      if (scale != 0.0) {
        for (int64_t k = i; k < m; ++k) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        f = a(i, i);
        g = -WithSign(std::sqrt(s), f);
        h = f * g - s;
        a(i, i) = f - g;
        for (int64_t j = l; j < n; ++j) {
          s = 0.0;
          for (int64_t k = i; k < m; ++k) s += a(k, i) * a(k, j);
          f = s / h;
          for (int64_t k = i; k < m; ++k) a(k, j) += f * a(k, i);
        }
        for (int64_t k = i; k < m; ++k) a(k, i) *= scale;
      }
    }
    w(i) = scale * g;
    g = s = scale = 0.0;
    if (i < m && i != n - 1) {
      for (int64_t k = l; k < n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        for (int64_t k = l; k < n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        f = a(i, l);
        g = -WithSign(std::sqrt(s), f);
        h = f * g - s;
        a(i, l) = f - g;
        for (int64_t k = l; k < n; ++k) rv1[k] = a(i, k) / h;
        for (int64_t j = l; j < m; ++j) {
          s = 0.0;
          for (int64_t k = l; k < n; ++k) s += a(j, k) * a(i, k);
          for (int64_t k = l; k < n; ++k) a(j, k) += s * rv1[k];
        }
        for (int64_t k = l; k < n; ++k) a(i, k) *= scale;
      }
    }
    anorm = std::fmax(anorm, std::fabs(w(i)) + std::fabs(rv1[i]));
  }
  const double tiny = anorm * kNegligible;

  // Accumulation of the right-hand transformations into V.
  for (int64_t i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        for (int64_t j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int64_t j = l; j < n; ++j) {
          s = 0.0;
          for (int64_t k = l; k < n; ++k) s += a(i, k) * v(k, j);
          for (int64_t k = l; k < n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int64_t j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }

  // Accumulation of the left-hand transformations into U (this matrix).
  for (int64_t i = std::min(m, n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w(i);
    for (int64_t j = l; j < n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int64_t j = l; j < n; ++j) {
        s = 0.0;
        for (int64_t k = l; k < m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (int64_t k = i; k < m; ++k) a(k, j) += f * a(k, i);
      }
      for (int64_t j = i; j < m; ++j) a(j, i) *= g;
    } else {
      for (int64_t j = i; j < m; ++j) a(j, i) = 0.0;
    }
    ++a(i, i);
  }

  // Diagonalisation of the bidiagonal form.
  for (int64_t k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= kIterations; ++its) {
      bool cancel = true;
      int64_t nm = 0;
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        // rv1[0] is always 0: the search ends at the first column, stated
        // outright so that w(-1) can never be read.
        if (l == 0 || std::fabs(rv1[l]) <= tiny) {
          cancel = false;
          break;
        }
        if (std::fabs(w(nm)) <= tiny) break;
      }
      double c, x, y, z;
      if (cancel) {
        c = 0.0;
        s = 1.0;
        for (int64_t i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) <= tiny) break;
          g = w(i);
          h = Hypot(f, g);
          w(i) = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int64_t j = 0; j < m; ++j) {
            y = a(j, nm);
            z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      z = w(k);
      if (l == k) {
        if (z < 0.0) {
          w(k) = -z;
          for (int64_t j = 0; j < n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // An unfinished decomposition must not pass for a result.
      if (its == kIterations) return KV_ERR_INVALID_DATA;
      x = w(l);
      nm = k - 1;
      y = w(nm);
      g = rv1[nm];
      h = rv1[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + WithSign(g, f))) - h)) / x;
      c = s = 1.0;
      for (int64_t j = l; j <= nm; ++j) {
        const int64_t i = j + 1;
        g = rv1[i];
        y = w(i);
        h = s * g;
        g = c * g;
        z = Hypot(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int64_t jj = 0; jj < n; ++jj) {
          x = v(jj, j);
          z = v(jj, i);
          v(jj, j) = x * c + z * s;
          v(jj, i) = z * c - x * s;
        }
        z = Hypot(f, h);
        w(j) = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int64_t jj = 0; jj < m; ++jj) {
          y = a(jj, j);
          z = a(jj, i);
          a(jj, j) = y * c + z * s;
          a(jj, i) = z * c - y * s;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w(k) = x;
    }
  }
  if (sort) SingularValueSort(*this, wOut, vOut).Sort(0, n - 1);
  return KV_OK;
}
