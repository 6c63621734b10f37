/*
 * Builds a scene from a recipe and runs the library's populate over it. The constructor takes its
 * draws from one SceneRandom, so the order and number of draws decide the scene: one draw more or
 * less shifts whatever is drawn after it. Owned objects go into the public vectors, raw pointers
 * to them into the private arrays, and the view borrows those arrays once they are complete.
 * populate() then reads only the view and the rule seed.
 */
#include "GeneratedScene.h"

#include <cmath>

namespace populate_test {

// The state moves on by a fixed step and only a copy of it is mixed, so the seed alone decides the
// sequence. Unsigned overflow wraps by definition, which keeps it the same on each platform.
uint64_t SceneRandom::next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

GeneratedScene::GeneratedScene(const SceneRecipe& recipe) : ruleSeed(recipe.ruleSeed) {
    SceneRandom random(recipe.seed);
    const double e = recipe.extent;
    // On the spot of one of the first `among` proxies with the chance given,
    // else anywhere in the box.
    auto place = [&](auto& host, int32_t among, double chance) {
        // With among at 0 the chance is not drawn at all, so the first proxy, having none before
        // it, uses one draw less than the later ones.
        if (among > 0 && random.chance(chance)) {
            const testhost::PlainProxyHost& other = *proxyHosts[random.below(among)];
            host.x = other.x;
            host.y = other.y;
            host.z = other.z;
        } else {
            host.x = random.between(0, e);
            host.y = random.between(0, e);
            host.z = random.between(0, e / 10);
        }
    };
    for (int32_t i = 0; i < recipe.proxies; ++i) {
        auto host = std::make_unique<testhost::PlainProxyHost>();
        host->number = i;
        host->log = &log;
        place(*host, i, recipe.stackedProxies);
        // Drawn only when asked for, so that other recipes keep their scenes.
        if (recipe.nanPositions > 0 && random.chance(recipe.nanPositions)) host->x = std::nan("");
        host->rotation = random.between(-180, 180);
        auto proxy = std::make_unique<Proxy>();
        // The proxy gets a raw pointer. Moving the unique_ptr into proxyHosts below leaves the
        // host at its address, so the pointer stays good.
        proxy->setHostObject(host.get());
        proxyArray.push_back(proxy.get());
        proxies.push_back(std::move(proxy));
        proxyHosts.push_back(std::move(host));
    }
    auto placeGuide = [&](TOVscatter::Guide* guide) {
        auto host = std::make_unique<testhost::PlainGuideHost>();
        place(*host, static_cast<int32_t>(proxyHosts.size()), recipe.coincidentGuides);
        guide->setHostObject(host.get());
        // A zero strength costs one draw, another strength two. The chance is drawn even when the
        // recipe's part is 0.
        double strength = random.chance(recipe.zeroStrengths) ? 0.0 : random.between(0, recipe.maxStrength);
        if (recipe.nanStrengths > 0 && random.chance(recipe.nanStrengths)) strength = std::nan("");
        guide->setStrength(strength);
        guideHosts.push_back(std::move(host));
    };
    for (int32_t i = 0; i < recipe.attractors; ++i) {
        attractors.push_back(std::make_unique<Attractor>());
        placeGuide(attractors.back().get());
        attractorArray.push_back(attractors.back().get());
    }
    for (int32_t i = 0; i < recipe.repulsors; ++i) {
        repulsors.push_back(std::make_unique<Repulsor>());
        placeGuide(repulsors.back().get());
        repulsorArray.push_back(repulsors.back().get());
    }
    for (int32_t i = 0; i < recipe.foci; ++i) {
        foci.push_back(std::make_unique<Focus>());
        placeGuide(foci.back().get());
        focusArray.push_back(foci.back().get());
    }
    double percentSum = 0.0;
    for (size_t j = 0; j < recipe.shares.size(); ++j) {
        templates.push_back(std::make_unique<testhost::RecordingTemplate>(static_cast<uint32_t>(j + 1)));
        templates.back()->usable = j < recipe.usable.size() ? recipe.usable[j] : true;
        log.templates.push_back(templates.back().get());
        // Shares of templates that are not usable count here but not in usableShares: shares 0.4
        // and 0.4 with the first not usable give a percentSum of 0.8 and one share of 0.4.
        percentSum += recipe.shares[j];
        if (templates.back()->usable) {
            usableTemplates.push_back(templates.back().get());
            usableShares.push_back(recipe.shares[j]);
        }
    }
    steps = recipe.steps;
    // Points into the member copy, since the recipe may be gone before populate runs.
    for (const RuleSet::TransformEntry& s : steps) stepArray.push_back(&s);

    // Taken last: a push_back after this could move an array and leave the view with a stale
    // pointer.
    view.proxies = proxyArray.data();
    view.proxyCount = static_cast<int32_t>(proxyArray.size());
    view.attractors = attractorArray.data();
    view.attractorCount = static_cast<int32_t>(attractorArray.size());
    view.repulsors = repulsorArray.data();
    view.repulsorCount = static_cast<int32_t>(repulsorArray.size());
    view.focuses = focusArray.data();
    view.focusCount = static_cast<int32_t>(focusArray.size());
    view.percentSum = percentSum > 1.0 ? 1.0 : percentSum;
    view.templates = usableTemplates.data();
    view.shares = usableShares.data();
    view.templateCount = static_cast<int32_t>(usableTemplates.size());
    view.steps = stepArray.data();
    view.stepCount = static_cast<int32_t>(stepArray.size());
}

int64_t GeneratedScene::populate() {
    Populator populator;
    if (!populator.reserve(view)) return -1;
    const uint32_t s0 = ruleSeed ^ 0xCCFFEEu;
    TOVbase::RuntimeRandom random(s0);
    populator.run(view, random, s0);
    return populator.fallbacks();
}

}  // namespace populate_test
