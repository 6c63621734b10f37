#include "RandomStep.h"

#include <cmath>

namespace {

constexpr double finestStep = 0.000001;
constexpr double largestDraw = 32767.0;
// From here on a double no longer holds every whole number.
constexpr double wholeNumberLimit = 9007199254740992.0;  // 2^53

}  // namespace

double randomStepValue(int32_t v, double min, double max, double step) {
    // A reversed range collapses to min, and so does a max that is no number.
    const double hi = max >= min ? max : min;
    if (step > finestStep) {
        const double cells = (hi - min) / step;
        if (cells < wholeNumberLimit) {
            const double n = std::trunc(cells) + 1.0;
            double k = std::trunc(v / largestDraw * n);
            if (k == n) k = 0.0;
            return min + (k == 0.0 ? 0.0 : k * step);
        }
    }
    return min + (v == 0 ? 0.0 : v / largestDraw * (hi - min));
}
