// Polynomials with real coefficients: evaluation, derivative and the real
// roots of degrees 1 and 2.

#include <algorithm>
#include <cmath>

#include "imaging/matrix.h"

CKvPolynomial::CKvPolynomial() = default;

// The count coefficients are zero-filled by new double[count](); a count of 0 keeps no block.
CKvPolynomial::CKvPolynomial(uint32_t count)
    : m_pCoefficients(count ? new double[count]() : nullptr), m_uiCount(count) {}

// A null coefficient pointer gives an empty polynomial whatever count says, because the delegated
// constructor then receives 0.
CKvPolynomial::CKvPolynomial(const double* coefficients, uint32_t count)
    : CKvPolynomial(coefficients ? count : 0) {
  if (m_uiCount) std::copy(coefficients, coefficients + count, m_pCoefficients.get());
}

CKvPolynomial::CKvPolynomial(const CKvPolynomial& other)
    : CKvPolynomial(other.m_pCoefficients.get(), other.m_uiCount) {}

// The copy is made before anything is swapped, so a failed allocation leaves this object
// unchanged; the old block is released with copy.
CKvPolynomial& CKvPolynomial::operator=(const CKvPolynomial& other) {
  if (this != &other) {
    CKvPolynomial copy(other);
    std::swap(m_pCoefficients, copy.m_pCoefficients);
    std::swap(m_uiCount, copy.m_uiCount);
  }
  return *this;
}

CKvPolynomial::~CKvPolynomial() = default;

// Coefficient i multiplies x^i, lowest degree first, and an empty polynomial gives 0; {1, 2, 3} at
// x = 2 gives 1 + 4 + 12 = 17.
double CKvPolynomial::Evaluate(double x) const {
  double sum = 0.0;
  for (uint32_t i = 0; i < m_uiCount; ++i) sum += m_pCoefficients[i] * std::pow(x, i);
  return sum;
}

// Coefficient i is (i + 1) c[i + 1]: {1, 2, 3} gives {2, 6}; a single coefficient gives count 0,
// an empty polynomial.
CKvPolynomial CKvPolynomial::Derivative() const {
  if (m_uiCount == 0) return CKvPolynomial();
  CKvPolynomial d(m_uiCount - 1);
  for (uint32_t i = 0; i + 1 < m_uiCount; ++i)
    d.m_pCoefficients[i] = (i + 1.0) * m_pCoefficients[i + 1];
  return d;
}

namespace {

// The root of c0 + c1 x; empty when c1 is 0.
CKvMatrix LinearRoot(double c0, double c1) {
  if (c1 == 0.0) return CKvMatrix();
  CKvMatrix r(1, 1);
  r.Row(0)[0] = -c0 / c1;
  return r;
}

}  // namespace

// Only counts 2 and 3 have roots, in column 0 of each row; {-1, 0, 1} has discriminant 4, giving
// roots 1 and -1.
CKvMatrix CKvPolynomial::Roots() const {
  const double* c = m_pCoefficients.get();
  if (m_uiCount == 2) return LinearRoot(c[0], c[1]);
  if (m_uiCount != 3) return CKvMatrix();
  // Without its square term the quadratic formula would divide by zero.
  if (c[2] == 0.0) return LinearRoot(c[0], c[1]);
  const double discriminant = c[2] * -4.0 * c[0] + c[1] * c[1];
  // The negated test also rejects a discriminant that is not a number.
  if (!(discriminant >= 0.0)) return CKvMatrix();
  const double root = std::sqrt(discriminant);
  CKvMatrix r(2, 2);
  r.Row(0)[0] = (root - c[1]) / (2.0 * c[2]);
  r.Row(1)[0] = (-c[1] - root) / (2.0 * c[2]);
  return r;
}
