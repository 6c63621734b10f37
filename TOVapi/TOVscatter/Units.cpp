/*
 * Scales values between internal and display units through a table of factors and names. The
 * conversions fetch their multiplier from the virtual factor methods, and the integer forms narrow
 * the product with saturatedInt. After construction only setUnit changes the table, and it refuses
 * unit 0, whose factor thus stays 1.
 */
#include "Units.h"

#include <cmath>

Units::Units() {
    for (double& f : factors) f = 1.0;
}

Units::~Units() = default;

void Units::assign(const Units& other) {
    for (int32_t unit = 1; unit < unitCount; ++unit) setUnit(unit, other.factors[unit], other.names[unit]);
}

int32_t Units::setUnit(int32_t index, double value, TLabelArg name) {
    if (index < 1 || index >= unitCount) return -1;
    factors[index] = value;
    // assigning a unit its own name leaves it as it is
    if (name.data() != names[index].data()) names[index].setLabel(name);
    return 0;
}

int32_t Units::saturatedInt(double value) {
    // NaN fails both range comparisons below, so without this test it would reach the cast, where
    // the result is undefined.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t Units::toDisplay(int32_t value, int32_t unit) {
    return saturatedInt(static_cast<double>(value) * factor(unit));
}

double Units::toDisplay(double value, int32_t unit) { return value * factor(unit); }

int32_t Units::fromDisplay(int32_t value, int32_t unit) {
    // Truncation makes the integer round trip lossy: with factor 0.5, 7 displays as 3, and 3
    // converts back to 6.
    return saturatedInt(static_cast<double>(value) * inverseFactor(unit));
}

double Units::fromDisplay(double value, int32_t unit) { return value * inverseFactor(unit); }

double Units::factor(int32_t unit) { return valid(unit) ? factors[unit] : 1.0; }

double Units::inverseFactor(int32_t unit) { return valid(unit) ? 1.0 / factors[unit] : 1.0; }

TLabelArg Units::getName(int32_t unit) const {
    // A unit never named shows the empty text, as one named "" does.
    return valid(unit) && names[unit].data() ? TLabelArg(names[unit]) : TLabelArg(u"");
}
