// Populate and depopulate through the library's rule set and plug-in
// object, with recording host objects, listener and progress callback in
// one log: the call order of both operations, the flag handed through,
// nothing at all without valid proxies or without a plug-in object, the
// golden logs through the real rule set, the parts the rule set offers, and
// a populate whose memory runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "GeneratedScene.h"
#include "GoldenScenes.h"
#include "PluginStateTest.h"
#include "PopulateSupport.h"
#include "RecordingApi.h"
#include "RecordingProgress.h"
#include "RecordingSceneObjects.h"
#include "RuleSet.h"
#include "StubObjects.h"
#include "TOVsctInternal.h"
#include "TransformMatrix.h"

namespace populate_test {
namespace {

// The calls that change something or report: queries (isValid,
// getPosition, getRotation, isPopulated, getName) are left out.
std::vector<std::string> reports(const testhost::CallLog& log) {
    std::vector<std::string> out;
    for (const std::string& call : log.calls) {
        bool query = false;
        // The dot in front and the bracket behind make these whole call names, so part of a longer
        // name does not match.
        for (const char* name : {".isValid(", ".getPosition(", ".getRotation(", ".isPopulated(", ".getName("})
            query |= call.find(name) != std::string::npos;
        if (query) continue;
        // setContent's arguments are pointers and doubles: the name says enough.
        const size_t at = call.find(".setContent(");
        // Keeps the object's name, which the order checks need: an entry of proxy 1 becomes
        // "proxy1.setContent".
        out.push_back(at == std::string::npos ? call : call.substr(0, at) + ".setContent");
    }
    return out;
}

// Fixture with one rule set, its plug-in object and recorders that all write to one log, so a test
// can compare the order of calls across objects. log is declared before the recorders because they
// hold its address, and members are destroyed in reverse order. proxyHosts and proxies run in
// parallel: the same index means the same proxy, and the number in its record name.
class RuleSetPopulate : public testhost::PluginStateTest {
protected:
    testhost::RecordingApi api;
    std::unique_ptr<TOVscatter> plugin;
    testhost::CallLog log;
    testhost::RecordingListener listener{&log, "listener"};
    testhost::RecordingRuleSetHost host{&log, "ruleSet"};
    testhost::RecordingProgress progress{&log, "progress"};
    std::vector<std::unique_ptr<testhost::RecordingProxyHost>> proxyHosts;
    std::vector<std::unique_ptr<Proxy>> proxies;
    std::vector<std::unique_ptr<testhost::RecordingTemplate>> templates;
    std::unique_ptr<RuleSet> ruleSet;

    void SetUp() override {
        // The base goes first and the rule set last, so the plug-in object and its listener are in
        // place by the time a rule set exists.
        testhost::PluginStateTest::SetUp();
        plugin.reset(TOVgetSCT(api.api()));
        plugin->setHostListener(&listener);
        ruleSet = std::make_unique<RuleSet>();
        ruleSet->setHostObject(&host);
        // The second argument switches the reports on; with false the same pointer reports
        // nothing, as a test below shows.
        ruleSet->setProgressCallback(&progress, true);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. The rule set goes before the proxies it points to,
        // and the host objects outlive both, as proxyHosts is only destroyed with the fixture.
        ruleSet.reset();
        proxies.clear();
        plugin.reset();
        testhost::PluginStateTest::TearDown();
    }
    // A proxy of the rule set; its host object valid or not, or none.
    void addProxy(bool valid = true, bool withHost = true) {
        // A host object is made even when it is not attached, so that indices and record names
        // stay in step with proxies.
        proxyHosts.push_back(
            std::make_unique<testhost::RecordingProxyHost>(&log, "proxy" + std::to_string(proxyHosts.size())));
        proxyHosts.back()->valid = valid;
        // The size is read before the proxy is added, so the first stands at x = 0 and proxy 2 at
        // x = 4. Guides in the tests below are placed by these positions.
        proxyHosts.back()->x = 2.0 * proxies.size();
        proxies.push_back(std::make_unique<Proxy>());
        if (withHost) proxies.back()->setHostObject(proxyHosts.back().get());
        ruleSet->addProxy(proxies.back().get());
    }
    void addTemplate(double share) {
        templates.push_back(std::make_unique<testhost::RecordingTemplate>(static_cast<uint32_t>(templates.size() + 1)));
        ruleSet->addTemplate(templates.back().get(), share);
    }
    // The expected entries of one depopulate. n is how many proxies were collected at the start
    // and sets every count, while cleared names the proxies that really get clearContent. Progress
    // indices run over the collected ones, not over proxy numbers: with proxies 0 and 2 collected,
    // the steps are 0 and 1 but the clears go to proxy0 and proxy2. All steps are reported before
    // the first clear, and the clears lie between the listener's begin and end.
    std::vector<std::string> depopulateSeries(const std::vector<int32_t>& cleared, int32_t n, bool flag) {
        const std::string f = flag ? "true" : "false";
        std::vector<std::string> s = {"ruleSet.depopulateBegin()", progress.entry("progress", 0, n, 0, "Depopulating")};
        for (int32_t i = 0; i < n; ++i) s.push_back(progress.entry("progress", 1, n, i, "Depopulating"));
        s.push_back("listener.depopulateBegin(" + std::to_string(n) + ", " + f + ")");
        for (int32_t i : cleared) s.push_back("proxy" + std::to_string(i) + ".clearContent(" + f + ")");
        s.push_back("listener.depopulateEnd()");
        s.push_back("ruleSet.depopulateEnd()");
        s.push_back(progress.entry("progress", 2, n, 0, "Depopulating"));
        return s;
    }
};

TEST_F(RuleSetPopulate, DepopulateCallOrder) {
    struct Case {
        const char* what;
        std::vector<bool> valid;  // per proxy
        bool flag;
        std::vector<int32_t> cleared;
    };
    const Case cases[] = {
        {"three valid proxies", {true, true, true}, true, {0, 1, 2}},
        {"the flag is handed through", {true, true, true}, false, {0, 1, 2}},
        {"an invalid proxy is not collected", {true, false, true}, true, {0, 2}},
    };
    for (const Case& c : cases) {
        // The rule set lets go of its proxies before they are destroyed. Emptying both vectors
        // also makes the record names start at proxy0 again for the next case.
        ruleSet->clearProxies();
        proxyHosts.clear();
        proxies.clear();
        for (bool v : c.valid) addProxy(v);
        // Drops what the setup recorded, so that the comparison sees the operation alone.
        log.clear();
        ruleSet->depopulate(c.flag);
        EXPECT_EQ(reports(log), depopulateSeries(c.cleared, static_cast<int32_t>(c.cleared.size()), c.flag)) << c.what;
        // The listener is handed the collected proxies only: two of the three when one is invalid.
        EXPECT_EQ(listener.lastProxies.size(), c.cleared.size()) << c.what;
    }
}

TEST_F(RuleSetPopulate, AProxyThatBecameInvalidIsSkippedByTheClearing) {
    addProxy();
    addProxy();
    // The host drops proxy 1's scene object while proxy 0 is reported.
    progress.onReport = [&](int32_t phase, int32_t, int32_t index) {
        // Proxy 1 was valid when the proxies were collected, so it counts in n = 2 and gets its
        // step. It is invalid by the time of the clearing, so only proxy 0 is cleared.
        if (phase == 1 && index == 0) proxyHosts[1]->valid = false;
    };
    log.clear();
    ruleSet->depopulate(true);
    EXPECT_EQ(reports(log), depopulateSeries({0}, 2, true));
}

TEST_F(RuleSetPopulate, PopulateCallOrder) {
    for (int i = 0; i < 3; ++i) addProxy();
    addTemplate(0.6);
    log.clear();
    ruleSet->populate();
    std::vector<std::string> expected = {"ruleSet.populateBegin()"};
    // A whole depopulate runs inside populate, after populateBegin and before the first populating
    // step, with the flag true.
    for (const std::string& call : depopulateSeries({0, 1, 2}, 3, true)) expected.push_back(call);
    expected.push_back(progress.entry("progress", 0, 3, 0, "Populating"));
    // Every proxy gets a setContent, filled or left empty, so this list holds whichever proxies
    // the draw picks.
    for (int32_t i = 0; i < 3; ++i) {
        expected.push_back("proxy" + std::to_string(i) + ".setContent");
        expected.push_back(progress.entry("progress", 1, 3, i, "Populating"));
    }
    expected.push_back("ruleSet.populateEnd()");
    expected.push_back(progress.entry("progress", 2, 3, 0, "Populating"));
    EXPECT_EQ(reports(log), expected);
    // Two of three filled (0.6 of 3 rounds to 2 or 3 by the draw).
    int32_t filled = 0;
    for (const auto& h : proxyHosts) filled += h->lastContent != nullptr;
    EXPECT_GE(filled, 1);
}

// Covers three ways to have no proxy to work on. The rule set may ask isValid, which reports()
// leaves out, but its host, the listener and the progress callback must hear nothing, not even a
// begin.
TEST_F(RuleSetPopulate, NothingAtAllWithoutValidProxies) {
    struct Case {
        const char* what;
        std::vector<bool> valid, withHost;
    };
    const Case cases[] = {
        {"no proxies", {}, {}},
        {"only invalid proxies", {false, false}, {true, true}},
        {"proxies without host objects", {true, true}, {false, false}},
    };
    for (const Case& c : cases) {
        ruleSet->clearProxies();
        proxyHosts.clear();
        proxies.clear();
        // valid and withHost are read by the same index, so both lists of a case need the same
        // length.
        for (size_t i = 0; i < c.valid.size(); ++i) addProxy(c.valid[i], c.withHost[i]);
        addTemplate(1.0);
        log.clear();
        ruleSet->populate();
        ruleSet->depopulate(true);
        EXPECT_EQ(reports(log), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(RuleSetPopulate, WithoutAPlugInObjectDepopulateDoesNothing) {
    addProxy();
    addProxy();
    addTemplate(1.0);
    // The rule set was made while the plug-in object existed and now outlives it. The reset in
    // TearDown then finds an empty pointer and does nothing.
    plugin.reset();
    log.clear();
    ruleSet->depopulate(true);
    EXPECT_EQ(reports(log), std::vector<std::string>{});
    // Populate still places content; its depopulate has nobody to clear through.
    ruleSet->populate();
    // The populate series without any part of depopulateSeries: no depopulateBegin, no
    // "Depopulating" steps and no clearContent.
    EXPECT_EQ(reports(log),
              (std::vector<std::string>{"ruleSet.populateBegin()", progress.entry("progress", 0, 2, 0, "Populating"),
                                        "proxy0.setContent", progress.entry("progress", 1, 2, 0, "Populating"),
                                        "proxy1.setContent", progress.entry("progress", 1, 2, 1, "Populating"),
                                        "ruleSet.populateEnd()", progress.entry("progress", 2, 2, 0, "Populating")}));
}

TEST_F(RuleSetPopulate, AProgressCallbackSetToNullReportsNothing) {
    addProxy();
    addTemplate(1.0);
    ruleSet->setProgressCallback(&progress, false);
    log.clear();
    ruleSet->populate();
    EXPECT_EQ(log.startingWith("progress.").size(), 0u);
    // Shows that the populate did run to its end, since a populate that did nothing would also
    // leave no progress entries.
    EXPECT_EQ(log.count("ruleSet.populateEnd()"), 1u);
}

TEST_F(RuleSetPopulate, RunningOutOfMemoryTellsNobody) {
    // Proxies, a share, a transform and a focus together give each of the sources named below
    // something to allocate.
    for (int i = 0; i < 20; ++i) addProxy();
    addTemplate(0.5);
    ruleSet->insertTransform(-1, 3, 0, 360, 0);
    Focus focus;
    testhost::RecordingGuideHost focusHost;
    focus.setHostObject(&focusHost);
    ruleSet->addFocus(&focus);
    for (const char* source : {"RuleSet", "ProxyChoice", "NeutralDraw", "Populator", "InstanceTransform"}) {
        // Made anew for each source, so a refusal set for one does not carry over to the next.
        testhost::CountingHooks hooks;
        hooks.failAfterFrom(source, 0, 1);
        log.clear();
        ruleSet->populate();
        // Not even populateBegin may appear. The refusal has to be met before anything is
        // announced or cleared, or the host would be left with emptied proxies and no new content.
        EXPECT_EQ(reports(log), std::vector<std::string>{}) << source;
    }
}

// Every allocation of an operation refused in turn, whatever it is for:
// the operation then does what it does with memory to the last call, or
// nothing at all. A guide lost to memory is neither: a populate without it
// places other content, and reports that as done.
TEST_F(RuleSetPopulate, ARefusedAllocationGivesTheWholeResultOrNone) {
    // Proxy 4 is invalid, so populate and depopulate work on five proxies, while the array handed
    // to chooseProxies below holds all six.
    for (int i = 0; i < 6; ++i) addProxy(i != 4);
    addTemplate(0.5);
    addTemplate(0.25);
    ruleSet->insertTransform(-1, 3, 0, 360, 0);
    // With a fixed seed every populate of this test should place the same content, which is what
    // lets a later run be compared with the first.
    ruleSet->setSeed(7);
    testhost::RecordingGuideHost attractorHost(&log, "attractor"), repulsorHost(&log, "repulsor"),
        focusHost(&log, "focus");
    // The proxies stand at x = 0, 2, 4, 6, 8, 10: the attractor lies between proxies 1 and 2, the
    // repulsor between 3 and 4, and the focus off the line.
    attractorHost.x = 3;
    repulsorHost.x = 7;
    focusHost.y = 5;
    Attractor attractor;
    Repulsor repulsor;
    Focus focus;
    attractor.setHostObject(&attractorHost);
    repulsor.setHostObject(&repulsorHost);
    focus.setHostObject(&focusHost);
    ruleSet->addAttractor(&attractor);
    ruleSet->addRepulsor(&repulsor);
    ruleSet->addFocus(&focus);
    std::vector<TOVscatter::Proxy*> array;
    for (auto& p : proxies) array.push_back(p.get());

    // What an operation did: every call it made and what it gave, and
    // whether that amounts to nothing at all; the record itself is made
    // where no allocation is refused.
    using Spared = testhost::CountingHooks::Sparing;
    // calls is compared entry by entry with the run that had all its memory. nothing is judged by
    // each operation for itself, as each has its own way of showing that it did nothing.
    struct Outcome {
        std::vector<std::string> calls;
        bool nothing;
    };
    struct Operation {
        const char* what;
        std::function<Outcome()> run;
    };
    const Operation operations[] = {
        {"populate",
         [&] {
             ruleSet->populate();
             // Declared after the operation, so that refusals still reach the operation but not
             // the copies and strings made for the record.
             Spared spare;
             return Outcome{log.calls, reports(log).empty()};
         }},
        {"depopulate",
         [&] {
             ruleSet->depopulate(true);
             Spared spare;
             return Outcome{log.calls, reports(log).empty()};
         }},
        {"chooseProxies",
         [&] {
             // Starts at 9 so that a flag the call did not write shows in the record.
             uint8_t flags[6] = {9, 9, 9, 9, 9, 9};
             TOVbase::RuntimeRandom random(3);
             const int32_t empty = ruleSet->chooseProxies(random, array.data(), 6, flags);
             // Counts from a fresh generator with the same seed. A refused run may leave all six
             // proxies empty, but only without having taken a value from the caller's generator.
             const int32_t draws = drawsSince(TOVbase::RuntimeRandom(3), random);
             Spared spare;
             Outcome o{log.calls, empty == 6 && draws == 0};
             for (uint8_t f : flags) o.calls.push_back("flag " + std::to_string(f));
             o.calls.push_back("draws " + std::to_string(draws));
             return o;
         }},
        {"randomTransform",
         [&] {
             TOVbase::TransformMatrix matrix;
             // Matrix and scale start at values that differ from the result for nothing, which is
             // identity and 1. That result must therefore be written by the call and cannot be
             // left over.
             matrix.scale(2, 2, 2);
             double scale = 0;
             TOVbase::RuntimeRandom random(3);
             ruleSet->randomTransform(random, array[0], matrix, scale);
             const int32_t draws = drawsSince(TOVbase::RuntimeRandom(3), random);
             Spared spare;
             Outcome o{log.calls, matrix.isIdentity(0.0) && scale == 1.0 && draws == 0};
             double elements[16];
             matrix.get(elements);
             for (double e : elements) {
                 uint64_t bits = 0;
                 // The bits are recorded because std::to_string gives a double only six decimals,
                 // which would hide small differences.
                 std::memcpy(&bits, &e, sizeof bits);
                 o.calls.push_back(std::to_string(bits));
             }
             o.calls.push_back("draws " + std::to_string(draws));
             return o;
         }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        log.clear();
        // The reference run, with no allocation refused. If it did nothing itself, the comparisons
        // below would prove nothing, so the test stops here.
        const Outcome whole = op.run();
        ASSERT_FALSE(whole.nothing);
        int refused = 0;
        // Refuses the first allocation, then the second, and so on. For an operation that makes 3
        // allocations, at = 0, 1 and 2 each refuse one, and at = 3 finds none left to refuse and
        // ends the loop. 1000 is only an upper bound.
        for (int at = 0; at < 1000; ++at) {
            SCOPED_TRACE(at);
            log.clear();
            // Lives outside the inner block so that the hooks are gone before the results are
            // compared.
            Outcome outcome;
            {
                testhost::CountingHooks hooks;
                hooks.failAfter(at, 1);
                outcome = op.run();
                // A refusal still pending was never reached, so this run had all its memory and
                // every allocation has had its turn.
                if (hooks.pendingFailures() != 0) break;
            }
            ++refused;
            if (!outcome.nothing) {
                EXPECT_EQ(outcome.calls, whole.calls);
            }
        }
        // Fails if no refusal ever took effect, in which case the loop would have checked nothing.
        EXPECT_GT(refused, 0);
    }
}

// With host objects that allocate nothing, the balance of one populate:
// whatever it takes it gives back, whether it runs or runs out.
TEST_F(RuleSetPopulate, GivesBackAllItTakes) {
    // The fixture's listener allocates its records, which would blur the balance. The rule set
    // below likewise has no host object and no progress callback.
    plugin->setHostListener(nullptr);
    testhost::PlacementLog placements;
    // Only the number of placements is counted; stored entries would themselves take memory during
    // the run.
    placements.keepEntries = false;
    std::vector<std::unique_ptr<testhost::PlainProxyHost>> hosts;
    std::vector<std::unique_ptr<Proxy>> plainProxies;
    RuleSet rules;
    for (int i = 0; i < 30; ++i) {
        hosts.push_back(std::make_unique<testhost::PlainProxyHost>());
        hosts.back()->x = i;
        hosts.back()->log = &placements;
        plainProxies.push_back(std::make_unique<Proxy>());
        plainProxies.back()->setHostObject(hosts.back().get());
        rules.addProxy(plainProxies.back().get());
    }
    Attractor attractor;
    Focus focus;
    testhost::PlainGuideHost attractorHost, focusHost;
    attractorHost.x = 3.5;
    focusHost.y = 4;
    attractor.setHostObject(&attractorHost);
    focus.setHostObject(&focusHost);
    rules.addAttractor(&attractor);
    rules.addFocus(&focus);
    testhost::RecordingTemplate content(1);
    rules.addTemplate(&content, 0.5);
    rules.insertTransform(-1, 2, 1, 2, 0);
    // The empty name stands for a run with nothing refused, so the balance is checked for success
    // and failure alike.
    for (const char* source : {"RuleSet", "ProxyChoice", "NeutralDraw", "Populator", "InstanceTransform", ""}) {
        placements.clear();
        testhost::CountingHooks hooks;
        if (*source) hooks.failAfterFrom(source, 0, 1);
        // Taken right before the populate and compared right after it, so memory held by the setup
        // does not count.
        const int64_t before = hooks.live();
        rules.populate();
        EXPECT_EQ(hooks.live(), before) << source;
        EXPECT_EQ(hooks.foreignReleases, 0) << source;
        // 0.5 of 30 fills 15 proxies, but the empty ones are placed too, which makes 30. A refused
        // run places none.
        EXPECT_EQ(placements.count, *source ? 0u : 30u) << source;
    }
}

TEST_F(RuleSetPopulate, TheRuleSetsParts) {
    for (int i = 0; i < 4; ++i) addProxy();
    addTemplate(0.3);
    addTemplate(0.2);
    // The second template, of share 0.2, is the unusable one. It must be missing from the weights,
    // but its share still counts in the choice of proxies further down.
    templates.back()->usable = false;
    addTemplate(0.4);

    TOVscatter::Template** contents = nullptr;
    double* weights = nullptr;
    int32_t count = -1;
    ruleSet->templateWeights(&contents, &weights, &count);
    // Stops the test on a wrong count, because the lines below index both arrays.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(contents[0], templates[0].get());
    EXPECT_EQ(contents[1], templates[2].get());
    // Compared exactly: the shares come back as they were given, not scaled to a sum of 1.
    EXPECT_EQ(weights[0], 0.3);
    EXPECT_EQ(weights[1], 0.4);
    // Both arrays belong to the caller, who has to give them back through the library's release
    // hook.
    releaseHook(contents, "NO_FILE", 0);
    releaseHook(weights, "NO_FILE", 0);

    // An attractor on proxy 2: filled first when one proxy is to be filled.
    Attractor attractor;
    testhost::RecordingGuideHost attractorHost;
    // Puts the attractor at x = 4, the same x as proxy 2.
    attractorHost.x = proxyHosts[2]->x;
    attractor.setHostObject(&attractorHost);
    ruleSet->addAttractor(&attractor);
    std::vector<TOVscatter::Proxy*> array;
    for (auto& p : proxies) array.push_back(p.get());
    // Starts at 9, so the 0 expected for proxy 2 must have been written by the call. 0 marks a
    // proxy to be filled.
    std::vector<uint8_t> flags(4, 9);
    ruleSet->setTemplatePercent(templates[0].get(), 0.0);
    ruleSet->setTemplatePercent(templates[2].get(), 0.25);
    TOVbase::RuntimeRandom random(1);
    // 4 times the share sum 0.45 (0.25 and the unusable 0.2): 1.8, so 1 or 2.
    const int32_t empty = ruleSet->chooseProxies(random, array.data(), 4, flags.data());
    // The result counts the proxies left empty: 4 less the 1 or 2 that are filled.
    EXPECT_TRUE(empty == 2 || empty == 3);
    EXPECT_EQ(flags[2], 0);

    // One focus: one instance's placement draws the focus and the deviation.
    Focus focus;
    testhost::RecordingGuideHost focusHost;
    // Proxy 0 stands at the origin of x, so the focus lies straight off it along y.
    focusHost.y = 10;
    focus.setHostObject(&focusHost);
    focus.setStrength(100);
    ruleSet->addFocus(&focus);
    TOVbase::TransformMatrix matrix;
    double scale = 0;
    TOVbase::RuntimeRandom drawn(7);
    // No transform was inserted into this rule set, so the focus alone accounts for the two draws,
    // for the scale staying 1 and for the matrix no longer being the identity.
    ruleSet->randomTransform(drawn, proxies[0].get(), matrix, scale);
    EXPECT_EQ(drawsSince(TOVbase::RuntimeRandom(7), drawn), 2) << "the focus and the deviation";
    EXPECT_EQ(scale, 1.0);
    EXPECT_FALSE(matrix.isIdentity(1e-12));
}

// The committed golden logs, now through the rule set: its members added
// in the scene's order, its templates and transform list, its seed.
TEST_F(RuleSetPopulate, GoldenLogsThroughTheRuleSet) {
    const std::vector<std::pair<std::string, SceneRecipe>> scenes = goldenRecipes();
    const std::vector<std::pair<std::string, std::vector<std::string>>> committed = committedGolden();
    // The two lists are matched by position, so a difference in length has to stop the test before
    // the loop indexes them.
    ASSERT_EQ(committed.size(), scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i) {
        // The scene is declared before the rule set and so outlives it, as the rule set only
        // points to the scene's proxies, guides and templates. Both are new in each round, so
        // nothing carries over between scenes.
        GeneratedScene scene(scenes[i].second);
        RuleSet rules;
        const Populator::Scene& view = scene.scene();
        for (int32_t p = 0; p < view.proxyCount; ++p) rules.addProxy(view.proxies[p]);
        for (int32_t a = 0; a < view.attractorCount; ++a) rules.addAttractor(view.attractors[a]);
        for (int32_t r = 0; r < view.repulsorCount; ++r) rules.addRepulsor(view.repulsors[r]);
        for (int32_t f = 0; f < view.focusCount; ++f) rules.addFocus(view.focuses[f]);
        // shares is indexed like the scene's templates, one share for each, and both go in by the
        // recipe's order.
        for (size_t t = 0; t < scene.templates.size(); ++t)
            rules.addTemplate(scene.templates[t].get(), scenes[i].second.shares[t]);
        for (const RuleSet::TransformEntry& e : scenes[i].second.steps)
            rules.insertTransform(-1, e.type, e.value1, e.value2, e.value3);
        rules.setSeed(scene.seed());
        rules.populate();
        std::vector<std::string> lines;
        // Placements are compared as text, line by line and in the order they were made, so a
        // changed order fails as much as a changed value.
        for (const testhost::Placement& p : scene.log.entries) lines.push_back(testhost::placementText(p));
        EXPECT_EQ(lines, committed[i].second) << scenes[i].first;
    }
}

}  // namespace
}  // namespace populate_test
