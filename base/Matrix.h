// The dense matrix of doubles of the base library: any number of rows and
// columns, stored row by row and reached only through an array of row
// pointers, so that a row can be handed out as a plain array and the whole
// matrix as its pointer array. The 4-by-4 size, that of every transform,
// lives inside the object and allocates nothing.
//
// Size mismatches never fail loudly: products answer false or give an empty
// matrix, sums empty the left side, bad indexes give an empty matrix or
// null. An allocation that fails leaves an empty matrix, never a half-made
// one. Element (r, c) is row r, column c.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace TOVbase {

class Matrix {
public:
    // Chooses the index-list form of subMatrix.
    struct IndexLists {};
    static constexpr IndexLists indexLists{};

    Matrix() {}
    // rows by cols zeros; a negative size gives the empty matrix.
    Matrix(int32_t rows, int32_t cols);
    Matrix(const Matrix& other);
    ~Matrix();

    // A new size, all zeros. The size already held keeps its storage and
    // only zeroes it. A negative size, or memory running out, gives the
    // empty 0-by-0 matrix.
    Matrix& resize(int32_t rows, int32_t cols);
    // Copies size and elements; assigning a matrix to itself changes nothing.
    Matrix& assign(const Matrix& other);
    Matrix& operator=(const Matrix& other) { return assign(other); }
    // rows by cols, element (i, j) = values[i * cols + j].
    void set(const double* values, int32_t rows, int32_t cols);

    // Row i's doubles, or null when i is outside (or the matrix has no columns).
    double* row(int32_t i) { return rowPointers && i >= 0 && i < rowCount ? rowPointers[i] : nullptr; }
    const double* row(int32_t i) const { return rowPointers && i >= 0 && i < rowCount ? rowPointers[i] : nullptr; }
    // The row-pointer array itself; null for an empty matrix.
    double** data() { return rowPointers; }
    const double* const* data() const { return rowPointers; }
    int32_t rows() const { return rowCount; }
    int32_t cols() const { return columnCount; }

    bool isEmpty() const { return rowCount < 1 || columnCount < 1; }
    bool isSquare() const { return rowCount == columnCount; }
    bool isVector() const { return rowCount == 1 || columnCount == 1; }
    bool isUpperTriangular(double tolerance) const;
    // A negative tolerance means 1e-10.
    bool isZero(double tolerance) const;
    // Equal sizes, and no pair of elements off both relatively and
    // absolutely by more than the tolerance; pairs whose element of this
    // matrix is below the tolerance in size are not compared (so the test
    // is not symmetric).
    bool equals(const Matrix& other, double tolerance) const;
    bool operator==(const Matrix& other) const { return equals(other, 0.0); }
    bool operator!=(const Matrix& other) const { return !equals(other, 0.0); }
    // The sum of the diagonal of a square matrix; 0.0 for any other.
    double trace() const;
    // cols of a single row, else rows of a single column, else -1.
    int32_t vectorLength() const;
    // Element i of a vector (a 1-by-1 matrix counts as a row); 0.0 outside
    // or for no vector.
    double vectorAt(int32_t i) const;
    // The sum of the products of two vectors of one length (a row and a
    // column may be combined); 0.0 otherwise.
    static double dotProduct(const Matrix& a, const Matrix& b);

    // Element-wise; a size mismatch empties this.
    Matrix& operator+=(const Matrix& other);
    Matrix& operator-=(const Matrix& other);
    Matrix& operator*=(double s);
    // this = this times other; a size mismatch empties this.
    Matrix& operator*=(const Matrix& other);

    // out(i, j) = the sum over k of a(i, k) b(k, j), summed in k order from
    // 0.0, for i below a's rows and j below b's columns; the rest of out is
    // left alone. False, out untouched, when a's columns are not b's rows,
    // when out is too small, or when out is a or b and no room for the
    // result could be had.
    static bool multiply(Matrix& out, const Matrix& a, const Matrix& b);

    static Matrix identity(int32_t n);
    // A negative c means c = r.
    static Matrix zeros(int32_t r, int32_t c = -1);
    Matrix transpose() const;
    // The rows and columns that two index lists keep, given as a row count,
    // that many row indices, a column count and that many column indices.
    // A non-negative count keeps only the listed indices; a negative count
    // keeps all but the |count| listed ones. A list that runs short, an
    // index outside the matrix, or one listed twice gives the empty matrix.
    // subMatrix(indexLists, -1, 0, -1, j) is everything but row 0 and column j.
    template <class... Index>
    Matrix subMatrix(IndexLists, Index... values) const {
        const int32_t list[] = {0, static_cast<int32_t>(values)...};
        return subMatrixOfList(list + 1, static_cast<int32_t>(sizeof...(Index)));
    }
    // The block of rows firstRow to lastRow and columns firstCol to lastCol,
    // inclusive; empty when a range is reversed or leaves the matrix.
    Matrix subMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const;

    // The random helpers draw from the library's process-wide generator
    // (processRandom), never from the host's rand.
    // draw * ((max - min) / 32767) + min.
    static double randomDouble(double min, double max);
    // An integer from min rounded up to max rounded toward zero, computed in
    // 64 bits; lo above hi gives hi, lo equal to hi gives lo without a draw.
    // A NaN bound counts as 0, and bounds are kept within +-2^62.
    static int64_t randomInt(double min, double max);
    // Drawn in row-major order.
    static Matrix random(int32_t rows, int32_t cols, double min, double max, bool integers);
    // One value for (i, j) and (j, i), j from 0 to i.
    static Matrix randomSymmetric(int32_t n, double min, double max, bool integers);
    // The first min(k, n) diagonal elements drawn from -100 to 100, the rest
    // repeating the last one drawn; k below 1 gives a zero diagonal and draws
    // nothing.
    static Matrix randomDiagonal(int32_t n, int32_t k);

    // A line end, then each row: every element in the stream's format for
    // doubles followed by two blanks, and a line end.
    std::ostream& print(std::ostream& out) const;

protected:
    // A matrix that must stay 4 by 4 (a transform): any operation whose
    // result would have another size leaves it unchanged.
    struct FixedFourByFour {};
    explicit Matrix(FixedFourByFour);
    bool keepsItsSize(int32_t rows, int32_t cols) const { return fixedSize && (rows != 4 || cols != 4); }
    // The product of two 4-by-4 blocks given by their rows, each element
    // summed in k order from 0.0 like every other product, into 16 doubles
    // row by row; out may not overlap a or b.
    static void multiplyFour(const double* const* a, const double* const* b, double* out);

private:
    Matrix subMatrixOfList(const int32_t* list, int32_t length) const;
    void release();
    void copyElements(const Matrix& other);

    int32_t rowCount = 0;
    int32_t columnCount = 0;
    double** rowPointers = nullptr;
    double inlineElements[16] = {};
    double* inlineRows[4] = {};
    bool usesInline = false;
    bool fixedSize = false;
};

Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);
Matrix operator*(const Matrix& a, double s);
Matrix operator*(double s, const Matrix& a);
// a.rows by b.cols, filled by multiply; empty when a's columns are not b's rows.
Matrix operator*(const Matrix& a, const Matrix& b);
std::ostream& operator<<(std::ostream& out, const Matrix& m);

}  // namespace TOVbase
