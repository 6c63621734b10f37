/*
 * Fills a scene's proxies: the choice decides which stay empty, then each of the others draws a
 * template from the shares left, and a transform to place it with. The scene's counts size the
 * buffers in reserve, which has to succeed before run; run then handles no more entries than were
 * reserved.
 */
#include "Populator.h"

#include "HostObjects.h"
#include "Memory.h"
#include "RandomStep.h"
#include "TLabel.h"
#include "TransformMatrix.h"

Populator::~Populator() { release(); }

void Populator::release() {
    delete[] flags;
    delete[] weights;
    flags = nullptr;
    weights = nullptr;
    // With zero capacity, run returns before it touches the arrays.
    proxyCapacity = templateCapacity = 0;
}

bool Populator::reserve(const Scene& scene) {
    const int32_t n = scene.proxyCount > 0 ? scene.proxyCount : 0;
    const int32_t t = scene.templateCount > 0 ? scene.templateCount : 0;
    const int32_t g =
        (scene.attractorCount > 0 ? scene.attractorCount : 0) + (scene.repulsorCount > 0 ? scene.repulsorCount : 0);
    if (!choice.reserve(n, g) || !transform.reserve(scene.focusCount > 0 ? scene.focusCount : 0)) return false;
    if (n > proxyCapacity || t > templateCapacity) {
        release();
        flags = new (TOV_SOURCE_NAME, __LINE__) uint8_t[n > 0 ? n : 1];
        weights = new (TOV_SOURCE_NAME, __LINE__) double[t > 0 ? t : 1];
        if (!flags || !weights) {
            release();
            return false;
        }
        proxyCapacity = n;
        templateCapacity = t;
    }
    return true;
}

void Populator::run(const Scene& scene, TOVbase::RuntimeRandom& random, uint32_t s0) {
    const int32_t n = scene.proxyCount < proxyCapacity ? scene.proxyCount : proxyCapacity;
    const int32_t t = scene.templateCount < templateCapacity ? scene.templateCount : templateCapacity;
    empty = 0;
    if (n <= 0) return;

    choice.readScene(scene.proxies, n, scene.attractors, scene.attractorCount, scene.repulsors, scene.repulsorCount);
    empty = choice.choose(random, scene.percentSum, flags);

    const int32_t filled = n - empty;
    double total = 0.0, step = 0.0;
    for (int32_t j = 0; j < t; ++j) weights[j] = scene.shares[j];
    if (filled > 0) {
        // Stretches the shares over the filled proxies alone. With n = 10 and 2 empty, shares 0.5
        // and 0.3 become 0.625 and 0.375, and step is 0.125: room for five and three proxies.
        const double spread = static_cast<double>(n) / static_cast<double>(filled);
        for (int32_t j = 0; j < t; ++j) weights[j] *= spread;
        total = 1.0;
        step = 1.0 / filled;
    }

    TOVbase::TransformMatrix matrix;
    double scale = 1.0;
    // Template draws and transforms each carry their own seed from proxy to proxy, so however many
    // numbers a transform uses, the later template draws stay the same.
    uint32_t streamA = s0, streamB = s0;
    bool fociRead = false;
    const TLabelArg label("Populating");
    for (int32_t i = 0; i < n; ++i) {
        TOVscatter::Proxy* proxy = scene.proxies[i];
        // Stays null for a proxy flagged empty, and setContent is still called with it.
        TOVscatter::Template* content = nullptr;
        if (flags[i] == 0) {
            random.seed(streamA);
            double r = randomStep(random, 0.0, total, 0.0);
            streamA = static_cast<uint32_t>(random.next());
            int32_t j = 0;
            // With weights 0.625 and 0.375, r = 0.7 leaves 0.075 and takes the second. The last
            // template is taken without a comparison, so rounding cannot push j past the end.
            while (j < t - 1 && r > weights[j]) {
                r -= weights[j];
                ++j;
            }
            if (t > 0) {
                content = scene.templates[j];
                // Each pick uses up one proxy's worth of its template, which makes the later draws
                // favour those still short of their share.
                weights[j] -= step;
                total -= step;
                if (!fociRead) {
                    transform.readFoci(scene.focuses, scene.focusCount);
                    fociRead = true;
                }
                random.seed(streamB);
                transform.build(random, proxy ? proxy->getHostObject() : nullptr, choice.proxyPoint(i), scene.steps,
                                scene.stepCount, matrix, scale);
                streamB = static_cast<uint32_t>(random.next());
            }
        }
        // Taken again: a proxy whose host object went meanwhile gets nothing.
        if (ProxyHostObject* host = proxy ? proxy->getHostObject() : nullptr)
            host->setContent(content, matrix.data(), scale);
        if (scene.progress && *scene.progress) (*scene.progress)->progress(1, n, i, label);
    }
}
