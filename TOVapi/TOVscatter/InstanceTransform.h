// The placement of one instance of content on a proxy: a 4-by-4 transform
// and a uniform scale. When the rule set has valid foci, one is drawn (a
// focus on the proxy weighs 1, any other its strength in size over the
// squared distance) and the content is turned about Z so that its +Y axis
// points to it (away from it for a negative strength), with a deviation
// from a normal distribution truncated to a half turn either way that is
// narrower the stronger the focus. Then the transform list applies, entry
// by entry: a chance entry switches the entries after it on or off, the
// others draw a value between their minimum and maximum on their step and
// scale, turn or move the instance. Every operation is put in front of the
// transform built so far, so the facing applies first and the list after it
// in list order.
//
// Nothing that is no finite number reaches the transform: an entry whose
// drawn value is none (from a stored bound that is none) does nothing, and a
// facing angle that is none (from a host position that is none) turns
// nothing; their draws are still made.
//
// Draws, in order: one for the focus (when there are valid foci), one for
// the deviation (when the instance is faced), one per chance entry and one
// per enabled entry of another type. A focus's position and strength are
// read once per populate.
#pragma once

#include <cstdint>

#include "HostObjects.h"
#include "ProxyChoice.h"
#include "RuleSet.h"
#include "RuntimeRandom.h"
#include "TOVscatter.h"
#include "TransformMatrix.h"

// A random angle in radians from -pi to pi: uniform for a strength of at
// most 0.000001 in size (and for a NaN), else normal with a standard
// deviation of (pi / 4) / |strength| truncated to [-pi, pi] by the table,
// turned by a half turn for a negative strength. One draw.
double focusDeviation(TOVbase::RuntimeRandom& random, double strength);

class InstanceTransform {
public:
    InstanceTransform() = default;
    InstanceTransform(const InstanceTransform&) = delete;
    InstanceTransform& operator=(const InstanceTransform&) = delete;
    ~InstanceTransform();

    // Room for up to focusCount foci; false when memory runs out.
    bool reserve(int32_t focusCount);
    // Reads each focus's position and strength, once.
    void readFoci(TOVscatter::Focus* const* foci, int32_t count);

    // Resets the matrix to the identity and the scale to 1, then builds the
    // placement for a proxy at `where` (as read for the choice). Without a
    // host object now (proxyHost null) every focus lies at distance 0 and
    // the instance is not faced; its focus is still drawn.
    void build(TOVbase::RuntimeRandom& random, ProxyHostObject* proxyHost, const ScenePoint& where,
               const RuleSet::TransformEntry* const* steps, int32_t stepCount, TOVbase::TransformMatrix& matrix,
               double& scale) const;

    int32_t focusCount() const { return foci; }

private:
    struct FocusPoint {
        ScenePoint where;
        double strength = 0.0;
    };

    void release();

    int32_t capacity = 0;
    int32_t foci = 0;
    FocusPoint* points = nullptr;
    double* weights = nullptr;  // of one build
};
