/*
 * Places instances by drawing a focus to face and then applying a list of random transform steps.
 * The calls go in order: reserve makes room, readFoci takes a snapshot of the foci, and build may
 * then run many times on that snapshot. Although build is const, it writes to the shared weights
 * array, so one object must not run two builds at once.
 */
#include "InstanceTransform.h"

#include <cmath>

#include "ElementaryFunctions.h"
#include "Memory.h"
#include "NormalTable.h"
#include "RandomStep.h"

namespace {

constexpr double pi = 3.141592653589793;
// Below this distance a fixed weight replaces the division by the squared distance, which would
// otherwise grow without bound.
constexpr double onTheSpot = 0.000001;
constexpr double noStrength = 0.000001;

}  // namespace

double focusDeviation(TOVbase::RuntimeRandom& random, double s) {
    if (!(std::fabs(s) > noStrength)) return randomStep(random, -pi, pi, 0.0);
    // A strength of 1 gives a deviation of pi / 4 and a strength of 2 gives pi / 8.
    const double sd = (pi / 4.0) / std::fabs(s);
    const double lo = normalCdf(0.0, sd, -pi);
    const double hi = normalCdf(0.0, sd, pi);
    // Drawing only between the two table values of -pi and pi keeps the inverse inside that range
    // with a single draw, where rejecting outliers would use a varying number.
    const double u = randomStep(random, lo, hi, 0.0);
    double d = normalInverse(0.0, sd, u);
    // The half turn goes towards zero, so the result stays within -pi to pi: 0.1 becomes about
    // -3.04 and -0.1 becomes about 3.04.
    if (s < 0) d = d > 0 ? d - pi : d + pi;
    return d;
}

InstanceTransform::~InstanceTransform() { release(); }

void InstanceTransform::release() {
    delete[] points;
    delete[] weights;
    points = nullptr;
    weights = nullptr;
    capacity = 0;
    foci = 0;
}

// Growing discards the foci read before, so readFoci must run again afterwards. A count within the
// capacity, zero included, allocates nothing.
bool InstanceTransform::reserve(int32_t focusCount) {
    if (focusCount <= capacity) return true;
    release();
    points = new (TOV_SOURCE_NAME, __LINE__) FocusPoint[focusCount];
    weights = new (TOV_SOURCE_NAME, __LINE__) double[focusCount];
    // One array may have been allocated without the other; release frees whichever exists.
    if (!points || !weights) {
        release();
        return false;
    }
    capacity = focusCount;
    return true;
}

void InstanceTransform::readFoci(TOVscatter::Focus* const* focusArray, int32_t count) {
    // Clamped to the reserved room, so a larger count drops the foci at the end.
    foci = count < 0 ? 0 : (count > capacity ? capacity : count);
    for (int32_t i = 0; i < foci; ++i) {
        TOVscatter::Focus* focus = focusArray[i];
        FocusPoint& f = points[i];
        f.where = pointOf(focus ? focus->getHostObject() : nullptr);
        f.strength = focus ? focus->getStrength() : 0.0;
    }
}

void InstanceTransform::build(TOVbase::RuntimeRandom& random, ProxyHostObject* proxyHost, const ScenePoint& where,
                              const RuleSet::TransformEntry* const* steps, int32_t stepCount,
                              TOVbase::TransformMatrix& matrix, double& scale) const {
    scale = 1.0;
    bool enabled = true;
    matrix.identity();

    if (foci > 0) {
        ScenePoint proxyPoint = where;
        if (!proxyHost) proxyPoint.present = false;
        // The foci's weights are summed in order and walked in order again.
        double sum = 0.0;
        for (int32_t i = 0; i < foci; ++i) {
            const double d = distanceBetween(points[i].where, proxyPoint);
            // A strength of 50 at distance 10 weighs 50 / 100 = 0.5.
            weights[i] = d < onTheSpot ? 1.0 : std::fabs(points[i].strength) / (d * d);
            sum += weights[i];
        }
        double r = randomStep(random, 0.0, sum, 0.0);
        // The last focus stands in when rounding or a NaN leaves no weight that reaches r.
        int32_t chosen = foci - 1;
        for (int32_t i = 0; i < foci; ++i) {
            const double weight = weights[i];
            // With weights 0.5, 1 and 0.25 and r = 1.2, the first is passed, leaving 0.7, and the
            // second is chosen.
            if (weight >= r) {
                chosen = i;
                break;
            }
            r -= weight;
        }
        const FocusPoint& focus = points[chosen];
        if (proxyPoint.present && focus.where.present) {
            const double rotation = proxyHost->getRotation() * pi / 180.0;
            // Subtracting the proxy's own rotation gives the direction in the proxy's frame.
            const double a = TOVbase::atan2(focus.where.y - proxyPoint.y, focus.where.x - proxyPoint.x) - rotation;
            // A focus along the proxy's +Y has a = pi / 2, which leaves only the deviation as the
            // turn.
            const double angle = (focusDeviation(random, focus.strength) + a - pi / 2.0) * 180.0 / pi;
            if (std::isfinite(angle)) matrix.rotateZ(angle);
        }
    }

    for (int32_t k = 0; k < stepCount; ++k) {
        const RuleSet::TransformEntry* step = steps[k];
        if (!step) continue;
        if (step->type == 1) {
            const double u = randomStep(random, 0.0, 100.0, 0.0);
            // With value1 at 30, a draw of 42 switches the following entries off and a draw of 12
            // switches them on. Chance entries are handled before the enabled test, so a later one
            // can switch entries on again.
            enabled = !(u > step->value1);
            continue;
        }
        if (!enabled) continue;
        const double v = randomStep(random, step->value1, step->value2, step->value3);
        if (!std::isfinite(v)) continue;
        switch (step->type) {
            case 2:
                // Tracks the product of all scale steps beside the matrix: 2 and then 0.5 gives 1.
                scale = scale * v;
                matrix.scale(v, v, v);
                break;
            case 3:
                matrix.rotateZ(v);
                break;
            case 4:
                matrix.translate(v, 0.0, 0.0);
                break;
            case 5:
                matrix.translate(0.0, v, 0.0);
                break;
            case 6:
                matrix.translate(0.0, 0.0, v);
                break;
            // An unknown type changes nothing but has already used its draw.
            default:
                break;
        }
    }
}
