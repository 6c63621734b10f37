#include "TransformMatrix.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <iostream>
#include <istream>
#include <ostream>

#include "Creator.h"
#include "ElementaryFunctions.h"
#include "Memory.h"
#include "ParamIO.h"
#include "RuntimeRandom.h"
#include "TLabel.h"
#include "TOVbase.h"

namespace TOVbase {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

bool finite(double v) { return v - v == 0.0; }

// The arc cosine through the library's own arc tangent, so that it repeats
// on every target; 1 - c and 1 + c are exact where they matter.
double arcCosine(double c) {
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return pi;
    return TOVbase::atan2(std::sqrt((1.0 - c) * (1.0 + c)), c);
}

// Into [0, period) in constant time: NaN for a value that is no finite
// number, and a result that rounds up to the period itself becomes 0, the
// nearer end of the circle.
double wrap(double v, double period) {
    if (!finite(v)) return v - v;
    double r = std::fmod(v, period);
    if (r < 0.0) r += period;
    if (r >= period) r = 0.0;
    return r + 0.0;  // -0.0 becomes 0.0
}

}  // namespace

TransformMatrix::TransformMatrix() : Matrix(FixedFourByFour{}) { identity(); }

TransformMatrix::TransformMatrix(const TransformMatrix& other) : TOVapi::Param(), Matrix(FixedFourByFour{}) {
    assign(other);
}

TransformMatrix& TransformMatrix::operator=(const TransformMatrix& other) {
    assign(other);
    return *this;
}

TransformMatrix::~TransformMatrix() {}

const TOVapi::TString& TransformMatrix::typeName() const {
    static const TLabelArg name("TransformMatrix");
    return name;
}

TransformMatrix* TransformMatrix::clone() const { return TOV_NEW TransformMatrix(*this); }

namespace {
// The component reader, deleted on every way out of the read.
struct ComponentStream {
    TokenStream* stream;
    ~ComponentStream() { delete stream; }
};

// count real numbers into the elements (r, c) that the positions name,
// all or none.
bool readNumbers(TokenStream& in, TransformMatrix& target, const int (*positions)[2], int count) {
    double values[9];
    for (int i = 0; i < count; ++i)
        if (!in.getReal(&values[i], true)) return false;
    for (int i = 0; i < count; ++i) target.setAt(positions[i][0], positions[i][1], values[i]);
    return true;
}

constexpr int rotationBlock[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
constexpr int translationColumn[3][2] = {{0, 3}, {1, 3}, {2, 3}};
constexpr int scaleDiagonal[3][2] = {{0, 0}, {1, 1}, {2, 2}};
}  // namespace

bool TransformMatrix::readText(TOVapi::Creator* creator) {
    Creator* reader = Creator::checkedCast(creator);
    if (!reader) return false;
    const bool planar = reader->expect("planar", false);
    TokenStream::Mark mark;
    reader->pushMark(&mark);
    double first = 0;
    const bool numbers = reader->getReal(&first, false);
    reader->resetToMark(&mark);
    if (numbers) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double value = 0;
                if (!reader->getReal(&value, true)) return false;
                setAt(r, c, value);
            }
        return true;
    }
    TLabel file, component;
    if (!reader->getQuotedString(&file, false)) {
        reader->report(TokenStream::errorLevel, "Expected a TRN file or a matrix specification");
        return false;
    }
    if (!reader->getQuotedString(&component, true)) return false;
    ComponentStream in{reader->openComponent(file, component)};
    if (!in.stream) return false;
    const TLabelArg rotation(planar ? "PlanarRotation" : "Rotation");
    const TLabelArg translation(planar ? "PlanarTranslation" : "Translation");
    const TLabelArg scaling(planar ? "PlanarScale" : "Scale");
    TransformMatrix t, r, s;
    TLabel token;
    while (in.stream->getToken(&token) && token != TLabelArg("Component")) {
        bool ok = true;
        if (token == rotation)
            ok = readNumbers(*in.stream, r, rotationBlock, 9);
        else if (token == translation)
            ok = readNumbers(*in.stream, t, translationColumn, 3);
        else if (token == scaling)
            ok = readNumbers(*in.stream, s, scaleDiagonal, 3);
        if (!ok) return false;
    }
    // The scale applies first, then the rotation, then the translation.
    product(t, t, r);
    product(t, t, s);
    assign(t);
    return true;
}

int32_t TransformMatrix::read(std::istream& in, int32_t offset, int32_t) {
    // The offset after the form is where a caller goes on: it must be one.
    if (offset > INT32_MAX - storedSize) return malformedForm;
    // All 128 bytes first: a read that fails part-way changes nothing that
    // a later write could store.
    double elements[16];
    for (int i = 0; i < 16; ++i) {
        int32_t result = readBytes(in, offset + 8 * i, &elements[i], 8);
        if (result < 0) return result;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) data()[r][c] = elements[4 * r + c];
    return storedSize;
}

std::ostream& TransformMatrix::print(std::ostream& out, int32_t indent, int32_t) const {
    out << '\n';
    const int64_t blanks = (static_cast<int64_t>(indent) + 1) * 3;
    for (int r = 0; r < 4; ++r) {
        for (int64_t i = 0; i < blanks; ++i) out << ' ';
        for (int c = 0; c < 4; ++c) out << data()[r][c] << "  ";
        if (r < 3) out << '\n';
    }
    return out;
}

int32_t TransformMatrix::size() const { return storedSize; }

int32_t TransformMatrix::write(std::ostream& out, int32_t offset) const {
    if (offset > INT32_MAX - storedSize) return writeFailed;
    for (int i = 0; i < 16; ++i) {
        int32_t result = writeBytes(out, offset + 8 * i, &data()[i / 4][i % 4], 8);
        if (result < 0) return result;
    }
    return storedSize;
}

int32_t TransformMatrix::typeCode() const { return transformTypeCode; }

void TransformMatrix::get(double out[16]) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * r + c] = data()[r][c];
}

TransformMatrix& TransformMatrix::operator*=(const Matrix& m) {
    Matrix::operator*=(m);
    return *this;
}

TransformMatrix& TransformMatrix::product(const TransformMatrix& a, TransformMatrix& out, const TransformMatrix& b) {
    Matrix::multiply(out, a, b);  // 4 by 4: always done, through a block of its own
    return out;
}

void TransformMatrix::identity() {
    // Nothing can change the size of a transform; kept as the last guard of
    // every operation that walks its rows.
    if (rows() != 4 || cols() != 4) TOVbase::exit(0, "TransformMatrix::identity:  invalid size");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) data()[r][c] = r == c ? 1.0 : 0.0;
}

void TransformMatrix::premultiply(const double op[16]) {
    // Into a block of its own, then stored: the elements of this are read to
    // the end. The bits are those of the Matrix product.
    const double* const opRows[4] = {op, op + 4, op + 8, op + 12};
    double block[16];
    multiplyFour(opRows, data(), block);
    for (int i = 0; i < 16; ++i) data()[i / 4][i % 4] = block[i];
}

void TransformMatrix::rotateX(double degrees) {
    const double radians = degrees * radiansPerDegree;
    const double c = TOVbase::cos(radians), s = TOVbase::sin(radians);
    const double op[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    premultiply(op);
}

void TransformMatrix::rotateY(double degrees) {
    const double radians = degrees * radiansPerDegree;
    const double c = TOVbase::cos(radians), s = TOVbase::sin(radians);
    const double op[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    premultiply(op);
}

void TransformMatrix::rotateZ(double degrees) {
    const double radians = degrees * radiansPerDegree;
    const double c = TOVbase::cos(radians), s = TOVbase::sin(radians);
    const double op[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    premultiply(op);
}

void TransformMatrix::rotate(double ax, double ay, double az, double degrees) {
    if (!finite(ax) || !finite(ay) || !finite(az)) return;
    double length = std::sqrt(ax * ax + ay * ay + az * az);
    if (length == 0.0 || !finite(length)) {
        // Squares that underflow or overflow: the largest component first.
        const double largest = std::fmax(std::fabs(ax), std::fmax(std::fabs(ay), std::fabs(az)));
        if (largest == 0.0) return;  // no axis: nothing to turn about
        ax /= largest;
        ay /= largest;
        az /= largest;
        length = std::sqrt(ax * ax + ay * ay + az * az);
    }
    const double x = ax / length, y = ay / length, z = az / length;
    const double radians = degrees * radiansPerDegree;
    const double c = TOVbase::cos(radians), s = TOVbase::sin(radians);
    const double t = 1.0 - c;
    const double op[16] = {t * x * x + c,
                           t * x * y - s * z,
                           t * x * z + s * y,
                           0,
                           t * x * y + s * z,
                           t * y * y + c,
                           t * y * z - s * x,
                           0,
                           t * x * z - s * y,
                           t * y * z + s * x,
                           t * z * z + c,
                           0,
                           0,
                           0,
                           0,
                           1};
    premultiply(op);
}

void TransformMatrix::scale(double sx, double sy, double sz) {
    const double op[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
    premultiply(op);
}

void TransformMatrix::translate(double tx, double ty, double tz) {
    const double op[16] = {1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1};
    premultiply(op);
}

void TransformMatrix::transformPoint(double& x, double& y, double& z) const {
    const double in[4] = {x, y, z, 1.0};
    double out[3];
    for (int r = 0; r < 3; ++r) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += data()[r][k] * in[k];
        out[r] = sum;
    }
    x = out[0];
    y = out[1];
    z = out[2];
}

bool TransformMatrix::isIdentity(double tolerance) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(data()[r][c] - (r == c ? 1.0 : 0.0)) <= tolerance)) return false;
    return true;
}

void TransformMatrix::assignMatrix(const Matrix& m) {
    double elements[16];
    const int32_t rowsTaken = m.rows() < 4 ? m.rows() : 4, colsTaken = m.cols() < 4 ? m.cols() : 4;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            elements[4 * r + c] = r < rowsTaken && c < colsTaken ? m.row(r)[c] : r == c ? 1.0 : 0.0;
    for (int i = 0; i < 16; ++i) data()[i / 4][i % 4] = elements[i];
}

void TransformMatrix::cross(const double a[3], const double b[3], double out[3]) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

double TransformMatrix::dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double TransformMatrix::distance3(const double a[3], const double b[3]) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void TransformMatrix::normalize3(double& x, double& y, double& z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0) return;
    x /= length;
    y /= length;
    z /= length;
}

void TransformMatrix::setOuterProduct(double x, double y, double z) {
    normalize3(x, y, z);
    const double n[3] = {x, y, z};
    identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) data()[r][c] = n[r] * n[c];
}

void TransformMatrix::setProjector(double x, double y, double z) {
    normalize3(x, y, z);
    const double n[3] = {x, y, z};
    identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) data()[r][c] = (r == c ? 1.0 : 0.0) - n[r] * n[c];
}

double TransformMatrix::degToRad(double degrees) { return wrap(degrees * radiansPerDegree, twoPi); }

double TransformMatrix::radToDeg(double radians) { return wrap(radians / radiansPerDegree, 360.0); }

void TransformMatrix::directionToAngles(double x, double y, double z, double& azimuth, double& elevation,
                                        bool addQuarter, bool negate) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 1e-8)) {
        x = 0.0;
        y = 0.0;
        z = 1.0;
    } else {
        x /= length;
        y /= length;
        z /= length;
    }
    double a = TOVbase::atan2(y, x);
    if (addQuarter) a += pi / 2;
    if (negate) a = -a;
    const double e = TOVbase::atan2(z, std::sqrt(x * x + y * y));
    azimuth = radToDeg(wrap(a, twoPi));
    elevation = radToDeg(wrap(e, twoPi));
}

double TransformMatrix::getRotation(double& ax, double& ay, double& az) const {
    const double* const* m = data();
    const double cosine = (m[0][0] + m[1][1] + m[2][2] - 1.0) / 2.0;
    if (std::fabs(cosine - 1.0) <= 1e-10) {
        ax = 0.0;
        ay = 0.0;
        az = 1.0;
        return 0.0;
    }
    double x = m[2][1] - m[1][2], y = m[0][2] - m[2][0], z = m[1][0] - m[0][1];
    const double skew = std::sqrt(x * x + y * y + z * z);
    if (skew < 1e-6) {
        // Near a half turn the skew part vanishes: the axis is the column of
        // R + I with the largest diagonal element.
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (m[i][i] > m[k][k]) k = i;
        x = m[0][k] + (k == 0 ? 1.0 : 0.0);
        y = m[1][k] + (k == 1 ? 1.0 : 0.0);
        z = m[2][k] + (k == 2 ? 1.0 : 0.0);
    }
    normalize3(x, y, z);
    ax = x;
    ay = y;
    az = z;
    return arcCosine(cosine) / radiansPerDegree;
}

double TransformMatrix::angleAroundAxis(const double direction1[3], const double direction2[3], const double axis[3]) {
    double n[3] = {axis[0], axis[1], axis[2]};
    normalize3(n[0], n[1], n[2]);
    const double d1 = dot(direction1, n), d2 = dot(direction2, n);
    const double p1[3] = {direction1[0] - d1 * n[0], direction1[1] - d1 * n[1], direction1[2] - d1 * n[2]};
    const double p2[3] = {direction2[0] - d2 * n[0], direction2[1] - d2 * n[1], direction2[2] - d2 * n[2]};
    double c[3];
    cross(p1, p2, c);
    return radToDeg(TOVbase::atan2(dot(c, n), dot(p1, p2)));
}

bool TransformMatrix::isMirroring() const {
    const double* const* m = data();
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return determinant < 0.0;
}

namespace {

// The 3-by-3 block of a transform whose other elements are the identity's.
void setBlock(TransformMatrix& t, const Matrix& block) {
    t.identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.setAt(r, c, block.row(r)[c]);
}

}  // namespace

bool TransformMatrix::decompose(TransformMatrix& translation, TransformMatrix& rotation,
                                TransformMatrix& stretchRotation, TransformMatrix& scale) const {
    const double* const* m = data();
    if (m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 || m[3][3] != 1.0) return false;
    Matrix block = subMatrix(0, 2, 0, 2);
    if (block.rows() != 3) return false;
    // The SVD's eigenvalue search stops at absolute bounds, which the A^T A
    // of a block of small elements meets before it has begun: its values
    // would come out as they went in. Such a block is scaled up by a power
    // of two, which rounds nothing, until its largest element lies in
    // [1, 2), and the singular values are scaled back.
    double largest = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) largest = std::fmax(largest, std::fabs(block.row(r)[c]));
    int exponent = 1;
    if (largest >= DBL_MIN && largest < 1.0) std::frexp(largest, &exponent);
    block *= std::ldexp(1.0, 1 - exponent);
    const double unscale = std::ldexp(1.0, exponent - 1);
    Matrix u, s, v;
    if (!block.SVDdecomposition(u, s, v)) return false;
    // A column of U that belongs to a small singular value comes out of the
    // SVD off the right angle by far more than rounding (it goes through
    // A^T A), which would leave R no rotation. Gram-Schmidt from the largest
    // singular value down keeps the accurate columns and moves the product
    // U S V^T by no more than that small value times the correction.
    Matrix columns[3];
    for (int c = 0; c < 3; ++c) columns[c] = u.subMatrix(0, 2, c, c);
    if (!Matrix::orthonormalize(columns, 3)) return false;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) u.row(r)[c] = columns[c].row(r)[0];
    // block = U S V^T = (U V^T)(V S V^T). U V^T has the sign of the
    // block's determinant; a mirror is moved into the scale through
    // D = diag(1, 1, -1): U S V^T = (U D V^T)(V D S V^T).
    Matrix r = u * v.transpose();
    if (r.rows() != 3) return false;
    double k[3] = {s.row(0)[0] * unscale, s.row(1)[1] * unscale, s.row(2)[2] * unscale};
    // The bound below which the SVD of the block as it stands fails.
    if (!(k[2] * k[2] >= 1e-10)) return false;
    if (r.determinant() < 0.0) {
        for (int i = 0; i < 3; ++i) u.row(i)[2] = -u.row(i)[2];
        r = u * v.transpose();
        if (r.rows() != 3) return false;
        k[2] = -k[2];
    }
    // Q K Q^T is the same for V and -V; one of them is proper.
    if (v.determinant() < 0.0) v *= -1.0;
    TransformMatrix t, rotationOut, stretchOut, scaleOut;
    for (int i = 0; i < 3; ++i) t.setAt(i, 3, m[i][3]);
    setBlock(rotationOut, r);
    setBlock(stretchOut, v);
    scaleOut.scale(k[0], k[1], k[2]);
    translation = t;
    rotation = rotationOut;
    stretchRotation = stretchOut;
    scale = scaleOut;
    return true;
}

bool TransformMatrix::test() {
    processRandom().seed(4915);
    bool passed = true;
    std::ostream& out = std::cout;
    const Matrix identity4 = Matrix::identity(4);
    for (int32_t i = 0; i < 100; ++i) {
        out << "ITER == " << i << '\n';
        TransformMatrix m;
        m.random(4, true, true, true);
        TransformMatrix t, r, q, k;
        if (!m.decompose(t, r, q, k)) {
            out << "NOT EQUAL" << '\n';
            passed = false;
            continue;
        }
        const Matrix recomposed = t * r * q * k * q.transpose();
        const Matrix diff = recomposed - m;
        if (!m.equals(recomposed, 1e-6)) {
            out << "NOT EQUAL" << '\n';
            passed = false;
        }
        out << "diff == " << diff;
        const Matrix r2 = r * r.transpose(), s2 = q * q.transpose();
        const Matrix rDiff = r2 - identity4, sDiff = s2 - identity4;
        if (!rDiff.isZero(1e-6) || !sDiff.isZero(1e-6) || r.determinant() < 0.0 || q.determinant() < 0.0) {
            out << "NOT EQUAL2" << '\n';
            passed = false;
        }
        out << "R2 == " << r2 << "Rdiff == " << rDiff << "S2 == " << s2 << "Sdiff == " << sDiff;
        double ax, ay, az;
        const double angle = r.getRotation(ax, ay, az);
        out << "rAxis == " << ax << ' ' << ay << ' ' << az << '\n' << "rAngle == " << angle << '\n';
    }
    return passed;
}

TransformMatrix::RandomFactor TransformMatrix::randomFactor(bool rotate, bool scale, bool translate) {
    RandomFactor::Kind kinds[3];
    int32_t count = 0;
    if (rotate) kinds[count++] = RandomFactor::rotation;
    if (scale) kinds[count++] = RandomFactor::scaling;
    if (translate) kinds[count++] = RandomFactor::translation;
    RandomFactor f;
    f.kind = RandomFactor::translation;
    if (count == 0) return f;
    f.kind = kinds[count > 1 ? Matrix::randomInt(0, count - 1) : 0];
    switch (f.kind) {
        case RandomFactor::rotation:
            f.x = randomDouble(-1, 1);
            f.y = randomDouble(-1, 1);
            f.z = randomDouble(-1, 1);
            f.degrees = randomDouble(-360, 360);
            break;
        case RandomFactor::scaling: {
            double factors[3];
            for (double& v : factors) {
                v = randomDouble(0.1, 10);
                if (std::fabs(v) < 0.0001) v = 1.0;
            }
            f.x = factors[0];
            f.y = factors[1];
            f.z = factors[2];
            break;
        }
        case RandomFactor::translation:
            f.x = randomDouble(-10, 10);
            f.y = randomDouble(-10, 10);
            f.z = randomDouble(-10, 10);
            break;
    }
    return f;
}

void TransformMatrix::apply(const RandomFactor& factor) {
    switch (factor.kind) {
        case RandomFactor::rotation:
            rotate(factor.x, factor.y, factor.z, factor.degrees);
            break;
        case RandomFactor::scaling:
            scale(factor.x, factor.y, factor.z);
            break;
        case RandomFactor::translation:
            translate(factor.x, factor.y, factor.z);
            break;
    }
}

void TransformMatrix::random(int32_t steps, bool rotate, bool scale, bool translate) {
    identity();
    if (!rotate && !scale && !translate) return;
    for (int32_t i = 0; i < steps; ++i) apply(randomFactor(rotate, scale, translate));
}

}  // namespace TOVbase
