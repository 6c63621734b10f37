#include "Matrix.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "Memory.h"
#include "RuntimeRandom.h"

namespace TOVbase {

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
            for (int32_t k = 0; k < n; ++k) sum += ai[k] * b.row(k)[j];
            out[i][j] = sum;
        }
    }
}

}  // namespace

Matrix::Matrix(int32_t rows, int32_t cols) { resize(rows, cols); }

Matrix::Matrix(const Matrix& other) { assign(other); }

Matrix::Matrix(FixedFourByFour) : fixedSize(true) { resize(4, 4); }

Matrix::~Matrix() { release(); }

void Matrix::release() {
    if (rowPointers && !usesInline) {
        for (int32_t i = 0; i < rowCount; ++i) delete[] rowPointers[i];
        delete[] rowPointers;
    }
    rowPointers = nullptr;
    usesInline = false;
}

Matrix& Matrix::resize(int32_t rows, int32_t cols) {
    if (keepsItsSize(rows, cols)) return *this;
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

void Matrix::copyElements(const Matrix& other) {
    for (int32_t i = 0; i < rowCount; ++i)
        std::memcpy(rowPointers[i], other.rowPointers[i], sizeof(double) * static_cast<std::size_t>(columnCount));
}

Matrix& Matrix::assign(const Matrix& other) {
    if (&other == this || keepsItsSize(other.rowCount, other.columnCount)) return *this;
    if (rowCount != other.rowCount || columnCount != other.columnCount) {
        resize(other.rowCount, other.columnCount);
        if (rowCount != other.rowCount || columnCount != other.columnCount) return *this;  // out of memory: empty
    }
    if (rowPointers) copyElements(other);
    return *this;
}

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

Matrix Matrix::zeros(int32_t r, int32_t c) { return Matrix(r, c < 0 ? r : c); }

Matrix Matrix::transpose() const {
    Matrix t(columnCount, rowCount);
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
    const int64_t listed = count < 0 ? -static_cast<int64_t>(count) : count;
    if (listed > length - 1 || listed > size) return -1;
    keep = TOV_NEW bool[static_cast<std::size_t>(size) + 1];
    if (!keep) return -1;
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

Matrix Matrix::subMatrixOfList(const int32_t* list, int32_t length) const {
    bool* keepRows = nullptr;
    bool* keepCols = nullptr;
    int32_t usedRows = 0, usedCols = 0;
    const int32_t rows = readKeepList(list, length, rowCount, keepRows, &usedRows);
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

double Matrix::randomDouble(double min, double max) { return processRandom().next() * ((max - min) / 32767) + min; }

int64_t Matrix::randomInt(double min, double max) {
    constexpr double limit = 4611686018427387904.0;  // 2^62, so that hi - lo + 1 fits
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

Matrix Matrix::randomSymmetric(int32_t n, double min, double max, bool integers) {
    Matrix m(n, n);
    for (int32_t i = 0; m.rowPointers && i < m.rowCount; ++i)
        for (int32_t j = 0; j <= i; ++j)
            m.rowPointers[i][j] = m.rowPointers[j][i] =
                integers ? static_cast<double>(randomInt(min, max)) : randomDouble(min, max);
    return m;
}

Matrix Matrix::randomDiagonal(int32_t n, int32_t k) {
    Matrix m(n, n);
    double last = 0.0;
    for (int32_t i = 0; m.rowPointers && i < m.rowCount; ++i) {
        if (i < k) last = randomDouble(-100, 100);
        m.rowPointers[i][i] = last;
    }
    return m;
}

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

Matrix operator*(const Matrix& a, const Matrix& b) {
    if (a.cols() != b.rows()) return Matrix();
    Matrix product(a.rows(), b.cols());
    if (!Matrix::multiply(product, a, b)) return Matrix();
    return product;
}

std::ostream& operator<<(std::ostream& out, const Matrix& m) { return m.print(out); }

}  // namespace TOVbase
