// Generated square matrices of the classes that the decompositions are
// measured on, drawn from the library's process-wide generator so that a
// seed gives the same matrices on every target, and the residuals the
// property tests and the comparison with the reference routines measure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Matrix.h"

namespace matrixcases {

enum class Kind {
    random,            // elements in [-100, 100]
    symmetric,         // symmetric, elements in [-100, 100]
    repeatedDiagonal,  // diagonal, about half its values repeated
    wellConditioned,   // elements in [-1, 1] plus (n + 1) I: kappa_1 well below 10^3
    hilbert,           // 1 / (i + j + 1)
    scaledDiagonal,    // Q D Q^T, D from 10^3.5 down to 10^-4.5 (kappa_2 = 10^8), Q orthogonal
    rankDeficient,     // the product of an n-by-(n - 1) and an (n - 1)-by-n matrix
    exactlySingular,   // integers with a repeated row, or a zero row
};

struct Generated {
    Kind kind;
    int32_t n;
    TOVbase::Matrix a;
    // The singular values when the construction knows them (largest
    // first), else empty.
    std::vector<double> singularValues;
};

const char* nameOf(Kind kind);
// The cases of one class for n = 1 to 8, `perSize` of each size, drawn from
// processRandom as it stands.
std::vector<Generated> generate(Kind kind, int32_t perSize);

TOVbase::Matrix made(int32_t rows, int32_t cols, std::vector<double> values);
// The elements row by row (as LAPACK reads them: the transpose).
std::vector<double> valuesOf(const TOVbase::Matrix& m);
// The largest |a(i, j) - b(i, j)|; infinity for a size mismatch.
double maxAbsDifference(const TOVbase::Matrix& a, const TOVbase::Matrix& b);
// The largest |a(i, j)|.
double maxAbs(const TOVbase::Matrix& a);

}  // namespace matrixcases
