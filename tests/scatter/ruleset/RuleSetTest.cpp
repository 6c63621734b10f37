// Rule sets through the recording host objects: each case runs its setup,
// then its steps, and checks every call the rule sets' host objects and the
// other provider's templates received, in order, and what the rule sets and
// objects hold afterwards.
#include <cmath>
#include <memory>
#include <sstream>

#include "Memory.h"
#include "Proxy.h"
#include "RuleSetScene.h"
#include "TypesSCT.h"

namespace ruleset_test {
namespace {

using namespace testhost;
using Lines = std::vector<std::string>;

// One row of the tables that runCases reads. Setup may report whatever it likes, since its calls
// and answers are dropped before act runs. The calls list must match the whole log of act, entry
// for entry, so an empty list demands silence. Each expect line is read by check once act is over,
// while the scene is still alive.
struct Case {
    const char* what;
    Lines setup;
    Lines act;
    Lines calls;  // during the steps, in order
    // After the steps: "S0.<state field>=..", "S0.has(X)=true", "X.links=[..]",
    // "X.alive=0", "results=[..]" (what the steps answered).
    Lines expect;
};

// No trace of its own: the checks run under counting hooks, and a deeper
// trace would grow the test framework's own table under them.
void check(const Scene& scene, const std::string& expectation) {
    // The text is cut at its first '=', so the wanted part may hold more of them:
    // "results=[clone=made]" gives the subject "results" and the wanted text "[clone=made]".
    const std::string& e = expectation;
    std::size_t eq = e.find('=');
    std::string subject = e.substr(0, eq), wanted = eq == std::string::npos ? "" : e.substr(eq + 1);
    // This subject names no object and has no dot, so it has to be handled before the search for
    // one below. The answers are joined by single blanks inside brackets, and a step that answers
    // nothing leaves no gap.
    if (subject == "results") {
        std::string got = "[";
        for (std::size_t i = 0; i < scene.results.size(); ++i) got += (i ? " " : "") + scene.results[i];
        EXPECT_EQ(got + "]", wanted) << e;
        return;
    }
    // The dot is sought in the subject, not in the whole text, so the decimal point of a value
    // such as "S0.sum=0.5" cannot be taken for the separator.
    std::size_t dot = subject.find('.');
    Ref ref;
    // A mistyped expectation must fail the test. Skipping it would let a case pass without
    // checking what it claims to check.
    if (eq == std::string::npos || dot == std::string::npos || !Scene::parseRef(subject.substr(0, dot), &ref)) {
        ADD_FAILURE() << "cannot read the expectation " << e;
        return;
    }
    // What follows the dot is either one of the three special keys or the name of a field in the
    // rule set's state text.
    std::string key = subject.substr(dot + 1);
    if (key == "alive") {
        EXPECT_EQ(scene.alive(ref) ? "1" : "0", wanted) << e;
    } else if (key == "links") {
        // The order inside the brackets counts: an object lists its rule sets in the order they
        // took it, so "[S1 S0]" and "[S0 S1]" are different results.
        EXPECT_EQ(scene.links(ref), wanted) << e;
    } else if (key.compare(0, 4, "has(") == 0) {
        Ref other;
        // The 5 stands for "has(" and the closing bracket. For "has(T1)", 7 characters long,
        // substr(4, 2) leaves "T1".
        EXPECT_TRUE(Scene::parseRef(key.substr(4, key.size() - 5), &other)) << e;
        EXPECT_EQ(scene.has(ref.index, other) ? "true" : "false", wanted) << e;
    } else {
        // Fields go through sameText because shares and sums are results of floating-point
        // arithmetic. An exact text comparison could fail on the last digit of a sum such as 0.5 +
        // 0.25 + 0.1.
        std::string got = field(scene.state(ref.index), key);
        EXPECT_TRUE(sameText(got, wanted)) << e << ": " << key << " is " << got;
    }
}

// The first list is taken by value, so a setup shared by several cases stays unchanged. Its lines
// run before the ones appended here, which lets a case override what the shared part set.
Lines joined(Lines first, const Lines& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Each case's scene lives under poisoning hooks: a freed block that is read
// or written again shows, also where there are no sanitizers.
void runCases(const std::vector<Case>& cases) {
    // Each case gets its own hooks and its own scene, so neither objects nor counters carry over
    // from one row to the next, and rows can be reordered or removed freely.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingHooks hooks;
        hooks.setPoisoning(true);
        {
            // The inner block ends the scene before the counters are read. The hooks are declared
            // outside it and so outlive the scene, which means the blocks freed by the scene's
            // destructor are counted too.
            Scene scene;
            scene.run(c.setup);
            // The log and the answers are emptied between setup and act. Without this, every case
            // would have to repeat the calls its setup caused.
            scene.clearCalls();
            scene.results.clear();
            scene.run(c.act);
            // The log is compared before the expectations are checked, so it holds just what the
            // steps caused.
            EXPECT_TRUE(sameCalls(scene.calls(), c.calls));
            for (const std::string& e : c.expect) check(scene, e);
        }
        hooks.setPoisoning(false);
        // Every block taken through the hooks during setup, act and the end of the scene must have
        // been given back by now. A template that lost its last owner without being deleted, for
        // example, would show here.
        EXPECT_EQ(hooks.live(), 0) << "nothing leaks";
        EXPECT_EQ(hooks.foreignReleases, 0);
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

// Ids far from the ones the process-wide counter hands out, so that
// explicitly numbered members never meet fresh ones.
const std::string id1 = "1879048193", id2 = "1879048194", id3 = "1879048195";

// Membership goes by id, but removal also asks for the very object: R1 with the id of R0 can
// neither join beside R0 nor push it out. The log is checked together with the links each member
// keeps, because a member that ends uses those links to leave its rule sets. A link lost too early
// would leave a dangling pointer in the set.
TEST_F(RuleSetTest, MembersAreHeldByIdAndEveryChangeIsReported) {
    // Two orders here need working out. Id 2147483648 read as a signed 32-bit number is
    // -2147483648, so P1 stands before ids 5 and 7. In the clear case ids rise in the order of
    // adding, yet the reports come as P1, P3, P2: the tree has rebalanced with P2 as the parent of
    // the other two. Without rebalancing, P3 would hang below P2 and P2 below P1, giving P3, P2,
    // P1.
    runCases({
        {"the same proxy twice: added once",
         {},
         {"S0 addProxy P1", "S0 addProxy P1"},
         {"S0.proxyAdded(P1)"},
         {"S0.proxies=[P1]", "P1.links=[S0]"}},
        {"a second attractor with the id of a held one is refused",
         {"sameId A1 A0"},
         {"S0 addAttractor A0", "S0 addAttractor A1"},
         {"S0.attractorAdded(A0)"},
         {"S0.attractors=[A0]", "A1.links=[]", "S0.has(A1)=false"}},
        {"an object with the id of a held one is not held: removing it changes nothing",
         {"sameId R1 R0", "S0 addRepulsor R0"},
         {"S0 removeRepulsor R1"},
         {},
         {"S0.repulsors=[R0]", "R0.links=[S0]", "S0.has(R0)=true", "S0.has(R1)=false"}},
        {"after a stranger's removal the held member still leaves at its end",
         {"sameId R1 R0", "S0 addRepulsor R0"},
         {"S0 removeRepulsor R1", "destroy R0"},
         {"S0.repulsorRemoved(R0)"},
         {"S0.repulsors=[]"}},
        {"removing what is not held reports nothing",
         {"S0 addFocus F1"},
         {"S0 removeFocus F0", "S1 removeFocus F1"},
         {},
         {"S0.focuses=[F1]", "F1.links=[S0]"}},
        {"a removal reports the member and lets it forget the rule set",
         {"S0 addFocus F0", "S1 addFocus F0"},
         {"S0 removeFocus F0"},
         {"S0.focusRemoved(F0)"},
         {"S0.focuses=[]", "S1.focuses=[F0]", "F0.links=[S1]"}},
        {"null and objects of another class are ignored",
         {},
         {"S0 addProxy null", "S0 addProxy Q0", "S0 addAttractor Q1", "S0 removeProxy Q0", "S0 removeAttractor null"},
         {},
         {"S0.proxies=[]", "S0.attractors=[]", "S0.has(Q0)=false", "S0.has(Q1)=false"}},
        {"ids order the set as signed numbers",
         {"setId P1 2147483648", "setId P2 5", "setId P3 7"},
         {"S0 addProxy P3", "S0 addProxy P2", "S0 addProxy P1"},
         {"S0.proxyAdded(P3)", "S0.proxyAdded(P2)", "S0.proxyAdded(P1)"},
         {"S0.proxies=[P1 P2 P3]"}},
        {"a clear reports every member, children before parents, after it forgot",
         {"setId P1 " + id1, "setId P2 " + id2, "setId P3 " + id3, "S0 addProxy P1", "S0 addProxy P2",
          "S0 addProxy P3"},
         {"S0 clearProxies"},
         {"S0.proxyRemoved(P1)", "S0.proxyRemoved(P3)", "S0.proxyRemoved(P2)"},
         {"S0.proxies=[]", "P1.links=[]", "P2.links=[]"}},
        {"a member destroyed while two rule sets hold it leaves both, in the order they took it",
         {"S1 addFocus F0", "S0 addFocus F0", "S0 addFocus F1"},
         {"destroy F0"},
         {"S1.focusRemoved(F0)", "S0.focusRemoved(F0)"},
         {"S0.focuses=[F1]", "S1.focuses=[]"}},
        {"a held member whose id changed still leaves at its end",
         {"S0 addProxy P1", "S0 addProxy P2", "setId P1 999999"},
         {"destroy P1"},
         {"S0.proxyRemoved(P1)"},
         {"S0.proxies=[P2]"}},
        {"without a host object nothing is reported, and the links are kept all the same",
         {"S0 unhost"},
         {"S0 addProxy P1", "S0 addAttractor A0", "S0 removeProxy P1"},
         {},
         {"S0.attractors=[A0]", "A0.links=[S0]", "P1.links=[]"}},
    });
}

// Both selections replace what the rule set held: the old proxies are reported as removed first,
// then the new ones as added. The reports follow the plug-in object's list while the state text
// follows the ids, so the two orders have to be told apart.
TEST_F(RuleSetTest, ProxySelectionTakesTheValidProxiesOfThePluginObject) {
    // Ids falling along the list, so that list order and id order differ.
    const Lines fallingIds = {"setId P0 1879048454", "setId P1 1879048453", "setId P2 1879048452",
                              "setId P3 1879048451", "setId P4 1879048450", "setId P5 1879048449"};
    // The falling ids run first and the case's own lines after them. "sameId P4 P1" depends on
    // this, since setting the ids afterwards would give P4 its own id back.
    auto with = [&](const Lines& more) { return joined(fallingIds, more); };
    // P0 has the highest id and P5 the lowest. A full selection is therefore reported from P0
    // upwards but held as P5 first and P0 last. Where P4 shares the id of P1, P1 comes earlier in
    // the list and wins, and P4 gets neither a report nor a link.
    runCases({
        {"every valid proxy, added in list order after the old ones were reported",
         with({"valid P2 0", "S0 addProxy P2"}),
         {"S0 selectAllProxies"},
         {"S0.proxyRemoved(P2)", "S0.proxyAdded(P0)", "S0.proxyAdded(P1)", "S0.proxyAdded(P3)", "S0.proxyAdded(P4)",
          "S0.proxyAdded(P5)"},
         {"S0.proxies=[P5 P4 P3 P1 P0]", "P2.links=[]", "P0.links=[S0]"}},
        {"the scene selection keeps only valid proxies that are selected",
         with({"selected P1 1", "selected P3 1", "valid P3 0", "selected P4 1"}),
         {"S0 useSceneSelection"},
         {"S0.proxyAdded(P1)", "S0.proxyAdded(P4)"},
         {"S0.proxies=[P4 P1]"}},
        {"of two proxies with one id, the first in the list",
         with({"sameId P4 P1"}),
         {"S0 selectAllProxies"},
         {"S0.proxyAdded(P0)", "S0.proxyAdded(P1)", "S0.proxyAdded(P2)", "S0.proxyAdded(P3)", "S0.proxyAdded(P5)"},
         {"S0.proxies=[P5 P3 P2 P1 P0]", "P4.links=[]"}},
        {"a proxy held by another rule set is taken as well",
         with({"S1 addProxy P0", "valid P1 0", "valid P2 0", "valid P3 0", "valid P4 0"}),
         {"S0 selectAllProxies"},
         {"S0.proxyAdded(P0)", "S0.proxyAdded(P5)"},
         {"P0.links=[S1 S0]"}},
        {"without a plug-in object the set only empties",
         {"S0 addProxy P1", "endPlugin"},
         {"S0 selectAllProxies"},
         {"S0.proxyRemoved(P1)"},
         {"S0.proxies=[]"}},
    });
}

// The rule kept by every add and change is that the shares sum to at most 1. The host object is
// told the share that was stored, not the one asked for, so the log shows the cut values.
TEST_F(RuleSetTest, SharesNeverAddUpToMoreThanOne) {
    // A new template gets at most 1 minus the sum: with 0.5 given out, 0.7 becomes 0.5. A change
    // may also reuse the template's own share: with H0 at 0.2 and H1 at 0.6, asking 0.9 for H0
    // gives 0.2 + 0.2 = 0.4. Infinity counts as 0 and is not cut to the rest. Once H1 has id 1 it
    // compares equal to H0, so adding it is refused, and removing through it reports H0, the
    // pointer actually held.
    runCases({
        {"a share beyond what is left is cut to it",
         {"S0 addTemplate H0 0.5"},
         {"S0 addTemplate H1 0.7"},
         {"S0.templateAdded(H1, 0.5)", "H1.addOwner(S0)"},
         {"S0.templates=[H0:0.5 H1:0.5]", "S0.sum=1", "results=[addTemplate=true]"}},
        {"a negative share is stored as 0",
         {},
         {"S0 addTemplate H0 -0.2"},
         {"S0.templateAdded(H0, 0)", "H0.addOwner(S0)"},
         {"S0.templates=[H0:0]", "S0.sum=0"}},
        {"shares that are not numbers count as 0",
         {},
         {"S0 addTemplate H0 nan", "S0 addTemplate H1 inf", "S0 addTemplate T0 -inf", "S0 addTemplate T1 0.5"},
         {"S0.templateAdded(H0, 0)", "H0.addOwner(S0)", "S0.templateAdded(H1, 0)", "H1.addOwner(S0)",
          "S0.templateAdded(T0, 0)", "S0.templateAdded(T1, 0.5)"},
         {"S0.sum=0.5", "S0.templates=[H0:0 H1:0 T0:0 T1:0.5]"}},
        {"with 0.6 and 0.3 given out, a third template gets 0.1",
         {},
         {"S0 addTemplate H0 0.6", "S0 addTemplate H1 0.3", "S0 addTemplate H2 0.5"},
         {"S0.templateAdded(H0, 0.6)", "H0.addOwner(S0)", "S0.templateAdded(H1, 0.3)", "H1.addOwner(S0)",
          "S0.templateAdded(H2, 0.1)", "H2.addOwner(S0)"},
         {"S0.sum=1"}},
        {"a template held already is refused, and so is one comparing equal to it",
         {"setId H1 1", "S0 addTemplate H0 0.3"},
         {"S0 addTemplate H0 0.2", "S0 addTemplate H1 0.2", "S0 addTemplate null 0.2"},
         {},
         {"S0.templates=[H0:0.3]", "results=[addTemplate=false addTemplate=false addTemplate=false]"}},
        {"a rise uses only what is left",
         {"S0 addTemplate H0 0.2", "S0 addTemplate H1 0.6"},
         {"S0 setTemplatePercent H0 0.9"},
         {"S0.templatePercentChanged(H0, 0.2, 0.4)"},
         {"S0.templates=[H0:0.4 H1:0.6]", "S0.sum=1"}},
        {"a fall below 0 stores 0",
         {"S0 addTemplate H0 0.2"},
         {"S0 setTemplatePercent H0 -1"},
         {"S0.templatePercentChanged(H0, 0.2, 0)"},
         {"S0.sum=0"}},
        {"the same share again is still reported",
         {"S0 addTemplate H0 0.2"},
         {"S0 setTemplatePercent H0 0.2"},
         {"S0.templatePercentChanged(H0, 0.2, 0.2)"},
         {"S0.sum=0.2"}},
        {"a share that is not a number counts as 0",
         {"S0 addTemplate T0 0.4"},
         {"S0 setTemplatePercent T0 nan", "S0 setTemplatePercent T0 inf"},
         {"S0.templatePercentChanged(T0, 0.4, 0)", "S0.templatePercentChanged(T0, 0, 0)"},
         {"S0.sum=0"}},
        {"a share for a template not held changes nothing",
         {"S0 addTemplate H0 0.2"},
         {"S0 setTemplatePercent H1 0.5", "S0 setTemplatePercent null 0.5"},
         {},
         {"S0.templates=[H0:0.2]"}},
        {"a removal reports the entry's template and share, then lets the template go",
         {"S0 addTemplate H0 0.25", "S0 addTemplate H1 0.5"},
         {"S0 removeTemplate H0", "S0 removeTemplate H0"},
         {"S0.templateRemoved(H0, 0.25)", "H0.removeOwner(S0)"},
         {"S0.templates=[H1:0.5]", "S0.sum=0.5", "H0.links=[]"}},
        {"removing through an equal template takes the held one",
         {"setId H1 1", "S0 addTemplate H0 0.25"},
         {"S0 removeTemplate H1"},
         {"S0.templateRemoved(H0, 0.25)", "H0.removeOwner(S0)"},
         {"S0.templates=[]"}},
        {"a clear reports every entry, children before parents",
         {"S0 addTemplate H0 0.1", "S0 addTemplate H1 0.2", "S0 addTemplate H2 0.3"},
         {"S0 clearTemplates"},
         {"S0.templateRemoved(H0, 0.1)", "H0.removeOwner(S0)", "S0.templateRemoved(H2, 0.3)", "H2.removeOwner(S0)",
          "S0.templateRemoved(H1, 0.2)", "H1.removeOwner(S0)"},
         {"S0.templates=[]", "S0.sum=0", "H2.alive=0", "H1.alive=1"}},
    });
}

// The two providers differ in how a template learns of its owners. Another provider's templates
// receive addOwner and removeOwner, which appear in the log. Plug-in templates show their owners
// only through their links, and they end when the last rule set lets go.
TEST_F(RuleSetTest, TemplatesOfBothProvidersLeaveAndDieAsTheirOwnersSay) {
    // The removal is reported before the template is let go. The other order would hand the host
    // object a pointer to a plug-in template that has just been deleted. While S1 still holds T0,
    // the removal from S0 leaves it alive. In the mixed set, adding T1, H1, T0, H0 gives the order
    // H0, H1, T0, T1: the provider is compared first, then the id or key.
    runCases({
        {"a plug-in template let go by its only rule set is deleted after the report",
         {"S0 addTemplate T0 0.5"},
         {"S0 removeTemplate T0"},
         {"S0.templateRemoved(T0, 0.5)"},
         {"T0.alive=0", "S0.templates=[]"}},
        {"a plug-in template held by two survives the first removal",
         {"S0 addTemplate T0 0.5", "S1 addTemplate T0 0.25"},
         {"S0 removeTemplate T0"},
         {"S0.templateRemoved(T0, 0.5)"},
         {"T0.alive=1", "T0.links=[S1]", "S1.templates=[T0:0.25]"}},
        {"a plug-in template destroyed while held leaves each rule set once",
         {"S0 addTemplate T1 0.5", "S1 addTemplate T1 0.25"},
         {"destroy T1"},
         {"S0.templateRemoved(T1, 0.5)", "S1.templateRemoved(T1, 0.25)"},
         {"S0.templates=[]", "S1.templates=[]", "S0.sum=0"}},
        {"another provider's template at its end leaves its owners in order",
         {"S1 addTemplate H0 0.5", "S0 addTemplate H0 0.25"},
         {"destroy H0"},
         {"S1.templateRemoved(H0, 0.5)", "H0.removeOwner(S1)", "S0.templateRemoved(H0, 0.25)", "H0.removeOwner(S0)"},
         {"S0.templates=[]", "S1.templates=[]"}},
        {"plug-in templates stand after the other provider's, whichever came first",
         {},
         {"S0 addTemplate T1 0.1", "S0 addTemplate H1 0.1", "S0 addTemplate T0 0.1", "S0 addTemplate H0 0.1"},
         {"S0.templateAdded(T1, 0.1)", "S0.templateAdded(H1, 0.1)", "H1.addOwner(S0)", "S0.templateAdded(T0, 0.1)",
          "S0.templateAdded(H0, 0.1)", "H0.addOwner(S0)"},
         {"S0.templates=[H0:0.1 H1:0.1 T0:0.1 T1:0.1]", "S0.has(T1)=true", "S0.has(H1)=true"}},
        {"every entry of a mixed set is found and removed",
         {"S0 addTemplate T1 0.1", "S0 addTemplate H1 0.1", "S0 addTemplate T0 0.1", "S0 addTemplate H0 0.1",
          "S0 addTemplate T2 0.1", "S0 addTemplate H2 0.1"},
         {"S0 removeTemplate T0", "S0 removeTemplate H1", "S0 removeTemplate T2", "S0 removeTemplate H0",
          "S0 removeTemplate T1"},
         {"S0.templateRemoved(T0, 0.1)", "S0.templateRemoved(H1, 0.1)", "H1.removeOwner(S0)",
          "S0.templateRemoved(T2, 0.1)", "S0.templateRemoved(H0, 0.1)", "H0.removeOwner(S0)",
          "S0.templateRemoved(T1, 0.1)"},
         {"S0.templates=[H2:0.1]", "T0.alive=0", "T1.alive=0", "T2.alive=0"}},
    });
}

// Transforms are addressed by position alone, with valid indices from 0 to count - 1. Inserting
// accepts any index and answers the position used, whereas removing, swapping and setting ignore
// an index outside the list without a report.
TEST_F(RuleSetTest, TransformsFormAnOrderedList) {
    // Three entries with types 2, 3 and 4, so that the state text shows at a glance which entry
    // moved. The numbers after the set name are index, type and the three values.
    const Lines three = {"S0 insertTransform 0 2 1 2 0.5", "S0 insertTransform 1 3 0 90 5",
                         "S0 insertTransform 2 4 -1 1 0"};
    // With one entry held, inserting at -1 answers 1, and inserting at 7 then answers 2. In the
    // middle removal the second step asks for index 2 when just two entries are left, so it is out
    // of range and reports nothing. Setting an entry to the values it has is still reported,
    // unlike setting the seed to the one in place.
    runCases({
        {"an index of -1 or past the end appends and answers the old count",
         {"S0 insertTransform 0 2 1 2 0.5"},
         {"S0 insertTransform -1 3 0 90 5", "S0 insertTransform 7 4 -1 1 0"},
         {"S0.transformInserted(1, 3, 0, 90, 5)", "S0.transformInserted(2, 4, -1, 1, 0)"},
         {"S0.transforms=[2:1/2/0.5 3:0/90/5 4:-1/1/0]", "results=[insertTransform=1 insertTransform=2]"}},
        {"index 0 prepends",
         {"S0 insertTransform 0 2 1 2 0.5"},
         {"S0 insertTransform 0 1 50 0 0"},
         {"S0.transformInserted(0, 1, 50, 0, 0)"},
         {"S0.transforms=[1:50/0/0 2:1/2/0.5]", "results=[insertTransform=0]"}},
        {"a type outside the six is kept as it is",
         {},
         {"S0 insertTransform 0 42 1 2 3"},
         {"S0.transformInserted(0, 42, 1, 2, 3)"},
         {"S0.transforms=[42:1/2/3]"}},
        {"swapping an entry with itself or outside the list does nothing",
         three,
         {"S0 swapTransforms 2 2", "S0 swapTransforms 0 3", "S0 swapTransforms -1 0"},
         {},
         {"S0.transforms=[2:1/2/0.5 3:0/90/5 4:-1/1/0]"}},
        {"swapping two entries",
         three,
         {"S0 swapTransforms 0 2"},
         {"S0.transformsSwapped(0, 2)"},
         {"S0.transforms=[4:-1/1/0 3:0/90/5 2:1/2/0.5]"}},
        {"removing the only entry leaves the list empty",
         {"S0 insertTransform 0 2 1 2 0.5"},
         {"S0 removeTransform 0"},
         {"S0.transformRemoved(0, 2, 1, 2, 0.5)"},
         {"S0.transforms=[]"}},
        {"removing from the middle",
         three,
         {"S0 removeTransform 1", "S0 removeTransform 2", "S0 removeTransform -1"},
         {"S0.transformRemoved(1, 3, 0, 90, 5)"},
         {"S0.transforms=[2:1/2/0.5 4:-1/1/0]"}},
        {"setting reports old and new values, also when nothing changes",
         {"S0 insertTransform 0 2 1 2 0.5"},
         {"S0 setTransform 0 2 1 2 0.5", "S0 setTransform 0 6 -3 3 1", "S0 setTransform 1 1 1 1 1"},
         {"S0.transformChanged(0, 2, 1, 2, 0.5, 2, 1, 2, 0.5)", "S0.transformChanged(0, 2, 1, 2, 0.5, 6, -3, 3, 1)"},
         {"S0.transforms=[6:-3/3/1]"}},
    });
}

TEST_F(RuleSetTest, SeedAndHostObject) {
    // The scene has already given S0 its host object, so the first "host" step sets the same one
    // again and attaches nothing. The seed set while no host object is there is stored without a
    // report, and it is not reported later when the host object returns.
    runCases({
        {"the seed in place reports nothing, a new one once",
         {"S0 setSeed 5"},
         {"S0 setSeed 5", "S0 setSeed 9"},
         {"S0.seedChanged(5, 9)"},
         {"S0.seed=9"}},
        {"only a different, non-null host object is told that it is attached",
         {},
         {"S0 host", "S0 unhost", "S0 setSeed 3", "S0 host"},
         {"S0.attach(S0)"},
         {"S0.seed=3"}},
    });
}

TEST_F(RuleSetTest, ClearingDestroyingAndCloningWholeRuleSets) {
    // One object of each kind, with H0 added before T0 so that H0 is the root of the template
    // tree. The clear order expected below depends on that.
    const Lines full = {"S0 addProxy P0",
                        "S0 addAttractor A0",
                        "S0 addRepulsor R0",
                        "S0 addFocus F0",
                        "S0 addTemplate H0 0.5",
                        "S0 addTemplate T0 0.25",
                        "S0 insertTransform 0 2 1 2 0.5",
                        "S0 setSeed 7"};
    // The rule set is filled before the case's own lines run. The cloning cases add "destroy S1"
    // because the clone needs an empty slot to go into.
    auto with = [&](const Lines& more) { return joined(full, more); };
    // A clone is complete before it gets a host object: H0 hears addOwner(S1) first, then comes
    // the attach, and the copied members are not reported to S1's host object. A rule set that
    // ends is silent towards its own host object but still lets go of its members and templates,
    // so T0 dies with S0 unless a clone holds it as well.
    runCases({
        {"clearAll reports each member and template once, no transform, and keeps the seed",
         full,
         {"S0 clearAll"},
         {"S0.proxyRemoved(P0)", "S0.attractorRemoved(A0)", "S0.repulsorRemoved(R0)", "S0.focusRemoved(F0)",
          // H0 took the root, T0 hangs on its right: children first.
          "S0.templateRemoved(T0, 0.25)", "S0.templateRemoved(H0, 0.5)", "H0.removeOwner(S0)"},
         {"S0.proxies=[]", "S0.focuses=[]", "S0.templates=[]", "S0.sum=0", "S0.transforms=[]", "S0.seed=7",
          "T0.alive=0", "P0.links=[]"}},
        {"a destroyed rule set tells its host object nothing, and nothing lists it",
         with({"S1 addProxy P0"}),
         {"destroy S0"},
         {"H0.removeOwner(S0)"},
         {"P0.links=[S1]", "A0.links=[]", "H0.links=[]", "T0.alive=0"}},
        {"a clone holds the same members and templates with their shares, and its own transforms",
         with({"destroy S1"}),
         {"S0 clone S1"},
         {"H0.addOwner(S1)", "S1.attach(S1)"},
         {"S1.proxies=[P0]", "S1.attractors=[A0]", "S1.repulsors=[R0]", "S1.focuses=[F0]",
          "S1.templates=[H0:0.5 T0:0.25]", "S1.sum=0.75", "S1.transforms=[2:1/2/0.5]", "S1.seed=7", "P0.links=[S0 S1]",
          "T0.links=[S0 S1]", "H0.links=[S0 S1]", "results=[clone=made]"}},
        {"a clone is left by a member destroyed later, and its transforms are its own",
         with({"destroy S1", "S0 clone S1"}),
         {"destroy F0", "S1 removeTransform 0", "destroy S0"},
         {"S0.focusRemoved(F0)", "S1.focusRemoved(F0)", "S1.transformRemoved(0, 2, 1, 2, 0.5)", "H0.removeOwner(S0)"},
         {"S1.focuses=[]", "S1.transforms=[]", "T0.alive=1", "T0.links=[S1]"}},
        {"a rule set outlives the plug-in object",
         {"S0 addProxy P0", "endPlugin"},
         {"destroy S0", "make S0", "S0 addProxy P0"},
         {"S0.attach(S0)", "S0.proxyAdded(P0)"},
         {"P0.links=[S0]"}},
    });
}

// A host that reads the rule set back from inside each notification sees
// the state after the change it is told of.
TEST_F(RuleSetTest, ANotificationSeesTheRuleSetAfterTheChange) {
    Scene scene;
    // The callback below uses this reference, so slot 0 must keep the same rule set throughout. No
    // step of the script destroys S0 or makes it anew.
    RuleSet& rs = *scene.ruleSet(0);
    // The pointer is fetched up front because a lookup gives null once F0 is destroyed. The script
    // brings no further focus notification after that step, so the callback does not use the
    // pointer afterwards.
    auto* f0 = dynamic_cast<TOVscatter::Focus*>(scene.member(Ref{Type::focus, 0}));
    Ref focus{Type::focus, 0};
    std::vector<std::string> seen;
    // This runs inside the notification, while the rule set's operation is still under way. It
    // therefore just reads from the rule set and never changes it.
    scene.host(0)->afterCall = [&](const std::string& entry) {
        // An entry like "S0.focusAdded(...)" is cut down to "focusAdded". Cutting at the first dot
        // and the first bracket keeps decimal points among the arguments out of it.
        std::string call = entry.substr(entry.find('.') + 1);
        call = call.substr(0, call.find('('));
        std::string what = call + ":";
        if (call == "focusAdded" || call == "focusRemoved")
            what += std::string(rs.hasFocus(f0) ? "held" : "not held") + " links=" + scene.links(focus);
        // The prefix, 8 characters long, takes in the added, removed and share-changed calls
        // alike. Count and sum are read together, since an entry that has left the set while its
        // share still counts would be a state between two changes.
        if (call.compare(0, 8, "template") == 0)
            what += "count=" + std::to_string(rs.getTemplateCount()) + " sum=" + toText(rs.getPercentSum());
        // Nine characters are compared so that transformsSwapped is taken as well as the inserted
        // and removed calls.
        if (call.compare(0, 9, "transform") == 0) {
            what += "count=" + std::to_string(rs.getTransformCount());
            // Listing the types is enough to show the order, because the script gives its two
            // transforms the different types 2 and 3.
            for (int32_t i = 0; i < rs.getTransformCount(); ++i) {
                int32_t type;
                double v1, v2, v3;
                rs.getTransform(i, &type, &v1, &v2, &v3);
                what += " " + std::to_string(type);
            }
        }
        if (call == "seedChanged") what += std::to_string(rs.getSeed());
        seen.push_back(what);
    };
    // The second transform goes in at index 0, so the list reads 3 2, and the swap turns it into 2
    // 3. Removing index 1 then takes the 3 away and leaves 2, which the last removal takes out.
    scene.run({"S0 addFocus F0", "S0 removeFocus F0", "S0 addFocus F0", "S0 clearFocuses", "S0 addFocus F0",
               "destroy F0", "S0 addTemplate H0 0.5", "S0 setTemplatePercent H0 0.25", "S0 removeTemplate H0",
               "S0 addTemplate T0 0.5", "S0 clearTemplates", "S0 insertTransform 0 2 1 2 0.5",
               "S0 insertTransform 0 3 1 2 0.5", "S0 swapTransforms 0 1", "S0 removeTransform 1",
               "S0 removeTransform 0", "S0 setSeed 4"});
    const Lines expected = {
        "focusAdded:held links=[S0]",
        "focusRemoved:not held links=[S0]",  // left the set, not yet forgotten
        "focusAdded:held links=[S0]",
        "focusRemoved:not held links=[]",  // a clear: forgotten first
        "focusAdded:held links=[S0]",
        "focusRemoved:not held links=[S0]",  // the end of the focus, as a removal
        "templateAdded:count=1 sum=0.5",
        "templatePercentChanged:count=1 sum=0.25",
        "templateRemoved:count=0 sum=0",
        "templateAdded:count=1 sum=0.5",
        "templateRemoved:count=0 sum=0",
        "transformInserted:count=1 2",
        "transformInserted:count=2 3 2",
        "transformsSwapped:count=2 2 3",
        "transformRemoved:count=1 2",
        "transformRemoved:count=0",
        "seedChanged:4",
    };
    // Comparing the whole list also catches a notification that is missing, doubled or out of
    // place, not just a wrong state inside one.
    EXPECT_EQ(seen, expected);
}

TEST_F(RuleSetTest, ArraysComeFromTheHooksInAscendingIdOrder) {
    Scene scene;
    RuleSet& rs = *scene.ruleSet(0);
    // The count starts at -1 so that a 0 proves the call wrote it, even though there is no array
    // to return.
    int32_t count = -1;
    EXPECT_EQ(rs.getProxies(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rs.getTemplates(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rs.collectProxies(&count), nullptr);
    EXPECT_EQ(rs.collectTemplateEntries(&count), nullptr);
    EXPECT_EQ(count, 0);

    // The ids are chosen against the order of adding: P0, P1, P2 go in with ids 41, 39 and 40, so
    // the array must come out as P1, P2, P0.
    scene.run({"setId P2 40", "setId P0 41", "setId P1 39", "S0 addProxy P0", "S0 addProxy P1", "S0 addProxy P2"});
    auto* p1 = dynamic_cast<TOVscatter::Proxy*>(scene.member(Ref{Type::proxy, 1}));
    {
        // The hooks start after the scene is filled, so the array is the one block they should
        // see. The scene outlives this block, hence nothing that the scene keeps may be allocated
        // in here.
        CountingHooks hooks;
        TOVscatter::Proxy** proxies = rs.getProxies(&count);
        // An assertion that ends the test, because the loop and proxies[0] below would read
        // through a null pointer if the array were missing.
        ASSERT_EQ(count, 3);
        EXPECT_EQ(hooks.lastAllocation.fileName(), "RuleSet");
        // Exactly one pointer for each member, with no terminating null: the caller has to rely on
        // the count.
        EXPECT_EQ(hooks.lastAllocation.size, 3 * sizeof(void*));
        // Starting from 0 works because the ids here are small and positive. With ids from
        // 2147483648 upwards the set's signed order would no longer rise in this unsigned
        // comparison.
        uint32_t previous = 0;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_GT(proxies[i]->getId(), previous);
            previous = proxies[i]->getId();
        }
        EXPECT_EQ(proxies[0], p1);
        // The caller owns the array and gives it back through the release hook. The proxies in it
        // still belong to the scene.
        releaseHook(proxies, "NO_FILE", 0);
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);

        // Without memory for the array: none, and a count of 0.
        hooks.failNext(1);
        // Back to -1, so that the 0 expected below must come from the call that got no memory and
        // not from an earlier one.
        count = -1;
        EXPECT_EQ(rs.getProxies(&count), nullptr);
        EXPECT_EQ(count, 0);
    }

    // Populate works on the members whose host object is there and valid,
    // and on the templates that are usable.
    scene.run({"valid P0 0", "S0 addTemplate H0 0.5", "S0 addTemplate H1 0.25", "S0 addAttractor A0"});
    // H0 stays in the rule set with its share of 0.5. Being unusable just keeps it out of the
    // collected entries, which is why H1 alone is expected.
    dynamic_cast<RecordingTemplate*>(scene.templateOf(Ref{Type::hostTemplate, 0}))->usable = false;
    // P0 is held but no longer valid, so of the ids 39, 40 and 41 the first two remain, with P1 in
    // front.
    TOVscatter::Proxy** valid = rs.collectProxies(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(valid[0], p1);
    releaseHook(valid, "NO_FILE", 0);
    // The array holds pointers to the rule set's own entries, not copies. Releasing it frees the
    // array alone, and the entries must not be used after the rule set has changed.
    RuleSet::TemplateEntry** usable = rs.collectTemplateEntries(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(usable[0]->content, scene.templateOf(Ref{Type::hostTemplate, 1}));
    EXPECT_EQ(usable[0]->percent, 0.25);
    releaseHook(usable, "NO_FILE", 0);
    // With its one attractor invalid the rule set answers as an empty one does: no array and a
    // count of 0.
    scene.run({"valid A0 0"});
    EXPECT_EQ(rs.collectAttractors(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(RuleSetTest, TheBudgetEndsAtExactlyNothing) {
    Scene scene;
    RuleSet& rs = *scene.ruleSet(0);
    // 0.1 + 0.2 is not 0.3 in binary: taking the two back out in the order
    // they came must still leave exactly nothing.
    scene.run({"S0 addTemplate H0 0.1", "S0 addTemplate H1 0.2", "S0 removeTemplate H0"});
    // In doubles 0.1 + 0.2 is slightly more than 0.3, so after taking 0.1 out the sum is slightly
    // more than 0.2. Plain subtraction of the last share would then leave a tiny rest above 0.
    EXPECT_GT(rs.getPercentSum(), 0.0);
    scene.run({"S0 removeTemplate H1"});
    // Exact equality is meant here. With no template left the sum has to be 0 itself, or the rest
    // would be missing from the budget of later templates.
    EXPECT_EQ(rs.getPercentSum(), 0.0);
    // Ten tenths, then everything that is left: never beyond 1.
    for (int i = 0; i < 3; ++i) scene.run({"S0 addTemplate H" + std::to_string(i) + " 0.1"});
    // Three times 0.1 and three times 0.233333333333333 make 0.999999999999999, so about 1e-15 of
    // the budget is still free.
    for (int i = 0; i < 3; ++i) scene.run({"S0 addTemplate T" + std::to_string(i) + " 0.233333333333333"});
    // Both steps ask for far more than is left. The first takes up the tiny remainder, and the
    // second finds at most a rounding error to take, so neither may lift the sum past 1.
    scene.run({"S0 setTemplatePercent H0 1", "S0 setTemplatePercent T2 1"});
    // The upper bound has no tolerance, since even a sum one rounding step above 1 would break the
    // rule. The lower bound allows 1e-12, because rounding may leave the sum a little short.
    EXPECT_LE(rs.getPercentSum(), 1.0);
    EXPECT_GE(rs.getPercentSum(), 1.0 - 1e-12);
}

TEST_F(RuleSetTest, ParameterContract) {
    RecordingApi api;
    // The api object is declared first and so outlives the plug-in object made from it. The rule
    // sets declared further down end before both, even when an assertion leaves the test early.
    std::unique_ptr<TOVsctInternal> plugin(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    std::unique_ptr<TOVapi::Param> made(createByTypeCode(TOVscatterCodes::ruleSet));
    ASSERT_NE(made, nullptr);
    auto* rs = dynamic_cast<RuleSet*>(made.get());
    ASSERT_NE(rs, nullptr);
    // The number is written out rather than taken from the constant, so that a changed constant
    // fails here instead of passing unnoticed.
    EXPECT_EQ(rs->typeCode(), 20005);
    EXPECT_EQ(toText(refOf(rs->typeName())), "RuleSet");
    EXPECT_FALSE(rs->readText(nullptr));
    std::ostringstream printed;
    rs->print(printed, 2, 0);
    EXPECT_EQ(printed.str(), "RuleSet");
    EXPECT_EQ(rs->getHostObject(), nullptr);
    EXPECT_EQ(rs->getSeed(), 0u);
    EXPECT_EQ(rs->getTransformCount(), 0);
    int32_t type = -1;
    double v1 = -1, v2 = -1, v3 = -1;
    // The list is empty, so index 0 is already out of range. The outputs start at -1 to show that
    // such a call sets them to 0 and does not leave them untouched.
    rs->getTransform(0, &type, &v1, &v2, &v3);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(v1, 0.0);
    EXPECT_EQ(v2, 0.0);
    EXPECT_EQ(v3, 0.0);
    // Each output may be null, also all of them at once; the call just has to return.
    rs->getTransform(0, nullptr, nullptr, nullptr, nullptr);

    // The progress callback is only kept.
    struct Quiet : TOVscatter::RuleSet::ProgressCallback {
        // Any call of this method fails the test, so the callback also proves that setting and
        // removing it do not trigger progress.
        void progress(int32_t, int32_t, int32_t, const TOVapi::TString&) override { ADD_FAILURE(); }
    } quiet;
    // The second argument decides: true keeps the callback, false with the same pointer takes it
    // away again. The rule set does not own it, as the object lives on the stack here.
    rs->setProgressCallback(&quiet, true);
    EXPECT_EQ(rs->getProgressCallback(), &quiet);
    rs->setProgressCallback(&quiet, false);
    EXPECT_EQ(rs->getProgressCallback(), nullptr);

    // The rule set stands last in the plug-in object's list, and leaves it.
    ASSERT_FALSE(plugin->ruleSets().empty());
    // The list was checked for being non-empty first, since back() on an empty list is undefined.
    EXPECT_EQ(plugin->ruleSets().back(), rs);
    EXPECT_FALSE(rs->registeredList().empty());
    std::unique_ptr<TOVapi::Param> copy(rs->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dynamic_cast<RuleSet*>(copy.get())->getHostObject(), nullptr);
    // A clone enters the list by itself and goes to its end, behind the rule set it was copied
    // from.
    EXPECT_EQ(plugin->ruleSets().back(), dynamic_cast<RuleSet*>(copy.get()));
    // Both rule sets are ended by hand while the plug-in object is still there, as its list could
    // not be looked at afterwards.
    made.reset();
    copy.reset();
    EXPECT_TRUE(plugin->ruleSets().empty());
}

// What a caller sees when memory runs out: every allocation of each
// operation fails in turn; the rule set is then as it was, nothing is
// reported and nothing leaks.
TEST_F(RuleSetTest, WithoutMemoryAnOperationChangesNothingAndReportsNothing) {
    struct Case {
        const char* what;
        Lines setup;
        std::string step;
        std::string failedResult;  // what the step answers when it fails; empty: nothing
    };
    // The setups make a half-done change visible. Both selections start with P3 held, which must
    // still be there after a failure. F0 is already linked to S1, and that link has to survive
    // too. Cloning and making need an empty slot, so one is destroyed first.
    const Case cases[] = {
        {"addProxy", {}, "S0 addProxy P0", ""},
        {"addFocus of a focus another rule set holds", {"S1 addFocus F0"}, "S0 addFocus F0", ""},
        {"addTemplate of another provider's template", {}, "S0 addTemplate H0 0.5", "addTemplate=false"},
        {"addTemplate of a plug-in template", {}, "S0 addTemplate T0 0.5", "addTemplate=false"},
        {"insertTransform", {"S0 insertTransform 0 2 1 2 3"}, "S0 insertTransform 0 1 5 0 0", "insertTransform=-1"},
        {"selectAllProxies", {"S0 addProxy P3", "valid P0 0"}, "S0 selectAllProxies", ""},
        {"useSceneSelection", {"S0 addProxy P3", "selected P1 1", "selected P2 1"}, "S0 useSceneSelection", ""},
        {"clone",
         {"destroy S1", "S0 addProxy P0", "S0 addTemplate H0 0.5", "S0 addTemplate T0 0.25",
          "S0 insertTransform 0 2 1 2 3"},
         "S0 clone S1",
         "clone=null"},
        {"make", {"destroy S2"}, "make S2", "make=null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Step step;
        // The step is read once, and every round below runs this same step on a fresh scene.
        ASSERT_TRUE(Scene::parse(c.step, &step));
        int failures = 0;
        // The number is the index of the allocation that is refused. A step with three allocations
        // fails at 0, 1 and 2, then succeeds at 3 and ends the loop with three failures counted.
        // The 100 is a bound for a step that would keep failing.
        for (int at = 0; at < 100; ++at) {
            SCOPED_TRACE(at);
            // The whole scene lives under the hooks: whatever the failed step
            // left behind would still be live once the scene is gone.
            CountingHooks hooks;
            hooks.setPoisoning(true);
            bool failed = false;
            {
                Scene scene;
                scene.run(c.setup);
                // The states are taken after setup, one for each of the scene's three slots,
                // including a slot the setup has emptied.
                std::string before[3] = {scene.state(0), scene.state(1), scene.state(2)};
                auto links = [&] {
                    return scene.links(Ref{Type::proxy, 0}) + scene.links(Ref{Type::focus, 0}) +
                           scene.links(Ref{Type::pluginTemplate, 0}) + scene.links(Ref{Type::hostTemplate, 0});
                };
                std::string linksBefore = links();
                scene.clearCalls();
                scene.results.clear();
                // Refusals are switched on for this one step. Setup has run with memory available,
                // and the lookups after the step do so again.
                scene.hooks = &hooks;
                scene.failAt = at;
                scene.run(step);
                scene.hooks = nullptr;
                // Copied out because the scene is gone by the time the loop decides whether to go
                // on.
                failed = scene.failed;
                if (failed) {
                    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.state(i), before[i]);
                    // The state texts show what the rule sets hold, this shows what the objects
                    // believe. Both sides have to be rolled back, or an object would later try to
                    // leave a rule set that does not hold it.
                    EXPECT_EQ(links(), linksBefore);
                    // Another provider's template may hear of a copy that came
                    // and went, but no host object hears of anything.
                    for (const std::string& call : scene.calls()) EXPECT_NE(call[0], 'S') << call;
                    // An empty failedResult stands for a step that answers nothing, so the list
                    // itself must be empty and not hold one empty text.
                    EXPECT_EQ(scene.results, c.failedResult.empty() ? Lines{} : Lines{c.failedResult});
                }
            }
            hooks.setPoisoning(false);
            // This is checked in the last round as well, where nothing was refused, so the
            // successful step is covered along with the failing ones.
            EXPECT_EQ(hooks.live(), 0) << "nothing leaks";
            EXPECT_EQ(hooks.foreignReleases, 0);
            EXPECT_EQ(hooks.poisonViolations, 0);
            if (!failed) break;  // every allocation of the step has failed once
            ++failures;
        }
        // Guards the test itself: if no allocation were ever refused, the loop would end in its
        // first round without having compared anything.
        EXPECT_GT(failures, 0) << "the step allocates";
    }
}

}  // namespace
}  // namespace ruleset_test
