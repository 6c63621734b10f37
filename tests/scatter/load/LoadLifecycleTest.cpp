// Scene loads as a host plays them through the plug-in object: what a rule
// set holds after the load, whatever the order of reads, the notifications
// and the objects that end meanwhile.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "LoadSupport.h"
#include "Proxy.h"
#include "RecordingSceneObjects.h"
#include "StubObjects.h"
#include "Swizeler.h"
#include "TemplateTovId.h"
#include "TypesSCT.h"

namespace load_test {
namespace {

using namespace testhost;

// The cast of a load: rule sets made by type code, each with a recording
// host object in one log, and the objects read.
struct Cast {
    Cast() : host(std::make_unique<LoadHost>()) {}
    // The members end in reverse order, so the host objects go before the rule sets that point to
    // them; detaching them here keeps a rule set from calling a host that has ended. The afterCall
    // functions are cleared first, so that no call made while detaching runs a case's code again.
    // A slot is null where a case ended its rule set early.
    ~Cast() {
        for (auto& hostObject : ruleSetHosts) hostObject->afterCall = nullptr;
        for (auto& rs : ruleSets)
            if (rs) rs->setHostObject(nullptr);
    }

    // A new rule set, read from the form; its index.
    int readRuleSet(const StoredRuleSet& form) {
        // The host object is attached before the form is read, so calls made by the load are
        // recorded. The log is cleared in between and then holds nothing from the attaching, nor
        // from rule sets read earlier. Labels count from 1: the rule set at index 0 is "R1".
        ruleSets.emplace_back(static_cast<RuleSet*>(host->make(TOVscatterCodes::ruleSet)));
        ruleSetHosts.push_back(std::make_unique<RecordingRuleSetHost>(&log, "R" + std::to_string(ruleSets.size())));
        ruleSets.back()->setHostObject(ruleSetHosts.back().get());
        log.clear();
        readInto(ruleSets.size() - 1, form);
        return int(ruleSets.size()) - 1;
    }
    // Also called directly by a case that reads a second form into the same rule set. The reader
    // must report the whole form as consumed, so a form misread in its length fails here and not
    // later in the load.
    void readInto(std::size_t index, const StoredRuleSet& form) {
        const Bytes bytes = form.form();
        EXPECT_EQ(values_test::readAtOffset(*ruleSets[index], bytes, TOVscatterCodes::ruleSet), int32_t(bytes.size()));
    }
    // The cast owns the proxy and the caller gets a plain pointer. A case ends a proxy in the
    // middle of a load by resetting its slot in proxies.
    Proxy* readProxy(int32_t id) {
        auto* proxy = static_cast<Proxy*>(host->make(TOVscatterCodes::proxy));
        proxies.emplace_back(proxy);
        const Bytes bytes = proxyForm(id);
        EXPECT_EQ(values_test::readAtOffset(*proxy, bytes, TOVscatterCodes::proxy), int32_t(bytes.size()));
        return proxy;
    }
    RuleSet& rs(int i) { return *ruleSets[i]; }
    // A plug-in template read on its own. Inside a load it is the load's
    // afterwards (unless the host announces it too); outside, the host's.
    TemplateTovId* readTemplate(uint32_t numericId, const char* name) {
        auto* made = static_cast<TemplateTovId*>(host->make(TOVscatterCodes::templateTovId));
        const Bytes bytes = templateForm(numericId, name);
        EXPECT_EQ(values_test::readAtOffset(*made, bytes, TOVscatterCodes::templateTovId), int32_t(bytes.size()));
        return made;
    }
    // The content name of the rule set's only template, or "none".
    std::string heldName(int i) {
        int32_t n = 0;
        // The array belongs to the caller and is freed here, while the templates in it stay with
        // the rule set. With any count but 1 the entries are not touched, so an empty result is
        // fine.
        TOVscatter::Template** held = rs(i).getTemplates(&n);
        std::string name = n == 1 ? toText(held[0]->contentName()) : "none";
        operator delete[](held);
        return name;
    }

    // Declared first, so that they outlive the rule sets that may hold them.
    std::vector<std::unique_ptr<RecordingTemplate>> others;
    std::vector<std::unique_ptr<TemplateTovId>> hostTemplates;
    // Declared before the rule sets and proxies, so the plug-in object that made them outlives
    // them unless a case calls endPlugin.
    std::unique_ptr<LoadHost> host;
    // Stands before the host objects that write to it, and so ends after them.
    CallLog log;
    std::vector<std::unique_ptr<RuleSet>> ruleSets;
    std::vector<std::unique_ptr<RecordingRuleSetHost>> ruleSetHosts;
    std::vector<std::unique_ptr<Proxy>> proxies;
};

// A load a host plays, and what each rule set it read holds afterwards.
struct Case {
    const char* what;
    std::function<void(Cast&)> play;
    std::vector<std::string> expected;  // contents of each rule set read; "" for one that ended
};

// Each case in a cast of its own, under poisoning hooks: nothing is left
// over, nothing is freed twice or used after its end.
template <std::size_t N>
void playAll(const Case (&cases)[N]) {
    // The hooks are installed before the cast is built and the counts are read after its block
    // closes, so whatever the case created must be gone by then. This is how a case proves that an
    // unclaimed template was freed, even though it holds no pointer to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingHooks hooks;
        hooks.setPoisoning(true);
        {
            Cast cast;
            c.play(cast);
            // The lists must match in length before they are indexed. A case with no rule set
            // expects an empty list, and one whose rule set ended still needs a "" to keep the
            // later indexes in step.
            ASSERT_EQ(cast.ruleSets.size(), c.expected.size());
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                // An ended rule set has nothing to read, so its expected text is not compared.
                if (!cast.ruleSets[i]) continue;
                EXPECT_EQ(contents(*cast.ruleSets[i]), c.expected[i]) << "rule set " << i;
            }
        }
        EXPECT_EQ(hooks.live(), 0) << "every object and template is gone, and only once";
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

// The proxies of the ids, in that order.
StoredRuleSet formOf(std::vector<int32_t> ids) {
    // Only the proxy list is filled. For {4, 3} the form stores 4 before 3, an order that differs
    // from the ascending one in contents and so lets a case tell the two apart.
    StoredRuleSet form;
    form.seed = intItem(12);
    for (int32_t id : ids) form.ids[0].push_back(intItem(id));
    return form;
}

std::string holding(const std::string& proxies) {
    return "seed=12 proxies=[" + proxies + "] attractors=[] repulsors=[] focuses=[] templates=[] sum=0 transforms=[]";
}

// Template 31 named by a pair with share 0.5, and carried as "Oak" when asked.
StoredRuleSet templateForm31(bool carried) {
    StoredRuleSet form = formOf({});
    form.shares = {pairItem(31, 0.5)};
    if (carried) form.templates = {templateItem(31, "Oak")};
    return form;
}

// The share 0.5 shows both beside the template and in the sum, and there is no " pending" at the
// end: the pair was matched and nothing is left waiting.
const std::string holdingTemplate31 =
    "seed=12 proxies=[] attractors=[] repulsors=[] focuses=[] templates=[TOV:31=0.5] sum=0.5 transforms=[]";

TEST_F(LoadTest, PluginTemplatesAfterTheLoadsAHostPlays) {
    const StoredRuleSet carrying = templateForm31(true), naming = templateForm31(false);
    const Case cases[] = {
        {"a carried template comes before another provider's of the same numeric id",
         [&](Cast& c) {
             // The other provider's template is announced before the rule set is read, so the
             // carried one does not win by coming first. The empty owners list shows that the
             // other one was not taken by any rule set.
             c.host->begin();
             c.others.push_back(std::make_unique<RecordingTemplate>(31));
             c.host->announce(c.others.back().get());
             c.readRuleSet(carrying);
             c.host->end();
             EXPECT_TRUE(c.others.back()->owners.empty());
             EXPECT_EQ(c.heldName(0), "Oak");
         },
         {holdingTemplate31}},
        {"a carried template comes before one read alone, which nothing claims and goes",
         [&](Cast& c) {
             // "Ash" is read first and has the same numeric id, yet "Oak" is held. The cast keeps
             // no pointer to "Ash", so the live count in playAll shows that the load let it go.
             c.host->begin();
             c.readTemplate(31, "Ash");
             c.readRuleSet(carrying);
             c.host->end();
             EXPECT_EQ(c.heldName(0), "Oak");
         },
         {holdingTemplate31}},
        {"a template read alone is claimed by a rule set that carries none",
         [&](Cast& c) {
             // The rule set comes before the template it names, so the pair can only be matched
             // when the load ends.
             c.host->begin();
             c.readRuleSet(naming);
             c.readTemplate(31, "Ash");
             c.host->end();
             EXPECT_EQ(c.heldName(0), "Ash");
         },
         {holdingTemplate31}},
        {"two rule sets carrying one template each get a copy of their own",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(carrying);
             c.readRuleSet(carrying);
             c.host->end();
             int32_t n = 0;
             TOVscatter::Template** first = c.rs(0).getTemplates(&n);
             TOVscatter::Template** second = c.rs(1).getTemplates(&n);
             // Equal numeric ids must not make the rule sets share one object. Both arrays are the
             // caller's to free.
             EXPECT_NE(first[0], second[0]);
             operator delete[](first);
             operator delete[](second);
         },
         {holdingTemplate31, holdingTemplate31}},
        {"a carried template that no pair names goes at the end",
         [&](Cast& c) {
             // The template is still carried, but without a pair it has no share. The rule set
             // then holds no template and waits for nothing, and the live count shows that the
             // carried one was freed.
             StoredRuleSet unnamed = carrying;
             unnamed.shares.clear();
             c.host->begin();
             c.readRuleSet(unnamed);
             c.host->end();
         },
         {holding("")}},
        {"outside a load the carried templates go with the form",
         [&](Cast& c) {
             // The rule set is read before notification 1, so the later load does not know it.
             // Even a template 31 read inside that load leaves it pending.
             c.readRuleSet(carrying);
             c.host->begin();
             c.readTemplate(31, "Ash");
             c.host->end();
         },
         {"seed=12 proxies=[] attractors=[] repulsors=[] focuses=[] templates=[] sum=0 transforms=[] pending"}},
        {"a discarded load leaves the carried templates with their rule set until it ends",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(carrying);
             // The second begin drops the first load together with its list of rule sets, so the
             // end that follows resolves nothing. The carried template is freed only when the cast
             // ends the rule set.
             c.host->begin();
             c.host->end();
         },
         {"seed=12 proxies=[] attractors=[] repulsors=[] focuses=[] templates=[] sum=0 transforms=[] pending"}},
        {"a rule set that ends during the load takes its carried templates along",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(carrying);
             c.readTemplate(31, "Ash");
             // Its carried "Oak" must go with the rule set here, and the load must not reach for
             // either at its end. "Ash" is then claimed by nobody and goes too.
             c.ruleSets[0].reset();
             c.host->end();
         },
         {""}},
        {"a template read alone and announced stays the host's",
         [&](Cast& c) {
             c.host->begin();
             // The cast takes ownership before the template is announced. If the load also freed
             // it at its end, it would be freed twice and the hooks would notice.
             c.hostTemplates.emplace_back(c.readTemplate(31, "Ash"));
             c.host->announce(c.hostTemplates.back().get());
             c.host->end();
         },
         {}},
        {"a template read alone that ends during the load is passed over",
         [&](Cast& c) {
             c.host->begin();
             // The load must forget the deleted template. Pair 31 then finds no match, and it is
             // dropped at the end instead of staying pending.
             delete c.readTemplate(31, "Ash");
             c.readRuleSet(naming);
             c.host->end();
         },
         {"seed=12 proxies=[] attractors=[] repulsors=[] focuses=[] templates=[] sum=0 transforms=[]"}},
        {"the plug-in object ends during the load",
         [&](Cast& c) {
             c.host->begin();
             c.readTemplate(31, "Ash");
             c.readRuleSet(carrying);
             // Ending the plug-in object ends the running load without resolving it. The unclaimed
             // "Ash" goes with it, while the rule set lives on with its ids and carried template
             // waiting.
             c.host->endPlugin();
         },
         {"seed=12 proxies=[] attractors=[] repulsors=[] focuses=[] templates=[] sum=0 transforms=[] pending"}},
    };
    playAll(cases);
}

TEST_F(LoadTest, WhatARuleSetHoldsAfterTheLoadsAHostPlays) {
    const StoredRuleSet form = formOf({4, 3});
    const Case cases[] = {
        {"read before its proxies, it gets them at the end",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(form);
             Proxy* four = c.readProxy(4);
             Proxy* three = c.readProxy(3);
             // Reading alone only notes the ids; the proxies are looked up and added when the load
             // ends.
             EXPECT_TRUE(c.rs(0).hasPending());
             c.host->end();
             // In stored order, each reported.
             EXPECT_EQ(c.log.calls, (std::vector<std::string>{c.ruleSetHosts[0]->entry("proxyAdded", four),
                                                              c.ruleSetHosts[0]->entry("proxyAdded", three)}));
         },
         {holding("3 4")}},
        {"read after its proxies",
         [&](Cast& c) {
             c.host->begin();
             c.readProxy(3);
             c.readProxy(4);
             c.readRuleSet(form);
             c.host->end();
         },
         {holding("3 4")}},
        {"of two proxies with one id, the first registered",
         [&](Cast& c) {
             // The rule set is read after both proxies, so the choice between them is real. Id 4
             // matches nothing in this load and is dropped without leaving the rule set pending.
             c.host->begin();
             Proxy* first = c.readProxy(3);
             c.readProxy(3);
             c.readRuleSet(form);
             c.host->end();
             EXPECT_TRUE(c.rs(0).hasProxy(first));
         },
         {holding("3")}},
        {"a proxy that ends before the load does is passed over",
         [&](Cast& c) {
             c.host->begin();
             c.readProxy(3);
             c.readProxy(4);
             c.readRuleSet(form);
             // Proxy 3 ends after the rule set that names it was read. The load must not hand out
             // its old address, so only 4 is added.
             c.proxies[0].reset();
             c.host->end();
         },
         {holding("4")}},
        {"a proxy of another id read after the one that ended",
         [&](Cast& c) {
             c.host->begin();
             c.readProxy(3);
             c.readRuleSet(form);
             c.proxies[0].reset();
             // This proxy has id 3 again, the id of the one that just ended, and it is the one the
             // rule set gets.
             c.readProxy(3);
             c.host->end();
         },
         {holding("3")}},
        {"read outside a load, it keeps its ids and resolves none of them",
         [&](Cast& c) {
             c.readProxy(3);
             c.readRuleSet(form);
             // No resolver exists while no load runs, so the rule set has nowhere to register. The
             // later load therefore leaves it alone, although proxies 3 and 4 both exist by then.
             EXPECT_EQ(c.host->resolver(), nullptr);
             c.host->begin();
             c.readProxy(4);
             c.host->end();
             EXPECT_TRUE(c.rs(0).hasPending());
             // A copy copies the waiting ids, and resolves nothing either.
             std::unique_ptr<TOVapi::Param> copy(c.rs(0).clone());
             ASSERT_NE(copy, nullptr);
             EXPECT_EQ(contents(static_cast<RuleSet&>(*copy)), holding("") + " pending");
             // clearAll also drops the waiting ids, which is why the expected text has no "
             // pending".
             c.rs(0).clearAll();
             EXPECT_FALSE(c.rs(0).hasPending());
         },
         {holding("")}},
        {"read after the load ended",
         [&](Cast& c) {
             c.host->begin();
             c.readProxy(3);
             c.host->end();
             c.readRuleSet(form);
             // An end with no load running must do nothing, least of all resolve the rule set read
             // since the last one.
             c.host->end();
         },
         {holding("") + " pending"}},
        {"a second notification 1 discards the running load",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(form);
             c.readProxy(3);
             // The rule set and proxy 3 belong to the dropped load. Proxy 4 is read in the new
             // one, but the rule set is no longer registered there and keeps waiting.
             c.host->begin();
             c.readProxy(4);
             c.host->end();
         },
         {holding("") + " pending"}},
        {"read twice in one load, it resolves once with the second form",
         [&](Cast& c) {
             c.host->begin();
             int i = c.readRuleSet(form);
             // The second form replaces the ids of the first, so 3 is not added although its proxy
             // exists. A rule set resolved twice would log more than one call.
             c.readInto(i, formOf({4}));
             c.readProxy(3);
             c.readProxy(4);
             c.host->end();
             EXPECT_EQ(c.log.calls.size(), 1u);
         },
         {holding("4")}},
        {"a rule set that ends before the load does is passed over",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(form);
             c.readRuleSet(form);
             c.readProxy(3);
             // The second rule set is resolved as usual, which shows that one ended entry does not
             // stop the rest.
             c.ruleSets[0].reset();
             c.host->end();
         },
         {"", holding("3")}},
        {"the plug-in object ends during the load",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(form);
             c.readProxy(3);
             c.host->endPlugin();
         },
         {holding("") + " pending"}},
        {"a host that empties the rule set while it resolves",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(form);
             c.readProxy(3);
             c.readProxy(4);
             // Ids are resolved in stored order, so the first notification is for 4. clearAll
             // removes it in the middle of the resolving, then 3 is added as the next id, and the
             // rule set ends up with 3 alone.
             c.ruleSetHosts[0]->afterCall = [&](const std::string&) {
                 c.ruleSetHosts[0]->afterCall = nullptr;
                 EXPECT_FALSE(c.rs(0).hasPending()) << "the ids being resolved have left it";
                 c.rs(0).clearAll();
             };
             c.host->end();
         },
         {holding("3")}},
        {"the next load begins from inside a notification of the ending one",
         [&](Cast& c) {
             c.host->begin();
             c.readRuleSet(form);
             c.readProxy(4);
             // The new load starts on the notification for 4, while 3 is still to be resolved in
             // the old one. The old load must finish with its own proxies, giving "3 4", and must
             // not take the new load down with it. The second rule set knows only the proxy 3 read
             // in its own load, so its id 4 finds nothing.
             c.ruleSetHosts[0]->afterCall = [&](const std::string&) {
                 c.ruleSetHosts[0]->afterCall = nullptr;
                 c.host->begin();
                 c.readProxy(3);
                 c.readRuleSet(form);
             };
             c.readProxy(3);
             c.host->end();
             EXPECT_NE(c.host->resolver(), nullptr) << "the new load runs";
             c.host->end();
         },
         {holding("3 4"), holding("3")}},
    };
    playAll(cases);
}

}  // namespace
}  // namespace load_test
