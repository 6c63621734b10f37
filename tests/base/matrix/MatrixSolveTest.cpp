// The decompositions' examples and edge cases: determinants, inverses of
// whole matrices and leading blocks, norms, small roots, eigenvalue order,
// eigenvectors, orthonormalization, orthogonality, the SVD; the cases that
// answer a failure instead of ending the process, the fatal stops that
// remain for calls no data can cause, the self-checks, and the splitting of
// a transform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "GeneratedMatrices.h"
#include "Matrix.h"
#include "MessageRecorder.h"
#include "RuntimeRandom.h"
#include "ScratchDir.h"
#include "TOVbase.h"
#include "TransformMatrix.h"

namespace {

using matrixcases::made;
using matrixcases::maxAbsDifference;
using matrixcases::valuesOf;
using testhost::MessageRecorder;
using TOVbase::Matrix;
using TOVbase::TransformMatrix;

// True only for a report whose whole text matches, at level 7, from module TOVbase and with the
// flag unset; a part of the text is not enough.
bool recorded(const MessageRecorder& r, const std::string& text) {
    for (const auto& m : r.messages)
        if (m.text == text && m.level == 7 && m.module == "TOVbase" && !m.flag) return true;
    return false;
}

// Keeps the process-wide generator as the test found it, from a fixed seed.
class Seeded : public ::testing::Test {
protected:
    void SetUp() override {
        saved = TOVbase::processRandom();
        TOVbase::processRandom().seed(4242);
    }
    // Runs after a failed ASSERT as well, so a broken test does not pass its generator state on to
    // the next one.
    void TearDown() override { TOVbase::processRandom() = saved; }
    TOVbase::RuntimeRandom saved;
};

// Singular by exact arithmetic on small integers: 2 * (3 - 2) + 1 * (1 - 3) = 0. No row is zero or
// a copy of another, so a check for such rows would not find it.
const Matrix singular3 = made(3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 1});
// Symmetric, with leading minors 4, 19 and 70, so each leading block has an inverse of its own.
const Matrix regular3 = made(3, 3, {4, 1, 2, 1, 5, 3, 2, 3, 6});

TEST(MatrixSolve, Determinants) {
    const struct {
        const char* name;
        Matrix m;
        // -1 asks for the whole matrix, 1 up to the row count for that leading block. Sizes
        // outside this range give 0, like a matrix that is not square.
        int32_t n;
        double expected;
    } cases[] = {
        {"3 by 3, singular by expansion", singular3, -1, 0.0},
        {"identity", Matrix::identity(5), -1, 1.0},
        {"leading 2 by 2 block", regular3, 2, 4.0 * 5 - 1.0 * 1},
        {"leading 1 by 1 block", regular3, 1, 4.0},
        {"whole 3 by 3", regular3, -1, 4.0 * (30 - 9) - 1.0 * (6 - 6) + 2.0 * (3 - 10)},
        {"n above the rows", regular3, 4, 0.0},
        {"n of 0", regular3, 0, 0.0},
        {"not square", made(2, 3, {1, 2, 3, 4, 5, 6}), -1, 0.0},
        {"empty", Matrix(), -1, 0.0},
        {"swap matrix", made(2, 2, {0, 1, 1, 0}), -1, -1.0},
    };
    // Compared exactly: the elements are small integers, and the singular case must give 0 itself,
    // not a remainder of rounding.
    for (const auto& c : cases) EXPECT_EQ(c.m.determinant(c.n), c.expected) << c.name;
}

TEST(MatrixSolve, InversesOfMatricesAndLeadingBlocks) {
    // The last case takes the leading block {0, 2, 1, 1} of a 3 by 3 matrix. Its first pivot is 0,
    // so the rows must be exchanged; the determinant is -2 and the inverse {-0.5, 1, 0.5, 0}.
    const struct {
        const char* name;
        Matrix m;
        int32_t n;
        Matrix expected;  // empty: the result is empty
    } cases[] = {
        {"2 by 2", made(2, 2, {4, 7, 2, 6}), -1, made(2, 2, {0.6, -0.7, -0.2, 0.4})},
        {"singular", singular3, -1, Matrix()},
        {"not square", made(2, 3, {1, 2, 3, 4, 5, 6}), -1, Matrix()},
        {"n above the rows", regular3, 4, Matrix()},
        {"leading 1 by 1", regular3, 1, made(1, 1, {0.25})},
        {"leading 2 by 2", regular3, 2, made(2, 2, {5.0 / 19, -1.0 / 19, -1.0 / 19, 4.0 / 19})},
        // A regular matrix whose leading block is singular: a zero pivot,
        // not infinities.
        {"swap matrix, leading 1 by 1", made(2, 2, {0, 1, 1, 0}), 1, Matrix()},
        {"swap matrix", made(2, 2, {0, 1, 1, 0}), -1, made(2, 2, {0, 1, 1, 0})},
        {"needs a row exchange", made(3, 3, {0, 2, 1, 1, 1, 0, 2, 0, 1}), 2, made(2, 2, {-0.5, 1, 0.5, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix inPlace(c.m);
        // Inverting in place and returning a copy must agree to the last bit, and in failure too,
        // where both lists of values are empty.
        inPlace.invert(c.n);
        const Matrix copy = c.m.inverse(c.n);
        EXPECT_EQ(valuesOf(copy), valuesOf(inPlace));
        EXPECT_EQ(copy.rows(), c.expected.rows());
        // A failure is an empty matrix with no rows, not one of the old size filled with zeros.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(copy.isEmpty());
            EXPECT_EQ(copy.rows(), 0);
        } else {
            EXPECT_LE(maxAbsDifference(copy, c.expected), 1e-15);
        }
    }
    // A transform keeps its size: a singular one is left as it was.
    TransformMatrix flat;
    // A factor of 0 along y leaves no inverse.
    flat.scale(1, 0, 1);
    TransformMatrix kept(flat);
    kept.invert();
    EXPECT_TRUE(kept == flat);
    TransformMatrix moved;
    moved.translate(1, 2, 3);
    // Undoing a translation negates it; the offsets stand in column 3.
    moved.invert();
    EXPECT_EQ(moved.at(0, 3), -1.0);
    EXPECT_EQ(moved.at(2, 3), -3.0);
}

TEST(MatrixSolve, NormsAndConditionNumbers) {
    const Matrix m = made(2, 2, {1, -2, 3, 4});
    // For p = 1 the largest column sum of magnitudes counts: 1 + 3 = 4 and 2 + 4 = 6. For p = -1
    // it is the largest row sum: 1 + 2 = 3 and 3 + 4 = 7, the infinity norm.
    EXPECT_EQ(m.norm(1), 6.0);
    EXPECT_EQ(m.norm(-1), 7.0);
    // The 2-norm is the Euclidean length and is given for a row or a column; a full matrix ends
    // the process, as the death test below shows.
    EXPECT_EQ(made(2, 1, {3, 4}).norm(2), 5.0);
    EXPECT_EQ(made(1, 2, {3, 4}).norm(2), 5.0);
    EXPECT_EQ(Matrix().norm(1), 0.0);
    EXPECT_EQ(Matrix().norm(2), 0.0);
    Matrix column = made(2, 1, {3, 4});
    column.normalizeVector();
    EXPECT_EQ(valuesOf(column), (std::vector<double>{0.6, 0.8}));
    Matrix zero = Matrix::zeros(3, 1);
    zero.normalizeVector();  // no NaN
    EXPECT_EQ(valuesOf(zero), (std::vector<double>{0, 0, 0}));
    Matrix row = made(1, 2, {3, 4});
    row.normalizeVector();  // only a column is normalized
    EXPECT_EQ(valuesOf(row), (std::vector<double>{3, 4}));
    // kappa_1 of diag(1, 1e-3) is 1000; singular, not square and p = 2 give 0.
    const Matrix d = made(2, 2, {1, 0, 0, 1e-3});
    EXPECT_DOUBLE_EQ(d.conditionNumber(1), 1000.0);
    EXPECT_DOUBLE_EQ(d.conditionNumber(-1), 1000.0);
    // For p = 2 the answer is 0 although the matrix is regular, so a 0 from conditionNumber does
    // not prove a matrix singular.
    EXPECT_EQ(d.conditionNumber(2), 0.0);
    EXPECT_EQ(singular3.conditionNumber(1), 0.0);
    // The second argument picks the leading block, here the single element 0, which is singular
    // although the whole matrix is not.
    EXPECT_EQ(made(2, 2, {0, 1, 1, 0}).conditionNumber(1, 1), 0.0);
}

TEST(MatrixSolve, SmallRoots) {
    // A value no case produces, to show that an output was not written.
    const double untouched = -123.0;
    // The larger root comes first. In the second case the discriminant is 4 - 4.00000000004 =
    // -4e-11, small enough to count as 0, which gives the double root -1 instead of no real root.
    const struct {
        const char* name;
        double a, b, c;
        bool real;
        double r1, r2;
    } quadratics[] = {
        {"two roots", 1, -3, 2, true, 2, 1},
        {"a discriminant within 1e-10 counts as 0", 1, 2, 1.00000000001, true, -1, -1},
        {"no real root", 1, 0, 1, false, untouched, untouched},
    };
    for (const auto& q : quadratics) {
        double r1 = untouched, r2 = untouched;
        EXPECT_EQ(Matrix::solveQuadratic(q.a, q.b, q.c, &r1, &r2), q.real) << q.name;
        EXPECT_EQ(r1, q.r1) << q.name;
        EXPECT_EQ(r2, q.r2) << q.name;
    }
    // Filled with 9 so that the zeros after the failed call below are seen to be written by it.
    // solveQuadratic differs: without a real root it leaves its outputs alone.
    double e1 = 9, e2 = 9;
    EXPECT_TRUE(Matrix::eigenValues2x2(2, 0, 0, -3, &e1, &e2));
    EXPECT_EQ(e1, 2.0);
    EXPECT_EQ(e2, -3.0);
    EXPECT_FALSE(Matrix::eigenValues2x2(0, -1, 1, 0, &e1, &e2));  // a quarter turn
    EXPECT_EQ(e1, 0.0);
    EXPECT_EQ(e2, 0.0);

    // Here the smaller magnitude comes first, the reverse of eigenValues2x2 above. The two
    // failures differ as well: a singular matrix zeroes the outputs, while complex eigenvalues
    // leave them as they were.
    const struct {
        const char* name;
        Matrix m;
        bool real;
        std::vector<double> values;
    } byRoots[] = {
        {"2 by 2 in ascending magnitude", made(2, 2, {2, 0, 0, -3}), true, {2, -3}},
        {"1 by 1", made(1, 1, {5}), true, {5}},
        {"singular", made(2, 2, {1, 2, 2, 4}), false, {0, 0}},
        {"not real", made(2, 2, {0, -1, 1, 0}), false, {untouched, untouched}},
    };
    for (const auto& c : byRoots) {
        // As long as the expected list, so the 1 by 1 case offers room for one value only.
        std::vector<double> values(c.values.size(), untouched);
        EXPECT_EQ(c.m.eigenValuesByRoots(values.data()), c.real) << c.name;
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST_F(Seeded, EigenvalueListsAndTheirOrder) {
    const struct {
        const char* name;
        Matrix m;
        std::vector<double> values;
    } cases[] = {
        // 2, -2 and 1 sort to 1, -2, 2: of two opposite values the negative first.
        {"diagonal", made(3, 3, {2, 0, 0, 0, -2, 0, 0, 0, 1}), {1, -2, 2}},
        {"upper triangular", made(3, 3, {3, 5, 7, 0, -1, 2, 0, 0, 2}), {-1, 2, 3}},
        {"1 by 1", made(1, 1, {-4}), {-4}},
    };
    for (const auto& c : cases) {
        // Copied before the call so that the draws can be compared afterwards.
        const TOVbase::RuntimeRandom before = TOVbase::processRandom();
        std::vector<double> values(c.values.size());
        EXPECT_TRUE(c.m.eigenValues(values.data())) << c.name;
        EXPECT_EQ(values, c.values) << c.name;
        // A triangular matrix is its own answer: no iteration, no draw.
        TOVbase::RuntimeRandom after = TOVbase::processRandom(), copy = before;
        // Both sides draw from copies, which leaves the process-wide generator where it was. Equal
        // next values show that the call drew nothing.
        EXPECT_EQ(after.next(), copy.next()) << c.name;
    }
    // A symmetric matrix that iterates; both orders hold.
    const Matrix s = made(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
    double values[3];
    ASSERT_TRUE(s.eigenValues(values));
    // With 3 subtracted the diagonal is -1, 0, 1 and the characteristic equation becomes x^3 = 3x,
    // hence 0 and plus or minus the root of 3.
    const double exact[] = {3 - std::sqrt(3.0), 3, 3 + std::sqrt(3.0)};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[i], exact[i], 1e-9);

    // Magnitudes decide first. If they agree within the tolerance but the values are opposite, the
    // negative one goes first; values that nearly agree, or both lie near 0, compare as equal.
    // Arguments are passed by address, as a C sort hands them over.
    const struct {
        const char* name;
        double x, y;
        int expected;
    } comparisons[] = {
        {"smaller", 1, -2, -1},         {"larger", 3, 2, 1},
        {"negative first", -2, 2, -1},  {"positive last", 2, -2, 1},
        {"near-equal", 1, 1 + 1e-7, 0}, {"near zero", 1e-7, -1e-7, 0},
    };
    for (const auto& c : comparisons) EXPECT_EQ(Matrix::compareAbs(&c.x, &c.y), c.expected) << c.name;
}

TEST_F(Seeded, EigenvectorsOrthonormalizationAndOrthogonality) {
    Matrix v;
    made(3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3}).eigenVector(v, 2.0);
    ASSERT_EQ(v.rows(), 3);
    // An eigenvector is fixed only up to its sign, so the magnitude is compared.
    EXPECT_NEAR(std::fabs(v.row(1)[0]), 1.0, 1e-9);
    EXPECT_NEAR(v.row(0)[0], 0.0, 1e-9);
    EXPECT_NEAR(v.row(2)[0], 0.0, 1e-9);

    Matrix pair[] = {made(2, 1, {1, 0}), made(2, 1, {1, 1})};
    // The first vector already has length 1 and stays. Taking its share out of (1, 1) leaves (0,
    // 1), exact in floating point, so the results are compared without a tolerance.
    ASSERT_TRUE(Matrix::orthonormalize(pair, 2));
    EXPECT_EQ(valuesOf(pair[0]), (std::vector<double>{1, 0}));
    EXPECT_EQ(valuesOf(pair[1]), (std::vector<double>{0, 1}));
    // Nothing is left of (2, 0) once its share along (1, 0) is removed, so there is no second
    // direction to normalize.
    Matrix parallel[] = {made(2, 1, {1, 0}), made(2, 1, {2, 0})};
    EXPECT_FALSE(Matrix::orthonormalize(parallel, 2));
    // Only columns are accepted; these rows are refused although they are orthonormal already.
    Matrix rows[] = {made(1, 2, {1, 0}), made(1, 2, {0, 1})};
    EXPECT_FALSE(Matrix::orthonormalize(rows, 2));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A tolerance of -1 selects the default. Otherwise it is the allowed distance from a right
    // angle in radians: 45 degrees is 0.785 away and passes with 1.0, while parallel vectors are
    // 1.571 away and do not. A zero vector counts as orthogonal to any vector of its length, a NaN
    // element never does.
    const struct {
        const char* name;
        Matrix a, b;
        double tolerance;
        bool orthogonal;
    } pairs[] = {
        {"right angle", made(3, 1, {1, 2, 0}), made(3, 1, {-2, 1, 5}), -1, true},
        // Parallel vectors whose cosine rounds above 1: no NaN, not orthogonal.
        {"parallel", made(3, 1, {0.1, 0.1, 0.3}), made(3, 1, {0.2, 0.2, 0.6}), -1, false},
        {"parallel, large tolerance", made(3, 1, {1, 1, 1}), made(3, 1, {3, 3, 3}), 1.0, false},
        {"opposite", made(2, 1, {1, 1}), made(2, 1, {-7, -7}), -1, false},
        {"a row and a column", made(1, 2, {1, 0}), made(2, 1, {0, 1}), -1, true},
        {"zero vector", made(2, 1, {0, 0}), made(2, 1, {1, 1}), -1, true},
        {"NaN element", made(2, 1, {nan, 0}), made(2, 1, {0, 1}), -1, false},
        {"different lengths", made(2, 1, {1, 0}), made(3, 1, {0, 1, 0}), -1, false},
        {"not vectors", Matrix::identity(2), Matrix::identity(2), -1, false},
        {"45 degrees within 1", made(2, 1, {1, 0}), made(2, 1, {1, 1}), 1.0, true},
    };
    for (const auto& p : pairs) EXPECT_EQ(Matrix::isOrthogonal(p.a, p.b, p.tolerance), p.orthogonal) << p.name;
    // The cosine of these parallel vectors rounds past 1, which would be a NaN angle.
    const Matrix a = made(3, 1, {0.1, 0.1, 0.3}), b = made(3, 1, {0.2, 0.2, 0.6});
    // Confirms that the parallel case in the table really reaches a quotient above 1; with other
    // numbers that case could pass without testing it.
    EXPECT_GT(Matrix::dotProduct(a, b) / (b.norm(2) * a.norm(2)), 1.0);
}

TEST_F(Seeded, SingularValueDecompositions) {
    Matrix u, s, v;
    // A matrix that is not square and an empty one are refused with false rather than ending the
    // process.
    EXPECT_FALSE(made(2, 3, {1, 2, 3, 4, 5, 6}).SVDdecomposition(u, s, v));
    EXPECT_FALSE(Matrix().SVDdecomposition(u, s, v));
    const Matrix d = made(2, 2, {3, 0, 0, -2});
    ASSERT_TRUE(d.SVDdecomposition(u, s, v));
    // Singular values are not negative: the sign of -2 has to go into u or v, which the product
    // below confirms.
    EXPECT_EQ(valuesOf(s), (std::vector<double>{3, 0, 0, 2}));
    EXPECT_LE(maxAbsDifference(u * s * v.transpose(), d), 1e-15);
    // A full-rank example against its known singular values.
    const Matrix m = made(2, 2, {3, 0, 4, 5});  // singular values sqrt(45) and sqrt(5)
    ASSERT_TRUE(m.SVDdecomposition(u, s, v));
    EXPECT_NEAR(s.row(0)[0], std::sqrt(45.0), 1e-12);
    EXPECT_NEAR(s.row(1)[1], std::sqrt(5.0), 1e-12);
    EXPECT_LE(maxAbsDifference(u * s * v.transpose(), m), 1e-12);
}

// What used to end the host's process now answers a failure in bounded time
// and reports it through the message hook.
TEST_F(Seeded, DegenerateDataAnswersAFailure) {
    // Each case checks its own answer inside run; the loop adds the time limit and the report. A
    // null report means that none is demanded for that case.
    const struct {
        const char* name;
        std::function<bool()> run;  // true when the answer is the expected failure
        const char* report;         // expected report, or null
    } cases[] = {
        {"singular value 1e-6",
         [] {
             Matrix u, s, v;
             // The matrix is regular, but in A^T A the small value becomes 1e-12, which counts as
             // zero.
             return !made(2, 2, {1, 0, 0, 1e-6}).SVDdecomposition(u, s, v);
         },
         "ERROR:  Matrix::SVDdecomposition:  one of A^TA's eigen values was zero!"},
        {"singular value 0",
         [] {
             Matrix u, s, v;
             // Here A^T A is exactly singular, so its eigenvalue search already refuses. That is
             // why the report differs from the one above.
             return !made(2, 2, {1, 0, 0, 0}).SVDdecomposition(u, s, v);
         },
         "Matrix::SVDdecomposition:  A^TA for some reasons could not compute its eigen values.  This should NOT "
         "happen."},
        {"flattened rotated transform",
         [] {
             // Two equal rows leave rank 2, the block of a transform flattened along a direction
             // that is not an axis.
             Matrix block = made(3, 3, {1, 1, 0, 1, 1, 0, 0, 0, 1});
             Matrix u, s, v;
             return !block.SVDdecomposition(u, s, v);
         },
         nullptr},
        {"eigenvalues of a rotation are not real",
         [] {
             TransformMatrix r;
             r.rotateZ(30);
             // Filled with 7 so that the zeros after the failure are seen to be written by the
             // call. A turn about z has one real eigenvalue, 1, and a complex pair on which the
             // iteration cannot settle, so it must give up at its limit.
             std::vector<double> values(3, 7.0);
             const bool ok = r.subMatrix(0, 2, 0, 2).eigenValues(values.data());
             return !ok && values == std::vector<double>(3, 0.0);
         },
         "Matrix::eigenValues() failed ... too many iterations."},
        {"eigenvalues of a singular matrix",
         [] {
             std::vector<double> values(3, 7.0);
             return !singular3.eigenValues(values.data()) && values == std::vector<double>(3, 0.0);
         },
         "%s%s%p%s%g"},
        {"eigenvector for 0 of a singular matrix",
         [] {
             // Starts as a filled matrix to show that the failure empties it instead of leaving an
             // old vector that looks like an answer.
             Matrix v = Matrix::identity(2);
             made(2, 2, {1, 2, 2, 4}).eigenVector(v, 0.0);
             return v.isEmpty();
         },
         "Matrix::eigenVector:  no shift near the eigen value leaves a regular matrix."},
        {"QR of a singular block",
         [] {
             Matrix q = Matrix::identity(2), r = Matrix::identity(2);
             // Both columns are (0, 1), so the second has nothing left after the first. The
             // outputs start as identities and must come back empty.
             return !made(2, 2, {0, 0, 1, 1}).qrDecomposition(q, r) && q.isEmpty() && r.isEmpty();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        // One recorder for each case, so a report of an earlier case cannot satisfy a later one.
        MessageRecorder recorder;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.run()) << c.name;
        // Bounded: a generous limit for a loaded machine and a sanitizer.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
        EXPECT_TRUE(!c.report || recorded(recorder, c.report)) << c.name;
    }
}

TEST_F(Seeded, TheSelfChecksPass) {
    MessageRecorder quiet;
    // The self-checks draw their own random matrices, so the fixture's seed makes these runs
    // repeatable. Asked for matrices without rows, the check answers false rather than passing on
    // nothing.
    const struct {
        const char* name;
        std::function<bool()> run;
        bool passes;
    } cases[] = {
        {"testEigen, 2 by 2", [] { return Matrix::testEigen(2, 20, false, false); }, true},
        {"testEigen, 1 by 1", [] { return Matrix::testEigen(1, 5, false, true); }, true},
        {"testSVD, 3 by 3", [] { return Matrix::testSVD(3, 20, false, false); }, true},
        {"testSVD, 6 by 6", [] { return Matrix::testSVD(6, 10, false, true); }, true},
        {"no rows", [] { return Matrix::testSVD(0, 3, false, false); }, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.passes) << c.name;
    testing::internal::CaptureStdout();
    // The second argument is the number of rounds and the third turns on one line for each, so the
    // captured text must hold exactly two.
    Matrix::testSVD(2, 2, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix::testSVD:  Test #0\nMatrix::testSVD:  Test #1\n");
}

// ---- splitting a transform

double det3(const TransformMatrix& t) { return t.subMatrix(0, 2, 0, 2).determinant(); }

TEST_F(Seeded, DecomposedTransformsRecomposeIntoProperRotations) {
    // Counts the transforms that mirror, to prove at the end that the checks on the sign of the
    // scale saw both kinds.
    int32_t mirrored = 0;
    for (int32_t i = 0; i < 200; ++i) {
        TransformMatrix m;
        // The first argument cycles through 1 to 5 and the extra mirror comes at i = 3, 10, 17 and
        // so on. As 5 and 7 share no factor, each of the five values also meets the mirror.
        m.random(1 + i % 5, true, true, true);
        if (i % 7 == 3) m.scale(1, -1, 1);  // a mirror
        TransformMatrix t, r, q, k;
        ASSERT_TRUE(m.decompose(t, r, q, k)) << i;
        // Read from the right: q.transpose() turns into the axes of the scale, k scales along
        // them, q turns back, r rotates and t moves. A different order of the factors would not
        // give m again.
        const Matrix recomposed = t * r * q * k * q.transpose();
        EXPECT_LE(maxAbsDifference(recomposed, m), 1e-6 * matrixcases::maxAbs(m)) << i;
        EXPECT_TRUE(m.equals(recomposed, 1e-6)) << i;
        for (const TransformMatrix* rotation : {&r, &q}) {
            // A matrix times its transpose is the identity for mirrors as well; only the
            // determinant of 1 below proves a proper rotation.
            EXPECT_LE(maxAbsDifference(*rotation * rotation->transpose(), Matrix::identity(4)), 1e-6) << i;
            EXPECT_NEAR(det3(*rotation), 1.0, 1e-6) << i;
            EXPECT_EQ(rotation->at(0, 3), 0.0);
        }
        EXPECT_TRUE(t.subMatrix(0, 2, 0, 2) == Matrix::identity(3));
        // The translation is taken over unchanged, so it is compared exactly.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.at(c, 3), m.at(c, 3));
        // The scale is diagonal, from the largest magnitude down, and only
        // its last factor carries a mirror.
        EXPECT_TRUE(k.subMatrix(0, 2, 0, 2).isUpperTriangular(0.0) &&
                    k.transpose().subMatrix(0, 2, 0, 2).isUpperTriangular(0.0));
        // Only the last factor may be negative, so the first must be strictly positive.
        EXPECT_GT(k.at(0, 0), 0.0);
        // Magnitudes within 1e-6 count as equal in the eigenvalue order.
        EXPECT_GE(k.at(0, 0), k.at(1, 1) * (1 - 1e-6));
        EXPECT_GE(k.at(1, 1), std::fabs(k.at(2, 2)) * (1 - 1e-6));
        // The sign must follow the transform in both directions: negative for a mirror, and not
        // negative for any other.
        EXPECT_EQ(k.at(2, 2) < 0.0, m.isMirroring()) << i;
        mirrored += m.isMirroring();
    }
    EXPECT_GT(mirrored, 0);
}

// A small singular value, or a block of small elements only, that still
// decomposes: the rotations it gives must still be rotations, and they must
// recompose the transform.
TEST_F(Seeded, ANearlyFlattenedTransformSplitsIntoProperRotations) {
    // A scale between two turns, moved off the origin.
    auto turnedScale = [](double x, double y, double z) {
        // Returns a function that builds the transform later. It captures by value because x, y
        // and z are gone by the time the loop below calls it.
        return [=](TransformMatrix& m) {
            m.rotate(1, 2, 3, 40);
            m.scale(x, y, z);
            m.rotate(3, 1, 2, 70);
            m.translate(4, 5, 6);
        };
    };
    auto block = [](std::vector<double> rows) {
        // Sets only the upper left 3 by 3 block from nine values given row by row; the copied
        // vector lives inside the returned function. Row 3 and the translation stay as the
        // transform had them.
        return [=](TransformMatrix& m) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) m.setAt(r, c, rows[3 * r + c]);
        };
    };
    // The scales approach the limit below which the SVD refuses. 1.2e-5 lies in the range where
    // the generated classes accept either answer, but here the split is demanded. The long and
    // flat case spans a ratio of 1e7.
    const struct {
        const char* name;
        std::function<void(TransformMatrix&)> build;
    } cases[] = {
        {"flat to 1e-3", turnedScale(1, 1, 1e-3)},
        {"flat to 1e-4", turnedScale(1, 1, 1e-4)},
        {"flat to 5e-5", turnedScale(1, 1, 5e-5)},
        {"flat to 1.2e-5", turnedScale(1, 1, 1.2e-5)},
        {"long and flat", turnedScale(1e4, 1, 1e-3)},
        // Singular values 1.5e-3, 8.7e-4 and 1.8e-4, mirrored.
        {"small elements, mirrored", block({0.00060848964769669178, 0.00065658753612807567, -0.00038645821111772709,
                                            0.0003620326115901812, -0.00071770650374129252, -6.5787857148601946e-05,
                                            -0.00087793752101158833, -0.00033252535401504343, 0.00075645559791798699})},
        // Singular values of about 1.7e-4, 5.6e-5 and 3.4e-5.
        {"tiny elements", block({6.1769448764147016e-05, 3.010210033109634e-05, -2.0732756961563496e-06,
                                 -3.1116027870871885e-06, 1.938824542583928e-05, 1.0596349153538889e-05,
                                 6.0945732296049124e-05, 9.0121020313542176e-05, 0.00012120986796744591})},
    };
    for (const auto& c : cases) {
        TransformMatrix m;
        c.build(m);
        TransformMatrix t, r, q, k;
        ASSERT_TRUE(m.decompose(t, r, q, k)) << c.name;
        EXPECT_TRUE(m.equals(t * r * q * k * q.transpose(), 1e-6)) << c.name;
        for (const TransformMatrix* rotation : {&r, &q}) {
            // An SVD through A^T A loses accuracy as the condition grows, so the factors of these
            // inputs are the ones most likely to drift away from orthogonality.
            EXPECT_LE(maxAbsDifference(*rotation * rotation->transpose(), Matrix::identity(4)), 1e-6) << c.name;
            EXPECT_NEAR(det3(*rotation), 1.0, 1e-6) << c.name;
        }
        // From the largest magnitude down, a mirror only on the last.
        EXPECT_GE(k.at(0, 0), k.at(1, 1) * (1 - 1e-6)) << c.name;
        EXPECT_GE(k.at(1, 1), std::fabs(k.at(2, 2)) * (1 - 1e-6)) << c.name;
        EXPECT_EQ(k.at(2, 2) < 0.0, m.isMirroring()) << c.name;
    }
}

TEST_F(Seeded, ADegenerateTransformDoesNotDecompose) {
    // Four cases have a block that is singular or counts as such. In the last the block is sound,
    // but row 3 is no longer 0, 0, 0, 1, and no product of a translation, rotations and a scale
    // can give that.
    const struct {
        const char* name;
        std::function<void(TransformMatrix&)> build;
    } cases[] = {
        {"scaled by 1e-6 along one axis", [](TransformMatrix& m) { m.scale(1, 1e-6, 1); }},
        {"flattened", [](TransformMatrix& m) { m.scale(1, 1, 0); }},
        {"flattened and turned",
         [](TransformMatrix& m) {
             m.scale(0, 1, 1);
             m.rotate(1, 2, 3, 40);
             m.translate(1, 2, 3);
         }},
        {"all zeros", [](TransformMatrix& m) { m.assignMatrix(Matrix::zeros(3)); }},
        {"a projective row 3", [](TransformMatrix& m) { m.setAt(3, 2, 0.5); }},
    };
    for (const auto& c : cases) {
        TransformMatrix m;
        c.build(m);
        TransformMatrix t, r, q, k;
        // Moves the outputs away from their initial state, so that the checks after the refused
        // call can tell untouched outputs from ones reset to the identity.
        for (TransformMatrix* out : {&t, &r, &q, &k}) out->translate(7, 8, 9);
        MessageRecorder quiet;
        EXPECT_FALSE(m.decompose(t, r, q, k)) << c.name;
        for (TransformMatrix* out : {&t, &r, &q, &k}) {
            // The 7 is the translation set above and the 1 an element of the untouched block: a
            // refused split must not write to its outputs.
            EXPECT_EQ(out->at(0, 3), 7.0) << c.name;
            EXPECT_EQ(out->at(1, 1), 1.0) << c.name;
        }
    }
}

TEST_F(Seeded, TheTransformSelfTestPasses) {
    testing::internal::CaptureStdout();
    const bool passed = TransformMatrix::test();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(passed);
    // rfind with position 0 matches only at the start, so this asks whether the output begins with
    // the text.
    EXPECT_EQ(out.rfind("ITER == 0\n", 0), 0u);
    for (const char* label : {"diff == ", "R2 == ", "Rdiff == ", "S2 == ", "Sdiff == ", "rAxis == ", "rAngle == "})
        EXPECT_NE(out.find(label), std::string::npos) << label;
    // The boolean result alone is not relied on: the printed comparisons must not contain a
    // mismatch either.
    EXPECT_EQ(out.find("NOT EQUAL"), std::string::npos);
    // It seeds the generator itself: the same output twice.
    testing::internal::CaptureStdout();
    TransformMatrix::test();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), out);
}

// Every allocation of each operation refused in turn (a sample of them where
// an iteration makes thousands): an answer or a failure, never a crash, and
// nothing left allocated.
TEST_F(Seeded, EveryRefusedAllocationIsAnAnswerOrAFailureAndLeaksNothing) {
    const Matrix s3 = made(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
    // The return value is checked only in the counting run, where it proves that the operation did
    // its whole work. Results stay local to each function, so they are released before the live
    // allocations are counted.
    const struct {
        const char* name;
        std::function<bool()> run;  // true for the normal answer
    } cases[] = {
        {"inverse", [&] { return s3.inverse().rows() == 3; }},
        {"QR",
         [&] {
             Matrix q, r;
             return s3.qrDecomposition(q, r);
         }},
        {"Hessenberg", [&] { return s3.hessenberg().rows() == 3; }},
        {"eigenvalues",
         [&] {
             double values[3];
             return s3.eigenValues(values);
         }},
        {"eigenvector",
         [&] {
             Matrix v;
             s3.eigenVector(v, 3.0);
             return v.rows() == 3;
         }},
        {"SVD",
         [&] {
             Matrix u, s, v;
             return s3.SVDdecomposition(u, s, v);
         }},
        {"decompose",
         [] {
             TransformMatrix m, t, r, q, k;
             m.rotate(1, 2, 3, 50);
             m.scale(2, 3, 4);
             return m.decompose(t, r, q, k);
         }},
        {"SVD self-check", [] { return Matrix::testSVD(3, 1, false, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from one undisturbed run, this count sets the range of allocations to refuse
        // below.
        int64_t total = 0;
        {
            // The inner scope removes these hooks before the loop installs its own.
            testhost::CountingHooks hooks;
            ASSERT_TRUE(c.run());
            total = hooks.allocations;
            EXPECT_EQ(hooks.live(), 0);
        }
        // The first 40 allocations are refused one by one, later ones at a wider step. With a
        // total of 4000 the step is 101, which makes about 80 runs instead of 4000; a total of 40
        // or less is covered completely.
        for (int64_t skip = 0; skip < total; skip += skip < 40 ? 1 : 1 + total / 40) {
            testhost::CountingHooks hooks;
            hooks.setPoisoning(false);
            // Lets skip allocations through and refuses the one after them, so cleanup is tried
            // with a different amount already allocated each time.
            hooks.failAfter(static_cast<int>(skip), 1);
            (void)c.run();
            // Clears a refusal that the run did not reach, since an iterating operation need not
            // allocate as often as in the counting run.
            hooks.failNext(0);
            EXPECT_EQ(hooks.live(), 0) << skip;
        }
    }
}

// ---- the fatal stops that remain: calls that no data can cause

void prepareChild(const std::string& dir) { std::filesystem::current_path(dir); }

TEST(MatrixSolveDeathTest, CallerErrorsEndTheProcessWithTheirRecord) {
    // In this style the child process starts the test program again and runs this body from the
    // top, instead of going on from a copy of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Parent and child both come through here, so the second argument tells scratchDir which of
    // them is calling; only the parent passes true.
    const std::string dir = testhost::scratchDir("matrix-fatal", !testhost::inDeathTestChild());
    const std::string logPath = dir + "/" + TOVbase::exitLogName;
    // An unsupported norm is fatal even for an empty matrix, whose 1-norm and 2-norm are simply 0.
    // Eigenvalues by roots stop at two rows, whatever the elements are.
    const struct {
        const char* name;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"2-norm of a matrix", [] { (void)Matrix::identity(2).norm(2); }, "ERROR:  Matrix can't compute 2-norm"},
        {"a 3-norm",
         [] {
             (void)made(2, 1, {1, 2}).norm(3);
         },
         "ERROR:  Matrix can't compute 3 norm"},
        {"a 0-norm of nothing", [] { (void)Matrix().norm(0); }, "ERROR:  Matrix can't compute 0 norm"},
        {"eigenvalues by roots of 3 rows",
         [] {
             double values[3];
             (void)regular3.eigenValuesByRoots(values);
         },
         "ERROR:  sorry, eigen values by roots for n >= 3 have not been implemented yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the call, because the cases share one log and only the part added by this
        // one is to be checked.
        const std::string before = testhost::readWholeFile(logPath);
        // The child moves into the scratch directory first, so its exit log is written there. The
        // echo puts the report on standard error, the stream that EXPECT_EXIT matches its text
        // against.
        EXPECT_EXIT(
            {
                prepareChild(dir);
                MessageRecorder recorder;
                recorder.echo = true;
                c.call();
            },
            testing::ExitedWithCode(TOVbase::fatalExitStatus),
            testing::HasSubstr("message 7 finished TOVbase: " + c.text + "\n"));
        // The child also passes the cases that it was not started for. Their call does not run,
        // the log does not grow, and the checks below would fail for no reason.
        if (testhost::inDeathTestChild()) continue;
        const std::string after = testhost::readWholeFile(logPath);
        // Must hold before substr is used: a log that did not grow has no new record to look at.
        ASSERT_GT(after.size(), before.size());
        EXPECT_THAT(after.substr(before.size()), testing::EndsWith(" " + c.text + "\n\n"));
    }
}

}  // namespace
