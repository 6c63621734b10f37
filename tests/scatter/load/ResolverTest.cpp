// The scene-load resolver on its own: registration under ids, the first
// registered found, objects that move, leave or end, the rule sets resolved
// in order, and which templates it deletes at its end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attractor.h"
#include "CountingHooks.h"
#include "Focus.h"
#include "LoadSupport.h"
#include "Proxy.h"
#include "RecordingSceneObjects.h"
#include "Repulsor.h"
#include "StubObjects.h"
#include "StubTemplateTovId.h"
#include "Swizeler.h"

namespace load_test {
namespace {

using namespace testhost;

// The resolver's operations of one member kind.
template <class T>
struct KindOf;
// Each specialization gives the same three names, add, remove and find, to the resolver's separate
// methods for that kind, so a typed test is written once against KindOf<TypeParam>. The primary
// template is declared but not defined: a kind added to MemberKinds without its specialization
// fails to compile.
template <>
struct KindOf<Proxy> {
    static bool add(Swizeler& s, Proxy* p) { return s.addProxy(p); }
    static void remove(Swizeler& s, Proxy* p) { s.removeProxy(p); }
    static Proxy* find(const Swizeler& s, uint32_t id) { return s.findProxy(id); }
};
template <>
struct KindOf<Attractor> {
    static bool add(Swizeler& s, Attractor* a) { return s.addAttractor(a); }
    static void remove(Swizeler& s, Attractor* a) { s.removeAttractor(a); }
    static Attractor* find(const Swizeler& s, uint32_t id) { return s.findAttractor(id); }
};
template <>
struct KindOf<Repulsor> {
    static bool add(Swizeler& s, Repulsor* r) { return s.addRepulsor(r); }
    static void remove(Swizeler& s, Repulsor* r) { s.removeRepulsor(r); }
    static Repulsor* find(const Swizeler& s, uint32_t id) { return s.findRepulsor(id); }
};
template <>
struct KindOf<Focus> {
    static bool add(Swizeler& s, Focus* f) { return s.addFocus(f); }
    static void remove(Swizeler& s, Focus* f) { s.removeFocus(f); }
    static Focus* find(const Swizeler& s, uint32_t id) { return s.findFocus(id); }
};

// Empty on purpose: it gives LoadTest's setup to the typed tests, which run once for each type in
// MemberKinds.
template <class T>
class MemberKindTest : public LoadTest {};
using MemberKinds = ::testing::Types<Proxy, Attractor, Repulsor, Focus>;
// The suite must be declared before the first TYPED_TEST that names it.
TYPED_TEST_SUITE(MemberKindTest, MemberKinds);

// The steps build on one another. The objects a and b share id5, c has id6 and nobody has id7;
// later steps move a to id6 and take c away, so an expectation depends on the lines above it.
TYPED_TEST(MemberKindTest, TheFirstRegisteredIsFoundAndEachObjectStandsOnce) {
    using K = KindOf<TypeParam>;
    // Ids above any the counter hands out meanwhile.
    const uint32_t id5 = TOVsctInternal::idCounter + 100, id6 = id5 + 1, id7 = id5 + 2;
    CountingHooks hooks;
    {
        // Declared before the objects, the resolver ends after them, so their destructors run
        // while it still lives and holds some of them.
        Swizeler resolver;
        TypeParam a, b, c;
        a.setId(id5);
        b.setId(id5);
        c.setId(id6);
        for (TypeParam* object : {&a, &b, &c}) EXPECT_TRUE(K::add(resolver, object));
        EXPECT_EQ(K::find(resolver, id5), &a);
        EXPECT_EQ(K::find(resolver, id6), &c);
        EXPECT_EQ(K::find(resolver, id7), nullptr);
        EXPECT_TRUE(K::add(resolver, &a)) << "again under the same id";
        EXPECT_EQ(resolver.registrationCount(), 3u);
        EXPECT_EQ(K::find(resolver, id5), &a) << "keeps its place";

        // Read again with another id: it moves there, behind what stands.
        a.setId(id6);
        // After the move, id5 has b alone and id6 has c before a. The count stays 3 because a was
        // moved and not entered a second time.
        EXPECT_TRUE(K::add(resolver, &a));
        EXPECT_EQ(resolver.registrationCount(), 3u);
        EXPECT_EQ(K::find(resolver, id5), &b);
        EXPECT_EQ(K::find(resolver, id6), &c);
        K::remove(resolver, &c);
        EXPECT_EQ(K::find(resolver, id6), &a);
        // A second removal of c must change nothing: a and b remain, which is the count of 2.
        K::remove(resolver, &c);
        EXPECT_EQ(resolver.registrationCount(), 2u);

        // One without an id takes a fresh one as it registers.
        TypeParam fresh;
        // The expected id is worked out before the registration, since registering raises the
        // counter.
        const uint32_t next = TOVsctInternal::idCounter + 1;
        EXPECT_TRUE(K::add(resolver, &fresh));
        EXPECT_EQ(fresh.getId(), next);
        EXPECT_EQ(K::find(resolver, next), &fresh);
        // Id 0 stands for having no id, so a lookup of it finds nothing even after an object
        // without an id was registered.
        EXPECT_EQ(K::find(resolver, 0), nullptr);
        EXPECT_FALSE(K::add(resolver, nullptr));
    }
    EXPECT_EQ(hooks.live(), 0) << "the resolver frees its keys and none of the objects";
}

// Both objects have id 40 and stand in two resolvers, the ending one first. Its destructor has to
// take it out of both: the lookup then falls through to the staying object, and one registration
// is left in either resolver.
TYPED_TEST(MemberKindTest, AnObjectThatEndsLeavesEveryLiveResolver) {
    using K = KindOf<TypeParam>;
    CountingHooks hooks;
    hooks.setPoisoning(true);
    {
        Swizeler first, second;
        auto ending = std::make_unique<TypeParam>();
        TypeParam staying;
        ending->setId(40);
        staying.setId(40);
        for (Swizeler* s : {&first, &second}) {
            EXPECT_TRUE(K::add(*s, ending.get()));
            EXPECT_TRUE(K::add(*s, &staying));
        }
        ending.reset();
        for (Swizeler* s : {&first, &second}) {
            EXPECT_EQ(K::find(*s, 40), &staying);
            EXPECT_EQ(s->registrationCount(), 1u);
        }
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.poisonViolations, 0);
}

TYPED_TEST(MemberKindTest, ManyObjectsAndCrowdedIdsAreAllFound) {
    using K = KindOf<TypeParam>;
    // Ids that the key's own value would pile into one bucket of any table
    // up to 2^16 buckets, each given to two objects.
    constexpr int n = 3000;
    std::vector<std::unique_ptr<TypeParam>> objects;
    // Declared after the objects, the resolver ends first here, while the objects left are still
    // registered with it.
    Swizeler resolver;
    for (int i = 0; i < 2 * n; ++i) {
        objects.push_back(std::make_unique<TypeParam>());
        // With n = 3000, i = 0 and i = 3000 both give 1 << 16, or 65536. The low 16 bits are zero
        // in all these ids, so masking the bare id would send them to bucket 0. The + 1 keeps id 0
        // out.
        objects.back()->setId(uint32_t(i % n + 1) << 16);
        ASSERT_TRUE(K::add(resolver, objects.back().get()));
    }
    EXPECT_EQ(resolver.registrationCount(), 2u * n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(K::find(resolver, uint32_t(i + 1) << 16), objects[i].get());
    // Ending the even ones of the first half uncovers their partners: the id of objects[2] now
    // finds objects[3002], while that of objects[3] still finds objects[3].
    for (int i = 0; i < n; i += 2) objects[i].reset();
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(K::find(resolver, uint32_t(i + 1) << 16), objects[i % 2 ? i : i + n].get()) << i;
}

// Rule sets resolve in the order they were first registered, each once.
TEST_F(LoadTest, RuleSetsResolveInOrderOfRegistrationEachOnce) {
    // One log serves the three hosts, so the order of calls across the rule sets can be compared.
    CallLog log;
    Proxy proxy;
    proxy.setId(11);
    RuleSet first, second, third;
    RecordingRuleSetHost firstHost(&log, "first"), secondHost(&log, "second"), thirdHost(&log, "third");
    first.setHostObject(&firstHost);
    second.setHostObject(&secondHost);
    third.setHostObject(&thirdHost);
    StoredRuleSet form;
    form.ids[0] = {intItem(11)};
    const Bytes bytes = form.form();
    for (RuleSet* rs : {&first, &second, &third})
        ASSERT_EQ(values_test::readAtOffset(*rs, bytes, TOVscatterCodes::ruleSet), int32_t(bytes.size()));
    // Drops whatever was logged before the resolver exists, so the comparison below sees the calls
    // of resolving alone.
    log.clear();
    {
        Swizeler resolver;
        resolver.addProxy(&proxy);
        // The second registration of second must not move it behind first or resolve it twice.
        // With third removed below, the order left is second, first.
        for (RuleSet* rs : {&second, &first, &second, &third}) EXPECT_TRUE(resolver.addRuleSet(rs));
        EXPECT_TRUE(resolver.holdsRuleSet(&first));
        resolver.removeRuleSet(&third);
        EXPECT_FALSE(resolver.holdsRuleSet(&third));
        resolver.resolveAll();
        EXPECT_FALSE(resolver.holdsRuleSet(&first)) << "each leaves as it resolves";
        resolver.resolveAll();
    }
    EXPECT_EQ(log.calls, (std::vector<std::string>{secondHost.entry("proxyAdded", &proxy),
                                                   firstHost.entry("proxyAdded", &proxy)}));
    EXPECT_TRUE(third.hasPending()) << "a rule set that left resolves nothing";
    EXPECT_FALSE(first.hasPending());
    // The hosts were declared after the rule sets and so end before them; detaching keeps a rule
    // set from ending with a pointer to a host that is gone.
    for (RuleSet* rs : {&first, &second, &third}) rs->setHostObject(nullptr);
}

TEST_F(LoadTest, ARuleSetThatEndsBeforeItsTurnIsPassedOver) {
    CountingHooks hooks;
    hooks.setPoisoning(true);
    {
        Proxy proxy;
        proxy.setId(11);
        StoredRuleSet form;
        form.ids[0] = {intItem(11)};
        const Bytes bytes = form.form();
        auto first = std::make_unique<RuleSet>();
        // A raw pointer, because the host's callback deletes this rule set in the middle of
        // resolveAll.
        auto* second = new RuleSet();
        auto third = std::make_unique<RuleSet>();
        for (RuleSet* rs : {first.get(), second, third.get()})
            ASSERT_GT(values_test::readAtOffset(*rs, bytes, TOVscatterCodes::ruleSet), 0);
        // The first one's host deletes the second from inside its
        // notification, as a host that tidies up might.
        RecordingRuleSetHost host;
        first->setHostObject(&host);
        host.afterCall = [&](const std::string&) {
            delete second;
            second = nullptr;
            host.afterCall = nullptr;
        };
        Swizeler resolver;
        resolver.addProxy(&proxy);
        for (RuleSet* rs : {first.get(), second, third.get()}) resolver.addRuleSet(rs);
        // The delete happens during the first rule set's turn, when the second is still waiting.
        // Resolving must go on from there without touching it and still reach the third.
        resolver.resolveAll();
        EXPECT_EQ(second, nullptr);
        EXPECT_TRUE(first->hasProxy(&proxy));
        EXPECT_TRUE(third->hasProxy(&proxy));
        first->setHostObject(nullptr);
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.poisonViolations, 0);
}

// Which templates the resolver deletes at its end: the plug-in's own that
// were read and that no rule set holds, never one the host announced.
TEST_F(LoadTest, TheResolverDeletesOnlyUnclaimedPluginTemplatesThatWereRead) {
    struct Case {
        const char* what;
        bool plugin;     // a plug-in template, else another provider's
        bool read;       // registered as read
        bool announced;  // announced by the host
        bool claimed;    // held by a rule set when the resolver ends
        // Whether the template is gone once the resolver has ended.
        bool deleted;
    };
    // The flag deleted is true only where plugin and read are set and announced and claimed are
    // not, which the first case alone meets. The two cases both read and announced have equal
    // flags and differ in the order of the calls.
    const Case cases[] = {
        {"a plug-in template read and unclaimed", true, true, false, false, true},
        {"a plug-in template read and claimed", true, true, false, true, false},
        {"a plug-in template announced", true, false, true, false, false},
        {"a plug-in template read and announced", true, true, true, false, false},
        {"a plug-in template announced, then read", true, true, true, false, false},
        {"another provider's template read", false, true, false, false, false},
        {"another provider's template announced", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingHooks hooks;
        // Outlives the template, whose end is reported through a pointer to it.
        bool destroyed = false;
        TOVscatter::Template* content = nullptr;
        if (c.plugin) {
            auto* own = new StubTemplateTovId(1);
            own->numericId = 21;
            own->destroyed = &destroyed;
            content = own;
        } else {
            auto* other = new RecordingTemplate(21);
            other->destroyed = &destroyed;
            content = other;
        }
        // Declared outside the resolver's scope, so a claim still stands when the resolver ends.
        RuleSet holder;
        {
            Swizeler resolver;
            // The order is taken from the case's text: rewording "announced, then" would quietly
            // turn that case into the one before it.
            const bool announceFirst = std::string(c.what).find("announced, then") != std::string::npos;
            // A step the case doesn't ask for counts as true, so the expectation below fails only
            // on a call that was made and refused.
            const bool announcedFirst = c.announced && announceFirst ? resolver.announceTemplate(content) : true;
            const bool read = c.read ? resolver.addTemplate(content) : true;
            const bool announcedLater = c.announced && !announceFirst ? resolver.announceTemplate(content) : true;
            EXPECT_TRUE(announcedFirst && read && announcedLater);
            EXPECT_EQ(resolver.registrationCount(), 1u) << "registered twice, it stands once";
            EXPECT_EQ(resolver.findTemplate(21), content);
            // Without a claim the && stops before addTemplate and false equals false; with one,
            // addTemplate must accept the template.
            EXPECT_EQ(c.claimed && holder.addTemplate(content, 0.5), c.claimed);
        }
        EXPECT_EQ(destroyed, c.deleted);
        if (c.claimed) {
            holder.clearTemplates();  // the last owner lets it go: it deletes itself
            EXPECT_TRUE(destroyed);
        } else if (!c.deleted) {
            // Neither the resolver nor a rule set deleted it, so the test does. Each case's
            // template is thus freed exactly once before the live count is checked.
            delete content;
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

}  // namespace
}  // namespace load_test
