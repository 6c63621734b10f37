// Scenes made from a recipe and a seed, the same on every target: proxies
// and guides at random positions in a box (some guides exactly on a proxy,
// some proxies on one spot), guides of random strength (some 0), foci,
// templates with shares (some not usable) and a transform list. The objects
// are the library's own proxies and guides with plain host objects that log
// their placements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Attractor.h"
#include "Focus.h"
#include "PlainSceneObjects.h"
#include "Populator.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "StubObjects.h"

namespace populate_test {

// splitmix64: the scenes' own generator, so that they repeat everywhere.
class SceneRandom {
public:
    explicit SceneRandom(uint64_t seed) : state(seed) {}
    uint64_t next();
    // [0, 1)
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // 0 to n - 1
    int32_t below(int32_t n) { return n > 0 ? static_cast<int32_t>(next() % static_cast<uint64_t>(n)) : 0; }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t state;
};

struct SceneRecipe {
    uint64_t seed = 1;
    int32_t proxies = 100;
    int32_t attractors = 0, repulsors = 0, foci = 0;
    double extent = 100.0;        // the box is [0, extent)^2 by [0, extent / 10)
    double coincidentGuides = 0;  // the part of the guides placed exactly on a proxy
    double stackedProxies = 0;    // the part of the proxies placed on another proxy's spot
    double zeroStrengths = 0;     // the part of the guides with strength 0
    double nanStrengths = 0;      // the part of the guides whose strength is no number
    double nanPositions = 0;      // the part of the proxies whose host gives no number for x
    double maxStrength = 100.0;
    std::vector<double> shares{1.0};  // one template each
    std::vector<bool> usable;         // default: all usable
    std::vector<RuleSet::TransformEntry> steps;
    uint32_t ruleSeed = 0;
};

class GeneratedScene {
public:
    explicit GeneratedScene(const SceneRecipe& recipe);
    GeneratedScene(const GeneratedScene&) = delete;
    GeneratedScene& operator=(const GeneratedScene&) = delete;

    // The arrays populate works on, borrowed from this scene.
    const Populator::Scene& scene() const { return view; }
    uint32_t seed() const { return ruleSeed; }
    // The library's populate over the scene, with the rule set's seed: the
    // picks left to the plain walk, -1 when memory ran out.
    int64_t populate();
    testhost::PlacementLog log;

    std::vector<std::unique_ptr<Proxy>> proxies;
    std::vector<std::unique_ptr<testhost::PlainProxyHost>> proxyHosts;
    std::vector<std::unique_ptr<Attractor>> attractors;
    std::vector<std::unique_ptr<Repulsor>> repulsors;
    std::vector<std::unique_ptr<Focus>> foci;
    std::vector<std::unique_ptr<testhost::PlainGuideHost>> guideHosts;
    std::vector<std::unique_ptr<testhost::RecordingTemplate>> templates;

private:
    std::vector<TOVscatter::Proxy*> proxyArray;
    std::vector<TOVscatter::Attractor*> attractorArray;
    std::vector<TOVscatter::Repulsor*> repulsorArray;
    std::vector<TOVscatter::Focus*> focusArray;
    std::vector<TOVscatter::Template*> usableTemplates;
    std::vector<double> usableShares;
    std::vector<RuleSet::TransformEntry> steps;
    std::vector<const RuleSet::TransformEntry*> stepArray;
    uint32_t ruleSeed;
    Populator::Scene view;
};

}  // namespace populate_test
