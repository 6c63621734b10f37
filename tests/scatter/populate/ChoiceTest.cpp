// Which proxies receive content: the number to fill, the scores and the
// order of the three classes, the neutral draw (equal odds without guides;
// the plain algorithm's pick for every draw value with them), reading the
// scene once, and the draws a choice makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "GeneratedScene.h"
#include "LiteralPopulate.h"
#include "NeutralDraw.h"
#include "PopulateSupport.h"
#include "ProxyChoice.h"

namespace populate_test {
namespace {

const double e = 2.718281828459045;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Runs a choice over the scene with the generator as given.
struct Choice {
    ProxyChoice choice;
    std::vector<uint8_t> flags;
    int32_t empty = 0;

    Choice(RecordedScene& scene, double percentSum, TOVbase::RuntimeRandom& random) {
        const int32_t n = static_cast<int32_t>(scene.proxies.size());
        EXPECT_TRUE(choice.reserve(n, static_cast<int32_t>(scene.attractors.size() + scene.repulsors.size())));
        choice.readScene(scene.proxies.data(), n, scene.attractors.data(),
                         static_cast<int32_t>(scene.attractors.size()), scene.repulsors.data(),
                         static_cast<int32_t>(scene.repulsors.size()));
        flags.assign(n > 0 ? n : 1, 7);
        empty = choice.choose(random, percentSum, flags.data());
    }
    std::vector<int32_t> filled() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < choice.proxyCount(); ++i)
            if (flags[i] == 0) out.push_back(i);
        return out;
    }
    static std::vector<int32_t> list(const int32_t* indices, int32_t count) {
        return std::vector<int32_t>(indices, indices + count);
    }
};

RecordedScene lineOfProxies(int32_t n) {
    RecordedScene scene;
    for (int32_t i = 0; i < n; ++i) scene.addProxy({10.0 * i, 0, 0});
    return scene;
}

// The number to fill: the integer part of N times the share sum, one more
// when the fraction exceeds the first draw u. Seed 1 first gives 41
// (u = 0.00125), seed 0xCCFFEE 29060 (u = 0.887).
struct CountCase {
    int32_t proxies;
    double percentSum;
    uint32_t seed;
    int32_t filled;
};

const CountCase countCases[] = {
    {10, 0.4, 1, 4},       {10, 0.4, 0xCCFFEE, 4}, {10, 0.45, 1, 5}, {10, 0.45, 0xCCFFEE, 4}, {10, 1.0, 0xCCFFEE, 10},
    {10, 0.0, 1, 0},       {3, 0.99, 0xCCFFEE, 3}, {7, 0.1, 1, 1},   {7, 0.1, 0xCCFFEE, 0},   {1, 0.5, 1, 1},
    {1, 0.5, 0xCCFFEE, 0}, {10, nan, 1, 0},        {10, 1.5, 1, 10}, {10, -0.3, 1, 0},
};

TEST(ProxyChoice, NumberToFill) {
    for (const CountCase& c : countCases) {
        RecordedScene scene = lineOfProxies(c.proxies);
        TOVbase::RuntimeRandom random(c.seed);
        Choice choice(scene, c.percentSum, random);
        EXPECT_EQ(choice.empty, c.proxies - c.filled) << c.proxies << " " << c.percentSum << " " << c.seed;
        EXPECT_EQ(static_cast<int32_t>(choice.filled().size()), c.filled);
        // One draw for the number, one per neutral pick.
        EXPECT_EQ(drawsSince(TOVbase::RuntimeRandom(c.seed), random), 1 + c.filled);
    }
}

TEST(ProxyChoice, NoProxiesMakeNoDraw) {
    RecordedScene scene;
    TOVbase::RuntimeRandom random(5);
    Choice choice(scene, 1.0, random);
    EXPECT_EQ(choice.empty, 0);
    EXPECT_EQ(drawsSince(TOVbase::RuntimeRandom(5), random), 0);
    EXPECT_EQ(choice.flags[0], 7) << "no flag is touched";
}

// Scores of proxy 0 at the origin against one guide.
struct ScoreCase {
    const char* what;
    bool repulsor;
    Place guide;
    double strength;
    double primary, weight;
};

const ScoreCase scoreCases[] = {
    {"a guide at distance 1 adds nothing", false, {1, 0, 0}, 10, 0.0, 0.0},
    {"strength 1 at distance e lowers the weight by 1", false, {e, 0, 0}, 1, 0.0, -1.0},
    {"strength 1 at distance 1/e raises it by 1", false, {0, 1 / e, 0}, 1, 0.0, 1.0},
    {"strength 3 pulls 2", false, {0, 0, 1 / e}, 3, 0.0, 2.0},
    {"a repulsor pulls the other way", true, {e, 0, 0}, 3, 0.0, 2.0},
    {"a repulsor of strength 0 changes nothing", true, {0.5, 0, 0}, 0, 0.0, 0.0},
    {"an attractor on the proxy: primary log2(11)", false, {0, 0, 0}, 10, 3.4594316186372973, 0.0},
    {"within 0.000001 counts as on it", false, {0.0000009, 0, 0}, 1, 1.0, 0.0},
    {"a repulsor on the proxy: negative primary", true, {0, 0, 0}, 1, -1.0, 0.0},
};

TEST(ProxyChoice, ScoresOfOneGuide) {
    for (const ScoreCase& c : scoreCases) {
        RecordedScene scene;
        scene.addProxy({0, 0, 0});
        if (c.repulsor)
            scene.addRepulsor(c.guide, c.strength);
        else
            scene.addAttractor(c.guide, c.strength);
        TOVbase::RuntimeRandom random(1);
        Choice choice(scene, 0.0, random);
        EXPECT_NEAR(choice.choice.primaries()[0], c.primary, 1e-15) << c.what;
        EXPECT_NEAR(choice.choice.weights()[0], c.weight, 1e-15) << c.what;
    }
}

TEST(ProxyChoice, ClassesAndTheirOrder) {
    // Proxies 0 to 5 along x, 10 apart; an attractor on 4 and a stronger one
    // on 1, a repulsor on 2, and a weak attractor next to 5. The neutral
    // weights: proxy 5 about -8.6, proxy 0 about -11.5, proxy 3 about -12.1.
    RecordedScene scene;
    for (int32_t i = 0; i < 6; ++i) scene.addProxy({10.0 * i, 0, 0});
    scene.addAttractor({40, 0, 0}, 3);
    scene.addAttractor({10, 0, 0}, 10);
    scene.addAttractor({51, 0, 0}, 1);
    scene.addRepulsor({20, 0, 0}, 5);
    TOVbase::RuntimeRandom random(1);
    Choice choice(scene, 0.0, random);
    const ProxyChoice& c = choice.choice;
    EXPECT_EQ(Choice::list(c.attracted(), c.attractedCount()), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(Choice::list(c.repelled(), c.repelledCount()), (std::vector<int32_t>{2}));
    EXPECT_EQ(Choice::list(c.neutral(), c.neutralCount()), (std::vector<int32_t>{5, 0, 3}));

    // Filling follows the classes: attracted first, then neutral, repelled last.
    struct Fill {
        double share;
        std::vector<int32_t> filled;
    };
    const Fill fills[] = {{1.0 / 6, {1}}, {2.0 / 6, {1, 4}}, {5.0 / 6, {0, 1, 3, 4, 5}}, {1.0, {0, 1, 2, 3, 4, 5}}};
    for (const Fill& f : fills) {
        TOVbase::RuntimeRandom r(0xCCFFEE);
        Choice filled(scene, f.share, r);
        EXPECT_EQ(filled.filled(), f.filled) << f.share;
    }
}

TEST(ProxyChoice, EqualScoresKeepProxyOrderAndNaNComesLast) {
    // Four proxies at the same distance from an attractor score alike; one
    // whose host gives no number for its position scores NaN.
    RecordedScene scene;
    scene.addProxy({3, 0, 0});
    scene.addProxy({0, 3, 0});
    scene.addProxy({nan, 0, 0});
    scene.addProxy({-3, 0, 0});
    scene.addProxy({0, -3, 0});
    scene.addProxy({1, 0, 0});
    scene.addAttractor({0, 0, 0}, 10);
    TOVbase::RuntimeRandom random(1);
    Choice choice(scene, 0.0, random);
    const ProxyChoice& c = choice.choice;
    EXPECT_TRUE(std::isnan(c.weights()[2]));
    EXPECT_EQ(Choice::list(c.neutral(), c.neutralCount()), (std::vector<int32_t>{5, 0, 1, 3, 4, 2}));
}

// The library's sort against a stable sort with the record comparison,
// over keys with ties, both zeros, infinities and NaNs, for short and long
// classes (the long ones are radix-sorted).
TEST(ProxyChoice, SortByScoreIsTheStableSortOfTheComparison) {
    const double special[] = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, 2.5, 1e-300, -1e300};
    for (int32_t n : {0, 1, 2, 31, 32, 33, 500, 5000}) {
        for (bool twoKeys : {false, true}) {
            SceneRandom r(static_cast<uint64_t>(n) * 7 + twoKeys);
            std::vector<double> key1(n), key2(n);
            std::vector<int32_t> indices(n);
            for (int32_t i = 0; i < n; ++i) {
                key1[i] = r.chance(0.3) ? special[r.below(10)] : std::floor(r.between(-5, 5));
                key2[i] = r.chance(0.3) ? special[r.below(10)] : std::floor(r.between(-3, 3));
                indices[i] = n - 1 - i;
            }
            std::vector<ScoreRecord> records;
            for (int32_t i : indices) records.push_back(ScoreRecord{i, key1[i], twoKeys ? key2[i] : 0.0});
            std::stable_sort(records.begin(), records.end(),
                             [](const ScoreRecord& a, const ScoreRecord& b) { return compareScoreRecords(a, b) < 0; });
            std::vector<RankedScore> scratch(2 * static_cast<size_t>(n) + 1);
            sortByScore(indices.data(), n, key1.data(), twoKeys ? key2.data() : nullptr, scratch.data());
            for (int32_t k = 0; k < n; ++k) ASSERT_EQ(indices[k], records[k].index) << n << " " << twoKeys << " " << k;
        }
    }
}

TEST(ProxyChoice, ReadsEveryPositionAndStrengthOnce) {
    RecordedScene scene;
    for (int32_t i = 0; i < 5; ++i) scene.addProxy({1.0 * i, 2, 0});
    scene.addAttractor({0, 0, 0}, 4);
    scene.addAttractor({3, 3, 0}, 2);
    scene.addRepulsor({1, 1, 0}, 7);
    scene.log.clear();
    TOVbase::RuntimeRandom random(3);
    Choice choice(scene, 0.6, random);
    for (const char* object : {"proxy0", "proxy4", "attractor0", "attractor1", "repulsor0"})
        EXPECT_EQ(scene.callsOf(object, "getPosition"), 1u) << object;
}

TEST(NeutralDraw, WithoutGuidesEveryFreeProxyHasEqualOdds) {
    for (int32_t n : {1, 3, 4, 7}) {
        std::vector<int32_t> order;
        std::vector<double> weights(n, 0.0);
        for (int32_t i = 0; i < n; ++i) order.push_back(i);
        std::vector<int32_t> counts(n, 0);
        NeutralDraw draw;
        ASSERT_TRUE(draw.reserve(n));
        for (int32_t v = 0; v <= TOVbase::RuntimeRandom::maxValue; ++v) {
            draw.start(order.data(), n, weights.data());
            TOVbase::RuntimeRandom random(seedForNext(v));
            ++counts[draw.pick(random)];
        }
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(counts[i], 32768.0 / n, 1.0) << n << " proxies, proxy " << i;
    }
}

// Weight sets that the tree path must treat as the plain walk does, for
// every draw value: all entries free, then after some are taken.
struct WeightSet {
    const char* what;
    std::vector<double> weights;  // already in sorted order
    std::vector<std::vector<int32_t>> taken;
};

const WeightSet weightSets[] = {
    {"positive, falling", {3.0, 2.5, 2.5, 1.0, 0.25, -1.0, -4.0}, {{}, {0}, {0, 1}, {3, 4}}},
    {"zeros before the reference weigh 1", {0.0, 0.0, -0.5, -2.0, -2.0, -7.0}, {{}, {2}, {0, 1}}},
    {"zeros after a positive reference", {1.5, 0.0, -0.0, 0.0, -3.0}, {{}, {0}, {1, 2}}},
    {"weights that underflow to 0", {0.0, -700.0, -745.0, -800.0, -1e300}, {{}, {0}, {0, 1}}},
    {"one weight far above the rest", {800.0, 1.0, 0.5, -1.0}, {{}, {0}, {0, 1}}},
    {"a NaN among them", {2.0, 0.0, -1.0, nan}, {{}, {0}, {0, 1, 2}}},
    {"infinite weights", {inf, 1.0, 0.0, -1.0, -inf}, {{}, {4}, {4, 3, 2, 1}}},
    {"only minus infinity left", {0.0, -inf, -inf}, {{}, {0}}},
    {"a long flat run", std::vector<double>(40, -3.25), {{}, {5, 6, 7}, {0}}},
};

TEST(NeutralDraw, EveryDrawPicksWhatThePlainWalkPicks) {
    for (const WeightSet& set : weightSets) {
        const int32_t n = static_cast<int32_t>(set.weights.size());
        // Proxy indices in reverse, so that positions and indices differ.
        std::vector<int32_t> order;
        std::vector<double> byProxy(n);
        for (int32_t k = 0; k < n; ++k) {
            order.push_back(n - 1 - k);
            byProxy[n - 1 - k] = set.weights[k];
        }
        for (const std::vector<int32_t>& taken : set.taken) {
            // The draw values that take the entries of `taken` one by one, as
            // the plain walk maps them.
            std::vector<uint8_t> flags(n, 1);
            std::vector<int32_t> values;
            for (int32_t position : taken) {
                int32_t value = 0;
                while (value <= TOVbase::RuntimeRandom::maxValue &&
                       literalNeutralPick(order, flags.data(), byProxy, value) != order[position])
                    ++value;
                ASSERT_LE(value, TOVbase::RuntimeRandom::maxValue)
                    << set.what << ": no draw takes position " << position;
                values.push_back(value);
                flags[order[position]] = 0;
            }
            NeutralDraw draw;
            ASSERT_TRUE(draw.reserve(n));
            for (int32_t v = 0; v <= TOVbase::RuntimeRandom::maxValue; ++v) {
                draw.start(order.data(), n, byProxy.data());
                for (size_t t = 0; t < taken.size(); ++t) {
                    TOVbase::RuntimeRandom r(seedForNext(values[t]));
                    ASSERT_EQ(draw.pick(r), order[taken[t]]) << set.what;
                }
                TOVbase::RuntimeRandom random(seedForNext(v));
                ASSERT_EQ(draw.pick(random), literalNeutralPick(order, flags.data(), byProxy, v))
                    << set.what << ", " << taken.size() << " taken, draw " << v;
            }
        }
    }
}

// Where the draw comes near the whole sum, the plain walk runs into the
// light tail with what its roundings left of r: only a bound on them tells
// the tree's candidate from the plain pick there.
TEST(NeutralDraw, DrawsNearTheTopOfLongTails) {
    struct Tail {
        const char* what;
        int32_t n;
        double slope;  // weight of position k > 0: -1 - drop - slope * k
        double drop;
    };
    // The last: one entry of weight 1 and a flat tail of 30000 of weight
    // exp(-30), whose every addition to the plain sum rounds the same way:
    // the plain walk for the largest draw stops 30 entries before the end,
    // where the exact sums reach r only at the last entry.
    const Tail tails[] = {{"steep", 20000, 0.01, 0},
                          {"gentle", 20000, 0.0005, 0},
                          {"flat", 5000, 0.0, 0},
                          {"a tail the plain sum rounds", 30001, 0.0, 30}};
    const int32_t values[] = {32767, 32766, 32765, 32760, 32700, 30000, 16384, 1};
    for (const Tail& tail : tails) {
        std::vector<int32_t> order(tail.n);
        std::vector<double> weights(tail.n);
        for (int32_t k = 0; k < tail.n; ++k) {
            order[k] = k;
            weights[k] = k == 0 ? -1.0 : -1.0 - tail.drop - tail.slope * k;
        }
        std::vector<uint8_t> flags(tail.n, 1);
        NeutralDraw draw;
        ASSERT_TRUE(draw.reserve(tail.n));
        draw.start(order.data(), tail.n, weights.data());
        // Pick after pick, each time with the next of the values.
        for (int32_t pick = 0; pick < 40; ++pick) {
            const int32_t v = values[pick % 8];
            const int32_t expected = literalNeutralPick(order, flags.data(), weights, v);
            TOVbase::RuntimeRandom random(seedForNext(v));
            ASSERT_EQ(draw.pick(random), expected) << tail.what << ", pick " << pick << ", draw " << v;
            flags[expected] = 0;
        }
    }
}

}  // namespace
}  // namespace populate_test
