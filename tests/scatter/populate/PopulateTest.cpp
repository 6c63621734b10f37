// From the choice to the last placement: the quota roulette, what proxies
// left empty receive, templates that are not usable, the progress steps, a
// host object gone in between, the independence of the streams, and a host
// that draws from the runtime's own generator meanwhile.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "PopulateSupport.h"
#include "Populator.h"
#include "RecordingProgress.h"
#include "StubObjects.h"

namespace populate_test {
namespace {

// One populate run made straight on the Populator, with no rule set object in between. Tests add
// templates, guides and steps first, then call populate() and read the results from the host
// objects. usable and usableShares run in parallel and leave out templates that are not usable,
// while percentSum counts every share.
struct Populated {
    RecordedScene scene;
    std::vector<std::unique_ptr<testhost::RecordingTemplate>> templates;
    std::vector<TOVscatter::Template*> usable;
    std::vector<double> usableShares;
    double percentSum = 0;
    std::vector<RuleSet::TransformEntry> steps;
    TOVscatter::RuleSet::ProgressCallback* progress = nullptr;

    // Proxies stand 3 apart in x with y cycling through 0, 1, 2, so proxy 4 is at (12, 1, 0) with
    // rotation 40.
    explicit Populated(int32_t proxies) {
        for (int32_t i = 0; i < proxies; ++i) scene.addProxy({3.0 * i, 1.0 * (i % 3), 0}, 10.0 * i);
    }
    testhost::RecordingTemplate* addTemplate(double share, bool isUsable = true) {
        // The number given to the template starts at 1, but contents() reports its index, which
        // starts at 0.
        templates.push_back(std::make_unique<testhost::RecordingTemplate>(static_cast<uint32_t>(templates.size() + 1)));
        templates.back()->usable = isUsable;
        // Added for unusable templates too: shares 0.6 and 0.4 with neither usable still sum to 1,
        // though usable stays empty.
        percentSum += share;
        if (isUsable) {
            usable.push_back(templates.back().get());
            usableShares.push_back(share);
        }
        return templates.back().get();
    }
    // The result holds pointers into this object's vectors, so adding a proxy, guide, template or
    // step afterwards can leave it dangling. stepPointers is rebuilt on each call because steps
    // may have grown and moved.
    Populator::Scene view() {
        stepPointers.clear();
        for (const RuleSet::TransformEntry& s : steps) stepPointers.push_back(&s);
        Populator::Scene v;
        v.proxies = scene.proxies.data();
        v.proxyCount = static_cast<int32_t>(scene.proxies.size());
        v.attractors = scene.attractors.data();
        v.attractorCount = static_cast<int32_t>(scene.attractors.size());
        v.repulsors = scene.repulsors.data();
        v.repulsorCount = static_cast<int32_t>(scene.repulsors.size());
        v.focuses = scene.foci.data();
        v.focusCount = static_cast<int32_t>(scene.foci.size());
        v.percentSum = percentSum;
        v.templates = usable.data();
        v.shares = usableShares.data();
        v.templateCount = static_cast<int32_t>(usable.size());
        v.steps = stepPointers.data();
        v.stepCount = static_cast<int32_t>(stepPointers.size());
        v.progress = &progress;
        return v;
    }
    int32_t populate(uint32_t seed) {
        Populator populator;
        const Populator::Scene v = view();
        EXPECT_TRUE(populator.reserve(v));
        // The seed with these bits flipped goes to run both as a generator and as a plain number.
        // Seed 0xCCFFEE therefore starts from state 0, and seed 0 from 0xCCFFEE.
        const uint32_t s0 = seed ^ 0xCCFFEEu;
        TOVbase::RuntimeRandom random(s0);
        populator.run(v, random, s0);
        return populator.emptyCount();
    }
    // The template each proxy was given (-1 for none), by its number.
    std::vector<int32_t> contents() const {
        std::vector<int32_t> out;
        for (const auto& host : scene.proxyHosts) {
            int32_t found = -1;
            for (size_t t = 0; t < templates.size(); ++t)
                if (host->lastContent == templates[t].get()) found = static_cast<int32_t>(t);
            out.push_back(found);
        }
        return out;
    }
    std::vector<int32_t> countPerTemplate() const {
        std::vector<int32_t> counts(templates.size(), 0);
        for (int32_t c : contents())
            if (c >= 0) ++counts[c];
        return counts;
    }

private:
    // A member rather than a local of view(), since the returned scene points into it.
    std::vector<const RuleSet::TransformEntry*> stepPointers;
};

const std::array<double, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(Populate, OneTemplateOfShareOneFillsEveryProxy) {
    Populated run(4);
    run.addTemplate(1.0);
    run.steps = {{3, 0, 360, 0}};
    EXPECT_EQ(run.populate(7), 0);
    EXPECT_EQ(run.contents(), (std::vector<int32_t>{0, 0, 0, 0}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.scene.callsOf("proxy" + std::to_string(i), "setContent"), 1u);
        EXPECT_NE(run.scene.proxyHost(i).lastTransform, identity) << "each was turned by its own draw";
    }
}

// The roulette: template j's weight starts at its share times N / M and
// each pick lowers it and the total by 1 / M.
struct RouletteCase {
    const char* what;
    int32_t proxies;
    std::vector<double> shares;
    std::vector<int32_t> counts;
};

// Each share times the proxy count is a whole number here, as 0.2 * 25 = 5 and 0.8 * 25 = 20, so
// the counts are the same for every seed, whichever proxies the templates land on.
const RouletteCase rouletteCases[] = {
    {"two halves over 10 proxies: 5 each", 10, {0.5, 0.5}, {5, 5}},
    {"0.3 over 10: 3 filled", 10, {0.3}, {3}},
    {"quarters over 40", 40, {0.25, 0.25, 0.25, 0.25}, {10, 10, 10, 10}},
    {"a fifth and four fifths over 25", 25, {0.2, 0.8}, {5, 20}},
    {"shares summing to 0 fill nothing", 6, {0.0, 0.0}, {0, 0}},
};

TEST(Populate, QuotaRoulette) {
    for (const RouletteCase& c : rouletteCases) {
        // 0xCCFFEE cancels the mask in populate() and starts the generator at state 0.
        for (uint32_t seed : {0u, 1u, 0xCCFFEEu, 31337u}) {
            Populated run(c.proxies);
            for (double share : c.shares) run.addTemplate(share);
            run.populate(seed);
            EXPECT_EQ(run.countPerTemplate(), c.counts) << c.what << ", seed " << seed;
        }
    }
}

TEST(Populate, EmptyProxiesGetTheLastPlacementOrTheIdentity) {
    Populated run(10);
    run.addTemplate(0.3);
    run.steps = {{2, 1, 3, 0}, {4, -5, 5, 0}};
    // 0.3 of 10 fills 3 proxies and leaves 7 empty.
    EXPECT_EQ(run.populate(12), 7);
    // The loop goes in placement order and carries the values of the last filled proxy along. Were
    // proxies 2 and 5 the first ones filled, 0 and 1 would have to hold the identity and scale 1,
    // and 3 and 4 what proxy 2 got.
    std::array<double, 16> last = identity;
    double lastScale = 1.0;
    for (size_t i = 0; i < 10; ++i) {
        const testhost::RecordingProxyHost& host = run.scene.proxyHost(i);
        if (host.lastContent) {
            last = host.lastTransform;
            lastScale = host.lastScale;
            continue;
        }
        EXPECT_EQ(host.lastTransform, last) << i;
        EXPECT_EQ(host.lastScale, lastScale) << i;
    }
}

TEST(Populate, TemplatesThatAreNotUsableLeaveEveryProxyEmpty) {
    Populated run(5);
    run.addTemplate(0.6, false);
    run.addTemplate(0.4, false);
    run.steps = {{2, 2, 2, 0}};
    run.scene.addFocus({1, 1, 0}, 10);
    EXPECT_EQ(run.populate(3), 0) << "the shares still count: every proxy is chosen";
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.scene.proxyHost(i).lastContent, nullptr);
        EXPECT_EQ(run.scene.proxyHost(i).lastTransform, identity) << "stream B is not used";
        EXPECT_EQ(run.scene.proxyHost(i).lastScale, 1.0);
    }
    // Not even the rotation is asked for, although there are a focus and a step that could be
    // applied.
    EXPECT_EQ(run.scene.callsOf("proxy0", "getRotation"), 0u);
}

TEST(Populate, AStepAfterEveryPlacement) {
    Populated run(3);
    run.addTemplate(0.5);
    testhost::RecordingProgress progress(&run.scene.log, "progress");
    run.progress = &progress;
    run.populate(1);
    std::vector<std::string> seen;
    // Scene and progress share one log, which makes their relative order visible. setContent is
    // cut at its bracket because its arguments are not compared here; progress entries are kept
    // whole.
    for (const std::string& call : run.scene.log.calls)
        if (call.find(".setContent(") != std::string::npos)
            seen.push_back(call.substr(0, call.find('(')));
        else if (call.find("progress.") == 0)
            seen.push_back(call);
    std::vector<std::string> expected;
    // 0.5 of 3 is 1.5, so at least one proxy stays empty, and it still gets its setContent and its
    // step.
    for (int32_t i = 0; i < 3; ++i) {
        expected.push_back("proxy" + std::to_string(i) + ".setContent");
        expected.push_back(progress.entry("progress", 1, 3, i, "Populating"));
    }
    EXPECT_EQ(seen, expected);
}

TEST(Populate, AProxyWhoseHostObjectWentGetsNothingButItsDrawsAndStep) {
    // The host drops proxy 2's host object while proxy 1 is reported.
    Populated reference(4), run(4);
    for (Populated* r : {&reference, &run}) {
        r->addTemplate(1.0);
        r->steps = {{3, 0, 90, 0}};
    }
    testhost::RecordingProgress progress(&run.scene.log, "progress");
    // Index 1 is reported after proxy 1 is placed and before proxy 2 has its turn. Only the link
    // is cut: the host object itself stays in the scene, with its entries in the log.
    progress.onReport = [&](int32_t, int32_t, int32_t index) {
        if (index == 1) run.scene.proxyObjects[2]->setHostObject(nullptr);
    };
    run.progress = &progress;
    reference.populate(4);
    run.populate(4);
    EXPECT_EQ(run.scene.callsOf("proxy2", "setContent"), 0u);
    EXPECT_EQ(run.scene.log.startingWith("progress.").size(), 4u);
    // Proxy 3 gets what it would have had: the draws of proxy 2 were made.
    EXPECT_EQ(run.scene.proxyHost(3).lastTransform, reference.scene.proxyHost(3).lastTransform);
}

TEST(Populate, AnotherTransformChangesTransformsButNotTemplates) {
    Populated plain(30), more(30);
    for (Populated* r : {&plain, &more}) {
        r->addTemplate(0.3);
        r->addTemplate(0.5);
        r->steps = {{3, 0, 360, 0}};
    }
    // One more step takes more values for each placement. If the templates were drawn from the
    // same stream, the picks after the first placement would shift.
    more.steps.push_back({2, 0.5, 1.5, 0});
    plain.populate(99);
    more.populate(99);
    EXPECT_EQ(plain.contents(), more.contents());
    // This needs seed 99 to fill proxy 0: left empty, with nothing placed before it, it would have
    // scale 1 in both runs.
    EXPECT_NE(plain.scene.proxyHost(0).lastScale, more.scene.proxyHost(0).lastScale);
}

TEST(Populate, TheSameSeedRepeatsWhateverTheHostDrawsMeanwhile) {
    Populated quiet(12), busy(12), other(12);
    for (Populated* r : {&quiet, &busy, &other}) {
        r->addTemplate(0.4);
        r->addTemplate(0.35);
        r->scene.addAttractor({9, 1, 0}, 20);
        r->scene.addFocus({0, 5, 0}, 3);
        r->steps = {{1, 60, 0, 0}, {2, 1, 2, 0.25}, {4, -2, 2, 0}};
    }
    // A host that seeds and draws the runtime's generator in every report.
    testhost::RecordingProgress progress;
    progress.onReport = [](int32_t, int32_t, int32_t index) {
        // Would disturb the placements if they drew from rand() instead of the generator object
        // handed to run.
        std::srand(static_cast<unsigned>(index));
        for (int i = 0; i < 5; ++i) (void)std::rand();
    };
    busy.progress = &progress;
    quiet.populate(2024);
    busy.populate(2024);
    other.populate(2025);
    for (size_t i = 0; i < 12; ++i) {
        // Each run owns its template objects, so their addresses cannot be compared across runs;
        // contents() below compares them by index.
        EXPECT_EQ(quiet.scene.proxyHost(i).lastContent == nullptr, busy.scene.proxyHost(i).lastContent == nullptr);
        EXPECT_EQ(quiet.scene.proxyHost(i).lastTransform, busy.scene.proxyHost(i).lastTransform) << i;
        EXPECT_EQ(quiet.scene.proxyHost(i).lastScale, busy.scene.proxyHost(i).lastScale) << i;
    }
    EXPECT_EQ(quiet.contents(), busy.contents());
    // One differing proxy is enough, since some may match, such as those left empty ahead of the
    // first placement.
    bool differs = false;
    for (size_t i = 0; i < 12; ++i)
        differs |= quiet.scene.proxyHost(i).lastTransform != other.scene.proxyHost(i).lastTransform;
    EXPECT_TRUE(differs) << "another seed gives another result";
}

}  // namespace
}  // namespace populate_test
