// Generated scenes stored and loaded back: proxies, guides, templates of both
// providers with shares, transforms and seeds, the rule sets written before
// and after their members; everything destroyed, then read inside a load
// into a fresh plug-in object. The rule sets hold what they held, store the
// same bytes again, and nothing is left over.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Attractor.h"
#include "CountingHooks.h"
#include "Focus.h"
#include "LoadSupport.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "StubObjects.h"
#include "TemplateTovId.h"
#include "TypesSCT.h"

namespace load_test {
namespace {

using namespace testhost;

// One object as the host stores it.
struct Stored {
    int32_t code;
    Bytes form;
};

struct Plan {
    std::vector<Stored> objects;        // in the order they are read back
    std::vector<std::string> expected;  // contents of each rule set, in that order
    std::vector<Bytes> ruleSetForms;
    std::vector<uint32_t> otherIds;  // another provider's templates, announced during the load
    std::vector<bool> otherClaimed;
};

class Generator {
public:
    explicit Generator(uint32_t seed) : random(seed) {}
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(random() % n) : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    double value() { return static_cast<double>(static_cast<int32_t>(below(2001)) - 1000) / 8.0; }
    // Shares of any bits, now and then more than what is left.
    double share() { return static_cast<double>(random()) / 4294967296.0 * 0.7; }
    std::mt19937 random;
};

// Builds a scene in a plug-in object of its own, stores it and ends it all.
Plan storedScene(uint32_t seed) {
    Generator g(seed);
    Plan plan;
    LoadHost host;
    std::vector<std::unique_ptr<TOVapi::Param>> members[4];
    const int32_t codes[4] = {TOVscatterCodes::proxy, TOVscatterCodes::attractor, TOVscatterCodes::repulsor,
                              TOVscatterCodes::focus};
    for (int kind = 0; kind < 4; ++kind) {
        const uint32_t n = kind == 0 ? 3 + g.below(30) : g.below(5);
        for (uint32_t i = 0; i < n; ++i) {
            members[kind].emplace_back(host.make(codes[kind]));
            if (kind > 0) static_cast<TOVscatter::Guide*>(members[kind].back().get())->setStrength(g.value());
        }
    }
    std::vector<std::unique_ptr<RecordingTemplate>> others;
    for (uint32_t i = 0, n = g.below(4); i < n; ++i) others.push_back(std::make_unique<RecordingTemplate>());
    // Plug-in templates go with the rule sets that take them; one that none
    // takes is the test's.
    std::vector<TemplateTovId*> own;
    for (uint32_t i = 0, n = g.below(5); i < n; ++i) {
        own.push_back(new TemplateTovId());
        own.back()->setContentName(StringRef(("content " + std::to_string(i)).c_str()));
        own.back()->setCategoryName(StringRef(i % 2 ? "trees" : "rocks"));
    }

    std::vector<std::unique_ptr<RuleSet>> ruleSets;
    for (uint32_t r = 0, n = 1 + g.below(4); r < n; ++r) {
        ruleSets.emplace_back(static_cast<RuleSet*>(host.make(TOVscatterCodes::ruleSet)));
        RuleSet& rs = *ruleSets.back();
        rs.setSeed(static_cast<uint32_t>(g.random()));
        for (auto& p : members[0])
            if (g.chance(60)) rs.addProxy(static_cast<Proxy*>(p.get()));
        for (auto& a : members[1])
            if (g.chance(50)) rs.addAttractor(static_cast<Attractor*>(a.get()));
        for (auto& f : members[2])
            if (g.chance(50)) rs.addRepulsor(static_cast<Repulsor*>(f.get()));
        for (auto& f : members[3])
            if (g.chance(50)) rs.addFocus(static_cast<Focus*>(f.get()));
        for (auto& o : others)
            if (g.chance(50)) rs.addTemplate(o.get(), g.share());
        for (TemplateTovId* t : own)
            if (g.chance(50)) rs.addTemplate(t, g.share());
        for (uint32_t t = 0, m = g.below(5); t < m; ++t)
            rs.insertTransform(-1, static_cast<int32_t>(g.below(8)), g.value(), g.value(), g.value());
    }

    // Members, the rule sets and one unclaimed template, in any order.
    std::vector<const TOVapi::Param*> order;
    for (auto& kind : members)
        for (auto& m : kind) order.push_back(m.get());
    for (auto& rs : ruleSets) order.push_back(rs.get());
    TemplateTovId* unclaimed = nullptr;
    for (TemplateTovId* t : own)
        if (!t->hasRuleSets()) unclaimed = t;
    if (unclaimed) order.push_back(unclaimed);
    std::shuffle(order.begin(), order.end(), g.random);
    for (const TOVapi::Param* object : order) {
        plan.objects.push_back(Stored{object->typeCode(), values_test::writeAtOffset(*object).form});
        if (auto* rs = dynamic_cast<const RuleSet*>(object)) {
            plan.expected.push_back(contents(*rs));
            plan.ruleSetForms.push_back(plan.objects.back().form);
        }
    }
    for (auto& o : others) {
        plan.otherIds.push_back(o->getNumericId());
        plan.otherClaimed.push_back(!o->owners.empty());
    }
    for (TemplateTovId* t : own)
        if (!t->hasRuleSets()) delete t;
    ruleSets.clear();
    return plan;
}

TEST_F(LoadTest, GeneratedScenesLoadBackIntoAFreshPluginObject) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        CountingHooks hooks;
        hooks.setPoisoning(true);
        {
            const Plan plan = storedScene(seed);
            LoadHost host;
            std::vector<std::unique_ptr<RecordingTemplate>> others;
            std::unique_ptr<bool[]> destroyed(new bool[plan.otherIds.size() + 1]());
            std::vector<std::unique_ptr<TOVapi::Param>> loaded;
            std::vector<RuleSet*> ruleSets;
            host.begin();
            // The host announces its templates at any point of the load.
            std::size_t announced = 0;
            auto announceSome = [&](std::size_t upTo) {
                for (; announced < upTo && announced < plan.otherIds.size(); ++announced) {
                    others.push_back(std::make_unique<RecordingTemplate>(plan.otherIds[announced]));
                    others.back()->destroyed = &destroyed[announced];
                    host.announce(others.back().get());
                }
            };
            for (std::size_t i = 0; i < plan.objects.size(); ++i) {
                announceSome(i % 3 == 0 ? announced + 1 : announced);
                const Stored& s = plan.objects[i];
                TOVapi::Param* made = host.make(s.code);
                ASSERT_NE(made, nullptr);
                ASSERT_EQ(values_test::readAtOffset(*made, s.form, s.code), static_cast<int32_t>(s.form.size()));
                // A plug-in template read in the load is the load's.
                if (s.code == TOVscatterCodes::templateTovId) continue;
                loaded.emplace_back(made);
                if (auto* rs = dynamic_cast<RuleSet*>(made)) ruleSets.push_back(rs);
            }
            announceSome(plan.otherIds.size());
            host.end();

            ASSERT_EQ(ruleSets.size(), plan.expected.size());
            for (std::size_t r = 0; r < ruleSets.size(); ++r) {
                EXPECT_EQ(contents(*ruleSets[r]), plan.expected[r]) << "rule set " << r;
                EXPECT_EQ(hex(storedForm(*ruleSets[r])), hex(plan.ruleSetForms[r])) << "rule set " << r;
            }
            for (std::size_t i = 0; i < others.size(); ++i) {
                EXPECT_EQ(!others[i]->owners.empty(), plan.otherClaimed[i]) << "template " << i;
                EXPECT_FALSE(destroyed[i]) << "another provider's template is never deleted by the load";
            }
            // The other provider's templates outlive the rule sets, as the host keeps them.
            loaded.clear();
            for (auto& o : others) EXPECT_TRUE(o->owners.empty());
        }
        EXPECT_EQ(hooks.live(), 0) << "unclaimed plug-in templates are gone, and nothing else is left";
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

// The steps of the scene-load fuzz target: read an object of a code, delete
// one, read one again, announce another provider's template, begin afresh.
Bytes length16(const Bytes& form) {
    const auto n = static_cast<uint16_t>(form.size());
    return Bytes(1, static_cast<char>(n & 0xFF)) + static_cast<char>(n >> 8) + form;
}
Bytes readStep(int32_t code, const Bytes& form) {
    return Bytes(1, static_cast<char>(code - TOVscatterCodes::proxy)) + length16(form);
}
Bytes deleteStep(uint8_t pick) { return Bytes(1, '\x06') + static_cast<char>(pick); }
Bytes readAgainStep(uint8_t pick, const Bytes& form) {
    return Bytes(1, '\x07') + static_cast<char>(pick) + length16(form);
}
Bytes announceStep(int32_t numericId) { return Bytes(1, '\x08') + '\x01' + le32(numericId); }
Bytes restartStep() { return Bytes(1, '\x09'); }

TEST_F(LoadTest, TheSceneLoadFuzzSeedsAreLoadsLikeThese) {
    StoredRuleSet withTemplate;
    withTemplate.seed = intItem(7);
    withTemplate.ids[0] = {intItem(4), intItem(3)};
    withTemplate.ids[1] = {intItem(8)};
    withTemplate.ids[2] = {intItem(9)};
    withTemplate.ids[3] = {intItem(10)};
    withTemplate.shares = {pairItem(5, 0.5), pairItem(31, 0.25), pairItem(32, 0.125)};
    withTemplate.templates = {templateItem(31, "Oak")};
    withTemplate.transforms = {quadrupleItem(2, 1, 2, 0.5), quadrupleItem(1, 50, 0, 0)};
    StoredRuleSet cut = withTemplate;
    cut.kept = cut.form().size() - 20;
    StoredRuleSet fewer;
    fewer.ids[0] = {intItem(4)};
    StoredRuleSet nested = withTemplate;
    nested.ids[0][0] = item(TOVscatterCodes::proxy, proxyForm(4));

    const Bytes members = readStep(20001, proxyForm(3)) + readStep(20001, proxyForm(4)) +
                          readStep(20002, guideForm(8, 25)) + readStep(20003, guideForm(9, 50)) +
                          readStep(20004, guideForm(10, -5)) + readStep(20006, templateForm(32, "Ash"));
    const struct {
        const char* name;
        Bytes input;
    } seeds[] = {
        {"members-first", announceStep(5) + members + readStep(20005, withTemplate.form())},
        {"rule-set-first", readStep(20005, withTemplate.form()) + members + deleteStep(1) + announceStep(5) +
                               readAgainStep(0, fewer.form())},
        {"damaged", readStep(20005, cut.form()) + readStep(20005, nested.form()) + members + restartStep() +
                        readStep(20005, withTemplate.form()) + readStep(20001, proxyForm(3))},
    };
    for (const auto& seed : seeds) values_test::checkFuzzSeed("SceneLoad", seed.name, seed.input);
}

}  // namespace
}  // namespace load_test
