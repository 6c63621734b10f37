// The decompositions on generated matrices of every class, n = 1 to 8, from
// one fixed seed on every target: each answer either meets its residual
// bound or is the failure the class calls for, and none ends the process.
// The worst residual of each class is printed beside its bound.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "GeneratedMatrices.h"
#include "Matrix.h"
#include "MessageRecorder.h"
#include "RuntimeRandom.h"
#include "TransformMatrix.h"

namespace {

using matrixcases::Generated;
using matrixcases::Kind;
using matrixcases::maxAbs;
using matrixcases::maxAbsDifference;
using TOVbase::Matrix;

// Gives each test the same seed and restores the process-wide generator afterwards. Within a test
// the matrices depend on the order of the draws, so adding a draw in the middle changes the later
// cases.
class MatrixProperties : public ::testing::Test {
protected:
    void SetUp() override {
        saved = TOVbase::processRandom();
        TOVbase::processRandom().seed(20261227);
    }
    void TearDown() override { TOVbase::processRandom() = saved; }
    TOVbase::RuntimeRandom saved;
    testhost::MessageRecorder quiet;  // the expected failure reports
};

// The worst ratio of residual to bound per class and measure.
struct Worst {
    // The two maxima are kept apart and may come from different cases. A residual of 2e-13 against
    // a bound of 1e-12 gives the ratio 0.2; a ratio above 1 means a missed bound.
    double residual = 0.0, ratio = 0.0;
    void add(double r, double bound) {
        if (r > residual) residual = r;
        if (r / bound > ratio) ratio = r / bound;
    }
};

// For this class the failure itself is the demanded answer: determinant 0, empty inverse, no
// eigenvalues, no SVD.
bool isSingular(Kind k) { return k == Kind::exactlySingular; }
// Here rounding decides whether a decomposition sees the matrix as singular, so both an answer and
// a failure are accepted.
bool nearSingular(Kind k) { return k == Kind::rankDeficient; }

TEST_F(MatrixProperties, EveryClassMeetsItsBoundsOrFailsAsItShould) {
    const Kind kinds[] = {Kind::random,  Kind::symmetric,      Kind::repeatedDiagonal, Kind::wellConditioned,
                          Kind::hilbert, Kind::scaledDiagonal, Kind::rankDeficient,    Kind::exactlySingular};
    // Keyed by class name, then by measure; the maps' order makes the table at the end
    // alphabetical.
    std::map<std::string, std::map<std::string, Worst>> worst;
    for (Kind kind : kinds) {
        for (const Generated& g : matrixcases::generate(kind, 3)) {
            const Matrix& a = g.a;
            const int32_t n = g.n;
            SCOPED_TRACE(std::string(matrixcases::nameOf(kind)) + ", n = " + std::to_string(n));
            auto& w = worst[matrixcases::nameOf(kind)];
            const Matrix identity = Matrix::identity(n);
            const double det = a.determinant();
            // inverse: max |A A^-1 - I| <= 1e-12 kappa_1(A)
            const Matrix inv = a.inverse();
            if (isSingular(kind)) {
                EXPECT_EQ(det, 0.0);
                EXPECT_TRUE(inv.isEmpty());
                EXPECT_EQ(a.conditionNumber(1), 0.0);
            } else if (!nearSingular(kind)) {
                ASSERT_FALSE(inv.isEmpty());
                const double kappa = a.norm(1) * inv.norm(1);
                // This checks the generated class rather than the inverse: the bound below scales
                // with kappa and would hide a badly conditioned matrix.
                if (kind == Kind::wellConditioned) {
                    EXPECT_LE(kappa, 1e3);
                }
                const double r = maxAbsDifference(a * inv, identity);
                w["inverse"].add(r, 1e-12 * kappa);
                EXPECT_LE(r, 1e-12 * kappa);
            } else {
                // Only the size is checked, because the residual of an inverse of a nearly
                // singular matrix says nothing.
                EXPECT_TRUE(inv.isEmpty() || inv.rows() == n);
            }
            // QR: Q R = A within 1e-12 ||A||, Q^T Q = I within 1e-12
            Matrix q, r;
            const bool qr = a.qrDecomposition(q, r);
            // For n = 1 the matrix is the single element 0, whose column has no direction to
            // normalize. Larger singular matrices may go either way here.
            if (isSingular(kind) && n == 1) {
                EXPECT_FALSE(qr);
            }
            if (qr) {
                const double norm = a.norm(1);
                const double rq = maxAbsDifference(q * r, a), ro = maxAbsDifference(q.transpose() * q, identity);
                w["QR"].add(rq, 1e-12 * norm);
                w["QR orthogonality"].add(ro, 1e-12);
                EXPECT_LE(rq, 1e-12 * norm);
                EXPECT_LE(ro, 1e-12);
                // A tolerance of 0 demands exact zeros below the diagonal, not just small
                // remainders.
                EXPECT_TRUE(r.isUpperTriangular(0.0));
            } else {
                // A failed QR must leave both outputs empty, and only the two singular classes may
                // fail.
                EXPECT_TRUE(q.isEmpty() && r.isEmpty());
                EXPECT_TRUE(isSingular(kind) || nearSingular(kind));
            }
            // Hessenberg: zeros below the subdiagonal, the same trace and
            // determinant, and the same eigenvalues where they are real
            const Matrix h = a.hessenberg();
            // The first row with elements below the subdiagonal is 2. For i = 3 the columns 0 and
            // 1 are checked and the subdiagonal element in column 2 is passed over.
            for (int32_t i = 2; i < n; ++i)
                for (int32_t j = 0; j + 1 < i; ++j) EXPECT_EQ(h.row(i)[j], 0.0);
            const double scale = std::fmax(1.0, maxAbs(a));
            w["Hessenberg trace"].add(std::fabs(h.trace() - a.trace()), 1e-12 * scale * n);
            EXPECT_NEAR(h.trace(), a.trace(), 1e-12 * scale * n);
            if (!isSingular(kind)) {
                const double dh = h.determinant();
                // The relative part serves determinants of ordinary size, the absolute part those
                // that are small through cancellation: for scale 100 and n = 2 it allows 1e-12 *
                // 1e4 = 1e-8.
                EXPECT_NEAR(dh, det, 1e-9 * std::fabs(det) + 1e-12 * std::pow(scale, n));
            }
            // These classes are symmetric, so their eigenvalues are real. The others may have
            // complex pairs, on which the search ends without an answer.
            const bool realEigenvalues =
                kind == Kind::symmetric || kind == Kind::repeatedDiagonal || kind == Kind::scaledDiagonal;
            std::vector<double> values(n), hValues(n);
            if (realEigenvalues) {
                ASSERT_TRUE(a.eigenValues(values.data()));
                // The Hessenberg form is similar to a and so has the same eigenvalues. Both lists
                // are ordered by magnitude, which allows comparing them index by index.
                ASSERT_TRUE(h.eigenValues(hValues.data()));
                for (int32_t i = 0; i < n; ++i) {
                    const double d = std::fabs(values[i] - hValues[i]);
                    w["Hessenberg eigenvalues"].add(d, 1e-6 * scale);
                    EXPECT_LE(d, 1e-6 * scale);
                }
                // Eigenpairs: A v = lambda v within 1e-6 as equals measures it
                for (int32_t i = 0; i < n; ++i) {
                    Matrix v;
                    a.eigenVector(v, values[i]);
                    // A failed search leaves v empty, so the size must be asserted before the
                    // products below use it.
                    ASSERT_EQ(v.rows(), n);
                    EXPECT_TRUE((a * v).equals(values[i] * v, 1e-6)) << "lambda " << values[i];
                    w["eigenpairs"].add(maxAbsDifference(a * v, values[i] * v), 1e-6 * scale);
                }
            }
            if (isSingular(kind)) {
                EXPECT_FALSE(a.eigenValues(values.data()));
                for (double v : values) EXPECT_EQ(v, 0.0);
            }
            // SVD
            Matrix u, s, v;
            const bool svd = a.SVDdecomposition(u, s, v);
            // Known smallest singular values decide: below 0.5e-5 the SVD
            // answers false, above 2e-5 it answers.
            const double knownMin = kind == Kind::hilbert      ? (n >= 5 ? 0.0 : 1.0)
                                    : g.singularValues.empty() ? 1.0
                                                               : g.singularValues.back();
            // Between the limits neither branch applies. The scaled diagonal class shows all three
            // outcomes: up to n = 6 an answer is required, at n = 7 the smallest value is about
            // 1.4e-5 and either is accepted, at n = 8 it is 1e-6 and the SVD must refuse.
            if (isSingular(kind) || knownMin < 0.5e-5) {
                EXPECT_FALSE(svd);
            } else if (!nearSingular(kind) && knownMin > 2e-5) {
                ASSERT_TRUE(svd);
            }
            if (svd) {
                // The singular values stand on the diagonal in descending order, so the first and
                // last give kappa_2.
                const double sMax = s.row(0)[0], sMin = s.row(n - 1)[n - 1];
                const double kappa2 = sMax / sMin;
                const double rUsv = maxAbsDifference(u * s * v.transpose(), a) / sMax;
                const double rU = maxAbsDifference(u * u.transpose(), identity);
                const double rV = maxAbsDifference(v * v.transpose(), identity);
                // Through A^T A: an error in its eigenvectors of about
                // epsilon kappa_2^2 relative, as U = A V S^-1 sees it.
                const double bound = kappa2 <= 1e3 ? 1e-6 : 1e-11 * kappa2 * kappa2;
                const std::string label = kappa2 <= 1e3 ? "SVD, kappa_2 <= 1e3" : "SVD, kappa_2 > 1e3";
                w[label + " U S V^T"].add(rUsv, bound);
                w[label + " U U^T"].add(rU, bound);
                w[label + " V V^T"].add(rV, bound);
                // The library's own equals has a fixed tolerance, so it is applied only where the
                // bound is that same 1e-6.
                if (kappa2 <= 1e3) {
                    EXPECT_TRUE(identity.equals(u * u.transpose(), 1e-6));
                    EXPECT_TRUE(identity.equals(v * v.transpose(), 1e-6));
                    EXPECT_TRUE(a.equals(u * s * v.transpose(), 1e-6));
                }
                EXPECT_LE(rUsv, bound);
                EXPECT_LE(rU, bound);
                EXPECT_LE(rV, bound);
                // Runs only for classes that know their singular values. The tolerance starts to
                // grow at kappa_2 = 1e5; at 1e6 it is 100 times wider, 1e-4 * sMax.
                for (size_t i = 0; i < g.singularValues.size(); ++i)
                    EXPECT_NEAR(s.row(i)[i], g.singularValues[i],
                                1e-6 * sMax * std::fmax(1.0, 1e-10 * kappa2 * kappa2));
            }
        }
    }
    std::printf("%-28s %-30s %12s %10s\n", "class", "measure", "worst", "of bound");
    for (const auto& [cls, measures] : worst)
        for (const auto& [measure, wv] : measures)
            std::printf("%-28s %-30s %12.3g %10.3g\n", cls.c_str(), measure.c_str(), wv.residual, wv.ratio);
}

}  // namespace

namespace {

// FNV-1a over the bits of every element.
struct Digest {
    uint64_t h = 14695981039346656037ull;
    // Hashes the bit pattern, so 0.0 and -0.0 differ although they compare equal. The shifts take
    // the lowest byte first whatever the machine's byte order is.
    void add(double v) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i) {
            h ^= (bits >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add(const Matrix& m) {
        // The row count goes in first, so that an empty matrix from a failed operation also
        // changes the digest.
        add(static_cast<double>(m.rows()));
        for (int32_t i = 0; i < m.rows(); ++i)
            for (int32_t j = 0; j < m.cols(); ++j) add(m.row(i)[j]);
    }
};

// Every result bit for bit the same on each target: the digest of one
// seeded run is committed here, and both targets must reproduce it.
TEST_F(MatrixProperties, OneSeedGivesTheSameBitsOnEveryTarget) {
    // The order of the add calls and of the draws is part of the digest: moving, adding or leaving
    // out a step changes the value at the end.
    Digest d;
    for (Kind kind : {Kind::random, Kind::symmetric, Kind::wellConditioned, Kind::scaledDiagonal}) {
        for (const Generated& g : matrixcases::generate(kind, 1)) {
            d.add(g.a.determinant());
            d.add(g.a.inverse());
            d.add(g.a.hessenberg());
            Matrix q, r, u, s, v;
            g.a.qrDecomposition(q, r);
            d.add(q);
            d.add(r);
            std::vector<double> values(g.n);
            // Eigenvalues are left out for the two classes that may have complex ones.
            if (kind != Kind::random && kind != Kind::wellConditioned) {
                d.add(g.a.eigenValues(values.data()) ? 1.0 : 0.0);
                for (double x : values) d.add(x);
                Matrix e;
                g.a.eigenVector(e, values[0]);
                d.add(e);
            }
            // Both the answer and the outputs are hashed, so what a refused SVD leaves in u, s and
            // v must agree between targets too.
            d.add(g.a.SVDdecomposition(u, s, v) ? 1.0 : 0.0);
            d.add(u);
            d.add(s);
            d.add(v);
        }
    }
    // These transforms draw on from where the matrices above left the generator.
    for (int32_t i = 0; i < 20; ++i) {
        TOVbase::TransformMatrix m, t, r, q, k;
        m.random(3, true, true, true);
        d.add(m.decompose(t, r, q, k) ? 1.0 : 0.0);
        for (const Matrix* x : {&t, &r, &q, &k}) d.add(*x);
    }
    // On a mismatch the digest found is printed in hexadecimal. An intended change of the
    // arithmetic or of the draws needs a new constant, confirmed on each target.
    EXPECT_EQ(d.h, 0xc70adfa43b3e7761ull) << std::hex << d.h;
}

}  // namespace
