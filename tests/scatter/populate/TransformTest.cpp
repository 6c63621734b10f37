// The placement of one instance: which focus is drawn, the facing, the
// deviation, the transform list with its chance entries, the order in which
// the operations apply, and the draws each makes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "InstanceTransform.h"
#include "PopulateSupport.h"
#include "RandomStep.h"

namespace populate_test {
namespace {

const double pi = 3.141592653589793;

struct Built {
    TOVbase::TransformMatrix matrix;
    double scale = -1;
    int32_t draws = 0;
};

// Builds the placement for proxy 0 of the scene, the generator seeded so.
Built build(RecordedScene& scene, uint32_t seed, const std::vector<RuleSet::TransformEntry>& steps = {},
            bool withHost = true) {
    InstanceTransform transform;
    EXPECT_TRUE(transform.reserve(static_cast<int32_t>(scene.foci.size())));
    transform.readFoci(scene.foci.data(), static_cast<int32_t>(scene.foci.size()));
    std::vector<const RuleSet::TransformEntry*> list;
    for (const RuleSet::TransformEntry& s : steps) list.push_back(&s);
    ScenePoint where;
    scene.proxyHost(0).getPosition(&where.x, &where.y, &where.z);
    where.present = true;
    Built built;
    built.matrix.scale(3, 3, 3);  // overwritten
    TOVbase::RuntimeRandom random(seed);
    transform.build(random, withHost ? &scene.proxyHost(0) : nullptr, where, list.data(),
                    static_cast<int32_t>(list.size()), built.matrix, built.scale);
    built.draws = drawsSince(TOVbase::RuntimeRandom(seed), random);
    return built;
}

// The direction, in degrees, of the content's +Y axis in the proxy's frame.
double facing(const TOVbase::TransformMatrix& m) { return std::atan2(-m.at(0, 1), m.at(1, 1)) * 180 / pi; }

double angleBetween(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::fabs(d);
}

TEST(InstanceTransform, WithoutFociOrListTheIdentityAndNoDraw) {
    RecordedScene scene;
    scene.addProxy({1, 2, 3}, 45);
    const Built b = build(scene, 9);
    EXPECT_TRUE(b.matrix.isIdentity(0));
    EXPECT_EQ(b.scale, 1.0);
    EXPECT_EQ(b.draws, 0);
}

// A strong focus (strength 100: a deviation of at most 1.9 degrees) turns
// the content's +Y axis to it, in the proxy's own frame.
struct FacingCase {
    Place focus;
    double proxyRotation;
    double direction;  // from the proxy (at the origin) to the focus, in the scene
};

const FacingCase facingCases[] = {
    {{0, 10, 0}, 0, 90},
    {{10, 0, 0}, 0, 0},
    {{-5, -5, 2}, 0, -135},
    {{0, 10, 0}, 90, 90},
    {{3, -4, 0}, -30, -53.13010235415598},
    {{0, -1, 0}, 180, -90},
};

TEST(InstanceTransform, OneFocusIsAlwaysTakenAndFaced) {
    for (const FacingCase& c : facingCases) {
        RecordedScene scene;
        scene.addProxy({0, 0, 0}, c.proxyRotation);
        scene.addFocus(c.focus, 100);
        for (uint32_t seed : {1u, 2u, 0xCCFFEEu, 77u}) {
            const Built b = build(scene, seed);
            // The focus draw and the deviation draw.
            EXPECT_EQ(b.draws, 2);
            EXPECT_LT(angleBetween(facing(b.matrix) + 90 + c.proxyRotation, c.direction), 1.9)
                << c.direction << " " << c.proxyRotation << " seed " << seed;
            EXPECT_EQ(b.scale, 1.0);
        }
    }
}

TEST(InstanceTransform, WithoutAHostObjectNoFacingButTheFocusDraw) {
    RecordedScene scene;
    scene.addProxy({0, 0, 0});
    scene.addFocus({0, 10, 0}, 100);
    const Built b = build(scene, 5, {}, false);
    EXPECT_TRUE(b.matrix.isIdentity(0));
    EXPECT_EQ(b.draws, 1);
}

// Two foci and the draw value of the focus choice: which one the instance
// faces. A focus on the proxy weighs 1, one of strength 0 elsewhere 0.
struct FocusChoiceCase {
    const char* what;
    Place first, second;
    double firstStrength, secondStrength;
    int32_t draw;
    int32_t chosen;
};

const FocusChoiceCase focusChoiceCases[] = {
    {"strength 0 elsewhere weighs 0: taken by a draw of 0", {10, 0, 0}, {0, 10, 0}, 0, 100, 0, 0},
    {"strength 0 elsewhere weighs 0: passed by any other", {10, 0, 0}, {0, 10, 0}, 0, 100, 1, 1},
    {"a focus on the proxy weighs 1 whatever its strength", {0, 0, 0}, {0, 10, 0}, 0, 100, 16383, 0},
    {"and the other weighs strength / d^2 = 1", {0, 0, 0}, {0, 10, 0}, 0, 100, 16384, 1},
    {"nearer weighs more: 100/4 against 100/100", {2, 0, 0}, {0, 10, 0}, 100, 100, 31500, 0},
    {"the rest of r goes to the second", {2, 0, 0}, {0, 10, 0}, 100, 100, 31600, 1},
    {"both of strength 0 elsewhere: r is 0, the first is taken", {5, 0, 0}, {0, 5, 0}, 0, 0, 20000, 0},
};

TEST(InstanceTransform, TheFocusDraw) {
    for (const FocusChoiceCase& c : focusChoiceCases) {
        RecordedScene scene;
        scene.addProxy({0, 0, 0});
        scene.addFocus(c.first, c.firstStrength);
        scene.addFocus(c.second, c.secondStrength);
        const uint32_t seed = seedForNext(c.draw);
        const Built b = build(scene, seed);
        // The deviation draw follows; the facing it gives names the focus.
        TOVbase::RuntimeRandom after(seed);
        after.next();
        const Place chosen = c.chosen == 0 ? c.first : c.second;
        const double strength = c.chosen == 0 ? c.firstStrength : c.secondStrength;
        const double deviation = focusDeviation(after, strength);
        const bool onTheProxy = chosen.x == 0 && chosen.y == 0;
        const double angle = (deviation + (onTheProxy ? 0.0 : std::atan2(chosen.y, chosen.x)) - pi / 2) * 180 / pi;
        TOVbase::TransformMatrix expected;
        expected.rotateZ(angle);
        EXPECT_NEAR(b.matrix.at(0, 0), expected.at(0, 0), 1e-12) << c.what;
        EXPECT_NEAR(b.matrix.at(1, 0), expected.at(1, 0), 1e-12) << c.what;
    }
}

TEST(InstanceTransform, Deviation) {
    // Strength 0 (or at most 0.000001, or no number): uniform over a full turn.
    for (double s : {0.0, 0.000001, std::nan("")}) {
        TOVbase::RuntimeRandom lowest(seedForNext(0)), highest(seedForNext(32767));
        EXPECT_EQ(focusDeviation(lowest, s), -pi) << s;
        EXPECT_EQ(focusDeviation(highest, s), randomStepValue(32767, -pi, pi, 0)) << s;
    }
    // A strength s: within 4.09 standard deviations of (pi / 4) / s, the
    // table's reach; a negative strength half a turn away.
    for (double s : {1.0, 10.0, 100.0, -1.0, -10.0}) {
        const double sd = (pi / 4) / std::fabs(s);
        double widest = 0;
        for (int32_t v = 0; v <= 32767; v += 251) {
            TOVbase::RuntimeRandom r(seedForNext(v));
            const double d = focusDeviation(r, s);
            const double off = s > 0 ? std::fabs(d) : pi - std::fabs(d);
            EXPECT_LE(off, 4.09 * sd + 1e-12) << s << " " << v;
            if (off > widest) widest = off;
        }
        EXPECT_GT(widest, std::fmin(pi, 1.5 * sd)) << "the spread follows the strength: " << s;
    }
}

// The transform list: chance entries switch the entries after them; a
// disabled entry draws nothing. Each case gives the draw of the first chance
// entry and what follows.
struct ListCase {
    const char* what;
    std::vector<RuleSet::TransformEntry> steps;
    int32_t firstDraw;
    int32_t draws;
    double scale;
    double x;  // where the origin goes
};

const ListCase listCases[] = {
    {"chance 50 by a draw below half: on", {{1, 50, 0, 0}, {4, 2, 2, 0}}, 16383, 2, 1.0, 2.0},
    {"chance 50 by a draw above half: off, no draw", {{1, 50, 0, 0}, {4, 2, 2, 0}}, 16384, 1, 1.0, 0.0},
    {"chance 100 always on", {{1, 100, 0, 0}, {4, 2, 2, 0}}, 32767, 2, 1.0, 2.0},
    {"chance 0 on only for exactly 0", {{1, 0, 0, 0}, {4, 2, 2, 0}}, 0, 2, 1.0, 2.0},
    {"chance 0 off for anything else", {{1, 0, 0, 0}, {4, 2, 2, 0}}, 1, 1, 1.0, 0.0},
    {"a later chance entry switches on again",
     {{1, 0, 0, 0}, {2, 2, 2, 0}, {1, 100, 0, 0}, {4, 3, 3, 0}},
     1,
     3,
     1.0,
     3.0},
    {"a translation before a scale is scaled by it", {{4, 1, 1, 0}, {2, 2, 2, 0}}, 5, 2, 2.0, 2.0},
    {"a scale before a translation is not", {{2, 2, 2, 0}, {4, 1, 1, 0}}, 5, 2, 2.0, 1.0},
    {"scales multiply", {{2, 2, 2, 0}, {2, 1.5, 1.5, 0}}, 5, 2, 3.0, 0.0},
    {"an unknown type draws and does nothing", {{9, 1, 5, 0}, {4, 1, 1, 0}}, 5, 2, 1.0, 1.0},
    {"a bound that is no number: the draw, no effect", {{4, std::nan(""), 1, 0}, {4, 1, 1, 0}}, 5, 2, 1.0, 1.0},
};

TEST(InstanceTransform, TheTransformList) {
    for (const ListCase& c : listCases) {
        RecordedScene scene;
        scene.addProxy({0, 0, 0});
        const Built b = build(scene, seedForNext(c.firstDraw), c.steps);
        EXPECT_EQ(b.draws, c.draws) << c.what;
        EXPECT_EQ(b.scale, c.scale) << c.what;
        double x = 0, y = 0, z = 0;
        b.matrix.transformPoint(x, y, z);
        EXPECT_NEAR(x, c.x, 1e-15) << c.what;
    }
}

TEST(InstanceTransform, TheChanceGateOverManyDraws) {
    // [chance 50, scale 1 to 2 step 0.5, chance 100, translate X 3]: the
    // scale applies about half the time, drawing 1, 1.5 or 2; the
    // translation always moves the origin by 3, since it applies after the
    // scale listed before it.
    const std::vector<RuleSet::TransformEntry> steps = {{1, 50, 0, 0}, {2, 1, 2, 0.5}, {1, 100, 0, 0}, {4, 3, 3, 0}};
    RecordedScene scene;
    scene.addProxy({0, 0, 0});
    int32_t scaled = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        const Built b = build(scene, seed * 2654435761u, steps);
        EXPECT_TRUE(b.scale == 1.0 || b.scale == 1.5 || b.scale == 2.0) << b.scale;
        EXPECT_TRUE(b.draws == 4 || (b.draws == 3 && b.scale == 1.0)) << b.draws;
        double x = 0, y = 0, z = 0;
        b.matrix.transformPoint(x, y, z);
        EXPECT_EQ(x, 3.0);
        if (b.draws == 4) ++scaled;
    }
    EXPECT_NEAR(scaled, 1000, 100);
}

}  // namespace
}  // namespace populate_test
