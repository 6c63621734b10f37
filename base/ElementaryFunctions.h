// The library's own elementary functions. The C runtimes of the two targets
// round the last bit of sin, cos, atan2, exp and log differently for some
// arguments, and a transform or a populate result must be the same on every
// target. These are written in plain double arithmetic and integer
// operations only (no fused multiply-add, no long double, no runtime call
// other than exact ones), so they give the same bits wherever IEEE doubles
// round to nearest; each is within one unit in the last place of the exact
// result, and nearly always the correctly rounded double itself.
//
// Special values follow the C standard's tables: NaN in gives a NaN, sin and
// cos of an infinity are NaN, exp of -inf is +0, log of 0 is -inf and of a
// negative number NaN, and atan2 keeps the sign of a zero y.
#pragma once

namespace TOVbase {

// x in radians, any finite size: the reduction by pi/2 is exact for every
// double.
double sin(double x);
double cos(double x);
// The angle of the point (x, y) in radians, from -pi to pi.
double atan2(double y, double x);
double exp(double x);
// The natural logarithm.
double log(double x);

}  // namespace TOVbase
