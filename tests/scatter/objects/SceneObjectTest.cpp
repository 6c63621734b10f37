// Guides and proxies as the host uses them: made by type code, coloured,
// given strengths, ids and host objects, cloned, and listed by the
// process-wide plug-in object.
#include <cmath>
#include <limits>
#include <memory>

#include "Attractor.h"
#include "CountingHooks.h"
#include "Focus.h"
#include "ObjectsSupport.h"
#include "Proxy.h"
#include "RecordingApi.h"
#include "Repulsor.h"
#include "Types.h"
#include "TypesSCT.h"
#include "base/values/ValuesSupport.h"

namespace objects_test {
namespace {

using namespace testhost;
using Strings = std::vector<std::string>;

std::string nameOf(const TOVapi::Param& p) { return values_test::nameOf(p.typeName()); }

// The table steps over both ends of the range 20001 to 20006 and tries a few codes far from it, so
// a kind added under a neighbouring code shows up here. A row with a null name expects the factory
// to give null.
TEST_F(ObjectsTest, TypeCodesMakeTheirKindsAndNothingElse) {
    struct Case {
        int32_t code;
        const char* name;  // null: no object
    };
    const Case cases[] = {
        {-1, nullptr},       {0, nullptr},     {6, nullptr},       {20, nullptr},
        {19999, nullptr},    {20000, nullptr}, {20001, "Proxy"},   {20002, "Attractor"},
        {20003, "Repulsor"}, {20004, "Focus"}, {20005, "RuleSet"}, {20006, "TemplateTovId"},
        {20007, nullptr},    {20008, nullptr},
    };
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::unique_ptr<TOVapi::Param> made(createByTypeCode(c.code));
        ASSERT_EQ(made != nullptr, c.name != nullptr);
        if (!c.name) continue;
        EXPECT_EQ(made->typeCode(), c.code);
        EXPECT_EQ(nameOf(*made), c.name);
        // The same kinds reach the host through the plug-in object and the registry.
        std::unique_ptr<TOVapi::BaseObject> created(plugin->create(c.code));
        auto* createdParam = dynamic_cast<TOVapi::Param*>(created.get());
        ASSERT_NE(createdParam, nullptr);
        EXPECT_EQ(createdParam->typeCode(), c.code);
        std::unique_ptr<TOVapi::Param> registered(TOVbase::Types::createParam(c.code));
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(nameOf(*registered), c.name);
        // The registry's own name table does not know the plug-in's kinds.
        EXPECT_EQ(std::string(TOVbase::Types::typeName(c.code).cstr(true)), "NO_TYPE_NAME");
    }
    // A proxy has code 20001 and a focus 20004, yet comparing them gives 0, the same as for null
    // arguments. A 0 from this function therefore says nothing about two objects being of one
    // kind.
    Object proxy(kinds[0]), focus(kinds[3]);
    EXPECT_EQ(compareByTypeCode(proxy.param(), focus.param()), 0);
    EXPECT_EQ(compareByTypeCode(nullptr, focus.param()), 0);
    EXPECT_EQ(compareByTypeCode(nullptr, nullptr), 0);
}

TEST_F(ObjectsTest, FactoryObjectsComeFromTheHooksUnderItsSourceName) {
    for (const Kind& kind : kinds) {
        // Traced before the hooks count: a trace allocates.
        SCOPED_TRACE(kindTrace(kind));
        CountingHooks hooks;
        std::unique_ptr<TOVapi::Param> made(createByTypeCode(kind.code));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(hooks.allocatedFromSince(0, "TypesSCT"));
        // The first object has to go before the refusal is set up, since live() at the end of the
        // pass must be back at 0 for both attempts together.
        made.reset();
        hooks.failNext(1);
        EXPECT_EQ(createByTypeCode(kind.code), nullptr) << "no memory, no object";
        EXPECT_EQ(hooks.live(), 0);
    }
}

// The editor finds guides and proxies through the plug-in object's lists:
// with every allocation refused in turn, the factory and clone give an
// object that stands in its list, or none, with nothing left behind.
TEST_F(ObjectsTest, AnObjectTheHostGetsStandsInItsList) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    struct Way {
        const char* what;
        TOVapi::Param* (*make)(const Kind& kind, const TOVapi::Param& source);
    };
    const Way ways[] = {
        {"factory", [](const Kind& kind, const TOVapi::Param&) { return createByTypeCode(kind.code); }},
        {"clone", [](const Kind&, const TOVapi::Param& source) { return source.clone(); }},
    };
    for (const Kind& kind : kinds)
        for (const Way& way : ways) {
            SCOPED_TRACE(kindTrace(kind) + way.what);
            // The source is made before the hooks of each round exist, so its own allocations are
            // neither refused nor counted, and live() can be expected to fall to 0 while the
            // source is still alive.
            Object source(kind);
            int refused = 0;
            for (int at = 0; at < 10; ++at) {
                CountingHooks hooks;
                // Lets the first "at" allocations pass and refuses the one after them. If making
                // an object takes two allocations, round 0 refuses the first, round 1 the second,
                // and round 2 does not reach its refusal, which ends the loop with refused at 2.
                hooks.failAfter(at, 1);
                std::unique_ptr<TOVapi::Param> made(way.make(kind, *source.param()));
                // A refusal still pending means the call needed no more allocations than were let
                // through, so there are no further failure points to try. On this exit made is
                // still set; being declared after hooks, it is destroyed before them.
                if (hooks.pendingFailures() != 0) break;
                ++refused;
                if (made) {
                    // New entries go to the end of the list, behind the source's own, so back()
                    // has to be the object just made. A refused allocation may also give null,
                    // which passes without this check.
                    EXPECT_EQ(liveList(*plugin, kind).back(), dynamic_cast<const void*>(made.get())) << at;
                }
                made.reset();
                EXPECT_EQ(hooks.live(), 0) << at;
            }
            EXPECT_GT(refused, 1) << "the object and its list entry";
        }
}

TEST_F(ObjectsTest, GuidesHaveTheirKindsColour) {
    Hosts hosts;
    for (const Kind& kind : kinds) {
        if (!kind.guide) continue;
        SCOPED_TRACE(kindTrace(kind));
        Object guide(kind);
        for (bool withHost : {false, true}) {
            guide.setHost(withHost ? &hosts : nullptr);
            hosts.log.clear();
            uint8_t r = 1, g = 1, b = 1;
            guide.getColor(&r, &g, &b);
            EXPECT_EQ(r, kind.red);
            EXPECT_EQ(g, kind.green);
            EXPECT_EQ(b, kind.blue);
            EXPECT_TRUE(hosts.log.calls.empty()) << "a guide's colour asks its host object nothing";
        }
        guide.getColor(nullptr, nullptr, nullptr);
    }
}

TEST_F(ObjectsTest, ProxyColourFollowsItsHostsContentAtEveryRequest) {
    struct Step {
        const char* what;
        bool host;
        bool populated;
        bool valid;
        uint8_t r, g, b;
    };
    const Step steps[] = {
        {"no host object", false, false, true, 249, 132, 20},
        {"populated", true, true, true, 0, 0, 255},
        {"emptied later", true, false, true, 249, 132, 20},
        {"populated again", true, true, true, 0, 0, 255},
        {"populated but invalid", true, true, false, 0, 0, 255},
        {"host object taken away", false, true, true, 249, 132, 20},
    };
    Hosts hosts;
    Object proxy(kinds[0]);
    // One proxy goes through the rows in order, so each row starts from the state the one before
    // left. From "populated" to "emptied later" the host object stays the same and just its
    // content flag changes; the colour must still turn from 0, 0, 255 to 249, 132, 20, which a
    // colour remembered from an earlier request would miss.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        proxy.setHost(s.host ? &hosts : nullptr);
        hosts.proxy.populated = s.populated;
        hosts.proxy.valid = s.valid;
        hosts.log.clear();
        uint8_t r = 1, g = 1, b = 1;
        proxy.getColor(&r, &g, &b);
        EXPECT_EQ(r, s.r);
        EXPECT_EQ(g, s.g);
        EXPECT_EQ(b, s.b);
        // With a host object one question is asked per request, and validity is not part of it,
        // which is why the invalid row still gives 0, 0, 255. Without a host object the last row's
        // populated flag goes unseen.
        EXPECT_EQ(hosts.log.calls, s.host ? Strings{"host.isPopulated()"} : Strings{});
    }
}

TEST_F(ObjectsTest, StrengthIsClampedAndEveryStoreIsReported) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double given;
        double stored;
    };
    // In sequence: each row's old strength is the row before's stored one.
    const Case cases[] = {
        {-5, 0},   {150, 100}, {100, 100}, {100, 100}, {0, 0},       {42.5, 42.5}, {100.0000001, 100},
        {-inf, 0}, {inf, 100}, {nan, nan}, {7, 7},     {-0.0, -0.0},
    };
    for (const Kind& kind : kinds) {
        if (!kind.guide) continue;
        SCOPED_TRACE(kindTrace(kind));
        Hosts hosts;
        Object object(kind);
        TOVscatter::Guide* guide = object.guide();
        EXPECT_EQ(guide->getStrength(), 10.0);
        guide->setStrength(55);  // no host object: nothing to tell
        object.setHost(&hosts);
        hosts.log.clear();
        // Follows the stored strength, beginning with the 55 set before the host object came. The
        // first row gives -5, stores 0 and is reported as 55 to 0; the second gives 150, stores
        // 100 and is reported as 0 to 100.
        double old = 55;
        Strings expected;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.given);
            guide->setStrength(c.given);
            double stored = guide->getStrength();
            if (std::isnan(c.stored)) {
                EXPECT_TRUE(std::isnan(stored)) << "NaN passes both comparisons";
            } else {
                EXPECT_EQ(stored, c.stored);
                // 0.0 and -0.0 compare equal, so the sign is checked apart: -inf is clamped to a
                // plain 0, while a given -0.0 is already in range and keeps its sign.
                EXPECT_EQ(std::signbit(stored), std::signbit(c.stored));
            }
            expected.push_back(hosts.guide.entry("strengthChanged", old, c.stored));
            old = c.stored;
        }
        EXPECT_EQ(hosts.log.calls, expected) << "the same value twice is reported twice";
    }
}

TEST_F(ObjectsTest, PrintShowsTheNameAndAGuidesStrength) {
    struct Case {
        int32_t code;
        double strength;  // not set when negative
        const char* text;
    };
    const Case cases[] = {
        {20002, -1, "Attractor strength=10"},
        {20003, 0.5, "Repulsor strength=0.5"},
        {20004, 100, "Focus strength=100"},
        {20001, -1, "Proxy"},
    };
    for (const Case& c : cases) {
        Object object(kindOf(c.code));
        // A negative strength leaves the object as made, so the attractor prints its initial 10.
        // The proxy's row has to be negative, because guide() gives null for a proxy.
        if (c.strength >= 0) object.guide()->setStrength(c.strength);
        EXPECT_EQ(values_test::printed(*object.param(), 4), c.text);
    }
}

TEST_F(ObjectsTest, IdsComeFromOneCounterAcrossKindsOnFirstRequest) {
    RecordingApi api;
    for (bool withPlugin : {false, true}) {
        SCOPED_TRACE(withPlugin ? "with a plug-in object" : "without a plug-in object");
        std::unique_ptr<TOVsctInternal> plugin;
        if (withPlugin) plugin = makePlugin(api.api());
        std::vector<std::unique_ptr<Object>> made;
        for (const Kind& kind : kinds) made.push_back(std::make_unique<Object>(kind));
        // The counter is read once the objects exist, so the expected ids count from the requests
        // alone. With the order below, the repulsor gets base + 1, the proxy base + 2, the focus
        // base + 3 and the attractor base + 4.
        const uint32_t base = TOVsctInternal::idCounter;
        // Asked in an order of their own: each first request takes the next id.
        const int order[] = {2, 0, 3, 1};
        for (int n = 0; n < 4; ++n) EXPECT_EQ(made[order[n]]->getId(), base + 1 + n) << kinds[order[n]].name;
        for (int n = 0; n < 4; ++n) EXPECT_EQ(made[order[n]]->getId(), base + 1 + n) << "asked again, it keeps it";
        made[1]->setId(base + 1000);
        EXPECT_EQ(made[1]->getId(), base + 1000);
        EXPECT_EQ(TOVsctInternal::idCounter, base + 4) << "an id the host sets leaves the counter";
    }
}

TEST_F(ObjectsTest, CounterSkipsZeroWhenItWraps) {
    const uint32_t saved = TOVsctInternal::idCounter;
    // Two steps below the wrap: the first request gives 0xFFFFFFFF, the second would give 0 but
    // moves on to 1, the third gives 2. The old value is put back at the end because the counter
    // is shared by the whole process.
    TOVsctInternal::idCounter = 0xFFFFFFFEu;
    Object a(kinds[1]), b(kinds[0]), c(kinds[3]);
    EXPECT_EQ(a.getId(), 0xFFFFFFFFu);
    EXPECT_EQ(b.getId(), 1u) << "0 means no id yet";
    EXPECT_EQ(c.getId(), 2u);
    TOVsctInternal::idCounter = saved;
}

TEST_F(ObjectsTest, CloneIsANewObjectOfTheKindWithAFreshIdAndNoLinks) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        // The host pair and the rule set are declared before the objects, so they outlive the
        // source, which still has its host object and stands in the rule set when the pass ends.
        Hosts hosts;
        RecordingRuleSet ruleSet;
        Object source(kind);
        source.setHost(&hosts);
        if (kind.guide) source.guide()->setStrength(63.25);
        source.addTo(ruleSet);
        const uint32_t sourceId = source.getId();

        Object copy(source.param()->clone());
        ASSERT_NE(copy.param(), nullptr);
        EXPECT_EQ(copy.param()->typeCode(), kind.code);
        EXPECT_TRUE(copy.hasHost(nullptr));
        EXPECT_FALSE(copy.member()->hasRuleSets());
        EXPECT_FALSE(copy.heldBy(ruleSet));
        if (kind.guide) {
            EXPECT_EQ(copy.guide()->getStrength(), 63.25);
        }
        EXPECT_EQ(liveList(*plugin, kind).back(), copy.address()) << "a clone joins the list like any new object";
        // The counter is read after the clone was made and the copy still gets base + 1, so
        // cloning itself takes no id; the first request does.
        const uint32_t base = TOVsctInternal::idCounter;
        EXPECT_EQ(copy.getId(), base + 1);
        EXPECT_NE(copy.getId(), sourceId);
        EXPECT_EQ(source.getId(), sourceId);
        EXPECT_TRUE(source.member()->hasRuleSets());
    }
    CountingHooks hooks;
    Object attractor(kinds[1]);
    hooks.failNext(1);
    EXPECT_EQ(attractor.param()->clone(), nullptr);
}

TEST_F(ObjectsTest, AttachIsCalledOnlyForANewHostObjectThatIsNotNull) {
    // Each step sets host A, B or none (0); true where attach is expected.
    struct Step {
        int host;
        bool attach;
    };
    // Giving the same host object again is silent, and so is taking it away, even twice. A host
    // object counts as new against the current one alone: A is attached again in the seventh step,
    // after B, although it was attached in the first.
    const Step steps[] = {{1, true}, {1, false}, {0, false}, {0, false}, {2, true}, {2, false}, {1, true}, {0, false}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        Hosts a, b;
        Object object(kind);
        for (const Step& s : steps) {
            a.log.clear();
            b.log.clear();
            Hosts* host = s.host == 1 ? &a : s.host == 2 ? &b : nullptr;
            object.setHost(host);
            EXPECT_TRUE(object.hasHost(host));
            Strings expected;
            if (s.attach) {
                // attach is recorded with an address, and an object's Guide or Proxy part can lie
                // at a different address than its Param part, so the expected pointer is taken
                // through the interface itself.
                const void* asHost =
                    kind.guide ? static_cast<const void*>(object.guide()) : static_cast<const void*>(object.proxy());
                expected.push_back(kind.guide ? host->guide.entry("attach", asHost)
                                              : host->proxy.entry("attach", asHost));
            }
            EXPECT_EQ((host == &b ? b : a).log.calls, expected);
            EXPECT_TRUE((host == &b ? a : b).log.calls.empty());
        }
    }
}

TEST_F(ObjectsTest, ObjectsJoinTheProcessWidePluginObjectsListsInOrder) {
    RecordingApi api;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        {
            Object before(kind);
            auto first = makePlugin(api.api());
            EXPECT_TRUE(liveList(*first, kind).empty()) << "made while there was no plug-in object";
            auto second = makePlugin(api.api());
            auto a = std::make_unique<Object>(kind);
            Object b(kind), c(kind);
            EXPECT_EQ(liveList(*first, kind), (std::vector<const void*>{a->address(), b.address(), c.address()}));
            EXPECT_TRUE(liveList(*second, kind).empty()) << "only the process-wide object's lists are filled";
            // The other kinds' lists stay empty.
            for (const Kind& other : kinds)
                if (other.code != kind.code) {
                    EXPECT_TRUE(liveList(*first, other).empty()) << other.name;
                }
            a.reset();
            EXPECT_EQ(liveList(*first, kind), (std::vector<const void*>{b.address(), c.address()}));
            before.destroy();
            EXPECT_EQ(liveList(*first, kind).size(), 2u) << "an object in no list leaves nothing";

            // The first object ends while b and c live; the second one has no
            // process-wide role and new objects join nothing.
            first.reset();
            Object orphan(kind);
            EXPECT_TRUE(liveList(*second, kind).empty());
            // Although second is still alive, the role is free once first has gone, so third takes
            // it up and its list receives d; orphan, made in between, is not added afterwards.
            auto third = makePlugin(api.api());
            Object d(kind);
            EXPECT_EQ(liveList(*third, kind), std::vector<const void*>{d.address()});
            // b and c were listed by first, which no longer exists. Destroying them must not reach
            // for that list, nor take d off the list of third.
            b.destroy();
            c.destroy();
            EXPECT_EQ(liveList(*third, kind), std::vector<const void*>{d.address()})
                << "entries of a plug-in object that is gone leave nothing elsewhere";
        }
        EXPECT_EQ(TOVsctInternal::instanceCount, 0);
    }
}

}  // namespace
}  // namespace objects_test
