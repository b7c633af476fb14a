/*
 * Tests CKvMatrix and CKvPolynomial through their public methods: construction and copying,
 * arithmetic, LU decomposition with determinant, back substitution, inverses, singular value and
 * Jacobi eigen decompositions, Hypot, and polynomial evaluation, derivative and roots. Make and
 * Random build matrices row by row, and ExpectNear compares shape and then entries. Empty
 * recognises the invalid 0 x 0 matrix that the tests expect back from mismatched shapes, singular
 * input and NaNs. Decompositions are mostly checked by rebuilding the original from their factors,
 * so the signs chosen for the factors do not matter.
 */
#include "imaging/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include "base/result_codes.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills row-major from the list, which must hold at least rows * cols values, since the iterator
// is advanced without a bound.
CKvMatrix Make(uint32_t rows, uint32_t cols, std::initializer_list<double> values) {
  CKvMatrix m(rows, cols);
  auto it = values.begin();
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) m.Row(i)[j] = *it++;
  return m;
}

// A fixed seed makes each call with the same seed return the same matrix; entries are uniform in
// [-5, 5).
CKvMatrix Random(uint32_t rows, uint32_t cols, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-5, 5);
  CKvMatrix m(rows, cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) m.Row(i)[j] = d(rng);
  return m;
}

// ASSERT_EQ on the shape returns from this helper only, so a shape mismatch skips the entry loop
// while the calling test continues.
void ExpectNear(const CKvMatrix& a, const CKvMatrix& b, double tol) {
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < a.Cols(); ++j)
      EXPECT_NEAR(a.Row(i)[j], b.Row(i)[j], tol) << "(" << i << ", " << j << ")";
}

// Being invalid is not enough; the shape must also read 0 x 0.
bool Empty(const CKvMatrix& m) {
  return !m.IsValid() && m.Rows() == 0 && m.Cols() == 0;
}

TEST(Matrix, ConstructionCopiesAndShapes) {
  EXPECT_TRUE(Empty(CKvMatrix()));
  EXPECT_TRUE(Empty(CKvMatrix(0u, 3u)));
  // The third argument fills the diagonal and leaves the rest 0, e.g. 7 at (0, 0) and (1, 1) of a
  // 2 x 3 matrix.
  const CKvMatrix d(2, 3, 7.0);
  ExpectNear(d, Make(2, 3, {7, 0, 0, 0, 7, 0}), 0);
  // The diagonal length is the smaller dimension, 2 for a 2 x 3 matrix.
  EXPECT_EQ(d.DiagonalLength(), 2u);
  // Row index 2 is past the last row and yields a null pointer.
  EXPECT_EQ(d.Row(2), nullptr);
  const double values[] = {1, 2, 3};
  // An array and a count build a column vector, here 3 x 1.
  const CKvMatrix column(values, 3);
  ExpectNear(column, Make(3, 1, {1, 2, 3}), 0);
  ExpectNear(FlipVertical(column), Make(3, 1, {3, 2, 1}), 0);
  EXPECT_TRUE(Empty(CKvMatrix(values, 0)));

  CKvMatrix copy(d);
  // Writing to the copy leaves d unchanged, so the copy owns its own storage.
  copy.Row(0)[0] = -1;  // deep copy
  EXPECT_EQ(d.Row(0)[0], 7.0);
  copy = copy;  // assignment to itself keeps it
  EXPECT_EQ(copy.Row(0)[0], -1.0);
  copy = column;
  ExpectNear(copy, column, 0);

  CKvMatrix square(3, 3, 2.0), wide(2, 3, 2.0);
  square.Row(0)[2] = 5;
  // SetIdentity overwrites every entry of a square matrix, the 5 included.
  square.SetIdentity();
  ExpectNear(square, CKvMatrix(3, 3, 1.0), 0);
  wide.SetIdentity();  // not square: unchanged
  ExpectNear(wide, CKvMatrix(2, 3, 2.0), 0);
}

// A size whose block does not fit the address space is refused, never given
// a block sized by a wrapped product.
TEST(Matrix, SizesPastTheAddressSpaceThrow) {
  // (2^32 - 1)^2 entries of 8 bytes each need about 2^67 bytes, more than a 64-bit size can hold.
  EXPECT_THROW(CKvMatrix(0xFFFFFFFFu, 0xFFFFFFFFu), std::bad_alloc);
}

TEST(Matrix, ArithmeticAndShapeMismatches) {
  const CKvMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  const CKvMatrix b = Make(2, 3, {6, 5, 4, 3, 2, 1});
  ExpectNear(a + b, Make(2, 3, {7, 7, 7, 7, 7, 7}), 0);
  ExpectNear(a - b, Make(2, 3, {-5, -3, -1, 1, 3, 5}), 0);
  // A 2 x 3 matrix times a 2 x 3 matrix has mismatched inner sizes, and 2 x 3 plus 3 x 2 has
  // mismatched shapes; both give the empty matrix.
  EXPECT_TRUE(Empty(a * b));
  EXPECT_TRUE(Empty(a + Transpose(b)));
  // Row (1, 2, 3) times (1, 0, -1) is 1 - 3 = -2, and row (4, 5, 6) also gives -2.
  ExpectNear(a * Make(3, 1, {1, 0, -1}), Make(2, 1, {-2, -2}), 0);
  ExpectNear(Transpose(a), Make(3, 2, {1, 4, 2, 5, 3, 6}), 0);
  EXPECT_TRUE(Empty(Transpose(CKvMatrix())));
  EXPECT_TRUE(Empty(FlipVertical(CKvMatrix())));

  // Diag turns a row or column vector into a square diagonal matrix; any other shape gives the
  // empty matrix.
  ExpectNear(Diag(Make(1, 1, {5})), Make(1, 1, {5}), 0);
  ExpectNear(Diag(Make(1, 2, {5, 6})), Make(2, 2, {5, 0, 0, 6}), 0);
  ExpectNear(Diag(Make(2, 1, {5, 6})), Make(2, 2, {5, 0, 0, 6}), 0);
  EXPECT_TRUE(Empty(Diag(Make(2, 2, {1, 2, 3, 4}))));
}

TEST(Matrix, LuDecompositionAndDeterminant) {
  CKvMatrix swap = Make(2, 2, {0, 1, 1, 0});
  EXPECT_DOUBLE_EQ(swap.Determinant(), -1.0);
  uint32_t indx[2];
  // One row swap makes the parity -1, and indx[0] = 1 records that row 1 supplied the first pivot.
  EXPECT_EQ(swap.LUDecompose(indx), -1);
  EXPECT_EQ(indx[0], 1u);

  struct Case {
    CKvMatrix m;
    double det;
  };
  const Case cases[] = {
      {Make(2, 2, {2, 0, 0, 3}), 6.0},
      {Make(2, 2, {1e-11, 0, 0, 1e-11}), 0.0},  // pivots below 1e-10: singular
      {Make(2, 2, {1, 2, 2, 4}), 0.0},
      {Make(2, 2, {0, 0, 1, 1}), 0.0},  // a zero row
      {Make(3, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}), 4.0},
      {Make(2, 3, {1, 2, 3, 4, 5, 6}), 0.0},  // not square
      {Make(2, 2, {1, kNaN, 3, 4}), 0.0},     // not a number: no decomposition
      {CKvMatrix(), 0.0},
  };
  // NaN, non-square, empty and near-singular inputs all report a determinant of 0.
  for (const Case& c : cases) EXPECT_NEAR(c.m.Determinant(), c.det, 1e-12);
  CKvMatrix nan = Make(2, 2, {kNaN, kNaN, kNaN, kNaN});
  // A return of 0 signals failure, and a null pivot array is accepted here.
  EXPECT_EQ(nan.LUDecompose(nullptr), 0);
}

TEST(Matrix, BackSubstitutionSolves) {
  const CKvMatrix a = Random(5, 5, 11);
  const std::vector<double> x = {1, -2, 3, 0.5, -4};
  std::vector<double> b(5, 0.0);
  // Builds b = a x, so solving with the LU factors must give x back.
  for (uint32_t i = 0; i < 5; ++i)
    for (uint32_t j = 0; j < 5; ++j) b[i] += a.Row(i)[j] * x[j];
  CKvMatrix lu(a);
  uint32_t indx[5];
  ASSERT_NE(lu.LUDecompose(indx), 0);
  std::vector<double> solved = b;
  // The solution overwrites b in place.
  lu.LUBackSubstitute(solved.data(), indx);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(solved[i], x[i], 1e-10);

  // A pivot row outside the matrix, or no pivots at all: b is left alone.
  const uint32_t bad[5] = {0, 1, 7, 3, 4};
  solved = b;
  lu.LUBackSubstitute(solved.data(), bad);
  lu.LUBackSubstitute(solved.data(), nullptr);
  EXPECT_EQ(solved, b);
}

TEST(Matrix, InverseAndPseudoInverse) {
  const CKvMatrix a = Random(6, 6, 5);
  ExpectNear(a * a.Inverse(), CKvMatrix(6, 6, 1.0), 1e-10);
  EXPECT_TRUE(Empty(Make(2, 3, {1, 2, 3, 4, 5, 6}).Inverse()));
  EXPECT_TRUE(Empty(Make(2, 2, {1, 2, 2, 4}).Inverse()));

  const CKvMatrix tall = Random(5, 3, 9);
  // A 5 x 3 matrix of full column rank has a left inverse, so pinv(A) A is the 3 x 3 identity.
  ExpectNear(tall.PseudoInverse() * tall, CKvMatrix(3, 3, 1.0), 1e-10);
  CKvMatrix rankOne = Make(3, 2, {1, 2, 2, 4, 3, 6});
  // The second column is twice the first, so the matrix has rank one and no pseudo-inverse is
  // returned.
  EXPECT_TRUE(Empty(rankOne.PseudoInverse()));
}

// U diag(w) V^T gives back the matrix; U's and V's columns are orthonormal.
void ExpectDecomposes(const CKvMatrix& original, const CKvMatrix& u, const CKvMatrix& w,
                      const CKvMatrix& v) {
  ExpectNear(u * Diag(w) * Transpose(v), original, 1e-10);
  // V^T V being the identity shows V's columns are orthonormal; U's columns are checked by the
  // caller, and only when rows >= cols.
  ExpectNear(Transpose(v) * v, CKvMatrix(v.Cols(), v.Cols(), 1.0), 1e-10);
  for (uint32_t i = 0; i < w.Rows(); ++i) EXPECT_GE(w.Row(i)[0], 0.0);
}

TEST(Matrix, SingularValueDecomposition) {
  // Covers tall, square, wide, 1 x 1 and single-column shapes. SVD replaces u, a copy of a, with
  // U, and w gets one singular value per column.
  for (auto [rows, cols] : {std::pair{5u, 3u}, {4u, 4u}, {3u, 5u}, {1u, 1u}, {6u, 1u}}) {
    const CKvMatrix a = Random(rows, cols, rows * 10 + cols);
    CKvMatrix u(a), w, v;
    ASSERT_EQ(u.SVD(w, v, true), KV_OK);
    ASSERT_EQ(w.Rows(), cols);
    ASSERT_EQ(v.Rows(), cols);
    ExpectDecomposes(a, u, w, v);
    for (uint32_t i = 0; i + 1 < cols; ++i) EXPECT_GE(w.Row(i)[0], w.Row(i + 1)[0]);
    if (rows >= cols) ExpectNear(Transpose(u) * u, CKvMatrix(cols, cols, 1.0), 1e-10);
  }
  // diag(1, 3, 2) sorted: w = (3, 2, 1), the columns of U and V follow.
  CKvMatrix u = Make(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}), w, v;
  ASSERT_EQ(u.SVD(w, v, true), KV_OK);
  ExpectNear(w, Make(3, 1, {3, 2, 1}), 1e-12);
  for (uint32_t k = 0; k < 3; ++k) {
    // The diagonal values 1, 3 and 2 sit in rows 0, 1 and 2, so the sorted values 3, 2 and 1 come
    // from rows 1, 2 and 0. Column k of U and of V must be the unit vector on that row, up to
    // sign.
    const uint32_t axis = k == 0 ? 1 : k == 1 ? 2 : 0;
    EXPECT_NEAR(std::fabs(u.Row(axis)[k]), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(v.Row(axis)[k]), 1.0, 1e-12);
  }
  // A rank-deficient matrix has a zero singular value.
  CKvMatrix rank = Make(3, 2, {1, 2, 2, 4, 3, 6}), rw, rv;
  const CKvMatrix rankCopy = rank;
  ASSERT_EQ(rank.SVD(rw, rv, true), KV_OK);
  ExpectDecomposes(rankCopy, rank, rw, rv);
  // Columns (1, 2, 3) and (2, 4, 6) are dependent, so the second singular value is 0.
  EXPECT_NEAR(rw.Row(1)[0], 0.0, 1e-12);
}

// Values that never converge end after 30 iterations without reading past
// the work vectors, and say so; w and v may not be the matrix itself.
TEST(Matrix, SingularValueDecompositionOfDamagedInput) {
  CKvMatrix nan = Make(3, 3, {1, kNaN, 0, 2, 1, 0, 0, 4, kNaN}), w, v;
  // NaNs are expected to end with KV_ERR_INVALID_DATA, with w still sized 3.
  EXPECT_EQ(nan.SVD(w, v, true), KV_ERR_INVALID_DATA);
  EXPECT_EQ(w.Rows(), 3u);
  CKvMatrix self = Make(2, 2, {1, 2, 3, 4});
  // Passing the matrix itself as w is refused, and the matrix keeps its values.
  EXPECT_EQ(self.SVD(self, v, false), KV_ERR_ARGUMENT);
  ExpectNear(self, Make(2, 2, {1, 2, 3, 4}), 0);
  CKvMatrix empty, ew, ev;
  // An empty matrix is refused, and w stays empty.
  EXPECT_EQ(empty.SVD(ew, ev, true), KV_ERR_ARGUMENT);
  EXPECT_TRUE(Empty(ew));
}

TEST(Matrix, JacobiEigenDecomposition) {
  const double c = 1 / std::sqrt(2.0);
  // The result has n + 1 rows. Row 0 holds the eigenvalues, 1 and 3 here, and rows 1 to n hold the
  // eigenvectors as columns: (c, -c) for 1 and (c, c) for 3.
  ExpectNear(Make(2, 2, {2, 1, 1, 2}).JacobiEigen(), Make(3, 2, {1, 3, c, c, -c, c}), 1e-12);
  ExpectNear(Make(1, 1, {4}).JacobiEigen(), Make(2, 1, {4, 1}), 0);

  const CKvMatrix r = Random(6, 6, 3);
  const CKvMatrix sym = r + Transpose(r);
  const CKvMatrix e = sym.JacobiEigen();
  ASSERT_EQ(e.Rows(), 7u);
  CKvMatrix vectors(6, 6), values(6, 1);
  for (uint32_t i = 0; i < 6; ++i) {
    // Splits the result into a column of eigenvalues and the n x n matrix of eigenvectors.
    values.Row(i)[0] = e.Row(0)[i];
    for (uint32_t j = 0; j < 6; ++j) vectors.Row(i)[j] = e.Row(i + 1)[j];
  }
  // A V = V diag(lambda) holds exactly when each column of V is an eigenvector for its value.
  ExpectNear(sym * vectors, vectors * Diag(values), 1e-9);
  ExpectNear(Transpose(vectors) * vectors, CKvMatrix(6, 6, 1.0), 1e-10);

  EXPECT_TRUE(Empty(Make(2, 3, {1, 2, 3, 4, 5, 6}).JacobiEigen()));
  EXPECT_TRUE(Empty(CKvMatrix().JacobiEigen()));
  EXPECT_TRUE(Empty(Make(2, 2, {1, kNaN, kNaN, 1}).JacobiEigen()));  // never converges
}

TEST(Matrix, Hypot) {
  EXPECT_DOUBLE_EQ(CKvMatrix::Hypot(3, -4), 5.0);
  EXPECT_EQ(CKvMatrix::Hypot(0, 0), 0.0);
  // Squaring 3e300 would overflow and squaring 3e-300 would underflow to 0, yet both results must
  // match to within double rounding.
  EXPECT_DOUBLE_EQ(CKvMatrix::Hypot(3e300, 4e300), 5e300);
  EXPECT_DOUBLE_EQ(CKvMatrix::Hypot(3e-300, 4e-300), 5e-300);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(CKvMatrix::Hypot(inf, inf), inf);
}

TEST(Polynomial, EvaluateDerivativeAndRoots) {
  const double p[] = {1, 2, 3};
  const CKvPolynomial poly(p, 3);
  // Coefficients are in ascending powers: 1 + 2x + 3x^2 at x = 2 is 1 + 4 + 12 = 17.
  EXPECT_DOUBLE_EQ(poly.Evaluate(2), 17.0);
  // The derivative of 1 + 2x + 3x^2 is 2 + 6x, which has one coefficient fewer.
  const CKvPolynomial d = poly.Derivative();
  ASSERT_EQ(d.Count(), 2u);
  EXPECT_EQ(d.Coefficients()[0], 2.0);
  EXPECT_EQ(d.Coefficients()[1], 6.0);
  // An empty polynomial has an empty derivative and evaluates to 0.
  EXPECT_EQ(CKvPolynomial().Derivative().Count(), 0u);
  EXPECT_EQ(CKvPolynomial().Evaluate(3), 0.0);
  CKvPolynomial copy(poly);
  copy = d;
  EXPECT_EQ(copy.Count(), 2u);

  struct Case {
    std::vector<double> c;
    CKvMatrix roots;
  };
  // x^2 - 3x + 2 has roots 2 and 1, one per row with 0 in the second column, and 4 + 2x has the
  // single root -2. Constant, cubic and NaN inputs give the empty matrix.
  const Case cases[] = {
      {{2, -3, 1}, Make(2, 2, {2, 0, 1, 0})},
      {{1, 0, 1}, CKvMatrix()},  // no real roots
      {{4, 2}, Make(1, 1, {-2})},
      {{4, 0}, CKvMatrix()},
      {{6, -3, 0}, Make(1, 1, {2})},  // no square term: the linear root
      {{1, 0, 0}, CKvMatrix()},
      {{1, kNaN, 1}, CKvMatrix()},
      {{1, 2, 3, 4}, CKvMatrix()},
  };
  for (const Case& c : cases) {
    const CKvMatrix r = CKvPolynomial(c.c.data(), static_cast<uint32_t>(c.c.size())).Roots();
    ExpectNear(r, c.roots, 1e-12);
  }
}

}  // namespace
