// What the rule-set tests share: a scene of rule sets (each with a recording
// host object), proxies, guides and templates of both providers, all named,
// and one small script language in which the tests drive it. The edge-case
// tables write their steps as text; the model test generates the same steps.
//
// Names: S0.. rule-set slots; P0.. proxies; A0.., R0.., F0.. attractors,
// repulsors, foci; H0.. another provider's templates (ordered by numeric id);
// T0.. plug-in content templates (ordered by key); Q0 a proxy and Q1 an
// attractor of another class; null. The rule sets' host objects and the other
// provider's templates write into one log, so that a test sees the order of
// calls across them; the log is read back with names for pointers.
//
// Steps ("S0 addProxy P1"):
//   S<i> add<Kind> X | remove<Kind> X | clear<Kind>s     Kind: Proxy Attractor Repulsor Focus
//   S<i> selectAllProxies | useSceneSelection | clearAll
//   S<i> addTemplate X share | removeTemplate X | setTemplatePercent X share | clearTemplates
//   S<i> insertTransform index type v1 v2 v3 | removeTransform index | swapTransforms i j
//   S<i> setTransform index type v1 v2 v3 | setSeed seed
//   S<i> clone S<j>       the clone fills slot j and is given slot j's host object
//   S<i> host | unhost    set slot i's host object, or null
//   make S<i>             a new rule set by type code in slot i, given its host object
//   destroy X             a rule set, member or template
//   setId X id | sameId X Y | valid P<i> 0|1 | selected P<i> 0|1 | endPlugin
// Shares and values are doubles ("nan", "inf" and "-inf" too).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "PluginStateTest.h"
#include "RecordingApi.h"
#include "RecordingSceneObjects.h"
#include "RuleSet.h"
#include "StubObjects.h"
#include "StubTemplateTovId.h"
#include "TOVsctInternal.h"

namespace ruleset_test {

enum class Kind { proxy, attractor, repulsor, focus };
constexpr int kindCount = 4;
extern const char* const kindNames[kindCount];  // "Proxy", "Attractor", ...

enum class Type { none, ruleSet, proxy, attractor, repulsor, focus, hostTemplate, pluginTemplate, foreign };

struct Ref {
    Type type = Type::none;
    int index = 0;
    bool operator==(const Ref& o) const { return type == o.type && index == o.index; }
    bool operator<(const Ref& o) const { return type != o.type ? type < o.type : index < o.index; }
};

Type typeOf(Kind kind);
Kind kindOf(Type type);
bool isMember(Type type);

enum class Op {
    add,
    remove,
    clear,
    selectAll,
    useSelection,
    clearAll,
    addTemplate,
    removeTemplate,
    setPercent,
    clearTemplates,
    insertTransform,
    removeTransform,
    swapTransforms,
    setTransform,
    setSeed,
    clone,
    host,
    unhost,
    make,
    destroy,
    setId,
    sameId,
    valid,
    selected,
    endPlugin,
};

struct Step {
    Op op = Op::clearAll;
    int set = 0;
    Kind kind = Kind::proxy;
    Ref target;
    Ref other;
    double share = 0;
    int32_t index = 0, index2 = 0, type = 0;
    double v1 = 0, v2 = 0, v3 = 0;
    uint32_t number = 0;  // seed, id, flag
};

class Scene {
public:
    struct Sizes {
        int ruleSets = 3;
        int proxies = 6;
        int guides = 3;  // of each kind
        int hostTemplates = 3;
        int pluginTemplates = 3;
    };
    explicit Scene(Sizes sizes);
    Scene() : Scene(Sizes()) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Runs the lines in order; a line that cannot be read fails the test.
    void run(const std::vector<std::string>& lines);
    void run(const Step& step);
    static bool parse(const std::string& line, Step* step);

    // Failure injection: while hooks is set and failAt is 0 or more, every
    // library call a step makes runs with failAfter(failAt, 1).
    testhost::CountingHooks* hooks = nullptr;
    int failAt = -1;
    // Whether the last step had an allocation refused.
    bool failed = false;

    // The log of the rule sets' host objects and the other provider's
    // templates, with names for the pointers it knows.
    std::vector<std::string> calls() const;
    void clearCalls() { log.clear(); }
    // What steps answered: "addTemplate=true", "insertTransform=2", "clone=null".
    std::vector<std::string> results;

    // Slot i's rule set as its get operations report it:
    // proxies=[..] attractors=[..] repulsors=[..] focuses=[..]
    // templates=[name:share ..] count=n sum=s transforms=[type:v1/v2/v3 ..] seed=s
    std::string state(int set) const;
    // The rule sets an object lists, in order: "[S0 S2]".
    std::string links(Ref ref) const;
    // Whether slot i's rule set answers has for the object.
    bool has(int set, Ref ref) const;

    // Lookups; null for an empty slot or a destroyed object.
    RuleSet* ruleSet(int i) const { return sets[i]; }
    TOVapi::Param* member(Ref ref) const;
    TOVscatter::Template* templateOf(Ref ref) const;
    RuleSetMember* linksOf(Ref ref) const;
    bool alive(Ref ref) const;
    int count(Type type) const;
    std::string name(Ref ref) const;
    static bool parseRef(const std::string& text, Ref* ref);
    testhost::RecordingProxyHost* proxyHost(int i) const { return proxyHosts[i].get(); }
    testhost::RecordingRuleSetHost* host(int i) const { return hosts[i].get(); }
    bool hosted(int i) const { return sets[i] && sets[i]->getHostObject() == hosts[i].get(); }
    TOVsctInternal* pluginObject() const { return plugin.get(); }

    // Makes every destroyed member and template anew (rule sets stay as they are).
    void refill();

    testhost::CallLog log;

private:
    void arm();
    void disarm();
    void makeMember(Type type, int index);
    void makeTemplate(Type type, int index);
    void remember(const void* pointer, const std::string& name);
    void destroy(Ref ref);

    testhost::RecordingApi api;
    std::unique_ptr<TOVsctInternal> plugin;
    std::vector<std::unique_ptr<testhost::RecordingRuleSetHost>> hosts;
    std::vector<RuleSet*> sets;
    std::vector<TOVapi::Param*> members[kindCount];
    std::vector<std::unique_ptr<testhost::RecordingProxyHost>> proxyHosts;
    std::vector<std::unique_ptr<testhost::RecordingGuideHost>> guideHosts[kindCount];
    // Templates with a flag each that their end sets; a template may delete itself.
    struct TemplateSlot {
        TOVscatter::Template* content = nullptr;
        bool destroyed = true;
    };
    std::vector<std::unique_ptr<TemplateSlot>> templates[2];  // host, plug-in
    testhost::StubProxy foreignProxy;
    testhost::StubAttractor foreignAttractor;
    std::map<std::string, std::string> names;  // pointer text -> name
};

// Compares two texts token by token; tokens that both read as numbers
// compare within rounding (1e-12 relative), all others exactly.
bool sameText(const std::string& a, const std::string& b);
// The value of `field=` in a state text.
std::string field(const std::string& state, const std::string& name);

// A gtest check of a log against the expected entries (sameText per entry).
::testing::AssertionResult sameCalls(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// Every test starts and ends without a plug-in object.
class RuleSetTest : public testhost::PluginStateTest {};

}  // namespace ruleset_test
