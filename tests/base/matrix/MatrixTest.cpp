// Dense matrices: storage and its allocations across sizes, copies that own
// their rows, self-assignment, products that overwrite their own operands,
// failed allocations, the arithmetic and predicates, sub-matrices, the
// random helpers and the printed form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "Matrix.h"
#include "RuntimeRandom.h"

namespace {

using testhost::CountingHooks;
using TOVbase::Matrix;

// Row-major values of a matrix.
std::vector<double> valuesOf(const Matrix& m) {
    std::vector<double> out;
    // data() is null when either dimension is 0, so a 2 by 0 matrix skips the loop despite its two
    // rows and gives an empty list.
    for (int32_t i = 0; i < m.rows() && m.data(); ++i)
        for (int32_t j = 0; j < m.cols(); ++j) out.push_back(m.row(i)[j]);
    return out;
}

// Comparing bits instead of doubles tells -0 from +0 and lets a NaN match an identical NaN, which
// == would do in neither case.
std::vector<uint64_t> bitsOf(const Matrix& m) {
    std::vector<uint64_t> out;
    for (double v : valuesOf(m)) out.push_back(std::bit_cast<uint64_t>(v));
    return out;
}

// The list must hold rows * cols values in row-major order: set gets only a pointer and the two
// sizes, so a shorter list would be read past its end.
Matrix made(int32_t rows, int32_t cols, std::vector<double> values) {
    Matrix m;
    m.set(values.data(), rows, cols);
    return m;
}

// 1, 2, 3, ... row by row.
Matrix counting(int32_t rows, int32_t cols) {
    // The loops below run to the arguments, not to m.rows(), so the storage must exist. Callers
    // that inject allocation failures clear them first or ask for 4 by 4, which allocates nothing.
    Matrix m(rows, cols);
    double v = 1.0;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) m.row(i)[j] = v++;
    return m;
}

// Keeps the process-wide generator as the test found it.
class GeneratorKept : public ::testing::Test {
protected:
    // processRandom() returns a reference, so this copies the generator's whole state. TearDown
    // writes it back even after a fatal assertion, and tests that run later see the same sequence
    // as if this one had not run.
    void SetUp() override { saved = TOVbase::processRandom(); }
    void TearDown() override { TOVbase::processRandom() = saved; }
    TOVbase::RuntimeRandom saved;
};

// One matrix taken through a row of sizes: the 4-by-4 size lives inside the
// object, every other non-empty size allocates one pointer array and one
// array per row from this source file, and every new size is all zeros.
TEST(Matrix, StorageAcrossSizesAndItsAllocations) {
    // The order of the steps matters, because each starts with the storage the previous one left.
    // 3 by 4 costs 1 + 3 = 4 allocations, and the return to 4 by 4 releases those 4. A zero
    // dimension keeps the other one as given (0 by 5 stays 0 by 5), while a negative dimension
    // turns both into 0.
    const struct {
        const char* name;
        int32_t rows, cols;
        int32_t expectedRows, expectedCols;
        int64_t allocations, releases;  // by this step
    } steps[] = {
        {"4 by 4", 4, 4, 4, 4, 0, 0},
        {"3 by 4", 3, 4, 3, 4, 4, 0},
        {"3 by 4 again only zeroes", 3, 4, 3, 4, 0, 0},
        {"back to 4 by 4", 4, 4, 4, 4, 0, 4},
        {"4 by 4 again only zeroes", 4, 4, 4, 4, 0, 0},
        {"4 by 3", 4, 3, 4, 3, 5, 0},
        {"0 by 5", 0, 5, 0, 5, 0, 5},
        {"2 by 0", 2, 0, 2, 0, 0, 0},
        {"1 by 1", 1, 1, 1, 1, 2, 0},
        {"negative rows", -1, 3, 0, 0, 0, 2},
        {"negative columns", 4, -4, 0, 0, 0, 0},
        {"5 by 5", 5, 5, 5, 5, 6, 0},
    };
    // No SCOPED_TRACE here: the test framework's own allocations would count.
    CountingHooks hooks;
    {
        // The matrix lives in its own block, so its destructor has released the six arrays of the
        // final 5 by 5 before live() is checked.
        Matrix m;
        for (const auto& s : steps) {
            // Fill what is there, so that zeros after the step are the step's.
            for (int32_t i = 0; i < m.rows() && m.data(); ++i)
                for (int32_t j = 0; j < m.cols(); ++j) m.row(i)[j] = 7.0;
            // The counters are read after the fill and right before resize, so the differences
            // belong to that one call.
            const int64_t allocations = hooks.allocations, releases = hooks.releases;
            m.resize(s.rows, s.cols);
            // Both differences are stored before the first EXPECT runs, which keeps anything the
            // assertions allocate out of them.
            const int64_t made = hooks.allocations - allocations, released = hooks.releases - releases;
            EXPECT_EQ(made, s.allocations) << s.name;
            EXPECT_EQ(released, s.releases) << s.name;
            if (s.allocations > 0) {
                EXPECT_TRUE(hooks.allocatedFromSince(allocations, "Matrix")) << s.name;
            }
            EXPECT_EQ(m.rows(), s.expectedRows) << s.name;
            EXPECT_EQ(m.cols(), s.expectedCols) << s.name;
            // One zero dimension is enough: 2 by 0 reports two rows yet is empty and has no data.
            const bool empty = s.expectedRows == 0 || s.expectedCols == 0;
            EXPECT_EQ(m.isEmpty(), empty) << s.name;
            EXPECT_EQ(m.data() == nullptr, empty) << s.name;
            bool zeros = true;
            for (int32_t i = 0; i < m.rows() && m.data(); ++i)
                for (int32_t j = 0; j < m.cols(); ++j) zeros = zeros && m.row(i)[j] == 0.0;
            EXPECT_TRUE(zeros) << s.name;
            // row() is checked at both ends of its range: index rows() and index -1 both give null
            // instead of a pointer past the storage.
            if (!empty) {
                EXPECT_EQ(m.row(0), m.data()[0]) << s.name;
                EXPECT_EQ(m.row(s.expectedRows), nullptr) << s.name;
                EXPECT_EQ(m.row(-1), nullptr) << s.name;
            }
        }
    }
    EXPECT_EQ(hooks.live(), 0);
}

// Copies, assignments and the operations that make new matrices, 4 by 4
// and otherwise: a 4-by-4 copy allocates nothing and uses rows of its own.
TEST(Matrix, CopiesOwnTheirRows) {
    // Four rows take the storage inside the object and three rows take the allocated one, so both
    // copying paths run.
    for (int32_t rows : {4, 3}) {
        SCOPED_TRACE(rows);
        CountingHooks hooks;
        {
            // Held by pointer so that it can be destroyed while its copies live on. The count
            // below starts after this allocation.
            auto original = std::make_unique<Matrix>(counting(rows, 4));
            const int64_t before = hooks.allocations;
            Matrix copy(*original);
            Matrix assigned;
            assigned = *original;
            const int64_t made = hooks.allocations - before;
            // For 3 by 4 each of the two copies needs a pointer array and three rows, so 2 * (1 +
            // 3) = 8.
            EXPECT_EQ(made, rows == 4 ? 0 : 2 * (1 + rows));
            for (int32_t i = 0; i < rows; ++i) {
                // This matters most for 4 by 4: copying the row pointers as they are would leave
                // the copy pointing into the original object.
                EXPECT_NE(copy.row(i), original->row(i));
                EXPECT_NE(assigned.row(i), original->row(i));
            }
            const std::vector<double> expected = valuesOf(*original);
            original.reset();  // the copies must not read the original's rows
            EXPECT_EQ(valuesOf(copy), expected);
            EXPECT_EQ(valuesOf(assigned), expected);
            Matrix& self = assigned;
            const int64_t beforeSelf = hooks.allocations;
            // Both forms of assignment must cope with source and target being one object.
            // Releasing or zeroing the target first would destroy the values still to be copied.
            assigned = self;
            assigned.assign(self);
            const int64_t selfAllocations = hooks.allocations - beforeSelf;
            EXPECT_EQ(selfAllocations, 0);
            EXPECT_EQ(valuesOf(assigned), expected) << "assigning a matrix to itself changes nothing";
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

// The reference product: a plain loop over the elements, each summed in k
// order from 0.0.
std::vector<uint64_t> referenceProduct(const Matrix& a, const Matrix& b) {
    std::vector<uint64_t> out;
    for (int32_t i = 0; i < a.rows(); ++i)
        for (int32_t j = 0; j < b.cols(); ++j) {
            double sum = 0.0;
            // a.cols() must equal b.rows(). The order of k is part of the contract, since adding
            // doubles in another order can round differently and the results are compared bit by
            // bit.
            for (int32_t k = 0; k < a.cols(); ++k) sum += a.row(i)[k] * b.row(k)[j];
            out.push_back(std::bit_cast<uint64_t>(sum));
        }
    return out;
}

// Products whose result goes into one of their own operands, and the
// bits of the 4-by-4 path against the plain sum: signed zeros (-0 + -0 is
// -0, but summing from 0.0 makes +0) and NaN from 0 times infinity.
TEST(Matrix, ProductsIntoTheirOwnOperandsAndTheirBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int32_t n : {4, 3, 5}) {
        SCOPED_TRACE(n);
        // Both operands start as 1, 2, 3, ... and then get special values. The indices used below
        // need n to be at least 3.
        Matrix a = counting(n, n), b = counting(n, n);
        a.row(0)[0] = -0.0;
        b.row(0)[1] = inf;
        b.row(1)[1] = -0.0;
        a.row(n - 1)[n - 1] = nan;
        // Together with the 1e300 put into b below, this makes one term of element (1, 2) overflow
        // to infinity.
        a.row(1)[0] = 1e300;
        b.row(0)[2] = 1e300;
        // Row 1 of a holds only positive values, so its product with this column adds nothing but
        // -0 terms. Starting from 0.0 gives +0, while starting from the first term would give -0.
        for (int32_t j = 0; j < n; ++j) b.row(j)[0] = -0.0;  // column 0 of every product of row 0: -0 terms
        a.row(0)[1] = 0.0;
        // Computed by the plain loop before any product runs, so the aliased calls below cannot
        // affect what they are compared with.
        const std::vector<uint64_t> expected = referenceProduct(a, b);
        Matrix out(n, n);
        ASSERT_TRUE(Matrix::multiply(out, a, b));
        EXPECT_EQ(bitsOf(out), expected);
        EXPECT_EQ(bitsOf(a * b), expected);

        CountingHooks hooks;
        Matrix left(a), right(b);
        // Writing element (0, 0) straight into left would destroy a value that the rest of row 0
        // still needs. Each aliased call gets a fresh copy, because the call overwrites it.
        ASSERT_TRUE(Matrix::multiply(left, left, b));
        EXPECT_EQ(bitsOf(left), expected) << "out is a";
        ASSERT_TRUE(Matrix::multiply(right, a, right));
        EXPECT_EQ(bitsOf(right), expected) << "out is b";
        Matrix square(a);
        const std::vector<uint64_t> squared = referenceProduct(a, a);
        ASSERT_TRUE(Matrix::multiply(square, square, square));
        EXPECT_EQ(bitsOf(square), squared) << "out is a and b";
        Matrix times(a);
        // Counted from here so that copying a into times, which allocates for sizes other than 4,
        // is left out.
        const int64_t before = hooks.allocations;
        times *= b;
        const int64_t made = hooks.allocations - before;
        EXPECT_EQ(bitsOf(times), expected);
        if (n == 4) {
            EXPECT_EQ(made, 0) << "a 4-by-4 product allocates nothing";
        }

        // Without memory for the temporary an aliased product fails and
        // leaves its output as it was.
        if (n != 4) {
            // The copy has to be made before the failure is armed, or the copy itself would be
            // what fails.
            Matrix kept(a);
            hooks.failNext(1);
            EXPECT_FALSE(Matrix::multiply(kept, kept, b));
            EXPECT_EQ(bitsOf(kept), bitsOf(a));
            // With this many failures pending, no allocation of the operator can succeed. It has
            // no status to return, so an empty matrix is how it reports the failure.
            hooks.failNext(100);
            EXPECT_TRUE((a * b).isEmpty());
            hooks.failNext(0);
        }
    }
}

// Each round lets a different allocation fail. Resizing to 3 by 5 takes 1 + 3 = 4 of them, so fail
// runs from 0, the pointer array, to 3, the last row.
TEST(Matrix, EveryFailedAllocationLeavesAnEmptyMatrixAndNothingLive) {
    for (int fail = 0; fail < 4; ++fail) {
        SCOPED_TRACE(fail);
        CountingHooks hooks;
        {
            Matrix m = counting(4, 4);
            hooks.failAfter(fail, 1);
            m.resize(3, 5);
            // A failed resize ends at 0 by 0. It keeps neither the old size nor the requested one,
            // so the dimensions never describe rows that are not there.
            EXPECT_EQ(m.rows(), 0);
            EXPECT_EQ(m.cols(), 0);
            EXPECT_EQ(m.data(), nullptr);
            // Cleared before the next matrix is built, because counting writes its values without
            // checking that the storage was allocated.
            hooks.failNext(0);
            Matrix source = counting(2, 2);
            // Copying a 2 by 2 matrix takes 1 + 2 = 3 allocations, hence the remainder: fail = 3
            // repeats the first case. Building the 4 by 4 target allocates nothing, so the failure
            // strikes inside the assignment.
            hooks.failAfter(fail % 3, 1);
            Matrix target = counting(4, 4);
            target = source;
            EXPECT_TRUE(target.isEmpty()) << "never half-made";
            hooks.failNext(0);
        }
        // Rows allocated before the failing one must have been released as well, or they would
        // still count here.
        EXPECT_EQ(hooks.live(), 0);
    }
}

// The products can be checked by hand: the first element of a * b is 1*7 + 2*9 + 3*11 = 58, and
// the one below it is 4*7 + 5*9 + 6*11 = 139.
TEST(Matrix, ArithmeticAndSizeMismatches) {
    const Matrix a = made(2, 3, {1, 2, 3, 4, 5, 6});
    const Matrix b = made(3, 2, {7, 8, 9, 10, 11, 12});
    // A size mismatch gives 0 by 0, also for += and *=, which lose their old contents. 2 by 0
    // times 0 by 3 is no mismatch: the inner sizes agree, each sum has no terms, and the result is
    // a 2 by 3 matrix of zeros.
    const struct {
        const char* name;
        // The operation is stored as a callable and not as a finished matrix, so that it runs
        // while the loop's hooks are counting. The lambdas refer to a and b, which outlive the
        // table.
        std::function<Matrix()> result;
        int32_t rows, cols;
        std::vector<double> values;
    } cases[] = {
        {"2x3 times 3x2", [&] { return a * b; }, 2, 2, {58, 64, 139, 154}},
        {"2x3 times 2x3", [&] { return a * a; }, 0, 0, {}},
        {"2x3 plus itself", [&] { return a + a; }, 2, 3, {2, 4, 6, 8, 10, 12}},
        {"2x3 minus 3x2", [&] { return a - b; }, 0, 0, {}},
        {"2x3 += 3x2 empties it",
         [&] {
             Matrix m(a);
             m += b;
             return m;
         },
         0,
         0,
         {}},
        {"2x3 *= 2x3 empties it",
         [&] {
             Matrix m(a);
             m *= a;
             return m;
         },
         0,
         0,
         {}},
        {"2x3 *= 3x2",
         [&] {
             Matrix m(a);
             m *= b;
             return m;
         },
         2,
         2,
         {58, 64, 139, 154}},
        {"times 2", [&] { return a * 2.0; }, 2, 3, {2, 4, 6, 8, 10, 12}},
        {"2 times", [&] { return 2.0 * a; }, 2, 3, {2, 4, 6, 8, 10, 12}},
        {"transpose", [&] { return a.transpose(); }, 3, 2, {1, 4, 2, 5, 3, 6}},
        {"transpose of 0 by 5", [&] { return Matrix(0, 5).transpose(); }, 5, 0, {}},
        {"identity 3", [] { return Matrix::identity(3); }, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"identity -2", [] { return Matrix::identity(-2); }, 0, 0, {}},
        {"zeros 2", [] { return Matrix::zeros(2); }, 2, 2, {0, 0, 0, 0}},
        {"zeros 1 by 3", [] { return Matrix::zeros(1, 3); }, 1, 3, {0, 0, 0}},
        {"2x0 times 0x3 is zeros", [] { return Matrix(2, 0) * Matrix(0, 3); }, 2, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            Matrix r = c.result();
            // The sizes need checks of their own, since an empty value list looks the same for 0
            // by 0 and 5 by 0.
            EXPECT_EQ(r.rows(), c.rows);
            EXPECT_EQ(r.cols(), c.cols);
            EXPECT_EQ(valuesOf(r), c.values);
        }
        EXPECT_EQ(hooks.live(), 0);
    }

    // multiply into a larger matrix fills only its block; a small one or a
    // mismatch is refused and leaves it alone.
    Matrix out = counting(4, 4);
    // The 2 by 2 product replaces the elements 1, 2, 5 and 6 of the 4 by 4 matrix. The other
    // twelve keep their counting values.
    ASSERT_TRUE(Matrix::multiply(out, a, b));
    EXPECT_EQ(valuesOf(out), (std::vector<double>{58, 64, 3, 4, 139, 154, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    Matrix small = counting(1, 1);
    EXPECT_FALSE(Matrix::multiply(small, a, b));
    EXPECT_FALSE(Matrix::multiply(out, a, a));
    EXPECT_EQ(valuesOf(small), std::vector<double>{1});
}

// equals is not symmetric: a zero matrix on the left accepts some, while some on the left rejects
// the zero matrix. Swapping the operands can therefore change the answer.
TEST(Matrix, PredicatesAndVectors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix zero(2, 2), row = made(1, 3, {1, 2, 3}), column = made(3, 1, {4, 5, 6}), pair = made(1, 2, {1, 1});
    // Below the diagonal lie 1e-12, 0 and -1e-12, so a tolerance of 1e-11 accepts the matrix and
    // 1e-13 does not.
    const Matrix upper = made(3, 3, {1, 2, 3, 1e-12, 5, 6, 0, -1e-12, 9});
    const Matrix some = made(2, 2, {1, 2, 3, 4});
    // The first element differs from that of some by about 1e-7, which lies between the two
    // tolerances tried below, 1e-6 and 1e-9.
    const Matrix near = made(2, 2, {1.0000001, 2, 3, 4});
    // Compared with itself further down: being the same object must not short-cut the comparison,
    // because a NaN is unequal even to itself.
    const Matrix withNaN = made(2, 2, {1, 2, 3, nan});
    const struct {
        const char* name;
        bool value, expected;
    } predicates[] = {
        {"zero equals anything of its size", zero.equals(some, 1e-9), true},
        {"but not the other way round", some.equals(zero, 1e-9), false},
        {"equal within the tolerance", some.equals(near, 1e-6), true},
        {"not within a smaller one", some.equals(near, 1e-9), false},
        {"sizes differ", some.equals(row, 1.0), false},
        {"exactly equal", some == made(2, 2, {1, 2, 3, 4}), true},
        {"NaN equals nothing", withNaN.equals(withNaN, 1e-6), false},
        {"NaN is not ==", withNaN != withNaN, true},
        {"upper triangular within 1e-11", upper.isUpperTriangular(1e-11), true},
        {"not within 1e-13", upper.isUpperTriangular(1e-13), false},
        {"a row is not square, so not triangular", row.isUpperTriangular(1.0), false},
        {"0 by 0 is square", Matrix().isSquare(), true},
        {"zero", zero.isZero(0.0), true},
        {"negative tolerance means 1e-10", made(1, 1, {1e-11}).isZero(-1.0), true},
        {"and not more", made(1, 1, {1e-9}).isZero(-1.0), false},
        {"a NaN is not zero", withNaN.isZero(1e300), false},
        {"row is a vector", row.isVector(), true},
        {"2 by 2 is none", some.isVector(), false},
        {"empty", Matrix(0, 5).isEmpty(), true},
    };
    for (const auto& p : predicates) EXPECT_EQ(p.value, p.expected) << p.name;

    // Requests that cannot be met give 0, which a caller cannot tell from a real 0. vectorLength
    // instead gives -1 for a matrix that is no vector: 3 * 100 + 3 * 10 - (-1) = 331. The dot
    // product of row and column is 4 + 10 + 18 = 32, so the orientations may differ.
    const struct {
        const char* name;
        double value, expected;
    } numbers[] = {
        {"trace", some.trace(), 5},
        {"trace of a non-square", row.trace(), 0},
        {"vectorAt 5 of 1 by 3", row.vectorAt(5), 0},
        {"vectorAt 1 of a row", row.vectorAt(1), 2},
        {"vectorAt 2 of a column", column.vectorAt(2), 6},
        {"vectorAt of no vector", some.vectorAt(0), 0},
        {"vectorAt -1", row.vectorAt(-1), 0},
        {"row dot column", Matrix::dotProduct(row, column), 32},
        {"lengths differ", Matrix::dotProduct(row, pair), 0},
        {"no vector", Matrix::dotProduct(some, some), 0},
        {"vector lengths", row.vectorLength() * 100.0 + column.vectorLength() * 10.0 - some.vectorLength(), 331},
        {"1 by 1 is a row", made(1, 1, {9}).vectorAt(0), 9},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;
}

// The index form reads a count and that many row indices, then the same for columns. A positive
// count keeps the listed indices and a negative one drops them: -1, 0, -1, 2 drops row 0 and
// column 2. The leading indexLists argument tells this form from the block form, whose four
// integers are first and last row, then first and last column, both ends included.
TEST(Matrix, SubMatrices) {
    const Matrix m = counting(3, 3);
    const Matrix wide = counting(2, 4);
    // Invalid selections give 0 by 0. Keeping no rows is valid and still reports the columns: 0,
    // -1, 0 keeps no row, drops column 0 and gives 0 by 2. A repeated index is refused even in a
    // list of exclusions.
    const struct {
        const char* name;
        std::function<Matrix()> pick;
        int32_t rows, cols;
        std::vector<double> values;
    } cases[] = {
        {"all but row 0 and column 2",
         [&] { return m.subMatrix(Matrix::indexLists, -1, 0, -1, 2); },
         2,
         2,
         {4, 5, 7, 8}},
        {"row 2 and column 0", [&] { return m.subMatrix(Matrix::indexLists, 1, 2, 1, 0); }, 1, 1, {7}},
        {"rows kept in order, not in list order",
         [&] { return m.subMatrix(Matrix::indexLists, 2, 2, 0, -1, 1); },
         2,
         2,
         {1, 3, 7, 9}},
        {"row index 3", [&] { return m.subMatrix(Matrix::indexLists, 1, 3, 1, 0); }, 0, 0, {}},
        {"column index -1", [&] { return m.subMatrix(Matrix::indexLists, 1, 0, 1, -1); }, 0, 0, {}},
        {"a row listed twice", [&] { return m.subMatrix(Matrix::indexLists, 2, 1, 1, 1, 0); }, 0, 0, {}},
        {"a column listed twice, excluded", [&] { return m.subMatrix(Matrix::indexLists, 0, -2, 1, 1); }, 0, 0, {}},
        {"more listed than there are", [&] { return m.subMatrix(Matrix::indexLists, -4, 0, 1, 2, 0, 0); }, 0, 0, {}},
        {"a list that runs short", [&] { return m.subMatrix(Matrix::indexLists, 2, 0); }, 0, 0, {}},
        {"no lists", [&] { return m.subMatrix(Matrix::indexLists); }, 0, 0, {}},
        {"no rows kept", [&] { return m.subMatrix(Matrix::indexLists, 0, -1, 0); }, 0, 2, {}},
        {"block of rows 0..1, columns 1..3", [&] { return wide.subMatrix(0, 1, 1, 3); }, 2, 3, {2, 3, 4, 6, 7, 8}},
        {"block of one element", [&] { return wide.subMatrix(1, 1, 0, 0); }, 1, 1, {5}},
        {"reversed rows", [&] { return wide.subMatrix(1, 0, 0, 0); }, 0, 0, {}},
        {"reversed columns", [&] { return wide.subMatrix(0, 0, 2, 1); }, 0, 0, {}},
        {"negative first row", [&] { return wide.subMatrix(-1, 0, 0, 0); }, 0, 0, {}},
        {"last row outside", [&] { return wide.subMatrix(0, 2, 0, 0); }, 0, 0, {}},
        {"last column outside", [&] { return wide.subMatrix(0, 0, 0, 4); }, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            Matrix r = c.pick();
            EXPECT_EQ(r.rows(), c.rows);
            EXPECT_EQ(r.cols(), c.cols);
            EXPECT_EQ(valuesOf(r), c.values);
        }
        EXPECT_EQ(hooks.live(), 0);
    }
    // Without memory for the keep flags: an empty matrix, nothing left.
    for (int fail = 0; fail < 5; ++fail) {
        SCOPED_TRACE(fail);
        CountingHooks hooks;
        {
            const int64_t before = hooks.allocations;
            hooks.failAfter(fail, 1);
            Matrix r = m.subMatrix(Matrix::indexLists, -1, 0, -1, 2);
            hooks.failNext(0);
            // Failed attempts are not counted, so with fail = 2 the first two allocations succeed,
            // the third fails and the difference must be exactly 2.
            EXPECT_EQ(hooks.allocations - before, fail) << "nothing allocated after the failure";
            EXPECT_TRUE(r.isEmpty());
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

// The mirror gets the same seed as the shared generator and is advanced by hand wherever a helper
// should draw. One draw too many or too few puts the two out of step, and the later comparisons
// then fail.
TEST_F(GeneratorKept, RandomHelpersDrawFromTheLibrarysGenerator) {
    TOVbase::processRandom().seed(77);
    TOVbase::RuntimeRandom mirror(77);
    // Each value as the formula gives it from the mirror's draws.
    EXPECT_EQ(Matrix::randomDouble(-100, 100), mirror.next() * (200.0 / 32767) + -100);
    // lo and hi are the whole-number bounds: min is rounded up and max loses its fraction, so 1.5
    // to 4.9 becomes 2 to 4 and -2.5 to -0.5 becomes -2 to 0. If that leaves lo at or above hi,
    // the result is hi and nothing is drawn: 2.5 to 2.9 would be 3 to 2 and gives 2. Huge bounds
    // are cut to -2^62 and 2^62.
    const struct {
        const char* name;
        double min, max;
        int64_t lo, hi;
        bool draws;
    } ints[] = {
        {"1.5 to 4.9", 1.5, 4.9, 2, 4, true},
        {"3 to 3", 3, 3, 3, 3, false},
        {"5 to 2 gives 2", 5, 2, 2, 2, false},
        {"-2.5 to -0.5", -2.5, -0.5, -2, 0, true},
        {"2.5 to 2.9 gives 2", 2.5, 2.9, 2, 2, false},
        {"the whole 64-bit range", -1e300, 1e300, -4611686018427387904LL, 4611686018427387904LL, true},
        {"NaN bounds count as 0", std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, false},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 200; ++i) {
            const int64_t v = Matrix::randomInt(c.min, c.max);
            EXPECT_GE(v, c.lo);
            EXPECT_LE(v, c.hi);
            if (c.draws) {
                // The subtraction is unsigned because the widest case spans 2^63, which does not
                // fit a signed 64-bit integer. For 2 to 4 the span is 3, so a draw of 7 gives 2 +
                // 7 % 3 = 3.
                const uint64_t span = static_cast<uint64_t>(c.hi) - static_cast<uint64_t>(c.lo) + 1;
                EXPECT_EQ(v, c.lo + static_cast<int64_t>(static_cast<uint64_t>(mirror.next()) % span));
            }
        }
    }
    // This takes one more draw from each generator, so they are still in step for the diagonals.
    EXPECT_EQ(TOVbase::processRandom().next(), mirror.next()) << "draws only where the values say";

    // Diagonals: k drawn values, the last one repeated; none drawn for k below 1.
    Matrix d = Matrix::randomDiagonal(4, 2);
    // The two initialisers run from left to right, so first gets the earlier draw, as the diagonal
    // does.
    const double first = mirror.next() * (200.0 / 32767) + -100, second = mirror.next() * (200.0 / 32767) + -100;
    EXPECT_EQ(valuesOf(d), (std::vector<double>{first, 0, 0, 0, 0, second, 0, 0, 0, 0, second, 0, 0, 0, 0, second}));
    EXPECT_TRUE(Matrix::randomDiagonal(3, 0).isZero(0.0));
    EXPECT_TRUE(Matrix::randomDiagonal(3, -5).isZero(0.0));
    // Asking for nine values on a 2 by 2 matrix draws only two, one for each diagonal place. The
    // two mirror calls below account for them.
    EXPECT_EQ(valuesOf(Matrix::randomDiagonal(2, 9)).size(), 4u);
    mirror.next();
    mirror.next();
    EXPECT_EQ(TOVbase::processRandom().next(), mirror.next());

    // From here on the mirror is no longer advanced, so only properties are checked: symmetry,
    // range and, with the last argument true, whole numbers.
    Matrix s = Matrix::randomSymmetric(5, -3, 3, true);
    EXPECT_EQ(s, s.transpose());
    for (double v : valuesOf(s)) EXPECT_TRUE(v == std::floor(v) && v >= -3 && v <= 3) << v;
    Matrix r = Matrix::random(2, 3, 0, 1, false);
    EXPECT_EQ(r.rows(), 2);
    for (double v : valuesOf(r)) EXPECT_TRUE(v >= 0 && v <= 1) << v;
}

// The text starts with a newline, each value is followed by two spaces, even the last of a row,
// and each row ends with a newline. An empty matrix prints only the first newline, whatever its
// dimensions.
TEST(Matrix, PrintedForm) {
    const struct {
        const char* name;
        Matrix m;
        const char* text;
    } cases[] = {
        {"2 by 2", made(2, 2, {1, -2.5, 1e20, 0.1}), "\n1  -2.5  \n1e+20  0.1  \n"},
        {"empty", Matrix(), "\n"},
        {"0 by 3", Matrix(0, 3), "\n"},
    };
    for (const auto& c : cases) {
        // A new stream for each case keeps the text of one matrix out of the next comparison.
        std::ostringstream out;
        out << c.m;
        EXPECT_EQ(out.str(), c.text) << c.name;
    }
}

}  // namespace
