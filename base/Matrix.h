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

    // ---- decompositions and solvers
    // Meant for small matrices: the determinant is a Laplace expansion, about
    // n! products, and the exact-zero tests of invert and eigenValues rest on
    // its result. Matrices of a few rows (transforms, up to 8 by 8) are what
    // these serve. Random shifts and starts draw from processRandom, so a
    // given seed gives the same results on every target.
    //
    // Failures are answered, never fatal: an empty matrix, 0.0 or false, with
    // a report through the message hook (level 7, module "TOVbase") where a
    // search gives up. Only calls no data can cause end the process: the
    // 2-norm of a matrix that is no vector, a norm other than 1, -1 and 2,
    // and eigenvalues by roots for three rows or more.

    // Of the leading n-by-n block (n negative: all rows); 0.0 for a matrix
    // that is not square or is empty, and for n above the row count.
    double determinant(int32_t n = -1) const;
    // Gauss-Jordan elimination with partial pivoting of the leading n-by-n
    // block (n negative: all rows), which this becomes. Not square, n above
    // the row count, a whole determinant of exactly 0.0 or a pivot of 0 give
    // the empty matrix (a transform, which keeps its size, is then left as
    // it was).
    Matrix& invert(int32_t n = -1);
    // A copy, inverted the same way; this is left alone.
    Matrix inverse(int32_t n = -1) const;
    // p = 1: the largest column sum of magnitudes, p = -1: the largest row
    // sum, p = 2: the length of a vector; 0.0 for an empty matrix.
    double norm(int32_t p) const;
    // A single column divided by its length; any other matrix, and a column
    // of length 0, are left alone.
    void normalizeVector();
    // norm(p) of inverse(n) times norm(p) of this, for p = 1 or -1 and a
    // square matrix whose |determinant(n)| is above 1e-10; else 0.0.
    double conditionNumber(int32_t p, int32_t n = -1) const;

    // The real roots of a x^2 + b x + c (a discriminant within 1e-10 of 0
    // counts as 0): root1 = (sqrt(d) - b) / 2a, root2 = (-b - sqrt(d)) / 2a.
    // False, outputs untouched, for a negative discriminant.
    static bool solveQuadratic(double a, double b, double c, double* root1, double* root2);
    // The eigenvalues of ((a, b), (c, d)), larger first when real; both 0
    // and false when they are not.
    static bool eigenValues2x2(double a, double b, double c, double d, double* e1, double* e2);
    // Up to 2 by 2, from the characteristic polynomial, one value per row in
    // ascending magnitude. Not square or a determinant of exactly 0.0: zeros
    // and false.
    bool eigenValuesByRoots(double* values) const;

    // Reduction to upper Hessenberg form by stabilized elementary similarity
    // transformations: the same eigenvalues, zeros below the subdiagonal. A
    // matrix that is not square becomes empty; below 3 rows nothing changes.
    Matrix& hessenbergElimination();
    Matrix hessenberg() const;
    // One Householder reflection of column col from row k down: the column
    // there becomes the reflection vector u, H = I - c u u^T, d the scale
    // times sigma. A column of zeros there gives c = 0 and changes nothing.
    // Returns c.
    double householderStep(int32_t k, int32_t col, double* d, double* c);
    // Householder QR of the leading n-by-n block (n negative: all rows):
    // Q R is the block, Q orthogonal, R upper triangular. False, with Q and
    // R empty, for a matrix that is not square, an empty block or n above
    // the row count, and for a singular block.
    bool qrDecomposition(Matrix& Q, Matrix& R, int32_t n = -1) const;
    // All eigenvalues by shifted QR iteration with deflation, one per row,
    // in ascending magnitude (compareAbs). False, all values 0, for a matrix
    // that is not square or whose determinant is exactly 0.0, when a QR step
    // fails, and after 100000 steps without the triangular form (which is
    // how eigenvalues that are not all real end).
    bool eigenValues(double* values) const;
    // One eigenvector for lambda by inverse iteration, of length 1. When no
    // shift near lambda makes the matrix usable, or the iteration does not
    // converge in two runs of 100000 steps, v is left empty.
    void eigenVector(Matrix& v, double lambda) const;
    // Modified Gram-Schmidt, in place, of n vectors that must each be an
    // n-by-1 column; false when one is not, or when one is left with a
    // length below 1e-10 (those already treated stay changed).
    static bool orthonormalize(Matrix* vectors, int32_t n);
    // Two vectors of one length whose angle is within tolerance (negative:
    // 1e-10) of a right angle; a zero vector is orthogonal to everything.
    static bool isOrthogonal(const Matrix& a, const Matrix& b, double tolerance = -1.0);
    // this = U S V^T of a square matrix through the eigen-decomposition of
    // A^T A: S diagonal with the singular values from the largest down, U
    // and V orthogonal. False when A is empty or not square, when a singular
    // value is below about 1e-5 (an eigenvalue of A^T A below 1e-10, a
    // flattened or nearly flattened matrix), or when the eigenvectors cannot
    // be had; U, S and V are then unspecified.
    bool SVDdecomposition(Matrix& U, Matrix& S, Matrix& V) const;
    // The order of every eigenvalue list: ascending magnitude, magnitudes
    // within 1e-6 counting as equal except that of two opposite values the
    // negative one comes first. Not transitive, so lists are sorted by the
    // library's own stable insertion sort, never by a runtime's sort.
    static int compareAbs(const double* x, const double* y);
    // count trials each on a random regular n-by-n matrix (a diagonal one or
    // a symmetric one), checking the eigenpairs or the SVD; true when all
    // pass. verbose writes "Matrix::testEigen:  Test #<i>" (or testSVD) to
    // standard output; stopOnError returns at the first failure. n below 1
    // gives false.
    static bool testEigen(int32_t n, int32_t count, bool verbose, bool stopOnError);
    static bool testSVD(int32_t n, int32_t count, bool verbose, bool stopOnError);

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
