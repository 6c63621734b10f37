// The 4-by-4 product and the composition of one instance's placement
// (identity, rotateZ, scale, translate) through Matrix and TransformMatrix,
// against a plain double[4][4] loop doing the same in the same run; and the
// library's own elementary functions against the C runtime's. Every
// benchmark of the library's code also reports the allocations it made per
// iteration ("allocs"), which must be 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ElementaryFunctions.h"
#include "Matrix.h"
#include "Memory.h"
#include "TransformMatrix.h"

namespace {

using TOVbase::Matrix;
using TOVbase::TransformMatrix;

// Counts the allocations made while installed.
struct AllocationCounter {
    // The hooks are plain function pointers with no object to reach, so the count is static. Two
    // counters alive together would share it, and it is not atomic, so the counted code has to
    // stay on one thread.
    static inline int64_t count = 0;
    static void* allocate(uint64_t size, const char*, int32_t) {
        ++count;
        // malloc(0) may return null, which a caller could take for a failure, so an empty request
        // gets one byte.
        return std::malloc(size ? size : 1);
    }
    static void release(void* p, const char*, int32_t) { std::free(p); }

    // The hooks in force are saved by the initializers, before the body replaces them.
    AllocationCounter() : oldAllocate(allocateHook), oldRelease(releaseHook) {
        setAllocationHooks(allocate, release);
        count = 0;
    }
    ~AllocationCounter() { setAllocationHooks(oldAllocate, oldRelease); }
    // kAvgIterations divides the total by the iterations: 500 allocations in 500 iterations show
    // as 1.
    void report(benchmark::State& state) const {
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    }
    // A copy would put the old hooks back a second time, possibly over hooks installed since.
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    AllocateFunction oldAllocate;
    ReleaseFunction oldRelease;
};

using Plain = double[4][4];

// The straightforward product, each element summed in k order from 0.0.
void plainProduct(const Plain& a, const Plain& b, Plain& out) {
    // The result is built apart from out, because the composition passes m as both b and out.
    // Writing straight into out would change elements of b that later sums still read.
    Plain r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

void plainIdentity(Plain& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

// Both overloads give the same elements, so all the products work on equal input. With seed 1.0,
// row 3 column 2 is 1.0 + 0.75 - 0.25 = 1.5.
void fill(Matrix& m, double seed) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.row(i)[j] = seed + i * 0.25 - j * 0.125;
}

void fill(Plain& m, double seed) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = seed + i * 0.25 - j * 0.125;
}

void BM_Product4x4_Matrix(benchmark::State& state) {
    Matrix a(4, 4), b(4, 4), out(4, 4);
    fill(a, 1.0);
    fill(b, -0.5);
    // Declared after the matrices, the counter misses their construction and is destroyed before
    // them. Their storage is therefore released through the same hooks that were in force when
    // they were made.
    AllocationCounter counter;
    for (auto _ : state) {
        Matrix::multiply(out, a, b);
        benchmark::DoNotOptimize(out.data()[3][3]);
        // Makes the compiler treat memory as read and changed here, so it cannot keep the stores
        // of one iteration back or merge them with the next.
        benchmark::ClobberMemory();
    }
    counter.report(state);
}

void BM_Product4x4_TransformMatrix(benchmark::State& state) {
    TransformMatrix a, b, out;
    fill(a, 1.0);
    fill(b, -0.5);
    AllocationCounter counter;
    for (auto _ : state) {
        // The output is the middle argument here, while Matrix::multiply takes it first.
        TransformMatrix::product(a, out, b);
        benchmark::DoNotOptimize(out.data()[3][3]);
        benchmark::ClobberMemory();
    }
    counter.report(state);
}

void BM_Product4x4_PlainArray(benchmark::State& state) {
    Plain a, b, out;
    fill(a, 1.0);
    fill(b, -0.5);
    for (auto _ : state) {
        plainProduct(a, b, out);
        benchmark::DoNotOptimize(out[3][3]);
        benchmark::ClobberMemory();
    }
}

// The angle, scale and offset of each iteration change, as each instance's do.
struct Placement {
    double degrees = 0.0, scale = 1.0, offset = 0.0;
    void next() {
        degrees += 7.31;
        // Taking off two turns keeps the angle between -360 and 360. From 0, the 50th step reaches
        // 365.5 and becomes -354.5, which gives scale 0.1455 and offset -35.45. The scale stays
        // above 0.14, so it never reaches zero or turns negative.
        if (degrees > 360.0) degrees -= 720.0;
        scale = 0.5 + degrees * 0.001;
        offset = degrees * 0.1;
    }
};

void BM_Composition_TransformMatrix(benchmark::State& state) {
    TransformMatrix t;
    Placement p;
    AllocationCounter counter;
    for (auto _ : state) {
        p.next();
        // Each later call builds on what t holds, so without this reset the placements of all
        // iterations would pile up.
        t.identity();
        t.rotateZ(p.degrees);
        t.scale(p.scale, p.scale, p.scale);
        t.translate(p.offset, 0.0, 1.0);
        benchmark::DoNotOptimize(t.data()[0][3]);
        benchmark::ClobberMemory();
    }
    counter.report(state);
}

// The same placement with plain arrays, each operation a full product in
// front, as the transform does; Sin and Cos choose the elementary functions.
template <double (*Sin)(double), double (*Cos)(double)>
void BM_Composition_PlainArray(benchmark::State& state) {
    Plain m, op;
    Placement p;
    for (auto _ : state) {
        p.next();
        plainIdentity(m);
        const double radians = p.degrees * 0.017453292519943295;
        const double c = Cos(radians), s = Sin(radians);
        plainIdentity(op);
        op[0][0] = c;
        op[0][1] = -s;
        op[1][0] = s;
        op[1][1] = c;
        // op stands on the left, so with column vectors the rotation acts first, then the scale,
        // then the offset.
        plainProduct(op, m, m);
        plainIdentity(op);
        // op[3][3] stays 1, so the bottom row of m remains 0 0 0 1.
        op[0][0] = op[1][1] = op[2][2] = p.scale;
        plainProduct(op, m, m);
        plainIdentity(op);
        // As this product comes last, the offset is not scaled: m[0][3] ends as p.offset and
        // m[2][3] as 1.
        op[0][3] = p.offset;
        op[2][3] = 1.0;
        plainProduct(op, m, m);
        benchmark::DoNotOptimize(m[0][3]);
        benchmark::ClobberMemory();
    }
}

// std::sin and its kin are overloaded. These wrappers give each function one plain double
// signature that can serve as a template argument, and both libraries are called through the same
// kind of wrapper.
double runtimeSin(double x) { return std::sin(x); }
double runtimeCos(double x) { return std::cos(x); }
double runtimeExp(double x) { return std::exp(x); }
double runtimeLog(double x) { return std::log(x); }
double runtimeAtan2(double y, double x) { return std::atan2(y, x); }
double ownSin(double x) { return TOVbase::sin(x); }
double ownCos(double x) { return TOVbase::cos(x); }
double ownExp(double x) { return TOVbase::exp(x); }
double ownLog(double x) { return TOVbase::log(x); }
double ownAtan2(double y, double x) { return TOVbase::atan2(y, x); }

// Arguments as populate has them: angles of up to two turns, exponents and
// logarithms of scores of moderate size.
template <double (*F)(double)>
void BM_Function(benchmark::State& state) {
    // Argument 0 sweeps from -12.5 to 12.5 in about 2030 steps. Any other argument starts at 0.001
    // and stays positive, as a logarithm needs, for about 1710 steps.
    const double step = state.range(0) == 0 ? 0.0123 : 0.00731;
    const double start = state.range(0) == 0 ? -12.5 : 0.001;
    double x = start;
    for (auto _ : state) {
        x += step;
        if (x > 12.5) x = start;
        benchmark::DoNotOptimize(F(x));
    }
}

template <double (*F)(double, double)>
void BM_Function2(benchmark::State& state) {
    // y climbs from -10 to 10 in about 1626 steps while x falls from 3 to about -8.5. x changes
    // sign near step 423 and y near step 813, so the sweep crosses three of the four quadrants;
    // both positive does not occur.
    double y = -10.0, x = 3.0;
    for (auto _ : state) {
        y += 0.0123;
        x -= 0.0071;
        if (y > 10.0) y = -10.0, x = 3.0;
        benchmark::DoNotOptimize(F(y, x));
    }
}

}  // namespace

BENCHMARK(BM_Product4x4_Matrix);
BENCHMARK(BM_Product4x4_TransformMatrix);
BENCHMARK(BM_Product4x4_PlainArray);
BENCHMARK(BM_Composition_TransformMatrix);
BENCHMARK(BM_Composition_PlainArray<ownSin, ownCos>)->Name("BM_Composition_PlainArray/own_sin_cos");
BENCHMARK(BM_Composition_PlainArray<runtimeSin, runtimeCos>)->Name("BM_Composition_PlainArray/runtime_sin_cos");
BENCHMARK(BM_Function<ownSin>)->Arg(0)->Name("BM_sin/own");
BENCHMARK(BM_Function<runtimeSin>)->Arg(0)->Name("BM_sin/runtime");
BENCHMARK(BM_Function<ownCos>)->Arg(0)->Name("BM_cos/own");
BENCHMARK(BM_Function<runtimeCos>)->Arg(0)->Name("BM_cos/runtime");
BENCHMARK(BM_Function<ownExp>)->Arg(0)->Name("BM_exp/own");
BENCHMARK(BM_Function<runtimeExp>)->Arg(0)->Name("BM_exp/runtime");
// Argument 1 chooses the positive sweep; the other one would spend half its time on negative
// numbers, for which the logarithm is NaN.
BENCHMARK(BM_Function<ownLog>)->Arg(1)->Name("BM_log/own");
BENCHMARK(BM_Function<runtimeLog>)->Arg(1)->Name("BM_log/runtime");
BENCHMARK(BM_Function2<ownAtan2>)->Name("BM_atan2/own");
BENCHMARK(BM_Function2<runtimeAtan2>)->Name("BM_atan2/runtime");

BENCHMARK_MAIN();
