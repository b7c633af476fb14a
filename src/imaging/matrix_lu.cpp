// LU decomposition with implicit partial pivoting (Crout's method), back
// substitution, and the determinant, inverse and pseudo-inverse built on
// them.

#include <cmath>
#include <utility>
#include <vector>

#include "imaging/matrix.h"

namespace {

// Pivots smaller than this in magnitude make the matrix singular.
constexpr double kTinyPivot = 1e-10;

}  // namespace

int32_t CKvMatrix::LUDecompose(uint32_t* indx) {
  if (!IsValid() || m_uiRows != m_uiCols) return 0;
  const uint32_t n = m_uiRows;
  // Implicit pivoting: each row's scale is 1 / its largest magnitude, so pivot candidates are
  // compared relative to their own row.
  std::vector<double> scale(n);
  for (uint32_t i = 0; i < n; ++i) {
    double big = 0.0;
    for (uint32_t j = 0; j < n; ++j) big = std::fabs(Row(i)[j]) > big ? std::fabs(Row(i)[j]) : big;
    // An all-zero row is singular, and the matrix is still unchanged at this point.
    if (big == 0.0) return 0;
    scale[i] = 1.0 / big;
  }
  int32_t parity = 1;
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < j; ++i) {
      double sum = Row(i)[j];
      for (uint32_t k = 0; k < i; ++k) sum -= Row(i)[k] * Row(k)[j];
      Row(i)[j] = sum;
    }
    double big = 0.0;
    uint32_t pivot = j;
    for (uint32_t i = j; i < n; ++i) {
      double sum = Row(i)[j];
      for (uint32_t k = 0; k < j; ++k) sum -= Row(i)[k] * Row(k)[j];
      Row(i)[j] = sum;
      const double candidate = scale[i] * std::fabs(sum);
      if (candidate >= big) {  // on ties the later row wins
        big = candidate;
        pivot = i;
      }
    }
    // Whole rows move, including the L part already computed, so the stored factors stay those of
    // the permuted matrix.
    if (pivot != j) {
      std::swap_ranges(Row(pivot), Row(pivot) + n, Row(j));
      std::swap(scale[pivot], scale[j]);
      parity = -parity;
    }
    if (indx) indx[j] = pivot;
    // Not a number fails this test too: such a matrix has no decomposition.
    if (!(std::fabs(Row(j)[j]) >= kTinyPivot)) return 0;
    // The entries below the pivot become L, whose unit diagonal is not stored; the last column has
    // none.
    if (j + 1 != n) {
      const double inverse = 1.0 / Row(j)[j];
      for (uint32_t i = j + 1; i < n; ++i) Row(i)[j] *= inverse;
    }
  }
  return parity;
}

void CKvMatrix::LUBackSubstitute(double* b, const uint32_t* indx) const {
  if (!b || !indx || !IsValid() || m_uiRows != m_uiCols) return;
  const uint32_t n = m_uiRows;
  // All pivot rows are checked before b is touched, so a bad indx leaves b unchanged.
  for (uint32_t i = 0; i < n; ++i)
    if (indx[i] >= n) return;
  // Forward substitution undoes the row exchanges as it goes. The sums start at first, the first
  // nonzero entry, because every entry before it is 0.
  bool started = false;
  uint32_t first = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (started) {
      for (uint32_t j = first; j < i; ++j) sum -= Row(i)[j] * b[j];
    } else if (sum != 0.0) {
      started = true;
      first = i;
    }
    b[i] = sum;
  }
  for (uint32_t i = n; i-- > 0;) {
    double sum = b[i];
    for (uint32_t j = i + 1; j < n; ++j) sum -= Row(i)[j] * b[j];
    b[i] = sum / Row(i)[i];
  }
}

double CKvMatrix::Determinant() const {
  CKvMatrix lu(*this);
  const int32_t parity = lu.LUDecompose(nullptr);
  if (parity == 0) return 0.0;
  // L has a unit diagonal, so the determinant is the parity times the diagonal of U: for (0 1 / 1
  // 0) one exchange gives -1 x 1 x 1 = -1.
  double det = parity;
  for (uint32_t i = 0; i < m_uiRows; ++i) det *= lu.Row(i)[i];
  return det;
}

CKvMatrix CKvMatrix::Inverse() const {
  CKvMatrix lu(*this);
  std::vector<uint32_t> indx(m_uiRows);
  if (lu.LUDecompose(indx.data()) == 0) return CKvMatrix();
  const uint32_t n = m_uiRows;
  CKvMatrix inverse(n, n);
  std::vector<double> column(n);
  for (uint32_t j = 0; j < n; ++j) {
    // Column j of the inverse solves A x = e_j with the same factors; the vector is reset because
    // the solve overwrote it.
    std::fill(column.begin(), column.end(), 0.0);
    column[j] = 1.0;
    lu.LUBackSubstitute(column.data(), indx.data());
    for (uint32_t i = 0; i < n; ++i) inverse.Row(i)[j] = column[i];
  }
  return inverse;
}

CKvMatrix CKvMatrix::PseudoInverse() const {
  const CKvMatrix t = Transpose(*this);
  // A singular A^T A gives an empty inverse, and its product with t is then empty from the size
  // mismatch.
  return (t * *this).Inverse() * t;
}
