// The decompositions against the reference LAPACK on the generated classes,
// natively: determinants and inverses (dgetrf, dgetri), eigenvalues of
// symmetric matrices (dsyev), general eigenvalues where all are real
// (dgeev) and singular values (dgesvd), each within the bounds the property
// tests use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GeneratedMatrices.h"
#include "Lapack.h"
#include "Matrix.h"
#include "MessageRecorder.h"
#include "RuntimeRandom.h"

namespace {

using matrixcases::Generated;
using matrixcases::Kind;
using matrixcases::maxAbs;
using TOVbase::Matrix;

// det and inverse through LU; false when singular.
bool lapackInverse(const Matrix& m, double& det, Matrix& inverse) {
    const int n = m.rows();
    std::vector<double> a = matrixcases::valuesOf(m);
    std::vector<int> pivots(n);
    int info = 0;
    // LAPACK sees the transpose, which has the same determinant. A negative info is a bad
    // argument, a positive one an exactly zero pivot.
    dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
    if (info < 0) return false;
    det = 1.0;
    // The pivots count from 1, so pivots[i] != i + 1 is a row exchange and flips the sign. For {0,
    // 1, 1, 0} they are 2, 2 and the factors -1 and 1 give -1. This runs before the test for info
    // > 0 so that a singular matrix still gets its determinant, 0.
    for (int i = 0; i < n; ++i) det *= (pivots[i] != i + 1 ? -1.0 : 1.0) * a[i * n + i];
    if (info > 0) return false;
    const int lwork = 64 * n;
    std::vector<double> work(lwork);
    dgetri_(&n, a.data(), &n, pivots.data(), work.data(), &lwork, &info);
    if (info != 0) return false;
    // The inverse of the transpose, read row-major, is the inverse.
    inverse.set(a.data(), n, n);
    return true;
}

std::vector<double> lapackSymmetricEigenvalues(const Matrix& m) {
    const int n = m.rows();
    std::vector<double> a = matrixcases::valuesOf(m), w(n);
    const int lwork = 64 * n;
    std::vector<double> work(lwork);
    int info = 0;
    // "N" asks for eigenvalues only. The values come back in ascending order with their signs, so
    // callers that compare with eigenValues sort them by magnitude first. The two trailing ones
    // are the hidden lengths of the character arguments.
    dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return w;
}

// All eigenvalues when they are real; empty when some are not.
std::vector<double> lapackRealEigenvalues(const Matrix& m) {
    const int n = m.rows(), one = 1;
    std::vector<double> a = matrixcases::valuesOf(m), wr(n), wi(n);
    const int lwork = 64 * n;
    std::vector<double> work(lwork);
    // No vectors are asked for, but their leading dimensions must still be at least 1, hence one
    // and the unused dummy.
    double dummy = 0;
    int info = 0;
    dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info, 1,
           1);
    EXPECT_EQ(info, 0);
    // dgeev sets the imaginary part of a real eigenvalue to exactly 0, so no tolerance is needed.
    // As n is at least 1, an empty list can only mean a complex pair.
    for (double x : wi)
        if (x != 0.0) return {};
    return wr;
}

std::vector<double> lapackSingularValues(const Matrix& m) {
    const int n = m.rows(), one = 1;
    std::vector<double> a = matrixcases::valuesOf(m), s(n);
    const int lwork = 64 * n;
    std::vector<double> work(lwork);
    double dummy = 0;
    int info = 0;
    // The transpose has the same singular values; they come back largest first, which the test
    // relies on for front() and back().
    dgesvd_("N", "N", &n, &n, a.data(), &n, s.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return s;
}

// Multiplied out, the product of the rows' absolute sums contains the magnitude of each term of
// the determinant's expansion. For {1, 2, 3, 4} it is 3 * 7 = 21, against 4 + 6 = 10 for the terms
// themselves.
double rowSumProduct(const Matrix& m) {
    double product = 1.0;
    for (int32_t i = 0; i < m.rows(); ++i) {
        double sum = 0.0;
        for (int32_t j = 0; j < m.cols(); ++j) sum += std::fabs(m.row(i)[j]);
        product *= sum;
    }
    return product;
}

// Brings LAPACK's order into that of eigenValues: -3, 1, 2 becomes 1, 2, -3.
std::vector<double> byMagnitude(std::vector<double> v) {
    std::sort(v.begin(), v.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    return v;
}

// Runs each test from one fixed seed and puts the process-wide generator back afterwards, so the
// tests do not depend on their order.
class AgainstLapack : public ::testing::Test {
protected:
    void SetUp() override {
        saved = TOVbase::processRandom();
        TOVbase::processRandom().seed(77);
    }
    void TearDown() override { TOVbase::processRandom() = saved; }
    TOVbase::RuntimeRandom saved;
    testhost::MessageRecorder quiet;
};

// The classes for which an inverse is demanded. The rank-deficient one is left out, since rounding
// decides whether its last pivot is exactly zero.
const Kind regularKinds[] = {Kind::random,          Kind::symmetric, Kind::repeatedDiagonal,
                             Kind::wellConditioned, Kind::hilbert,   Kind::scaledDiagonal};

TEST_F(AgainstLapack, DeterminantsAndInverses) {
    for (Kind kind : regularKinds)
        for (const Generated& g : matrixcases::generate(kind, 3)) {
            SCOPED_TRACE(std::string(matrixcases::nameOf(kind)) + ", n = " + std::to_string(g.n));
            double det = 0;
            Matrix reference;
            ASSERT_TRUE(lapackInverse(g.a, det, reference));
            const double kappa = g.a.norm(1) * reference.norm(1);
            // Both err by about epsilon times the sum of the magnitudes of
            // the expansion's terms, which the product of the row sums bounds.
            EXPECT_LE(std::fabs(g.a.determinant() - det), 1e-12 * rowSumProduct(g.a));
            const Matrix inverse = g.a.inverse();
            // A refused inverse is empty and must stop the case here, before its elements are
            // compared.
            ASSERT_EQ(inverse.rows(), g.n);
            EXPECT_LE(matrixcases::maxAbsDifference(inverse, reference), 1e-12 * kappa * maxAbs(reference));
        }
    for (const Generated& g : matrixcases::generate(Kind::exactlySingular, 2)) {
        double det = 1;
        Matrix reference;
        // The return value is ignored: rounding may leave LAPACK a tiny pivot instead of a zero
        // one, so its determinant need only be small, while the library's must be exactly 0.
        lapackInverse(g.a, det, reference);
        EXPECT_LE(std::fabs(det), 1e-12 * rowSumProduct(g.a)) << g.n;
        EXPECT_EQ(g.a.determinant(), 0.0) << g.n;
        EXPECT_TRUE(g.a.inverse().isEmpty()) << g.n;
    }
}

TEST_F(AgainstLapack, EigenvaluesOfSymmetricMatrices) {
    for (Kind kind : {Kind::symmetric, Kind::repeatedDiagonal, Kind::scaledDiagonal})
        for (const Generated& g : matrixcases::generate(kind, 3)) {
            SCOPED_TRACE(std::string(matrixcases::nameOf(kind)) + ", n = " + std::to_string(g.n));
            std::vector<double> values(g.n);
            ASSERT_TRUE(g.a.eigenValues(values.data()));
            const std::vector<double> reference = byMagnitude(lapackSymmetricEigenvalues(g.a));
            const double scale = std::fmax(1.0, maxAbs(g.a));
            for (int32_t i = 0; i < g.n; ++i) EXPECT_NEAR(values[i], reference[i], 1e-6 * scale);
        }
}

TEST_F(AgainstLapack, GeneralEigenvaluesWhereAllAreReal) {
    // Counts the cases that were really compared. Of the 96 generated, the 12 with n = 1 are real
    // for certain; the check at the end keeps the test from passing by skipping nearly all.
    int32_t compared = 0;
    for (Kind kind : {Kind::random, Kind::wellConditioned})
        for (const Generated& g : matrixcases::generate(kind, 6)) {
            const std::vector<double> reference = lapackRealEigenvalues(g.a);
            if (reference.empty()) continue;  // a complex pair: our search would end false
            SCOPED_TRACE(std::string(matrixcases::nameOf(kind)) + ", n = " + std::to_string(g.n));
            ++compared;
            std::vector<double> values(g.n);
            ASSERT_TRUE(g.a.eigenValues(values.data()));
            const std::vector<double> sorted = byMagnitude(reference);
            const double scale = std::fmax(1.0, maxAbs(g.a));
            for (int32_t i = 0; i < g.n; ++i) EXPECT_NEAR(values[i], sorted[i], 1e-6 * scale);
        }
    EXPECT_GT(compared, 20);
}

TEST_F(AgainstLapack, SingularValues) {
    for (Kind kind : regularKinds)
        for (const Generated& g : matrixcases::generate(kind, 3)) {
            SCOPED_TRACE(std::string(matrixcases::nameOf(kind)) + ", n = " + std::to_string(g.n));
            const std::vector<double> reference = lapackSingularValues(g.a);
            Matrix u, s, v;
            const bool answered = g.a.SVDdecomposition(u, s, v);
            const double smallest = reference.back();
            // The library's SVD goes through A^T A, where singular values appear squared: the two
            // limits are 2.5e-11 and 4e-10 there. Between them rounding may tip the answer either
            // way.
            if (smallest < 0.5e-5) {
                EXPECT_FALSE(answered);
                continue;
            }
            if (smallest < 2e-5) continue;  // either answer
            ASSERT_TRUE(answered);
            const double kappa2 = reference.front() / smallest;
            // The bound grows with the square of kappa_2 because A^T A squares the condition: at
            // kappa_2 = 1e4 it is 1e-11 * 1e8 = 1e-3.
            const double bound = kappa2 <= 1e3 ? 1e-6 : 1e-11 * kappa2 * kappa2;
            for (int32_t i = 0; i < g.n; ++i)
                EXPECT_LE(std::fabs(s.row(i)[i] - reference[i]), bound * reference.front()) << i;
        }
}

}  // namespace
