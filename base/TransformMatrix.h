// The 4-by-4 transform of the base library, a stored value (type code 31)
// that is also a Matrix fixed at four rows and four columns. It transforms
// column vectors: the point (x, y, z) is the column (x, y, z, 1) and goes to
// M times it, so the translation is column 3 of rows 0 to 2 and row 3 stays
// (0, 0, 0, 1). Rotations, scalings and translations are put in front of
// what is built (this = Op times this), so each applies after everything
// already in it; populate builds every placement this way and hands the
// host the four row pointers of data().
//
// Angles are in degrees, turned into radians by one multiplication with
// 0.017453292519943295, and their cosine and sine are the library's own, so
// that every target computes the same bits (cos 90 degrees is
// 6.123233995736766e-17, not 0).
//
// The stored form is the 16 elements row by row, each a little-endian
// IEEE double: 128 bytes, with no type code or count.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "Matrix.h"
#include "TOVapi.h"

namespace TOVbase {

class TransformMatrix : public TOVapi::Param, public Matrix {
public:
    static constexpr int32_t transformTypeCode = 31;
    static constexpr int32_t storedSize = 128;
    static constexpr double radiansPerDegree = 0.017453292519943295;

    // The identity.
    TransformMatrix();
    TransformMatrix(const TransformMatrix& other);
    TransformMatrix& operator=(const TransformMatrix& other);
    ~TransformMatrix() override;

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "TransformMatrix"
    TransformMatrix* clone() const override;
    // Through the library's own object reader only (false for any other
    // creator): "planar" (optional), then either 16 numbers row by row, or a
    // quoted transform file name and a quoted component name. The
    // component's Translation (3 numbers, column 3), Rotation (9, the 3-by-3
    // block) and Scale (3, the diagonal), or with "planar" PlanarTranslation,
    // PlanarRotation and PlanarScale, give T times R times S; other tokens are
    // skipped up to the next "Component", and a keyword given again
    // overwrites. A failure is reported and answered false; 16 numbers that
    // fail part-way leave those read before, a component changes nothing.
    bool readText(TOVapi::Creator* creator) override;
    // The 16 doubles from offset: 128, or the first negative code of a read,
    // which leaves the transform as it was; -11 when the form would end past
    // the largest 32-bit offset. The stored type code is ignored.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // A line end, then the four rows, each indented by (indent + 1) times
    // three blanks, every element in the stream's format for doubles
    // followed by two blanks, with a line end after rows 0 to 2 only.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    // The 16 doubles from offset: 128, or the first negative code of a write;
    // -13, with nothing written, when the form would end past the largest
    // 32-bit offset.
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;
    // ---- and after them
    // out[4 r + c] = element (r, c).
    virtual void get(double out[16]) const;

    // this = this times m; a matrix other than 4 by 4 leaves this unchanged.
    using Matrix::operator*=;
    TransformMatrix& operator*=(const Matrix& m);
    // out = a times b, also when out is a or b; returns out.
    static TransformMatrix& product(const TransformMatrix& a, TransformMatrix& out, const TransformMatrix& b);

    // Sets the identity.
    void identity();

    // Put in front of the transform (this = Op times this).
    void rotateX(double degrees);
    void rotateY(double degrees);
    void rotateZ(double degrees);
    // About the axis, normalised first; an axis of length 0 or with a
    // component that is no finite number leaves the transform unchanged.
    void rotate(double ax, double ay, double az, double degrees);
    void scale(double sx, double sy, double sz);
    void translate(double tx, double ty, double tz);

    // ---- geometry
    // Without bounds checks: r and c are 0 to 3.
    double at(int32_t r, int32_t c) const { return data()[r][c]; }
    void setAt(int32_t r, int32_t c, double value) { data()[r][c] = value; }
    // The point becomes rows 0 to 2 of M times (x, y, z, 1), each summed as
    // a product element is, so it is that product's bits.
    void transformPoint(double& x, double& y, double& z) const;
    bool isIdentity(double tolerance) const;
    // The top left min(rows, 4) by min(cols, 4) block of m, every other
    // element from the identity.
    void assignMatrix(const Matrix& m);
    static void cross(const double a[3], const double b[3], double out[3]);
    static double dot(const double a[3], const double b[3]);
    static double distance3(const double a[3], const double b[3]);
    // To length 1; length 0 is left unchanged.
    static void normalize3(double& x, double& y, double& z);
    // The 3-by-3 block becomes n n^T of the normalised vector, column 3 and
    // row 3 those of the identity.
    void setOuterProduct(double x, double y, double z);
    // The 3-by-3 block becomes I - n n^T, the projection onto the plane
    // normal to n; column 3 and row 3 those of the identity.
    void setProjector(double x, double y, double z);
    // Into [0, 2 pi) and [0, 360) in constant time; NaN for a NaN or an
    // infinity.
    static double degToRad(double degrees);
    static double radToDeg(double radians);
    // Azimuth atan2(y, x) (plus pi/2 when addQuarter, then negated when
    // negate) and elevation atan2(z, |(x, y)|) of the normalised direction,
    // in degrees in [0, 360); a direction of length at most 1e-8 counts as
    // (0, 0, 1).
    static void directionToAngles(double x, double y, double z, double& azimuth, double& elevation, bool addQuarter,
                                  bool negate);
    // The axis and the angle in degrees (0 to 180) of the 3-by-3 block taken
    // as a rotation; angle 0 and axis (0, 0, 1) when (trace - 1) / 2 is
    // within 1e-10 of 1.
    double getRotation(double& ax, double& ay, double& az) const;
    // The angle in degrees in [0, 360) from the first direction to the
    // second about the axis, both projected onto the plane normal to it.
    static double angleAroundAxis(const double direction1[3], const double direction2[3], const double axis[3]);
    // Whether the transform turns a right-handed frame into a left-handed one.
    bool isMirroring() const;
    // Splits the transform into translation T, rotation R, stretch rotation
    // Q and scale K through the singular value decomposition of its 3-by-3
    // block, so that T R Q K Q^T is the transform: T is the identity with
    // this transform's column 3, R and Q are proper rotations (orthogonal,
    // determinant +1) in their 3-by-3 blocks, and K is diagonal with the
    // singular values from the largest down. When the transform mirrors, the
    // scale takes the sign change, on its last (smallest) factor. False, with
    // every output untouched, when row 3 is not (0, 0, 0, 1) or the block
    // has a singular value below about 1e-5 (flattened or nearly so).
    bool decompose(TransformMatrix& translation, TransformMatrix& rotation, TransformMatrix& stretchRotation,
                   TransformMatrix& scale) const;
    // A self-test: seeds processRandom with 4915, decomposes random
    // transforms, recomposes them and writes the differences to standard
    // output; true when every one recomposes within 1e-6 into proper
    // rotations.
    static bool test();

    // One factor of a random transform.
    struct RandomFactor {
        enum Kind { rotation, scaling, translation } kind = rotation;
        double x = 0.0, y = 0.0, z = 0.0;  // axis, factors or offsets
        double degrees = 0.0;              // rotations only
    };
    // Draws one factor among the enabled kinds (from processRandom): a
    // rotation about an axis with components in [-1, 1] by [-360, 360]
    // degrees, a scaling by factors in [0.1, 10] (one below 0.0001 in size
    // becoming 1) or a translation by [-10, 10] along each axis. With no
    // kind enabled, a translation by (0, 0, 0) and no draw.
    static RandomFactor randomFactor(bool rotate, bool scale, bool translate);
    // Puts the factor in front of the transform.
    void apply(const RandomFactor& factor);
    // The identity, then `steps` random factors; the identity alone when no
    // kind is enabled.
    void random(int32_t steps, bool rotate, bool scale, bool translate);

private:
    // this = op times this, op row by row.
    void premultiply(const double op[16]);
};

}  // namespace TOVbase
