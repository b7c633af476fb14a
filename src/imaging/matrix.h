#pragma once

// A dense matrix of doubles with row access, and the classical dense linear
// algebra on it: LU decomposition with implicit partial pivoting and back
// substitution, determinant, inverse, pseudo-inverse, singular value
// decomposition and the Jacobi eigen-decomposition of a symmetric matrix.
//
// Shape mismatches and singular inputs give an empty matrix, 0 or 0.0;
// nothing here throws except array allocation (std::bad_alloc, also for a
// size past the address space).

#include <cstdint>
#include <memory>

class CKvMatrix {
 public:
  // An empty matrix: 0 x 0, no elements.
  CKvMatrix();
  // rows x cols zeros; a zero size gives an empty matrix.
  CKvMatrix(uint32_t rows, uint32_t cols);
  // rows x cols zeros with diagonal on (i, i) for i < min(rows, cols).
  CKvMatrix(uint32_t rows, uint32_t cols, double diagonal);
  // The n x 1 column vector of n values (empty for n 0 or null values).
  CKvMatrix(const double* values, uint32_t n);
  CKvMatrix(const CKvMatrix& other);
  CKvMatrix& operator=(const CKvMatrix& other);
  // A moved-from matrix is empty.
  CKvMatrix(CKvMatrix&& other) noexcept;
  CKvMatrix& operator=(CKvMatrix&& other) noexcept;
  virtual ~CKvMatrix();

  // Row i (cols values), null when i >= rows.
  double* Row(uint32_t i);
  const double* Row(uint32_t i) const;
  uint32_t Rows() const { return m_uiRows; }
  uint32_t Cols() const { return m_uiCols; }
  uint32_t DiagonalLength() const { return m_uiRows < m_uiCols ? m_uiRows : m_uiCols; }
  bool IsValid() const { return m_uiRows != 0 && m_uiCols != 0 && m_pValues; }
  // Square matrices only (others unchanged): zeros with ones on the diagonal.
  void SetIdentity();

  // In-place LU decomposition of a square matrix (Crout, implicit partial
  // pivoting); indx (n entries, may be null) receives the pivot rows. +1 or
  // -1 (parity of the row exchanges); 0 when not square or singular (a
  // pivot below 1e-10 in magnitude, or not a number), the matrix then
  // partly decomposed.
  int32_t LUDecompose(uint32_t* indx);
  // Solves A x = b on a matrix holding an LU decomposition; b (n entries)
  // receives x. Nothing happens for null arguments, a matrix that is not
  // square, or a pivot row outside the matrix.
  void LUBackSubstitute(double* b, const uint32_t* indx) const;
  // 0.0 when not square, empty or singular.
  double Determinant() const;
  // Empty when not square, empty or singular.
  CKvMatrix Inverse() const;
  // (A^T A)^-1 A^T; empty when A^T A is singular.
  CKvMatrix PseudoInverse() const;
  // A = U diag(w) V^T for this m x n matrix: this becomes U (m x n), w the
  // n x 1 singular values, v the n x n matrix V; with sort the values are
  // in descending order with the columns of U and V to match. 0; -4 (nothing
  // changed) for an empty matrix or w, v not distinct from each other and
  // this one; -9 when a value does not converge in 30 iterations: the three
  // matrices then hold an unfinished decomposition.
  [[nodiscard]] int SVD(CKvMatrix& w, CKvMatrix& v, bool sort);
  // For a symmetric n x n matrix (the upper triangle is read): row 0 the
  // eigenvalues (unsorted), rows 1..n the eigenvectors as columns. Empty
  // for an empty or non-square matrix and when 50 sweeps do not converge.
  CKvMatrix JacobiEigen() const;

  // sqrt(a^2 + b^2) without overflow or underflow of the squares.
  static double Hypot(double a, double b);

 private:
  void Allocate(uint32_t rows, uint32_t cols);

  std::unique_ptr<double[]> m_pValues;  // rows x cols, row after row
  uint32_t m_uiRows = 0;
  uint32_t m_uiCols = 0;
};

// Element-wise sum and difference (equal sizes), product a x b (a.cols =
// b.rows; each element summed over k ascending): empty on a mismatch.
CKvMatrix operator+(const CKvMatrix& a, const CKvMatrix& b);
CKvMatrix operator-(const CKvMatrix& a, const CKvMatrix& b);
CKvMatrix operator*(const CKvMatrix& a, const CKvMatrix& b);
// cols x rows with (j, i) = (i, j).
CKvMatrix Transpose(const CKvMatrix& m);
// Rows in reverse order; empty for an empty matrix.
CKvMatrix FlipVertical(const CKvMatrix& m);
// The n x n matrix with an n x 1 or 1 x n vector on its diagonal; empty for
// any other shape.
CKvMatrix Diag(const CKvMatrix& vector);

// A polynomial: coefficient i belongs to x^i.
class CKvPolynomial {
 public:
  CKvPolynomial();
  // count zero coefficients.
  explicit CKvPolynomial(uint32_t count);
  // A copy of count coefficients (none for null coefficients).
  CKvPolynomial(const double* coefficients, uint32_t count);
  CKvPolynomial(const CKvPolynomial& other);
  CKvPolynomial& operator=(const CKvPolynomial& other);
  ~CKvPolynomial();

  uint32_t Count() const { return m_uiCount; }
  double* Coefficients() { return m_pCoefficients.get(); }
  const double* Coefficients() const { return m_pCoefficients.get(); }

  // Sum of coefficient i x pow(x, i), i ascending; 0.0 without coefficients.
  double Evaluate(double x) const;
  // count - 1 coefficients (i + 1) x coefficient(i + 1).
  CKvPolynomial Derivative() const;
  // The real roots of a polynomial of degree 1 (a 1 x 1 matrix) or 2 (a
  // 2 x 2 matrix with the roots (sqrt(D) - c1) / 2c2 and (-c1 - sqrt(D)) /
  // 2c2 in column 0, column 1 zero). A quadratic whose c2 is 0 is solved as
  // the linear c0 + c1 x. Empty without real roots or for other degrees.
  CKvMatrix Roots() const;

 private:
  std::unique_ptr<double[]> m_pCoefficients;
  uint32_t m_uiCount = 0;
};
