// The heart of a populate, from the choice of the proxies to the last
// placement: which proxies receive content, the template of each by the
// quota roulette, the transform of each instance, the hand-over to each
// proxy's host object and a progress step after each.
//
// The generator is the populate's own (seeded with s0 = seed XOR 0xCCFFEE),
// so nothing the host does in between can move a draw. Three streams draw
// from it: the choice follows the seeding with s0; then for each filled
// proxy in order the template draw is restarted from stream A and the
// transform draws from stream B, each stream continuing with the
// generator's next value after them. Kept as they are, because scenes
// stored with their seeds rely on the results: A and B both start at s0, so
// their first values repeat the choice's; the shares of templates that are
// not usable still count in the number of proxies to fill; and neutral
// entries of score 0 before the reference weigh 1.
//
// Quota roulette: with M of the N proxies to fill, template j starts with
// the weight share j times N / M, the total at 1 and the step at 1 / M; a
// draw r from 0 to the total takes the first template whose weight is at
// least what is left of r (the last when none is), and the pick lowers that
// weight and the total by the step. A template whose weight fell below 0 is
// passed over while it adds to what is left.
#pragma once

#include <cstdint>

#include "InstanceTransform.h"
#include "ProxyChoice.h"
#include "RuntimeRandom.h"
#include "TOVscatter.h"

class Populator {
public:
    // What one populate works on, all borrowed: the valid proxies, attractors,
    // repulsors and foci in ascending id order, the share sum, the usable
    // templates in template order with their shares, the transform list,
    // and where the progress callback is kept (read before every report,
    // null for none).
    struct Scene {
        TOVscatter::Proxy* const* proxies = nullptr;
        int32_t proxyCount = 0;
        TOVscatter::Attractor* const* attractors = nullptr;
        int32_t attractorCount = 0;
        TOVscatter::Repulsor* const* repulsors = nullptr;
        int32_t repulsorCount = 0;
        TOVscatter::Focus* const* focuses = nullptr;
        int32_t focusCount = 0;
        double percentSum = 0.0;
        TOVscatter::Template* const* templates = nullptr;
        const double* shares = nullptr;
        int32_t templateCount = 0;
        const RuleSet::TransformEntry* const* steps = nullptr;
        int32_t stepCount = 0;
        TOVscatter::RuleSet::ProgressCallback* const* progress = nullptr;
    };

    Populator() = default;
    Populator(const Populator&) = delete;
    Populator& operator=(const Populator&) = delete;
    ~Populator();

    // All the working memory for the scene; false when it cannot be had,
    // before anything was read or told.
    bool reserve(const Scene& scene);
    // Chooses, places and reports the steps: the random generator seeded
    // with s0, which also starts streams A and B.
    void run(const Scene& scene, TOVbase::RuntimeRandom& random, uint32_t s0);

    // Of the last run: the proxies left empty, and the neutral picks the
    // plain walk made.
    int32_t emptyCount() const { return empty; }
    int64_t fallbacks() const { return choice.fallbacks(); }
    const ProxyChoice& proxyChoice() const { return choice; }

private:
    void release();

    ProxyChoice choice;
    InstanceTransform transform;
    uint8_t* flags = nullptr;
    double* weights = nullptr;
    int32_t proxyCapacity = 0, templateCapacity = 0;
    int32_t empty = 0;
};
