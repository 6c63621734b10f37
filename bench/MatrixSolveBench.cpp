// The determinant (a Laplace expansion), the inverse (Gauss-Jordan) and the
// SVD (through the eigenvectors of A^T A) at n = 3, 4, 6 and 8, against the
// reference LAPACK's LU determinant (dgetrf), inverse (dgetrf, dgetri) and
// SVD with both factors (dgesvd) on the same matrices in the same run. The
// library's operations are meant for small matrices; the growth with n is
// what this shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Lapack.h"
#include "Matrix.h"
#include "RuntimeRandom.h"

namespace {

using TOVbase::Matrix;

// A well-conditioned matrix of the size, the same for every benchmark.
Matrix testMatrix(int32_t n) {
    TOVbase::processRandom().seed(1234);
    return Matrix::random(n, n, -1, 1, false) + (n + 1.0) * Matrix::identity(n);
}

std::vector<double> elementsOf(const Matrix& m) {
    std::vector<double> out;
    for (int32_t i = 0; i < m.rows(); ++i)
        for (int32_t j = 0; j < m.cols(); ++j) out.push_back(m.row(i)[j]);
    return out;
}

void libraryDeterminant(benchmark::State& state) {
    const Matrix a = testMatrix(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(a.determinant());
}

void lapackDeterminant(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> elements = elementsOf(testMatrix(n));
    std::vector<double> a(elements.size());
    std::vector<int> pivots(n);
    for (auto _ : state) {
        a = elements;
        int info = 0;
        dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
        double det = 1.0;
        for (int i = 0; i < n; ++i) det *= (pivots[i] != i + 1 ? -1.0 : 1.0) * a[i * n + i];
        benchmark::DoNotOptimize(det);
    }
}

void libraryInverse(benchmark::State& state) {
    const Matrix a = testMatrix(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        Matrix inverse = a.inverse();
        benchmark::DoNotOptimize(inverse.data());
    }
}

void lapackInverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> elements = elementsOf(testMatrix(n));
    std::vector<double> a(elements.size());
    std::vector<int> pivots(n);
    const int lwork = 64 * n;
    std::vector<double> work(lwork);
    for (auto _ : state) {
        a = elements;
        int info = 0;
        dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
        dgetri_(&n, a.data(), &n, pivots.data(), work.data(), &lwork, &info);
        benchmark::DoNotOptimize(a.data());
    }
}

void librarySVD(benchmark::State& state) {
    const Matrix a = testMatrix(static_cast<int32_t>(state.range(0)));
    Matrix u, s, v;
    for (auto _ : state) {
        const bool answered = a.SVDdecomposition(u, s, v);
        benchmark::DoNotOptimize(answered);
    }
}

void lapackSVD(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> elements = elementsOf(testMatrix(n));
    std::vector<double> a(elements.size()), s(n), u(elements.size()), vt(elements.size());
    const int lwork = 64 * n;
    std::vector<double> work(lwork);
    for (auto _ : state) {
        a = elements;
        int info = 0;
        dgesvd_("A", "A", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(), &lwork, &info, 1,
                1);
        benchmark::DoNotOptimize(s.data());
    }
}

#define SIZES ->Arg(3)->Arg(4)->Arg(6)->Arg(8)
BENCHMARK(libraryDeterminant) SIZES;
BENCHMARK(lapackDeterminant) SIZES;
BENCHMARK(libraryInverse) SIZES;
BENCHMARK(lapackInverse) SIZES;
BENCHMARK(librarySVD) SIZES;
BENCHMARK(lapackSVD) SIZES;

}  // namespace

BENCHMARK_MAIN();
