// A rule set's stored form: the bytes it writes, the size it answers, and
// what a read of a cut-off or damaged form inside a scene load leaves.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>

#include "Attractor.h"
#include "BrokenBuffer.h"
#include "CountingHooks.h"
#include "Focus.h"
#include "LoadSupport.h"
#include "ParamArray.h"
#include "Proxy.h"
#include "RecordingSceneObjects.h"
#include "Repulsor.h"
#include "StubObjects.h"
#include "Swizeler.h"
#include "TemplateTovId.h"

namespace load_test {
namespace {

using namespace testhost;

// The example: seed 7, proxy 3, another provider's template 5 with share
// 0.5, one scale transform from 1 to 2 on the step 0.5.
StoredRuleSet exampleForm() {
    // The values match what the first case of the next test builds through the rule set's own
    // methods; a change here needs the same change there, and in the size 224.
    StoredRuleSet form;
    form.seed = intItem(7);
    form.ids[0] = {intItem(3)};
    form.shares = {pairItem(5, 0.5)};
    form.transforms = {quadrupleItem(2, 1.0, 2.0, 0.5)};
    return form;
}

TEST_F(LoadTest, TheExamplesWriteTheirBytesAndSize) {
    Proxy proxy;
    proxy.setId(3);
    RecordingTemplate other(5);
    struct Case {
        const char* what;
        std::function<void(RuleSet&)> build;
        StoredRuleSet expected;
        // Counted in bytes: an int item takes 12, a double item 16, an array item 12 plus its
        // entries. An empty rule set is the 4-byte entry count, the seed's 12 and seven empty
        // arrays of 12, so 100. The example adds a proxy id of 12, a pair of 12 + 12 + 16 = 40 and
        // a quadruple of 12 + 12 + 3 * 16 = 72, which makes 224.
        int32_t size;
    };
    StoredRuleSet negativeSeed;
    // The seed is unsigned in the rule set but stored as a signed int with the same bits:
    // 0xFFFFFFFE is written as -2.
    negativeSeed.seed = intItem(-2);
    const Case cases[] = {
        {"the example",
         [&](RuleSet& rs) {
             rs.setSeed(7);
             rs.addProxy(&proxy);
             rs.addTemplate(&other, 0.5);
             rs.insertTransform(0, 2, 1.0, 2.0, 0.5);
         },
         exampleForm(), 224},
        {"an empty rule set", [](RuleSet&) {}, StoredRuleSet(), 100},
        {"a seed above the signed range", [](RuleSet& rs) { rs.setSeed(0xFFFFFFFEu); }, negativeSeed, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleSet rs;
        c.build(rs);
        const Bytes form = storedForm(rs);
        EXPECT_EQ(rs.size(), c.size);
        EXPECT_EQ(hex(form), hex(c.expected.form()));
        // Entry by entry, where the example's table puts them.
        int32_t at = 4;
        // The entries follow the 4-byte count, and the offset grows by the expected length of
        // each. In the example entry 0 is at 4, entry 1 at 16 and entry 2 at 40. When the whole
        // comparison above fails, this tells which entry differs.
        for (int i = 0; i < 8; ++i) {
            const Bytes entry = c.expected.entry(i);
            EXPECT_EQ(hex(form.substr(at, entry.size())), hex(entry)) << "entry " << i << " at " << at;
            at += static_cast<int32_t>(entry.size());
        }
    }
    // The same start of the form spelled out by hand, so that the test doesn't rest on
    // StoredRuleSet alone. The 28 bytes are the count 8, the seed as type 6, length 4 and value 7,
    // then the head of entry 1: type 20, length 16 and one element.
    RuleSet example;
    cases[0].build(example);
    EXPECT_EQ(hex(storedForm(example).substr(0, 28)),
              "08 00 00 00 06 00 00 00 04 00 00 00 07 00 00 00 14 00 00 00 10 00 00 00 01 00 00 00");
}

// All templates have a pair in entry 5, but only the plug-in's own are written whole in entry 6,
// in the same relative order as their pairs.
TEST_F(LoadTest, PluginTemplatesTravelInEntrySixInTemplateOrder) {
    CountingHooks hooks;
    {
        // Declared before the rule set so that it outlives it; the rule set refers to this
        // template without deleting it.
        RecordingTemplate other(5);
        RuleSet rs;
        // The rule set deletes them: the last owner to let a template go does.
        auto* oak = new TemplateTovId();
        oak->setNumericId(31);
        oak->setContentName(StringRef("Oak"));
        auto* ash = new TemplateTovId();
        ash->setNumericId(32);
        ash->setContentName(StringRef("Ash"));
        // They are added as Oak, the other provider's, Ash, an order that is neither the stored
        // one nor that of the ids, so the expected form shows that names decide: 32 for Ash comes
        // before 31 for Oak.
        ASSERT_TRUE(rs.addTemplate(oak, 0.25));
        ASSERT_TRUE(rs.addTemplate(&other, 0.5));
        ASSERT_TRUE(rs.addTemplate(ash, 0.125));
        // Another provider's first, then the plug-in's by their names.
        StoredRuleSet expected;
        expected.shares = {pairItem(5, 0.5), pairItem(32, 0.125), pairItem(31, 0.25)};
        expected.templates = {templateItem(32, "Ash"), templateItem(31, "Oak")};
        EXPECT_EQ(hex(storedForm(rs)), hex(expected.form()));

        // A template without a numeric id takes one when the size is asked.
        auto* elm = new TemplateTovId();
        elm->setContentName(StringRef("Elm"));
        ASSERT_TRUE(rs.addTemplate(elm, 0.0));
        // Must be read before size is called, because that call takes the next id from the
        // counter.
        const uint32_t next = TOVsctInternal::idCounter + 1;
        const int32_t size = rs.size();
        EXPECT_EQ(elm->getNumericId(), next);
        // Elm belongs between Ash and Oak. In entry 5 that is position 2, behind the other
        // provider's pair and Ash; in entry 6, which lacks the other provider's template, it is
        // position 1.
        expected.shares.insert(expected.shares.begin() + 2, pairItem(static_cast<int32_t>(next), 0.0));
        expected.templates.insert(expected.templates.begin() + 1, templateItem(next, "Elm"));
        EXPECT_EQ(hex(storedForm(rs)), hex(expected.form()));
        EXPECT_EQ(size, static_cast<int32_t>(expected.form().size()));
        rs.clearTemplates();
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(LoadTest, WritesThatFailReturnTheirCodeAndLeakNothing) {
    RecordingTemplate other(5);
    Proxy proxy;
    Attractor attractor;
    RuleSet rs;
    rs.addProxy(&proxy);
    rs.addAttractor(&attractor);
    rs.addTemplate(&other, 0.25);
    rs.insertTransform(0, 3, 0, 90, 15);
    // The size of the undisturbed rule set, taken before any allocation is made to fail, is the
    // result the first successful write must return.
    const int32_t size = rs.size();
    // Created after the rule set was filled, so a live count of zero means that the write itself
    // left nothing.
    CountingHooks hooks;
    // Each allocation of the write refused in turn: -13, and nothing left behind.
    int refusals = 0;
    // Each round lets skip allocations pass and refuses the next. Once a write needs no more than
    // skip allocations, the refusal is still pending afterwards: the write has succeeded, its
    // result must be the full size, and the loop ends.
    for (int skip = 0;; ++skip) {
        std::stringstream out = values_test::streamOf(Bytes());
        hooks.failAfter(skip, 1);
        int32_t result = rs.write(out, 0);
        // Has to be asked before failNext(0) clears the armed failure, since a pending failure is
        // the only sign that none was refused.
        const bool refused = hooks.pendingFailures() == 0;
        hooks.failNext(0);
        if (!refused) {
            EXPECT_EQ(result, size);
            break;
        }
        ++refusals;
        EXPECT_EQ(result, TOVbase::writeFailed) << "allocation " << skip;
        EXPECT_EQ(hooks.live(), 0);
        // Stops the loop should a write never get through.
        ASSERT_LT(skip, 100);
    }
    // Guards against a loop that proves nothing because the write hardly allocated through the
    // hooks.
    EXPECT_GT(refusals, 10);
    BrokenBuffer broken;
    std::iostream out(&broken);
    EXPECT_LT(rs.write(out, 0), 0);
    // Asked again after all the failures: they must not have changed the rule set.
    EXPECT_EQ(rs.size(), size) << "size needs no memory";
    EXPECT_EQ(hooks.live(), 0);
}

// The scene every damaged form refers to, read inside one load: proxies 3
// and 4, attractor 8, repulsor 9, focus 10, another provider's template 5.
struct Scene {
    // The ids are set before the objects are registered, because one registered without an id is
    // given a fresh one and the forms could not name it. The load has to be begun before anything
    // is registered or announced in it.
    explicit Scene(LoadHost& host) {
        proxyA.setId(3);
        proxyB.setId(4);
        attractor.setId(8);
        repulsor.setId(9);
        focus.setId(10);
        host.begin();
        host.plugin().registerProxy(&proxyA);
        host.plugin().registerProxy(&proxyB);
        host.plugin().registerAttractor(&attractor);
        host.plugin().registerRepulsor(&repulsor);
        host.plugin().registerFocus(&focus);
        host.announce(&other);
    }
    Proxy proxyA, proxyB;
    Attractor attractor;
    Repulsor repulsor;
    Focus focus;
    RecordingTemplate other{5};
};

// The rule set a form is read into: seed 99, one member of the scene, and a
// host object that has heard nothing yet.
struct Target {
    template <class Member>
    explicit Target(Member* member) {
        // Differs from the 7 in the stored forms, so the contents show whether a read got as far
        // as taking the seed.
        ruleSet.setSeed(99);
        // Just the two kinds the tests use are handled: any member that is not a Proxy is added as
        // a focus.
        if constexpr (std::is_same_v<Member, Proxy>)
            ruleSet.addProxy(member);
        else
            ruleSet.addFocus(member);
        // Attached after the member was added, and the log is cleared as well, so the first call
        // recorded comes from the read under test.
        ruleSet.setHostObject(&told);
        told.callLog().clear();
    }
    // Detached before the members end, so the rule set's own end is not reported to the host
    // object.
    ~Target() { ruleSet.setHostObject(nullptr); }
    // Stands before the rule set so that it is destroyed after it.
    RecordingRuleSetHost told;
    RuleSet ruleSet;
};

// The proxy ids are stored as 4, 3 while the expected contents list 3 4: the order in the form is
// not the order of the contents.
StoredRuleSet sceneForm() {
    StoredRuleSet form = exampleForm();
    form.ids[0] = {intItem(4), intItem(3)};
    form.ids[1] = {intItem(8)};
    form.ids[2] = {intItem(9)};
    form.ids[3] = {intItem(10)};
    return form;
}

const char* const sceneContents =
    "seed=7 proxies=[3 4] attractors=[8] repulsors=[9] focuses=[10] templates=[HOST:5=0.5] sum=0.5 "
    "transforms=[2:1/2/0.5]";
// After a failure the rule set is empty; the seed was taken before.
const char* const failedContents =
    "seed=7 proxies=[] attractors=[] repulsors=[] focuses=[] templates=[] sum=0 transforms=[]";

// The contents with the fields given ("seed=0 sum=1", a blank inside a
// field written as '_') in place of their own.
std::string withFields(std::string contents, const std::string& fields) {
    // A value may contain blanks, as in "proxies=[3 4]", so a blank alone doesn't end a field; the
    // start of the next known name does. A field added to the contents must be added here too, or
    // it would be swallowed by the one before it.
    static const char* const names[] = {"seed",    "proxies",   "attractors", "repulsors",
                                        "focuses", "templates", "sum",        "transforms"};
    std::istringstream given(fields);
    std::string field;
    while (given >> field) {
        // Done after the split at blanks: "templates=[HOST:5=0.5_TOV:31=0.25]" arrives as one word
        // and gets its blank back here.
        std::replace(field.begin(), field.end(), '_', ' ');
        const std::string name = field.substr(0, field.find('=') + 1);
        std::size_t from = contents.find(name);
        if (from == std::string::npos) continue;
        std::size_t to = contents.size();
        // Takes the nearest name that follows. For "proxies=[4]" the old field runs up to "
        // attractors=", so "proxies=[3 4]" is replaced and the rest stays. For the last field no
        // name follows and it runs to the end.
        for (const char* other : names) {
            std::size_t next = contents.find(" " + std::string(other) + "=", from);
            if (next != std::string::npos && next < to) to = next;
        }
        contents.replace(from, to - from, field);
    }
    return contents;
}

// What a plain parameter array makes of the bytes: the code a read that
// fails in the array itself returns.
int32_t arrayRead(const Bytes& form) {
    TOVbase::ParamArray array;
    // The form is put behind filler and read from an offset, so the read doesn't begin at the
    // start of the stream.
    std::stringstream in = values_test::streamOf(values_test::filler() + form);
    return array.read(in, values_test::offset, TOVbase::ParamArray::arrayTypeCode);
}

// The scene's form with a plug-in template of its own, named by a pair.
StoredRuleSet sceneFormWithTemplate() {
    StoredRuleSet form = sceneForm();
    // The pair and the template in entry 6 belong together through the id 31; without the pair the
    // template would go unclaimed and be deleted with the load.
    form.shares.push_back(pairItem(31, 0.25));
    form.templates = {templateItem(31, "Oak")};
    return form;
}

TEST_F(LoadTest, EveryTruncationGivesTheArraysCodeAndLeavesTheRuleSetAsItWas) {
    for (const Bytes& form : {sceneForm().form(), sceneFormWithTemplate().form()}) {
        SCOPED_TRACE(form.size());
        CountingHooks hooks;
        hooks.setPoisoning(true);
        {
            LoadHost host;
            Scene scene(host);
            // Holds proxy 3 beforehand, so a read that emptied the rule set before failing would
            // show in the contents.
            Target held(&scene.proxyA);
            RuleSet& target = held.ruleSet;
            RecordingRuleSetHost& told = held.told;
            const std::string before = contents(target);
            // Runs over all lengths shorter than the form, from no bytes to one missing. One
            // target serves them all, which works because each failed read must leave it
            // unchanged; the assertion stops at the first length that doesn't.
            for (std::size_t n = 0; n < form.size(); ++n) {
                SCOPED_TRACE(n);
                const Bytes cut = form.substr(0, n);
                int32_t result = values_test::readAtOffset(target, cut, TOVscatterCodes::ruleSet);
                EXPECT_LT(result, 0);
                EXPECT_EQ(result, arrayRead(cut));
                ASSERT_EQ(contents(target), before);
            }
            EXPECT_TRUE(told.calls().empty());
            EXPECT_FALSE(host.resolver()->holdsRuleSet(&target)) << "a failed read registers nothing";
            // Ending the load resolves what was registered. The failed reads registered nothing,
            // so the contents must still be the same afterwards.
            host.end();
            EXPECT_EQ(contents(target), before);
        }
        EXPECT_EQ(hooks.live(), 0) << "every template the cut-off forms made is gone";
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

// The result a case reads with: the form's length, or the array's own code.
constexpr int32_t wholeForm = std::numeric_limits<int32_t>::max();
// The two markers are the ends of the int32_t range, so they can't be mistaken for a form's length
// or for a code such as -11. They are replaced by the real value once the case's form is built.
constexpr int32_t arrayCode = std::numeric_limits<int32_t>::min();

TEST_F(LoadTest, DamagedFormsInsideALoadGiveTheirCodeAndLeaveNothingBehind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(StoredRuleSet&)> damage;
        int32_t result;
        // Fields of the contents after the load ended that differ from the
        // scene's (a read that succeeded) or from an emptied rule set's.
        const char* after;
    };
    const Bytes nestedProxy = item(20001, proxyForm(3));
    const Bytes nestedRuleSet = item(20005, sceneForm().form());
    // A case ends in one of three ways. With wholeForm the read succeeds and the contents are the
    // scene's, apart from the fields given. With -11 the array was readable but the rule set
    // refused it and is left empty; the seed is 7 by then, except where the entry count is wrong,
    // which is found before the seed is taken, so 99 stays. With arrayCode the array itself failed
    // and the rule set is untouched.
    const Case cases[] = {
        {"the form as written", [](StoredRuleSet&) {}, wholeForm, nullptr},
        {"7 entries", [](StoredRuleSet& f) { f.entries = 7; }, -11, "seed=99"},
        {"no entry", [](StoredRuleSet& f) { f.entries = 0; }, -11, "seed=99"},
        {"a ninth entry is not looked at", [](StoredRuleSet& f) { f.beyond = {intItem(1)}; }, wholeForm, nullptr},
        {"entry 0 a double", [](StoredRuleSet& f) { f.seed = doubleItem(7); }, wholeForm, "seed=0"},
        {"entry 0 empty", [](StoredRuleSet& f) { f.seed = emptyItem(); }, wholeForm, "seed=0"},
        {"entry 0 a rule set of its own, read and dropped", [&](StoredRuleSet& f) { f.seed = nestedRuleSet; },
         wholeForm, "seed=0"},
        {"entry 1 a double", [](StoredRuleSet& f) { f.replaced[1] = doubleItem(3); }, -11, nullptr},
        {"entry 1 empty", [](StoredRuleSet& f) { f.replaced[1] = emptyItem(); }, -11, nullptr},
        {"a proxy id a double", [](StoredRuleSet& f) { f.ids[0][1] = doubleItem(3); }, -11, nullptr},
        {"a proxy id an unsigned int", [](StoredRuleSet& f) { f.ids[0][0] = item(7, le32(4)); }, -11, nullptr},
        {"a proxy in place of its id, read and dropped", [&](StoredRuleSet& f) { f.ids[0][0] = nestedProxy; }, -11,
         nullptr},
        {"a focus id empty", [](StoredRuleSet& f) { f.ids[3] = {emptyItem()}; }, -11, nullptr},
        {"entry 5 an int", [](StoredRuleSet& f) { f.replaced[5] = intItem(5); }, -11, nullptr},
        {"a pair of one entry", [](StoredRuleSet& f) { f.shares = {arrayItem({intItem(5)})}; }, -11, nullptr},
        {"a pair whose id is a double",
         [](StoredRuleSet& f) {
             f.shares = {arrayItem({doubleItem(5), doubleItem(0.5)})};
         },
         -11, nullptr},
        {"a pair whose share is a float",
         [](StoredRuleSet& f) {
             f.shares = {arrayItem({intItem(5), item(8, le32(0))})};
         },
         -11, nullptr},
        {"a pair in place of a quadruple", [](StoredRuleSet& f) { f.transforms = {pairItem(2, 1)}; }, -11, nullptr},
        {"a quadruple whose type is a double",
         [](StoredRuleSet& f) {
             f.transforms = {arrayItem({doubleItem(2), doubleItem(1), doubleItem(2), doubleItem(0.5)})};
         },
         -11, nullptr},
        {"a quadruple missing its last value",
         [](StoredRuleSet& f) {
             f.transforms = {arrayItem({intItem(2), doubleItem(1), doubleItem(2)})};
         },
         -11, nullptr},
        {"a good transform before a bad one",
         [](StoredRuleSet& f) {
             // The first transform is well formed and must still be gone after the failure, as the
             // emptied contents have no transforms.
             f.transforms = {quadrupleItem(3, 0, 90, 15), emptyItem()};
         },
         -11, nullptr},
        {"entry 6 an item nothing makes", [](StoredRuleSet& f) { f.templates = {item(4242, le32(0))}; }, -11, nullptr},
        {"entry 6 an int", [](StoredRuleSet& f) { f.templates = {intItem(5)}; }, -11, nullptr},
        {"entry 7 missing", [](StoredRuleSet& f) { f.replaced[7] = emptyItem(); }, -11, nullptr},
        {"a share that is not a number counts as 0", [&](StoredRuleSet& f) { f.shares = {pairItem(5, nan)}; },
         wholeForm, "templates=[HOST:5=0] sum=0"},
        {"a share past the budget is cut", [](StoredRuleSet& f) { f.shares = {pairItem(5, 2.5)}; }, wholeForm,
         "templates=[HOST:5=1] sum=1"},
        {"a negative share is 0", [](StoredRuleSet& f) { f.shares = {pairItem(5, -0.5)}; }, wholeForm,
         "templates=[HOST:5=0] sum=0"},
        {"ids nobody has are skipped",
         [](StoredRuleSet& f) {
             // Nobody has 77, and 0 names no object; the 4 between them must still be found, so
             // skipping an id doesn't end the list.
             f.ids[0] = {intItem(77), intItem(4), intItem(0)};
         },
         wholeForm, "proxies=[4]"},
        {"an id twice is held once",
         [](StoredRuleSet& f) {
             f.ids[1] = {intItem(8), intItem(8)};
         },
         wholeForm, nullptr},
        {"a template id twice is held once",
         [](StoredRuleSet& f) {
             // The first pair counts: the share stays 0.25 and is neither replaced by 0.5 nor
             // added to it.
             f.shares = {pairItem(5, 0.25), pairItem(5, 0.5)};
         },
         wholeForm, "templates=[HOST:5=0.25] sum=0.25"},
        {"a plug-in template of its own, named by a pair",
         [](StoredRuleSet& f) {
             // Both templates are held, the sum being 0.5 + 0.25 = 0.75.
             f.shares.push_back(pairItem(31, 0.25));
             f.templates = {templateItem(31, "Oak")};
         },
         wholeForm, "templates=[HOST:5=0.5_TOV:31=0.25] sum=0.75"},
        {"a template of its own that no pair names is deleted",
         [](StoredRuleSet& f) {
             // The pairs name 5 alone, so neither 31 nor 32 is claimed. The contents equal the
             // scene's, and the live count shows that both are gone.
             f.templates = {templateItem(31, "Oak"), templateItem(32, "Ash")};
         },
         wholeForm, nullptr},
        {"a template, then an item nothing makes",
         [](StoredRuleSet& f) {
             // Oak can be made before the bad item is met, so this case and the next ones check
             // that a failure also frees the templates made until then.
             f.templates = {templateItem(31, "Oak"), item(4242, le32(0))};
         },
         -11, nullptr},
        {"a template, then a bad quadruple",
         [](StoredRuleSet& f) {
             f.shares.push_back(pairItem(31, 0.25));
             f.templates = {templateItem(31, "Oak")};
             f.transforms = {arrayItem({intItem(2)})};
         },
         -11, nullptr},
        {"a template, then a cut-off entry 7",
         [](StoredRuleSet& f) {
             f.templates = {templateItem(31, "Oak")};
             // Computed after the template was added, so it counts from the final length. The form
             // ends with the quadruple, whose last double takes 16 bytes; cutting 20 removes it
             // and the last 4 bytes of the double before it.
             f.kept = f.form().size() - 20;
         },
         arrayCode, nullptr},
        {"a template whose own form is malformed",
         [](StoredRuleSet& f) { f.templates = {item(20006, arrayForm({doubleItem(31)}))}; }, arrayCode, nullptr},
        {"a template in place of a proxy id, read and dropped",
         [](StoredRuleSet& f) { f.ids[0][0] = templateItem(31, "Oak"); }, -11, nullptr},
        {"a count the stream cannot hold",
         [](StoredRuleSet& f) { f.replaced[1] = item(20, le32(0x7FFFFFFF) + intItem(3)); }, arrayCode, nullptr},
        {"a length past the end", [](StoredRuleSet& f) { f.replaced[4] = le32(20) + le32(1 << 20) + le32(0); },
         arrayCode, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredRuleSet stored = sceneForm();
        c.damage(stored);
        const Bytes form = stored.form();
        CountingHooks hooks;
        hooks.setPoisoning(true);
        {
            LoadHost host;
            Scene scene(host);
            // The target holds the focus before the read, which gives the emptying something to
            // report: the first call must be its removal, ahead of anything the form adds.
            Target held(&scene.focus);
            RuleSet& target = held.ruleSet;
            RecordingRuleSetHost& told = held.told;
            const std::string before = contents(target);
            const int32_t result = values_test::readAtOffset(target, form, TOVscatterCodes::ruleSet);
            // For a failure of the array the expected code comes from reading the same bytes as a
            // plain array, so no number is fixed here.
            const int32_t expected = c.result == wholeForm   ? static_cast<int32_t>(form.size())
                                     : c.result == arrayCode ? arrayRead(form)
                                                             : c.result;
            EXPECT_EQ(result, expected);
            if (c.result == arrayCode) {
                EXPECT_LT(result, 0);
                EXPECT_EQ(contents(target), before) << "the array's own failure leaves the rule set as it was";
            } else {
                EXPECT_EQ(told.calls().front(), told.entry("focusRemoved", &scene.focus)) << "emptied first";
            }
            // A rule set read with success waits in the resolver for the end of the load; one that
            // failed must not, or the end would resolve it.
            EXPECT_EQ(host.resolver()->holdsRuleSet(&target), result >= 0);
            // Here the ids become members, so the contents are compared after this call.
            host.end();
            const std::string base = result >= 0 ? sceneContents : failedContents;
            // For "7 entries" the base is the failed contents and the given field turns seed=7
            // into seed=99. A case without fields passes an empty string, which leaves the base as
            // it is.
            const std::string want = c.result == arrayCode ? before : withFields(base, c.after ? c.after : "");
            EXPECT_EQ(contents(target), want);
        }
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

}  // namespace
}  // namespace load_test
