/*
 * Holds a row-by-row matrix of doubles and the dense linear algebra built on it: arithmetic,
 * cut-outs, determinant, inverse, QR, eigenvalues, eigenvectors and singular values. Storage is
 * set up in resize and given back in release; 4-by-4 matrices live in a buffer inside the object,
 * larger or odd sizes in one heap block per row. The solvers build on each other: the SVD takes
 * eigenvalues and eigenvectors of A^T A, the eigenvalues come from repeated QR steps, the
 * eigenvectors from the inverse of a shifted copy. Both eigen searches draw from the process-wide
 * random generator, so a call advances its sequence. Most failures show as an empty matrix, a
 * false or a 0.0, which callers have to check.
 */
#include "Matrix.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <ostream>
#include <utility>

#include "ElementaryFunctions.h"
#include "Memory.h"
#include "RuntimeRandom.h"
#include "TOVbase.h"

namespace TOVbase {

// Writes the product to 16 consecutive doubles, element (i, j) at 4 * i + j. The output must not
// overlap the rows of a or b, since rows of b are read again for every i; multiply passes a local
// block for this reason. The terms are added in the same order as in multiplyInto.
void Matrix::multiplyFour(const double* const* a, const double* const* b, double* out) {
    for (int i = 0; i < 4; ++i) {
        const double* ai = a[i];
        const double a0 = ai[0], a1 = ai[1], a2 = ai[2], a3 = ai[3];
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            sum += a0 * b[0][j];
            sum += a1 * b[1][j];
            sum += a2 * b[2][j];
            sum += a3 * b[3][j];
            out[4 * i + j] = sum;
        }
    }
}

namespace {

// The general product into a matrix that is neither a nor b.
void multiplyInto(double* const* out, const Matrix& a, const Matrix& b) {
    const int32_t n = a.cols();
    for (int32_t i = 0; i < a.rows(); ++i) {
        const double* ai = a.row(i);
        for (int32_t j = 0; j < b.cols(); ++j) {
            double sum = 0.0;
            // When a and b share no inner dimension (n is 0) the sum stays 0.0; otherwise the
            // caller has checked that a.cols() equals b.rows(), which this loop relies on to stay
            // inside b.
            for (int32_t k = 0; k < n; ++k) sum += ai[k] * b.row(k)[j];
            out[i][j] = sum;
        }
    }
}

}  // namespace

Matrix::Matrix(int32_t rows, int32_t cols) { resize(rows, cols); }

// fixedSize is not taken over from other: a copy gets the size and the elements only.
Matrix::Matrix(const Matrix& other) { assign(other); }

// fixedSize is already set when resize runs, and resize(4, 4) is what points the rows at the
// inline buffer.
Matrix::Matrix(FixedFourByFour) : fixedSize(true) { resize(4, 4); }

Matrix::~Matrix() { release(); }

// Frees the rows by the current rowCount, so it must run before the counts are changed. It leaves
// the counts as they are; the caller sets them afterwards, as resize does. Inline rows belong to
// the object and are only forgotten, not deleted.
void Matrix::release() {
    if (rowPointers && !usesInline) {
        for (int32_t i = 0; i < rowCount; ++i) delete[] rowPointers[i];
        delete[] rowPointers;
    }
    rowPointers = nullptr;
    usesInline = false;
}

// Gives the matrix a new size with every element 0.0; old elements are not carried over. A
// negative size makes it 0 by 0. A size with one zero dimension keeps both counts but has no
// rowPointers, which is why loops elsewhere test the pointer as well as the counts.
Matrix& Matrix::resize(int32_t rows, int32_t cols) {
    if (keepsItsSize(rows, cols)) return *this;
    // The same size again only clears the elements, so the storage and the pointers to it stay
    // valid and nothing can run out of memory.
    if (rows == rowCount && cols == columnCount && rows >= 0 && cols >= 0) {
        for (int32_t i = 0; rowPointers && i < rowCount; ++i)
            for (int32_t j = 0; j < columnCount; ++j) rowPointers[i][j] = 0.0;
        return *this;
    }
    release();
    if (rows < 0 || cols < 0) rows = cols = 0;
    rowCount = rows;
    columnCount = cols;
    if (rows == 0 || cols == 0) return *this;
    // Sixteen elements fit the buffer in the object, so this size needs no allocation and cannot
    // fail. The row pointers refer into this very object and must not be copied to another one;
    // assign copies elements instead.
    if (rows == 4 && cols == 4) {
        usesInline = true;
        for (int i = 0; i < 4; ++i) inlineRows[i] = inlineElements + 4 * i;
        for (double& e : inlineElements) e = 0.0;
        rowPointers = inlineRows;
        return *this;
    }
    double** pointers = TOV_NEW double * [static_cast<std::size_t>(rows)];
    int32_t made = 0;
    if (pointers) {
        for (; made < rows; ++made) {
            // The trailing parentheses set the new row to 0.0. The count in made tells the cleanup
            // below how many rows exist if one allocation fails.
            pointers[made] = TOV_NEW double[static_cast<std::size_t>(cols)]();
            if (!pointers[made]) break;
        }
    }
    if (!pointers || made < rows) {
        // Never half-made: what was had goes back, and the matrix is empty.
        for (int32_t i = 0; i < made; ++i) delete[] pointers[i];
        delete[] pointers;
        rowCount = columnCount = 0;
        return *this;
    }
    rowPointers = pointers;
    return *this;
}

// Copies row by row through both sets of row pointers, so it also works when rows were exchanged
// by swapping pointers, as invert does. Both matrices must have the same size and have rows.
void Matrix::copyElements(const Matrix& other) {
    for (int32_t i = 0; i < rowCount; ++i)
        std::memcpy(rowPointers[i], other.rowPointers[i], sizeof(double) * static_cast<std::size_t>(columnCount));
}

// Reuses the storage when the sizes agree. Self-assignment has to return first: there is nothing
// to copy, and memcpy does not allow overlapping ranges.
Matrix& Matrix::assign(const Matrix& other) {
    if (&other == this || keepsItsSize(other.rowCount, other.columnCount)) return *this;
    if (rowCount != other.rowCount || columnCount != other.columnCount) {
        resize(other.rowCount, other.columnCount);
        if (rowCount != other.rowCount || columnCount != other.columnCount) return *this;  // out of memory: empty
    }
    if (rowPointers) copyElements(other);
    return *this;
}

// Takes the elements from one row-major array, row i starting at i * cols; for 2 by 3, element (1,
// 0) is values[3]. A null array leaves the new matrix all zero, because resize has cleared it. The
// offset is computed in size_t so that large sizes do not overflow int32_t.
void Matrix::set(const double* values, int32_t rows, int32_t cols) {
    if (keepsItsSize(rows, cols)) return;
    resize(rows, cols);
    if (!values || rowCount != rows || columnCount != cols || !rowPointers) return;
    for (int32_t i = 0; i < rows; ++i)
        std::memcpy(rowPointers[i], values + static_cast<std::size_t>(i) * static_cast<std::size_t>(cols),
                    sizeof(double) * static_cast<std::size_t>(cols));
}

bool Matrix::isUpperTriangular(double tolerance) const {
    if (!isSquare()) return false;
    for (int32_t i = 1; i < rowCount; ++i)
        for (int32_t j = 0; j < i; ++j)
            if (!(std::fabs(rowPointers[i][j]) <= tolerance)) return false;
    return true;
}

bool Matrix::isZero(double tolerance) const {
    // A negative tolerance selects the default of 1e-10. A matrix without elements counts as zero.
    if (tolerance < 0.0) tolerance = 1e-10;
    for (int32_t i = 0; rowPointers && i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j)
            if (!(std::fabs(rowPointers[i][j]) <= tolerance)) return false;
    return true;
}

bool Matrix::equals(const Matrix& other, double tolerance) const {
    if (rowCount != other.rowCount || columnCount != other.columnCount) return false;
    for (int32_t i = 0; rowPointers && i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j) {
            const double a = rowPointers[i][j], b = other.rowPointers[i][j];
            if (std::fabs(a) < tolerance) continue;
            const double m = std::fmax(std::fabs(a), std::fabs(b));
            const double d = std::fabs(a - b);
            // A difference counts only if it is too large both relative to the bigger magnitude
            // and absolutely. With a tolerance of 1e-6, 1000 and 1000.0005 are equal: d is 5e-4,
            // but d / m is about 5e-7.
            if (d / m > tolerance && d > tolerance) return false;
            // Both tests fail for a NaN difference, which would make a NaN
            // equal to every number; equal infinities are still equal.
            if (d != d && !(a == b)) return false;
        }
    return true;
}

double Matrix::trace() const {
    if (!isSquare()) return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < rowCount && rowPointers; ++i) sum += rowPointers[i][i];
    return sum;
}

// A row or a column counts as a vector; a 1-by-1 matrix has length 1. The result is -1 for
// anything else, which dotProduct and isOrthogonal reject together with length 0.
int32_t Matrix::vectorLength() const {
    if (rowCount == 1) return columnCount;
    if (columnCount == 1) return rowCount;
    return -1;
}

double Matrix::vectorAt(int32_t i) const {
    if (!rowPointers || i < 0) return 0.0;
    if (rowCount == 1) return i < columnCount ? rowPointers[0][i] : 0.0;
    if (columnCount == 1) return i < rowCount ? rowPointers[i][0] : 0.0;
    return 0.0;
}

double Matrix::dotProduct(const Matrix& a, const Matrix& b) {
    const int32_t n = a.vectorLength();
    if (n < 1 || n != b.vectorLength()) return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += a.vectorAt(i) * b.vectorAt(i);
    return sum;
}

// Sizes that differ are answered with resize(0, 0), which is how operator+ comes to return an
// empty matrix for them. Adding a matrix to itself works, as each element is read before it is
// written.
Matrix& Matrix::operator+=(const Matrix& other) {
    if (rowCount != other.rowCount || columnCount != other.columnCount) return resize(0, 0);
    for (int32_t i = 0; rowPointers && i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j) rowPointers[i][j] += other.rowPointers[i][j];
    return *this;
}

Matrix& Matrix::operator-=(const Matrix& other) {
    if (rowCount != other.rowCount || columnCount != other.columnCount) return resize(0, 0);
    for (int32_t i = 0; rowPointers && i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j) rowPointers[i][j] -= other.rowPointers[i][j];
    return *this;
}

Matrix& Matrix::operator*=(double s) {
    for (int32_t i = 0; rowPointers && i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j) rowPointers[i][j] *= s;
    return *this;
}

Matrix& Matrix::operator*=(const Matrix& other) {
    if (rowCount == 4 && columnCount == 4 && other.rowCount == 4 && other.columnCount == 4) {
        multiply(*this, *this, other);  // in place, without a temporary matrix
        return *this;
    }
    // A fixed 4-by-4 matrix times anything but a 4-by-4 one is no longer 4 by 4.
    if (fixedSize) return *this;
    return assign(*this * other);
}

// Writes the product into the top left corner of out, which must already be at least a.rows by
// b.cols; a larger out keeps its other elements. It does not resize, so an out whose allocation
// failed earlier is rejected here by its size. out may be the same object as a or b.
bool Matrix::multiply(Matrix& out, const Matrix& a, const Matrix& b) {
    if (a.columnCount != b.rowCount || out.rowCount < a.rowCount || out.columnCount < b.columnCount) return false;
    if (a.rowCount == 4 && a.columnCount == 4 && b.columnCount == 4) {
        // Into 16 doubles first, so that out may be a or b.
        double block[16];
        multiplyFour(a.rowPointers, b.rowPointers, block);
        for (int i = 0; i < 4; ++i) std::memcpy(out.rowPointers[i], block + 4 * i, sizeof(double) * 4);
        return true;
    }
    if (a.rowCount == 0 || b.columnCount == 0) return true;
    if (&out != &a && &out != &b) {
        multiplyInto(out.rowPointers, a, b);
        return true;
    }
    // out is a or b: the elements still to be read must not be overwritten.
    Matrix result(a.rowCount, b.columnCount);
    if (result.rowCount != a.rowCount || result.columnCount != b.columnCount) return false;
    multiplyInto(result.rowPointers, a, b);
    for (int32_t i = 0; i < a.rowCount; ++i)
        std::memcpy(out.rowPointers[i], result.rowPointers[i],
                    sizeof(double) * static_cast<std::size_t>(b.columnCount));
    return true;
}

Matrix Matrix::identity(int32_t n) {
    Matrix m(n, n);
    for (int32_t i = 0; i < m.rowCount && m.rowPointers; ++i) m.rowPointers[i][i] = 1.0;
    return m;
}

// A negative column count stands for a square matrix, so zeros(3, -1) is 3 by 3.
Matrix Matrix::zeros(int32_t r, int32_t c) { return Matrix(r, c < 0 ? r : c); }

Matrix Matrix::transpose() const {
    Matrix t(columnCount, rowCount);
    // A transposed matrix that could not be allocated is 0 by 0 and is returned as it is.
    if (t.rowCount != columnCount || t.columnCount != rowCount) return t;
    for (int32_t i = 0; rowPointers && t.rowPointers && i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j) t.rowPointers[j][i] = rowPointers[i][j];
    return t;
}

namespace {

// Reads one index list against a size into keep flags made here: the
// number kept, or -1 for a list that runs short, a bad index, an index
// listed twice or no memory. *used is the number of list entries read.
int32_t readKeepList(const int32_t* list, int32_t length, int32_t size, bool*& keep, int32_t* used) {
    keep = nullptr;
    *used = 0;
    if (length < 1) return -1;
    const int32_t count = list[0];
    // Widened before the sign is changed, as the negative of the smallest int32_t does not fit
    // into an int32_t.
    const int64_t listed = count < 0 ? -static_cast<int64_t>(count) : count;
    if (listed > length - 1 || listed > size) return -1;
    keep = TOV_NEW bool[static_cast<std::size_t>(size) + 1];
    if (!keep) return -1;
    // Every flag starts as the opposite of what listing means: false for a keep list, true for a
    // drop list. Listing an index then flips it once.
    for (int32_t i = 0; i < size; ++i) keep[i] = count < 0;
    for (int64_t n = 1; n <= listed; ++n) {
        const int32_t index = list[n];
        // Listed twice would toggle back, and the kept number would no
        // longer match the size computed from the count.
        if (index < 0 || index >= size || keep[index] != (count < 0)) return -1;
        keep[index] = !keep[index];
    }
    *used = static_cast<int32_t>(listed) + 1;
    return count < 0 ? size - static_cast<int32_t>(listed) : count;
}

}  // namespace

// The list holds the row selection and, directly after it, the column selection. On a 3-by-3
// matrix {2, 0, 2, -1, 1} keeps rows 0 and 2 and all columns but 1, which gives a 2-by-2 result.
// Elements keep the order of this matrix whatever the order of the list. An unusable list gives an
// empty matrix.
Matrix Matrix::subMatrixOfList(const int32_t* list, int32_t length) const {
    bool* keepRows = nullptr;
    bool* keepCols = nullptr;
    int32_t usedRows = 0, usedCols = 0;
    const int32_t rows = readKeepList(list, length, rowCount, keepRows, &usedRows);
    // Where the column list starts is known only from usedRows, so it is not read when the row
    // list was bad.
    const int32_t cols =
        rows < 0 ? -1 : readKeepList(list + usedRows, length - usedRows, columnCount, keepCols, &usedCols);
    Matrix result;
    if (rows >= 0 && cols >= 0) {
        result.resize(rows, cols);
        if (result.rowCount == rows && result.columnCount == cols && result.rowPointers) {
            int32_t ri = 0;
            for (int32_t i = 0; i < rowCount; ++i) {
                if (!keepRows[i]) continue;
                int32_t rj = 0;
                for (int32_t j = 0; j < columnCount; ++j)
                    if (keepCols[j]) result.rowPointers[ri][rj++] = rowPointers[i][j];
                ++ri;
            }
        }
    }
    delete[] keepRows;
    delete[] keepCols;
    return result;
}

// All four bounds are inclusive: rows 1 to 2 and columns 0 to 0 give a 2-by-1 matrix. A reversed
// range or one outside the matrix gives an empty one.
Matrix Matrix::subMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const {
    if (firstRow > lastRow || firstCol > lastCol || firstRow < 0 || firstCol < 0 || lastRow >= rowCount ||
        lastCol >= columnCount)
        return Matrix();
    Matrix result(lastRow - firstRow + 1, lastCol - firstCol + 1);
    for (int32_t i = 0; result.rowPointers && i < result.rowCount; ++i)
        for (int32_t j = 0; j < result.columnCount; ++j)
            result.rowPointers[i][j] = rowPointers[firstRow + i][firstCol + j];
    return result;
}

// Maps a draw linearly onto the range: a draw of 0 gives min and one of 32767 gives max, up to
// rounding.
double Matrix::randomDouble(double min, double max) { return processRandom().next() * ((max - min) / 32767) + min; }

// For bounds of 1.2 and 4.8, lo is rounded up to 2 and hi is cut to 4; the span is 3, the draw
// modulo 3 is 0 to 2, and the result is 2, 3 or 4. When lo and hi meet, no number is drawn and the
// random sequence does not advance.
int64_t Matrix::randomInt(double min, double max) {
    constexpr double limit = 4611686018427387904.0;  // 2^62, so that hi - lo + 1 fits
    // A NaN becomes 0 and large values are cut to the limit before the conversion, because
    // converting a double that does not fit into int64_t is undefined.
    auto bound = [](double v) { return v != v ? 0.0 : v < -limit ? -limit : v > limit ? limit : v; };
    min = bound(min);
    max = bound(max);
    int64_t lo = static_cast<int64_t>(min);  // toward zero
    if (min > static_cast<double>(lo)) ++lo;
    const int64_t hi = static_cast<int64_t>(max);
    if (lo > hi) return hi;
    if (lo == hi) return lo;
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    return lo + static_cast<int64_t>(static_cast<uint64_t>(processRandom().next()) % span);
}

Matrix Matrix::random(int32_t rows, int32_t cols, double min, double max, bool integers) {
    Matrix m(rows, cols);
    for (int32_t i = 0; m.rowPointers && i < m.rowCount; ++i)
        for (int32_t j = 0; j < m.columnCount; ++j)
            m.rowPointers[i][j] = integers ? static_cast<double>(randomInt(min, max)) : randomDouble(min, max);
    return m;
}

// Draws the lower triangle with the diagonal and mirrors each value, so that both halves hold the
// identical double; n of 3 takes 6 draws.
Matrix Matrix::randomSymmetric(int32_t n, double min, double max, bool integers) {
    Matrix m(n, n);
    for (int32_t i = 0; m.rowPointers && i < m.rowCount; ++i)
        for (int32_t j = 0; j <= i; ++j)
            m.rowPointers[i][j] = m.rowPointers[j][i] =
                integers ? static_cast<double>(randomInt(min, max)) : randomDouble(min, max);
    return m;
}

// The first k diagonal elements are drawn and the rest repeat the last of them: n of 4 and k of 2
// give d0, d1, d1, d1. This yields matrices with repeated eigenvalues for the self-checks. With k
// of 0 or less the matrix is all zero.
Matrix Matrix::randomDiagonal(int32_t n, int32_t k) {
    Matrix m(n, n);
    double last = 0.0;
    for (int32_t i = 0; m.rowPointers && i < m.rowCount; ++i) {
        if (i < k) last = randomDouble(-100, 100);
        m.rowPointers[i][i] = last;
    }
    return m;
}

// ---- decompositions and solvers

namespace {

constexpr int32_t iterationLimit = 100000;
// Rounds of eigenvectors that the SVD and the eigen self-check try before
// they give up on orthonormalizing them; random starts make a second round
// rare already.
constexpr int32_t orthonormalizeRounds = 10;

// For an infinity or a NaN, v - v is NaN, which compares unequal to 0.0.
bool finite(double v) { return v - v == 0.0; }

// The library's own fixed texts, none holding a '%', go as the format.
void report(const char* text) { TOVbase::message(7, false, "TOVbase", text); }

// The arc cosine through the library's own arc tangent, so that an angle
// test decides alike on every target.
double arcCosine(double c) {
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return 3.141592653589793;
    // The sine is taken as the root of (1 - c) * (1 + c), which loses less precision near c = 1
    // than 1 - c * c. The two tests above keep the root from seeing a negative number.
    return TOVbase::atan2(std::sqrt((1.0 - c) * (1.0 + c)), c);
}

// The Laplace expansion along the first of the rows from `row` on, over the
// m listed columns; scratch holds room for the lists of every deeper level.
double laplace(const double* const* a, int32_t row, const int32_t* cols, int32_t m, int32_t* scratch) {
    if (m == 1) return a[row][cols[0]];
    if (m == 2) return a[row + 1][cols[1]] * a[row][cols[0]] - a[row][cols[1]] * a[row + 1][cols[0]];
    int32_t* rest = scratch;
    double sum = 0.0;
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t k = 0, r = 0; k < m; ++k)
            if (k != j) rest[r++] = cols[k];
        // Each level writes its m - 1 remaining columns at scratch and hands the space behind them
        // to the next level, so no level overwrites a list that is still in use. For m of 3 the
        // minors use columns {1, 2}, {0, 2} and {0, 1} with the signs plus, minus, plus. The work
        // grows like the factorial of m.
        const double term = a[row][cols[j]] * laplace(a, row + 1, rest, m - 1, scratch + (m - 1));
        sum += j % 2 ? -term : term;
    }
    return sum;
}

// A stable insertion sort by compareAbs: a runtime's sort would place
// near-equal magnitudes differently on each target.
void sortByMagnitude(double* values, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        const double x = values[i];
        int32_t j = i;
        for (; j > 0 && Matrix::compareAbs(&values[j - 1], &x) > 0; --j) values[j] = values[j - 1];
        values[j] = x;
    }
}

void zeroValues(double* values, int32_t n) {
    for (int32_t i = 0; values && i < n; ++i) values[i] = 0.0;
}

// n eigenvectors of m, one per value, into vectors, tried again with new
// random starts until they orthonormalize; false after the last round.
bool orthonormalEigenVectors(const Matrix& m, const double* values, Matrix* vectors, int32_t n) {
    for (int32_t round = 0; round < orthonormalizeRounds; ++round) {
        // A vector that eigenVector could not find comes back empty; orthonormalize then refuses
        // it by its size and the next round starts. With a repeated eigenvalue two starts may give
        // nearly the same vector, which also ends the round.
        for (int32_t i = 0; i < n; ++i) m.eigenVector(vectors[i], values[i]);
        if (Matrix::orthonormalize(vectors, n)) return true;
    }
    return false;
}

}  // namespace

double Matrix::determinant(int32_t n) const {
    if (!isSquare() || isEmpty() || n > rowCount) return 0.0;
    const int32_t m = n < 0 ? rowCount : n;
    if (m < 1) return 0.0;
    if (m == 1) return rowPointers[0][0];
    // The column lists of every level: m + (m - 1) + ... + 1 entries.
    constexpr int32_t onStack = 16;
    int32_t local[onStack * (onStack + 1) / 2];
    int32_t* lists = local;
    if (m > onStack) {
        lists = TOV_NEW int32_t[static_cast<std::size_t>(m) * static_cast<std::size_t>(m + 1) / 2];
        if (!lists) return 0.0;
    }
    for (int32_t j = 0; j < m; ++j) lists[j] = j;
    // The first m entries are the full column list of the top level; the lists of the deeper
    // levels go behind it.
    const double result = laplace(rowPointers, 0, lists, m, lists + m);
    if (lists != local) delete[] lists;
    return result;
}

// Gauss-Jordan elimination: the steps that turn w into the identity turn x from the identity into
// the inverse. The matrix becomes the m-by-m inverse of its leading block, so a smaller n also
// shrinks it. On failure it is asked to become empty through resize(0, 0).
Matrix& Matrix::invert(int32_t n) {
    if (n > rowCount || !isSquare() || determinant(-1) == 0.0) return resize(0, 0);
    const int32_t m = n < 0 ? rowCount : n;
    // On a copy of the block: a pivot of 0 found half-way leaves a transform,
    // which cannot become empty, as it was.
    Matrix w = m > 0 ? subMatrix(0, m - 1, 0, m - 1) : Matrix();
    Matrix x = identity(m);
    if (w.rowCount != m || x.rowCount != m) return resize(0, 0);
    double** a = w.rowPointers;
    double** b = x.rowPointers;
    for (int32_t k = 0; k < m; ++k) {
        // Takes the largest element of the column on or below the diagonal as pivot, which limits
        // the growth of rounding errors.
        int32_t p = k;
        for (int32_t i = k + 1; i < m; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        // The whole determinant says nothing about a leading block, and
        // rounding can leave a zero pivot in a regular matrix.
        if (!(std::fabs(a[p][k]) > 0.0)) return resize(0, 0);
        if (p != k) {
            // Whole rows are exchanged by their pointers. The same swap in b keeps the two sides
            // in step; assign later copies through the pointers, so the order comes out right.
            std::swap(a[p], a[k]);
            std::swap(b[p], b[k]);
        }
        // A copy is needed: at j = k the loop below changes a[k][k] itself to 1, and the later
        // columns must still be divided by the old value. The factor f further down is copied for
        // the same reason.
        const double pivot = a[k][k];
        for (int32_t j = 0; j < m; ++j) {
            a[k][j] /= pivot;
            b[k][j] /= pivot;
        }
        for (int32_t i = 0; i < m; ++i) {
            if (i == k) continue;
            const double f = a[i][k];
            for (int32_t j = 0; j < m; ++j) {
                a[i][j] -= f * a[k][j];
                b[i][j] -= f * b[k][j];
            }
        }
    }
    return assign(x);
}

// Works on a plain copy, so this matrix stays as it is and a failure shows as an empty result.
Matrix Matrix::inverse(int32_t n) const {
    Matrix copy(*this);
    copy.invert(n);
    return copy;
}

// For p of 1 the largest column sum of magnitudes, for -1 the largest row sum, for 2 the length of
// a vector. The rows (1, -2) and (3, 4) give 6 for p of 1 and 7 for p of -1. A 2-norm of something
// that is not a vector, or any other p, goes to TOVbase::exit, so callers check the shape first.
double Matrix::norm(int32_t p) const {
    if (p == 1 || p == -1) {
        if (isEmpty() || !rowPointers) return 0.0;
        double largest = 0.0;
        const int32_t outer = p == 1 ? columnCount : rowCount, inner = p == 1 ? rowCount : columnCount;
        for (int32_t o = 0; o < outer; ++o) {
            double sum = 0.0;
            for (int32_t i = 0; i < inner; ++i) sum += std::fabs(p == 1 ? rowPointers[i][o] : rowPointers[o][i]);
            if (sum > largest) largest = sum;
        }
        return largest;
    }
    if (p == 2) {
        if (isEmpty()) return 0.0;
        if (!isVector()) TOVbase::exit(0, "ERROR:  Matrix can't compute 2-norm");
        double sum = 0.0;
        for (int32_t i = 0; i < vectorLength(); ++i) sum += vectorAt(i) * vectorAt(i);
        return std::sqrt(sum);
    }
    TOVbase::exit(0, "%s%d%s", "ERROR:  Matrix can't compute ", p, " norm");
}

// Works on columns only; any other shape is left unchanged without a sign to the caller.
void Matrix::normalizeVector() {
    if (columnCount != 1) return;
    const double length = norm(2);
    // Dividing a zero column by its length would fill it with NaN.
    if (length == 0.0) return;
    for (int32_t i = 0; rowPointers && i < rowCount; ++i) rowPointers[i][0] /= length;
}

double Matrix::conditionNumber(int32_t p, int32_t n) const {
    // A result of 0.0 means that there is no condition number: only the norms 1 and -1 are
    // supported, and a determinant within 1e-10 of 0, or a NaN, counts as singular.
    if ((p != 1 && p != -1) || !isSquare() || !(std::fabs(determinant(n)) > 1e-10)) return 0.0;
    return inverse(n).norm(p) * norm(p);
}

// x^2 - 3x + 2 has d = 1 and gives root1 = 2 and root2 = 1. The coefficient a must not be 0, as
// both roots are divided by 2 * a. Without real roots it returns false and leaves both outputs
// untouched.
bool Matrix::solveQuadratic(double a, double b, double c, double* root1, double* root2) {
    double d = b * b - a * 4 * c;
    // Rounding can turn the 0 of a double root into a tiny negative number, which would otherwise
    // be reported as no real root.
    if (std::fabs(d) < 1e-10) d = 0.0;
    if (d < 0.0) return false;
    const double s = std::sqrt(d);
    *root1 = (s - b) / (2 * a);
    *root2 = (-b - s) / (2 * a);
    return true;
}

// The eigenvalues of the matrix with rows (a, b) and (c, d), larger one first. For (2, 1) and (1,
// 2), p is -4 and disc is 4, which gives 3 and 1. A complex pair sets both outputs to 0, so
// eigenValues can use them without looking at the result.
bool Matrix::eigenValues2x2(double a, double b, double c, double d, double* e1, double* e2) {
    const double p = -(a + d);
    const double disc = p * p - 4 * (a * d - b * c);
    if (disc < 0.0) {
        *e1 = *e2 = 0.0;
        return false;
    }
    const double root = std::sqrt(disc);
    *e1 = (root - p) * 0.5;
    *e2 = (-p - root) * 0.5;
    return true;
}

// Solves the characteristic polynomial directly, for sizes 1 and 2 only; a regular matrix of size
// 3 or more goes to TOVbase::exit. A singular or non-square matrix gives zeros and false. For a
// complex pair the result is false and the values stay as they were.
bool Matrix::eigenValuesByRoots(double* values) const {
    if (!isSquare() || determinant(-1) == 0.0) {
        zeroValues(values, rowCount);
        return false;
    }
    if (rowCount == 1) {
        values[0] = rowPointers[0][0];
        return true;
    }
    if (rowCount >= 3)
        TOVbase::exit(0, "%s%s", "ERROR:  sorry, eigen values by roots for n >= 3 have not", " been implemented yet");
    const double* const* a = rowPointers;
    // The polynomial is x^2 minus the trace times x plus the determinant.
    const bool real =
        solveQuadratic(1, -(a[0][0] + a[1][1]), a[1][1] * a[0][0] - a[0][1] * a[1][0], &values[0], &values[1]);
    if (real) sortByMagnitude(values, 2);
    return real;
}

// Compares by magnitude and treats magnitudes less than 1e-6 apart as equal, except that a clearly
// negative value goes before a clearly positive one. Because of the tolerance, equality is not
// transitive: 0, 0.9e-6 and 1.8e-6 are equal pairwise to their neighbours, but the first is less
// than the last.
int Matrix::compareAbs(const double* x, const double* y) {
    const double a = std::fabs(*x), b = std::fabs(*y);
    if (std::fabs(a - b) < 1e-6) {
        if (*x < -1e-6 && *y > 1e-6) return -1;
        if (*x > 1e-6 && *y < -1e-6) return 1;
        return 0;
    }
    return a > b ? 1 : -1;
}

// Makes everything below the first subdiagonal zero by elimination with pivoting. Each row
// operation is paired with the inverse operation on the columns, so the result is similar to the
// original and keeps its eigenvalues. Sizes below 3 already have this form.
Matrix& Matrix::hessenbergElimination() {
    if (!isSquare()) return resize(0, 0);
    const int32_t n = rowCount;
    if (n < 3) return *this;
    double** a = rowPointers;
    for (int32_t k = 0; k + 2 < n; ++k) {
        const int32_t m = k + 1;
        int32_t i = m;
        for (int32_t r = m + 1; r < n; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[i][k])) i = r;
        // The column is already zero below the diagonal, so there is nothing to eliminate and no
        // pivot to divide by.
        if (a[i][k] == 0.0) continue;
        if (i != m)
            for (int32_t j = k; j < n; ++j) std::swap(a[i][j], a[m][j]);
        // The multipliers are kept in column k, in the places that are to become zero. The column
        // operations below need them again and do not disturb them, since both i and m lie to the
        // right of k; only the last loop overwrites them with exact zeros.
        for (int32_t r = m + 1; r < n; ++r) a[r][k] /= a[m][k];
        for (int32_t j = m; j < n; ++j)
            for (int32_t r = m + 1; r < n; ++r) a[r][j] -= a[m][j] * a[r][k];
        if (i != m)
            for (int32_t r = 0; r < n; ++r) std::swap(a[r][i], a[r][m]);
        // The counterpart of the row elimination: where a multiple of row m was taken from row j,
        // the same multiple of column j is added to column m. The column swap has to come before
        // it.
        for (int32_t j = m + 1; j < n; ++j)
            for (int32_t r = 0; r < n; ++r) a[r][m] += a[j][k] * a[r][j];
        for (int32_t r = m + 1; r < n; ++r) a[r][k] = 0.0;
    }
    return *this;
}

Matrix Matrix::hessenberg() const {
    Matrix copy(*this);
    copy.hessenbergElimination();
    return copy;
}

// Builds the reflection that clears column col below row k and leaves its vector u in that column.
// For a column (3, 4): scale is 4, the column becomes (0.75, 1), sigma is 1.25, u is (2, 1), *c is
// 0.4 and *d is 5. The reflected column is (-5, 0), so the diagonal element of R is -*d. For a
// zero column *c is 0 and *d is not set.
double Matrix::householderStep(int32_t k, int32_t col, double* d, double* c) {
    double scale = 0.0;
    for (int32_t i = k; i < rowCount; ++i) scale = std::fmax(scale, std::fabs(rowPointers[i][col]));
    if (scale == 0.0) {
        *c = 0.0;
        return 0.0;
    }
    double sum = 0.0;
    for (int32_t i = k; i < rowCount; ++i) {
        // Dividing by the largest magnitude keeps the squares from overflowing or vanishing.
        rowPointers[i][col] /= scale;
        sum += rowPointers[i][col] * rowPointers[i][col];
    }
    double sigma = std::sqrt(sum);
    // With the sign of the leading element, the addition below cannot cancel, so u keeps its
    // precision and its first element is not 0.
    if (rowPointers[k][col] < 0.0) sigma = -sigma;
    rowPointers[k][col] += sigma;
    *c = 1.0 / (rowPointers[k][col] * sigma);
    *d = scale * sigma;
    return *c;
}

// Splits the leading n-by-n block into an orthogonal Q and an upper triangular R. Both outputs are
// emptied before this matrix is read, so neither may be this matrix. A singular block, a bad n or
// lack of memory gives false with both asked to be empty.
bool Matrix::qrDecomposition(Matrix& Q, Matrix& R, int32_t n) const {
    Q.resize(0, 0);
    R.resize(0, 0);
    if (!isSquare() || isEmpty() || n > rowCount || n == 0) return false;
    if (n < 0) n = rowCount;
    Matrix w = subMatrix(0, n - 1, 0, n - 1);
    if (w.rowCount != n) return false;
    double* d = TOV_NEW double[static_cast<std::size_t>(n)];
    double* c = TOV_NEW double[static_cast<std::size_t>(n)];
    double* work = TOV_NEW double[static_cast<std::size_t>(n)];
    bool ok = d && c && work;
    double** a = w.rowPointers;
    // H = I - c u u^T on the rows from k down, u the column k there.
    auto hAt = [&](int32_t k, int32_t i, int32_t l) { return (i == l ? 1.0 : 0.0) - c[k] * a[i][k] * a[l][k]; };
    for (int32_t k = 0; ok && k + 1 < n; ++k) {
        w.householderStep(k, k, &d[k], &c[k]);
        if (c[k] == 0.0) {
            ok = false;
            break;
        }
        for (int32_t j = k + 1; j < n; ++j) {
            for (int32_t i = k; i < n; ++i) {
                double sum = 0.0;
                for (int32_t l = k; l < n; ++l) sum += hAt(k, i, l) * a[l][j];
                // Collected in work first: every row of the product still reads the old elements
                // of column j.
                work[i] = sum;
            }
            for (int32_t i = k; i < n; ++i) a[i][j] = work[i];
        }
    }
    if (ok) {
        // The last column has nothing below its diagonal and needs no reflection. d gets the
        // negated element so that the sign change when R is filled gives the element itself back.
        // A 0 here means a singular block.
        c[n - 1] = a[n - 1][n - 1];
        d[n - 1] = -a[n - 1][n - 1];
        ok = c[n - 1] != 0.0;
    }
    if (ok) {
        Matrix q = identity(n);
        ok = q.rowCount == n;
        // Q is the product of the reflections in the order of k, built by multiplying each one
        // onto the rows of the identity from the right.
        for (int32_t k = 0; ok && k + 1 < n; ++k)
            for (int32_t r = 0; r < n; ++r) {
                double* row = q.rowPointers[r];
                for (int32_t l = k; l < n; ++l) {
                    double sum = 0.0;
                    for (int32_t i = k; i < n; ++i) sum += row[i] * hAt(k, i, l);
                    work[l] = sum;
                }
                for (int32_t l = k; l < n; ++l) row[l] = work[l];
            }
        if (ok) {
            for (int32_t i = 0; i < n; ++i) {
                // Only now may the part below the diagonal be cleared: until here it held the
                // vectors u that hAt reads. The diagonal held their first elements and gets its
                // true values from d.
                a[i][i] = -d[i];
                for (int32_t j = 0; j < i; ++j) a[i][j] = 0.0;
            }
            Q.assign(q);
            R.assign(w);
            ok = Q.rowCount == n && R.rowCount == n;
            if (!ok) {
                Q.resize(0, 0);
                R.resize(0, 0);
            }
        }
    }
    delete[] d;
    delete[] c;
    delete[] work;
    return ok;
}

// Shifted QR iteration: each round factors the active block 0 to m as QR and replaces it by RQ,
// which has the same eigenvalues. values needs room for rowCount numbers and gets them ascending
// by magnitude, or all 0 on failure. Only real eigenvalues can be delivered: a clearly complex
// pair keeps the matrix from becoming triangular, and the search ends at the iteration limit.
bool Matrix::eigenValues(double* values) const {
    const int32_t n = rowCount;
    const double det = isSquare() ? determinant(-1) : 0.0;
    if (!isSquare() || det == 0.0) {
        TOVbase::message(7, false, "TOVbase", "%s%s%p%s%g", "eigenValues() cannot be called on a Matrix which is not ",
                         "square or which is singular\nA == ", static_cast<const void*>(this), "\nA.det == ", det);
        zeroValues(values, n);
        return false;
    }
    Matrix b(*this), q, r, product;
    if (b.rowCount != n) {
        zeroValues(values, n);
        return false;
    }
    double** B = b.rowPointers;
    int32_t m = n - 1;
    // s is the total shift taken off the diagonal of the active block and not yet put back; the
    // true block is B plus s on its diagonal. Every path that resets s to 0 must add it back
    // first.
    double s = 0.0;
    // m is captured by reference, so the shift applies to the active block only, and the
    // eigenvalues already split off below it stay untouched.
    auto addToDiagonal = [&](double v) {
        for (int32_t i = 0; i <= m; ++i) B[i][i] += v;
    };
    for (int32_t t = 0; m >= 0 && !b.isUpperTriangular(1e-6); ++t) {
        if (t >= iterationLimit) {
            zeroValues(values, n);
            report("Matrix::eigenValues() failed ... too many iterations.");
            return false;
        }
        double mu = B[m][m];
        if (m >= 2) {
            double e1, e2;
            eigenValues2x2(B[m - 1][m - 1], B[m - 1][m], B[m][m - 1], B[m][m], &e1, &e2);
            const double x = s + B[m][m];
            mu = std::fabs(x - e2) <= std::fabs(x - e1) ? e2 : e1;
        }
        // Every fifth round, the first included, uses a random shift between minus and plus the
        // largest magnitude of the block instead, which can free an iteration that makes no
        // progress.
        if (t % 5 == 0) {
            double largest = std::fabs(mu);
            for (int32_t i = 0; i <= m; ++i)
                for (int32_t j = 0; j <= m; ++j) largest = std::fmax(largest, std::fabs(B[i][j]));
            const double draw = processRandom().next();
            mu = (draw - 16383.5) * (largest / 16383.5);
        }
        double shifted = s + mu;
        addToDiagonal(-mu);
        // The factorization fails when the shift hits an eigenvalue exactly and leaves the block
        // singular. Then the whole shift is put back, the round is done once more without any, and
        // shifted becomes 0 to match.
        if (!b.qrDecomposition(q, r, m + 1)) {
            addToDiagonal(shifted);
            shifted = 0.0;
            if (!b.qrDecomposition(q, r, m + 1)) {
                report("QR FAILURE");
                zeroValues(values, n);
                return false;
            }
        }
        product.resize(m + 1, m + 1);
        // Also false when product could not be allocated, because it is then smaller than the
        // result.
        if (!multiply(product, r, q)) {
            zeroValues(values, n);
            return false;
        }
        for (int32_t i = 0; i <= m; ++i)
            for (int32_t j = 0; j <= m; ++j) B[i][j] = product.rowPointers[i][j];
        s = shifted;
        // Putting the shift back from time to time keeps it from piling up in s over many rounds.
        if (t % 100 == 0) {
            addToDiagonal(s);
            s = 0.0;
        }
        bool deflates = true;
        // Once the last row is zero left of the diagonal, B[m][m] plus the shift is an eigenvalue.
        // The shift is put back while that row still belongs to the block, and only then does the
        // block shrink.
        for (int32_t j = 0; j < m; ++j)
            if (!(std::fabs(B[m][j]) <= 1e-10)) deflates = false;
        if (deflates) {
            addToDiagonal(s);
            s = 0.0;
            --m;
        }
    }
    // The loop can end on the triangular test with a shift still open, so the remaining block
    // needs it back before its diagonal is read.
    if (m >= 0) addToDiagonal(s);
    for (int32_t i = 0; i < n; ++i) values[i] = B[i][i];
    sortByMagnitude(values, n);
    return true;
}

// Inverse iteration: multiplying again and again by the inverse of this matrix minus mu
// strengthens the eigenvector whose eigenvalue is nearest to mu. v becomes a column of length 1,
// or 0 by 0 if none was found; there is no other sign of failure, so callers check the size.
void Matrix::eigenVector(Matrix& v, double lambda) const {
    const int32_t n = rowCount;
    if (!isSquare() || isEmpty()) {
        v.resize(0, 0);
        return;
    }
    Matrix b(*this);
    if (b.rowCount != n) {
        v.resize(0, 0);
        return;
    }
    // The shift moves lambda by at most eps / 2 relative, doubling eps
    // until the shifted matrix is usable. Past eps = 1 the shift would no
    // longer tell lambda from its neighbours; then the nearest shift that
    // still leaves a regular matrix serves (a matrix of small elements has
    // no determinant of 1e-6 near lambda), and without one there is no
    // eigenvector to be had (lambda = 0 of a singular matrix).
    double eps = 1e-7, nearest = 0.0;
    bool haveNearest = false, usable = false;
    double mu = 0.0;
    // Starting at 1e-7 and doubling, eps allows 24 tries; the last is about 0.84. The elements of
    // b off the diagonal stay those of this matrix, so each try rewrites only the diagonal.
    while (eps <= 1.0) {
        const double draw = processRandom().next();
        mu = (((draw - 16383.5) * eps) / 32767 + 1) * lambda;
        for (int32_t i = 0; i < n; ++i) b.rowPointers[i][i] = rowPointers[i][i] - mu;
        const double det = b.determinant(-1);
        if (std::fabs(det) >= 1e-6) {
            usable = true;
            break;
        }
        // The first regular shift is kept because it was drawn with the smallest eps.
        if (!haveNearest && det != 0.0 && finite(det)) {
            nearest = mu;
            haveNearest = true;
        }
        eps *= 2;
    }
    if (!usable && haveNearest) {
        for (int32_t i = 0; i < n; ++i) b.rowPointers[i][i] = rowPointers[i][i] - nearest;
        usable = true;
    }
    if (usable) b.invert(-1);
    if (!usable || b.rowCount != n) {
        report("Matrix::eigenVector:  no shift near the eigen value leaves a regular matrix.");
        v.resize(0, 0);
        return;
    }
    // previous and next as plain arrays: the product is summed as multiply
    // sums it, without a matrix per step.
    double* previous = TOV_NEW double[2 * static_cast<std::size_t>(n)];
    // next is the second half of the same block, so only previous is deleted.
    double* next = previous ? previous + n : nullptr;
    bool converged = false, lost = !previous;
    // A start that does not converge within the limit gets one second chance with a new random
    // vector; a lost one does not.
    for (int32_t run = 0; run < 2 && !converged && !lost; ++run) {
        v.assign(random(n, 1, 1.0, 1000.0, false));
        if (v.rowCount != n) break;
        double** x = v.rowPointers;
        for (int32_t t = 0; t < iterationLimit && !converged && !lost; ++t) {
            for (int32_t i = 0; i < n; ++i) {
                previous[i] = x[i][0];
                double sum = 0.0;
                for (int32_t k = 0; k < n; ++k) sum += b.rowPointers[i][k] * x[k][0];
                next[i] = sum;
            }
            int32_t largest = 0;
            for (int32_t i = 1; i < n; ++i)
                if (std::fabs(next[i]) > std::fabs(next[largest])) largest = i;
            // The signed largest element is the divisor, so that element becomes 1 in each step. A
            // vector that flips its sign with every multiplication thus still settles and can pass
            // the comparison with its predecessor.
            const double scale = next[largest];
            // A vector that vanished or overflowed cannot come back.
            lost = !(std::fabs(scale) > 0.0) || !finite(scale);
            converged = !lost;
            for (int32_t i = 0; i < n && !lost; ++i) {
                x[i][0] = next[i] / scale;
                if (!(std::fabs(x[i][0] - previous[i]) <= 1e-6)) converged = false;
            }
        }
    }
    delete[] previous;
    if (!converged || v.rowCount != n) {
        report("ERROR:  Too many iterations while calculating eigen");
        v.resize(0, 0);
        return;
    }
    const double length = v.norm(2);
    for (int32_t i = 0; i < n; ++i) v.rowPointers[i][0] /= length;
}

// Gram-Schmidt in place: each vector is scaled to length 1 and its share is at once taken out of
// all later ones. It needs n columns of n elements. A vector with less than 1e-10 left depended on
// the earlier ones; the result is then false and the vectors are already partly changed.
bool Matrix::orthonormalize(Matrix* vectors, int32_t n) {
    if (n > 0 && !vectors) return false;
    for (int32_t i = 0; i < n; ++i)
        if (vectors[i].rowCount != n || vectors[i].columnCount != 1) return false;
    for (int32_t k = 0; k < n; ++k) {
        const double r = vectors[k].norm(2);
        if (!(std::fabs(r) >= 1e-10)) return false;
        vectors[k] *= 1.0 / r;
        for (int32_t j = k + 1; j < n; ++j) {
            const double d = dotProduct(vectors[j], vectors[k]);
            for (int32_t i = 0; i < n; ++i) vectors[j].rowPointers[i][0] -= d * vectors[k].rowPointers[i][0];
        }
    }
    return true;
}

// The tolerance is an angle in radians, the distance from a right angle; a negative one selects
// 1e-10. A zero vector counts as orthogonal to every vector of its length.
bool Matrix::isOrthogonal(const Matrix& a, const Matrix& b, double tolerance) {
    if (tolerance < 0.0) tolerance = 1e-10;
    const int32_t length = a.vectorLength();
    if (length < 1 || length != b.vectorLength()) return false;
    const double lengths = b.norm(2) * a.norm(2);
    if (lengths == 0.0) return true;
    // Rounding can put the cosine of parallel vectors just past 1.
    const double c = std::fmax(-1.0, std::fmin(1.0, dotProduct(a, b) / lengths));
    return std::fabs(arcCosine(c) - 1.5707963267948966) <= tolerance;
}

// Finds U, S and V with A = U S V^T for a square regular matrix. The columns of V are the
// eigenvectors of A^T A, and each column of U is A v divided by its singular value. U, S and V
// must not be this matrix, which is read again after they are resized. Early failures leave them
// alone, later ones leave them partly filled.
bool Matrix::SVDdecomposition(Matrix& U, Matrix& S, Matrix& V) const {
    if (isEmpty() || !isSquare()) return false;
    const int32_t n = rowCount;
    const Matrix m = transpose() * *this;
    double* values = TOV_NEW double[static_cast<std::size_t>(n)];
    Matrix* vectors = values ? TOV_NEW Matrix[static_cast<std::size_t>(n)] : nullptr;
    // Every failure after the allocations returns through here, so both arrays are released;
    // deleting a null pointer does nothing.
    auto fail = [&](const char* text) {
        if (text) report(text);
        delete[] values;
        delete[] vectors;
        return false;
    };
    if (!vectors || m.rowCount != n) return fail(nullptr);
    if (!m.eigenValues(values))
        return fail(
            "Matrix::SVDdecomposition:  A^TA for some reasons could not compute its eigen values.  This should NOT "
            "happen.");
    // eigenValues sorts ascending, so the order is reversed to put the largest singular value
    // first.
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(values[i], values[j]);
    for (int32_t i = 0; i < n; ++i)
        if (!(std::fabs(values[i]) >= 1e-10))
            return fail("ERROR:  Matrix::SVDdecomposition:  one of A^TA's eigen values was zero!");
    if (!orthonormalEigenVectors(m, values, vectors, n))
        return fail("Matrix::SVDdecomposition:  the eigen vectors of A^TA could not be orthonormalized.");
    // resize clears the elements, so only the diagonal of S has to be written below.
    V.resize(n, n);
    S.resize(n, n);
    U.resize(n, n);
    if (V.rowCount != n || S.rowCount != n || U.rowCount != n) return fail(nullptr);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) V.rowPointers[j][i] = vectors[i].rowPointers[j][0];
    for (int32_t i = 0; i < n; ++i)
        if (values[i] < 0.0) return fail("Matrix::SVD:  eigenValue was less than zero.  This should NOT happen.");
    // The singular value is the length of A v rather than the root of the
    // eigenvalue: the eigenvalue search stops at an absolute 1e-6, which for
    // a small eigenvalue of A^T A leaves it wrong by more than its own size,
    // while the eigenvector of the nearest shift is still the right one. So
    // the columns of U come out of length 1, and a singular value below
    // 1e-5 is found even where the eigenvalue came out above 1e-10.
    for (int32_t i = 0; i < n; ++i) {
        Matrix column = *this * vectors[i];
        const double sigma = column.rowCount == n ? column.norm(2) : 0.0;
        // The same bound as on the eigenvalue, now on the accurate value.
        if (!(sigma * sigma >= 1e-10))
            return fail("ERROR:  Matrix::SVDdecomposition:  one of A^TA's eigen values was zero!");
        S.rowPointers[i][i] = sigma;
        column *= 1.0 / sigma;
        for (int32_t j = 0; j < n; ++j) U.rowPointers[j][i] = column.rowPointers[j][0];
    }
    delete[] values;
    delete[] vectors;
    return true;
}

namespace {

// A random regular matrix of the self-checks: a diagonal one or a symmetric
// one, drawn again while its determinant is within 1e-10 of 0.
bool randomRegular(int32_t n, Matrix& m) {
    // Starting from a zero matrix, whose determinant is 0, forces at least one draw. n must be at
    // least 1 because of the modulo by n, which selfCheck ensures. Both kinds of matrix are
    // symmetric, so their eigenvalues are real and eigenTrial may expect orthogonal eigenvectors.
    // False also when memory runs out.
    m = Matrix::zeros(n);
    for (int32_t round = 0; round < 1000 && m.rows() == n; ++round) {
        if (std::fabs(m.determinant()) >= 1e-10) return true;
        if (processRandom().next() % 2 == 0)
            m = Matrix::randomDiagonal(n, processRandom().next() % n);
        else
            m = Matrix::randomSymmetric(n, -100, 100, false);
    }
    return false;
}

bool eigenTrial(const Matrix& m, int32_t n, double* values, Matrix* vectors) {
    bool passed = m.eigenValues(values);
    if (!passed) report("Matrix::testEigen:  ERROR");
    // Each value must make the determinant of m minus the value on the diagonal vanish to within
    // 1e-7; only then are the eigenvectors computed and tested.
    for (int32_t i = 0; passed && i < n; ++i)
        if (std::fabs((m - values[i] * Matrix::identity(n)).determinant()) > 1e-7) {
            report("Matrix::testEigen:  ERROR");
            passed = false;
        }
    if (!passed) return false;
    if (!orthonormalEigenVectors(m, values, vectors, n)) {
        report("Matrix::testEigen:  ERROR");
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!(m * vectors[i]).equals(values[i] * vectors[i], 1e-6)) {
            report("Matrix::TestEigen:  ERROR");
            passed = false;
        }
        for (int32_t j = 0; j < i; ++j)
            if (!Matrix::isOrthogonal(vectors[i], vectors[j])) {
                report("NOT ORTH");
                passed = false;
            }
    }
    return passed;
}

bool svdTrial(const Matrix& m, int32_t n) {
    Matrix u, s, v;
    const Matrix identity = Matrix::identity(n);
    // The chain stops at the first failed part, so the factors are multiplied only after a
    // successful decomposition.
    const bool passed = m.SVDdecomposition(u, s, v) && identity.equals(u * u.transpose(), 1e-6) &&
                        identity.equals(v * v.transpose(), 1e-6) && m.equals(u * s * v.transpose(), 1e-6);
    if (!passed) report("Matrix::testSVD:  Did not correctly decompose.");
    return passed;
}

// Runs count trials on fresh random matrices and reuses the two arrays for all of them. True means
// that each trial passed, which also holds for a count of 0. Without stopOnError the later trials
// still run after a failure; for n below 1 or without memory the result is false.
bool selfCheck(const char* label, bool eigen, int32_t n, int32_t count, bool verbose, bool stopOnError) {
    if (n < 1) return false;
    double* values = TOV_NEW double[static_cast<std::size_t>(n)];
    Matrix* vectors = values ? TOV_NEW Matrix[static_cast<std::size_t>(n)] : nullptr;
    bool all = vectors != nullptr;
    for (int32_t trial = 0; vectors && trial < count; ++trial) {
        if (verbose) std::cout << label << trial << '\n';
        Matrix m;
        const bool passed = randomRegular(n, m) && (eigen ? eigenTrial(m, n, values, vectors) : svdTrial(m, n));
        if (!passed) all = false;
        if (!passed && stopOnError) break;
    }
    delete[] values;
    delete[] vectors;
    return all;
}

}  // namespace

bool Matrix::testEigen(int32_t n, int32_t count, bool verbose, bool stopOnError) {
    return selfCheck("Matrix::testEigen:  Test #", true, n, count, verbose, stopOnError);
}

bool Matrix::testSVD(int32_t n, int32_t count, bool verbose, bool stopOnError) {
    return selfCheck("Matrix::testSVD:  Test #", false, n, count, verbose, stopOnError);
}

// Starts with a line break and puts two blanks after each element, the last in a row included; an
// empty matrix prints the line break alone.
std::ostream& Matrix::print(std::ostream& out) const {
    out << '\n';
    for (int32_t i = 0; rowPointers && i < rowCount; ++i) {
        for (int32_t j = 0; j < columnCount; ++j) out << rowPointers[i][j] << "  ";
        out << '\n';
    }
    return out;
}

Matrix operator+(const Matrix& a, const Matrix& b) {
    Matrix sum(a);
    sum += b;
    return sum;
}

Matrix operator-(const Matrix& a, const Matrix& b) {
    Matrix difference(a);
    difference -= b;
    return difference;
}

Matrix operator*(const Matrix& a, double s) {
    Matrix product(a);
    product *= s;
    return product;
}

Matrix operator*(double s, const Matrix& a) { return a * s; }

// An empty matrix is the answer both to sizes that do not fit and to a product that could not be
// allocated, which multiply rejects as too small.
Matrix operator*(const Matrix& a, const Matrix& b) {
    if (a.cols() != b.rows()) return Matrix();
    Matrix product(a.rows(), b.cols());
    if (!Matrix::multiply(product, a, b)) return Matrix();
    return product;
}

std::ostream& operator<<(std::ostream& out, const Matrix& m) { return m.print(out); }

}  // namespace TOVbase
