/*
 * Reads typed numbers and cuts values to bounds, testing NaN explicitly because it would pass both
 * range comparisons uncut.
 */
#include "TypedNumber.h"

#include <cmath>

double TypedNumber::read(TLabelArg text) {
    const double value = text.toDouble(nullptr);
    return std::isnan(value) ? 0.0 : value;
}

double TypedNumber::bounded(double value, double lower, double upper) {
    if (std::isnan(value)) value = 0.0;
    if (value < lower) return lower;
    if (value > upper) return upper;
    return value;
}
