// The back-links between rule sets and the proxies and guides they hold:
// each side's end removes the link on the other.
#include <algorithm>
#include <memory>

#include "CountingHooks.h"
#include "ObjectsSupport.h"
#include "RecordingApi.h"

namespace objects_test {
namespace {

using namespace testhost;
using Strings = std::vector<std::string>;
using Links = std::list<TOVscatter::RuleSet*>;

// The three rule sets outlive the loop and their logs are never cleared, so every kind has to
// leave its list empty. A link left over would make the object's end call a rule set, and the
// check of a's log would fail for the next kind.
TEST_F(ObjectsTest, BackLinkListKeepsOrderAndHoldsEachRuleSetOnce) {
    RecordingRuleSet a, b, c;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        Object object(kind);
        RuleSetMember* links = object.member();
        ASSERT_NE(links, nullptr);
        EXPECT_FALSE(links->hasRuleSets());
        EXPECT_FALSE(links->addRuleSet(nullptr));
        EXPECT_TRUE(links->addRuleSet(&a));
        EXPECT_TRUE(links->addRuleSet(&b));
        // Adding a again counts as success but neither moves nor repeats it, so the list below
        // still reads a, b, c. A false return is what the null pointer gets.
        EXPECT_TRUE(links->addRuleSet(&a)) << "already there";
        EXPECT_TRUE(links->addRuleSet(&c));
        EXPECT_EQ(links->ruleSets(), (Links{&a, &b, &c}));
        EXPECT_TRUE(links->hasRuleSets());
        links->removeRuleSet(&b);
        // Removing a rule set that is no longer listed, or null, has to leave the other links and
        // their order alone.
        links->removeRuleSet(&b);
        links->removeRuleSet(nullptr);
        EXPECT_EQ(links->ruleSets(), (Links{&a, &c}));
        links->removeRuleSet(&a);
        links->removeRuleSet(&c);
        EXPECT_FALSE(links->hasRuleSets());
        EXPECT_TRUE(a.calls().empty()) << "the list itself calls no rule set";
    }
}

TEST_F(ObjectsTest, ALinkWithoutMemoryIsRefusedAndTheRuleSetKeepsNothing) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        RecordingRuleSet ruleSet;
        // Room for the log entries is reserved up front, so that the log's vector does not have to
        // grow while the next allocation is set to fail.
        ruleSet.callLog().calls.reserve(8);
        Object object(kind);
        {
            // The hooks live only for this block, so the failure can hit the add but not the
            // checks or the object's end.
            CountingHooks hooks;
            hooks.failNext(1);
            object.addTo(ruleSet);
        }
        EXPECT_FALSE(object.member()->hasRuleSets());
        EXPECT_FALSE(object.heldBy(ruleSet));
        object.destroy();
        // The one entry is the add itself. With no back-link there is nobody to ask at the end, so
        // destroy() adds no second entry.
        EXPECT_EQ(ruleSet.calls().size(), 1u) << "the end of an unlinked object asks nothing";
    }
}

TEST_F(ObjectsTest, MembersAndRuleSetsRemoveTheLinkOnTheOtherSide) {
    // Up to three rule sets take the object in order; some drop it again
    // before it is destroyed, and one of them may drop nothing when asked.
    struct Case {
        const char* what;
        int ruleSets;
        std::vector<int> added;    // in order, repeats allowed
        std::vector<int> removed;  // before the end
        int dropsNothing;          // -1: none
        // These are rule set indices in the order of the first add, less the removed ones: added
        // 0, 1, 2 and removed 1 leaves 0, 2.
        std::vector<int> linked;   // the back-links before the end
        std::vector<int> askedAtEnd;
    };
    const Case cases[] = {
        {"in no rule set", 0, {}, {}, -1, {}, {}},
        {"in one", 1, {0}, {}, -1, {0}, {0}},
        {"added twice to one", 1, {0, 0}, {}, -1, {0}, {0}},
        {"in two, removed from the first", 2, {0, 1}, {0}, -1, {1}, {1}},
        {"held by three", 3, {0, 1, 2}, {}, -1, {0, 1, 2}, {0, 1, 2}},
        {"taken in another order", 3, {2, 0, 1}, {}, -1, {2, 0, 1}, {2, 0, 1}},
        {"three, removed from the middle one", 3, {0, 1, 2}, {1}, -1, {0, 2}, {0, 2}},
        {"removed from all", 3, {0, 1, 2}, {2, 0, 1}, -1, {}, {}},
        {"one of three drops nothing", 3, {0, 1, 2}, {}, 1, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The rule sets keep a pointer to this log, so it is declared before them and ends
            // after them.
            CallLog log;
            std::vector<std::unique_ptr<RecordingRuleSet>> sets;
            for (int i = 0; i < c.ruleSets; ++i)
                sets.push_back(std::make_unique<RecordingRuleSet>(&log, "set" + std::to_string(i)));
            Object object(kind);
            for (int i : c.added) object.addTo(*sets[i]);
            for (int i : c.removed) object.removeFrom(*sets[i]);
            // Set after the adds and removals, so that it affects only the removal asked for by
            // the object's end.
            if (c.dropsNothing >= 0) sets[c.dropsNothing]->dropsNothing = true;

            Links expectedLinks;
            for (int i : c.linked) expectedLinks.push_back(sets[i].get());
            EXPECT_EQ(object.member()->ruleSets(), expectedLinks);
            for (int i = 0; i < c.ruleSets; ++i) {
                bool linked = std::find(c.linked.begin(), c.linked.end(), i) != c.linked.end();
                EXPECT_EQ(object.heldBy(*sets[i]), linked) << "set" << i;
            }

            Strings asked;
            // The expected texts are made from the live object, so they have to be collected
            // before destroy().
            for (int i : c.askedAtEnd) asked.push_back(object.removeEntry(*sets[i]));
            // Drops the entries of the adds and removals; what follows comes from the object's end
            // alone.
            log.clear();
            object.destroy();
            // All rule sets write to one log, so this also checks the order between them. When set
            // 1 drops nothing, set 2 must still be asked, and set 1 must not be asked twice.
            EXPECT_EQ(log.calls, asked) << "one remove per rule set, in list order";
            for (int i = 0; i < c.ruleSets; ++i)
                if (i != c.dropsNothing) {
                    EXPECT_TRUE(sets[i]->proxies.empty() && sets[i]->attractors.empty() && sets[i]->repulsors.empty() &&
                                sets[i]->focuses.empty());
                }
            // A rule set that dropped nothing still lists the dead object:
            // let it forget before its own end would touch it.
            if (c.dropsNothing >= 0) {
                RecordingRuleSet& keeper = *sets[c.dropsNothing];
                keeper.proxies.clear();
                keeper.attractors.clear();
                keeper.repulsors.clear();
                keeper.focuses.clear();
            }
        }
    }
}

TEST_F(ObjectsTest, ARuleSetThatEndsFirstLeavesNoLinkBehind) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        CallLog log;
        auto first = std::make_unique<RecordingRuleSet>(&log, "first");
        RecordingRuleSet second(&log, "second");
        Object object(kind);
        object.addTo(*first);
        object.addTo(second);
        // The object still lists this rule set, whose end must take the link away. Otherwise
        // destroy() below would call into a rule set that is gone.
        first.reset();
        EXPECT_EQ(object.member()->ruleSets(), Links{&second});
        log.clear();
        const std::string asked = object.removeEntry(second);
        object.destroy();
        // Exactly one entry, from the second rule set, shows that the link to the first was not
        // followed.
        EXPECT_EQ(log.calls, Strings{asked});
    }
}

}  // namespace
}  // namespace objects_test
