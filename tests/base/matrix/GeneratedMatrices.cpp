/*
 * Builds square test matrices class by class and gives the tests helpers to flatten and compare
 * them. generate() goes through the sizes and calls one() for each case, which fills a Generated
 * with the matrix and, where the construction fixes them, its singular values. Random elements
 * come from the process-wide generator, so the matrices depend on its state at the call and on the
 * order of earlier draws; a caller that needs the same matrices again must seed it first.
 */
#include "GeneratedMatrices.h"

#include <cmath>
#include <limits>

#include "ElementaryFunctions.h"
#include "RuntimeRandom.h"

namespace matrixcases {

using TOVbase::Matrix;

Matrix made(int32_t rows, int32_t cols, std::vector<double> values) {
    Matrix m;
    m.set(values.data(), rows, cols);
    return m;
}

std::vector<double> valuesOf(const Matrix& m) {
    std::vector<double> out;
    for (int32_t i = 0; i < m.rows(); ++i)
        for (int32_t j = 0; j < m.cols(); ++j) out.push_back(m.row(i)[j]);
    return out;
}

double maxAbsDifference(const Matrix& a, const Matrix& b) {
    // An empty result of a failed operation thus misses any finite bound, and the loops below
    // never index past the smaller matrix.
    if (a.rows() != b.rows() || a.cols() != b.cols()) return std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (int32_t i = 0; i < a.rows(); ++i)
        for (int32_t j = 0; j < a.cols(); ++j) {
            const double d = std::fabs(a.row(i)[j] - b.row(i)[j]);
            if (!(d <= largest)) largest = d;
        }
    return largest;
}

double maxAbs(const Matrix& a) { return maxAbsDifference(a, Matrix::zeros(a.rows(), a.cols())); }

const char* nameOf(Kind kind) {
    switch (kind) {
        case Kind::random:
            return "random";
        case Kind::symmetric:
            return "symmetric";
        case Kind::repeatedDiagonal:
            return "diagonal, repeated values";
        case Kind::wellConditioned:
            return "well conditioned";
        case Kind::hilbert:
            return "Hilbert";
        case Kind::scaledDiagonal:
            return "scaled diagonal";
        case Kind::rankDeficient:
            return "rank-deficient";
        case Kind::exactlySingular:
            return "exactly singular";
    }
    return "?";
}

namespace {

// An orthogonal matrix: the Q of a random matrix's QR decomposition.
Matrix randomOrthogonal(int32_t n) {
    // Draws again until the QR succeeds; how many draws that takes is fixed by the generator's
    // state.
    for (;;) {
        Matrix q, r;
        if (Matrix::random(n, n, -1, 1, false).qrDecomposition(q, r)) return q;
    }
}

// 10^x through the library's own exponential, the same on every target.
double powerOfTen(double x) { return TOVbase::exp(x * 2.302585092994046); }

Generated one(Kind kind, int32_t n) {
    Generated g{kind, n, Matrix(), {}};
    switch (kind) {
        case Kind::random:
            g.a = Matrix::random(n, n, -100, 100, false);
            break;
        case Kind::symmetric:
            g.a = Matrix::randomSymmetric(n, -100, 100, false);
            break;
        case Kind::repeatedDiagonal:
            g.a = Matrix::randomDiagonal(n, (n + 1) / 2);
            break;
        case Kind::wellConditioned:
            // Each diagonal element is at least n while the others in its row sum to at most n - 1
            // in magnitude, so the matrix is regular.
            g.a = Matrix::random(n, n, -1, 1, false) + (n + 1.0) * Matrix::identity(n);
            break;
        case Kind::hilbert: {
            g.a = Matrix(n, n);
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) g.a.row(i)[j] = 1.0 / (i + j + 1);
            break;
        }
        case Kind::scaledDiagonal: {
            Matrix d(n, n);
            for (int32_t i = 0; i < n; ++i) {
                // 10^2 at i = 0 down to 10^-6 at i = 7. A smaller n takes the start of the same
                // sequence: n = 6 ends near 1.9e-4.
                const double v = powerOfTen(2.0 - 8.0 * i / 7.0);
                d.row(i)[i] = v;
                g.singularValues.push_back(v);
            }
            const Matrix q = randomOrthogonal(n);
            // The orthogonal factors keep d's values as singular values, and the product is
            // symmetric with the same values as eigenvalues.
            g.a = q * d * q.transpose();
            break;
        }
        case Kind::rankDeficient:
            // For n = 1 the inner dimension would be 0, so the zero matrix stands for the class.
            g.a = n == 1 ? Matrix::zeros(1)
                         : Matrix::random(n, n - 1, -10, 10, false) * Matrix::random(n - 1, n, -10, 10, false);
            break;
        case Kind::exactlySingular: {
            g.a = Matrix::random(n, n, -9, 9, true);
            // A single row has no neighbour to copy, so n = 1 takes the zero row without drawing
            // for the choice.
            if (n == 1 || TOVbase::processRandom().next() % 2) {
                const int32_t r = static_cast<int32_t>(Matrix::randomInt(0, n - 1));
                for (int32_t j = 0; j < n; ++j) g.a.row(r)[j] = 0.0;
            } else {
                // Starting at 1 keeps row r - 1 inside the matrix.
                const int32_t r = static_cast<int32_t>(Matrix::randomInt(1, n - 1));
                for (int32_t j = 0; j < n; ++j) g.a.row(r)[j] = g.a.row(r - 1)[j];
            }
            break;
        }
    }
    return g;
}

}  // namespace

std::vector<Generated> generate(Kind kind, int32_t perSize) {
    std::vector<Generated> out;
    const int32_t count = kind == Kind::hilbert ? 1 : perSize;  // one Hilbert matrix per size
    for (int32_t n = 1; n <= 8; ++n)
        for (int32_t i = 0; i < count; ++i) out.push_back(one(kind, n));
    return out;
}

}  // namespace matrixcases
