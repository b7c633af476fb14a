// The matrix record: construction, copies, element access and the
// element-wise and product arithmetic.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "imaging/matrix.h"

CKvMatrix::CKvMatrix() = default;

CKvMatrix::CKvMatrix(uint32_t rows, uint32_t cols) {
  // A zero row or column count leaves the matrix empty, and an element count too large to address
  // throws from Allocate.
  Allocate(rows, cols);
}

CKvMatrix::CKvMatrix(uint32_t rows, uint32_t cols, double diagonal) {
  Allocate(rows, cols);
  // Allocate zero-fills the storage, so only the leading diagonal, the shorter of the two sides,
  // receives the value.
  for (uint32_t i = 0; i < DiagonalLength(); ++i) Row(i)[i] = diagonal;
}

CKvMatrix::CKvMatrix(const double* values, uint32_t n) {
  // A null array leaves the matrix empty whatever n is. Otherwise the values become an n×1 column.
  if (!values) return;
  Allocate(n, 1);
  if (IsValid()) std::copy(values, values + n, m_pValues.get());
}

// The copy goes through assignment. Allocate discards any previous state first, so the copy does
// not depend on what the members held before.
CKvMatrix::CKvMatrix(const CKvMatrix& other) {
  *this = other;
}

CKvMatrix& CKvMatrix::operator=(const CKvMatrix& other) {
  // The self-check matters because Allocate frees this matrix's storage before the copy would read
  // from it.
  if (this == &other) return *this;
  // Copying an empty matrix leaves this one empty, and the copy below is skipped.
  Allocate(other.m_uiRows, other.m_uiCols);
  if (IsValid())
    std::copy(other.m_pValues.get(), other.m_pValues.get() + size_t{m_uiRows} * m_uiCols,
              m_pValues.get());
  return *this;
}

CKvMatrix::CKvMatrix(CKvMatrix&& other) noexcept {
  *this = std::move(other);
}

CKvMatrix& CKvMatrix::operator=(CKvMatrix&& other) noexcept {
  if (this == &other) return *this;
  // The source is left with no storage and a 0×0 size, so it stays usable as an empty matrix.
  m_pValues = std::move(other.m_pValues);
  m_uiRows = std::exchange(other.m_uiRows, 0);
  m_uiCols = std::exchange(other.m_uiCols, 0);
  return *this;
}

CKvMatrix::~CKvMatrix() = default;

// Sizes are computed in 64 bits: a matrix whose elements do not fit the
// address space is refused by the allocation rather than given a block too
// small for it.
void CKvMatrix::Allocate(uint32_t rows, uint32_t cols) {
  // State is cleared before allocating, so if the allocation throws, the matrix is left empty
  // rather than holding old sizes with no storage.
  m_pValues.reset();
  m_uiRows = m_uiCols = 0;
  if (rows == 0 || cols == 0) return;
  const uint64_t count = uint64_t{rows} * cols;
  // Two 32-bit counts cannot overflow in 64 bits. The check against the size_t byte limit matters
  // where size_t is 32 bits wide.
  if (count > std::numeric_limits<size_t>::max() / sizeof(double))
    throw std::bad_array_new_length();
  // The trailing () zero-initialises every element.
  m_pValues.reset(new double[count]());
  m_uiRows = rows;
  m_uiCols = cols;
}

double* CKvMatrix::Row(uint32_t i) {
  // An out-of-range row gives null, and callers that index its result directly must stay within
  // Rows().
  return i < m_uiRows ? m_pValues.get() + size_t{i} * m_uiCols : nullptr;
}

const double* CKvMatrix::Row(uint32_t i) const {
  return i < m_uiRows ? m_pValues.get() + size_t{i} * m_uiCols : nullptr;
}

void CKvMatrix::SetIdentity() {
  // Empty or non-square matrices are left unchanged.
  if (!IsValid() || m_uiRows != m_uiCols) return;
  std::fill(m_pValues.get(), m_pValues.get() + size_t{m_uiRows} * m_uiCols, 0.0);
  for (uint32_t i = 0; i < m_uiRows; ++i) Row(i)[i] = 1.0;
}

double CKvMatrix::Hypot(double a, double b) {
  const double absA = std::fabs(a), absB = std::fabs(b);
  if (std::isinf(absA) || std::isinf(absB)) return std::numeric_limits<double>::infinity();
  // Dividing by the larger magnitude keeps the squared ratio at most 1, so the result avoids the
  // overflow of squaring directly. For a=3, b=4 this gives 4*sqrt(1+0.5625)=5. When both inputs
  // are zero, the next line returns 0 instead of dividing 0 by 0.
  if (absA > absB) return absA * std::sqrt(1.0 + (absB / absA) * (absB / absA));
  return absB == 0.0 ? 0.0 : absB * std::sqrt(1.0 + (absA / absB) * (absA / absB));
}

namespace {

template <class Op>
CKvMatrix ElementWise(const CKvMatrix& a, const CKvMatrix& b, Op op) {
  // Mismatched or empty operands give an empty matrix. Once a is valid and the sizes match, b must
  // be valid too.
  if (!a.IsValid() || a.Rows() != b.Rows() || a.Cols() != b.Cols()) return CKvMatrix();
  CKvMatrix r(a.Rows(), a.Cols());
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < a.Cols(); ++j) r.Row(i)[j] = op(a.Row(i)[j], b.Row(i)[j]);
  return r;
}

}  // namespace

CKvMatrix operator+(const CKvMatrix& a, const CKvMatrix& b) {
  return ElementWise(a, b, [](double x, double y) { return x + y; });
}

CKvMatrix operator-(const CKvMatrix& a, const CKvMatrix& b) {
  return ElementWise(a, b, [](double x, double y) { return x - y; });
}

CKvMatrix operator*(const CKvMatrix& a, const CKvMatrix& b) {
  // The inner sizes must agree. A 2×3 times a 3×4 gives a 2×4 matrix, and each element is a dot
  // product of a row of a with a column of b.
  if (!a.IsValid() || !b.IsValid() || a.Cols() != b.Rows()) return CKvMatrix();
  CKvMatrix r(a.Rows(), b.Cols());
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < b.Cols(); ++j) {
      double sum = 0.0;
      for (uint32_t k = 0; k < a.Cols(); ++k) sum += a.Row(i)[k] * b.Row(k)[j];
      r.Row(i)[j] = sum;
    }
  return r;
}

CKvMatrix Transpose(const CKvMatrix& m) {
  if (!m.IsValid()) return CKvMatrix();
  CKvMatrix t(m.Cols(), m.Rows());
  for (uint32_t i = 0; i < m.Rows(); ++i)
    for (uint32_t j = 0; j < m.Cols(); ++j) t.Row(j)[i] = m.Row(i)[j];
  return t;
}

CKvMatrix FlipVertical(const CKvMatrix& m) {
  if (!m.IsValid()) return CKvMatrix();
  CKvMatrix f(m.Rows(), m.Cols());
  for (uint32_t i = 0; i < m.Rows(); ++i)
    std::copy(m.Row(m.Rows() - 1 - i), m.Row(m.Rows() - 1 - i) + m.Cols(), f.Row(i));
  return f;
}

CKvMatrix Diag(const CKvMatrix& vector) {
  // Only a single row or a single column is accepted. A 1×1 matrix counts as a column and gives a
  // 1×1 result.
  if (!vector.IsValid() || (vector.Rows() != 1 && vector.Cols() != 1)) return CKvMatrix();
  const bool column = vector.Cols() == 1;
  const uint32_t n = column ? vector.Rows() : vector.Cols();
  CKvMatrix d(n, n);
  for (uint32_t i = 0; i < n; ++i) d.Row(i)[i] = column ? vector.Row(i)[0] : vector.Row(0)[i];
  return d;
}
