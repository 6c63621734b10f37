/*
 * Runs text steps against rule sets and turns the outcome into text that a test can compare. The
 * Scene constructor fills slots with members, templates and rule sets, and a step addresses a slot
 * by letter and index, as in P1 or S0. A line goes through parse into a Step, and run carries it
 * out with arm and disarm around the operation under test. Results then come back as text from
 * state, links, calls and results. The names map joins these paths: it turns a printed pointer
 * into its slot name, so an object has to be remembered when it is made.
 */
#include "RuleSetScene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Memory.h"
#include "TypesSCT.h"

namespace ruleset_test {

using namespace testhost;

const char* const kindNames[kindCount] = {"Proxy", "Attractor", "Repulsor", "Focus"};

// Kind and the member part of Type have to stay in the same order without gaps, from proxy to
// focus, because the conversions just add or subtract an offset. Kind 2, for example, becomes
// Type::proxy + 2.
Type typeOf(Kind kind) { return static_cast<Type>(static_cast<int>(Type::proxy) + static_cast<int>(kind)); }
Kind kindOf(Type type) { return static_cast<Kind>(static_cast<int>(type) - static_cast<int>(Type::proxy)); }
bool isMember(Type type) { return type >= Type::proxy && type <= Type::focus; }

namespace {

// A letter's position is the numeric value of its Type. name and parseRef both depend on this, so
// a change to the order of Type needs the same change here.
const char typeLetters[] = {'?', 'S', 'P', 'A', 'R', 'F', 'H', 'T', 'Q'};

template <class I>
I* as(TOVapi::Param* p) {
    // The cast goes sideways from the parameter base to an interface, and an object that lacks
    // that interface gives null, just as a null argument does.
    return p ? dynamic_cast<I*>(p) : nullptr;
}

// The interface pointer of a member as the host object's calls record it.
const void* loggedPointer(TOVapi::Param* p, Kind kind) {
    // Each case casts to the exact interface before the pointer becomes void. With several bases
    // an interface can lie at another address than the Param base, and names are looked up by
    // address.
    switch (kind) {
        case Kind::proxy:
            return as<TOVscatter::Proxy>(p);
        case Kind::attractor:
            return as<TOVscatter::Attractor>(p);
        case Kind::repulsor:
            return as<TOVscatter::Repulsor>(p);
        case Kind::focus:
            return as<TOVscatter::Focus>(p);
    }
    return nullptr;
}

bool readDouble(const std::string& text, double* value) {
    if (text == "nan") return *value = std::nan(""), true;
    if (text == "inf") return *value = INFINITY, true;
    if (text == "-inf") return *value = -INFINITY, true;
    // Empty text has to be refused here, because strtod would stop at the terminator at once and
    // the last check would take that for a complete number 0.
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The number must use up the whole text, so "1.5" is read and "1.5x" is refused. The output
    // may have been written even when the result is false.
    return end && *end == '\0';
}

bool readInt(const std::string& text, int64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Splits text at spaces and punctuation. Punctuation is kept as a token of its own and spaces are
// dropped, so "a=[1 2]" gives a, =, [, 1, 2, ] and the amount of spacing does not affect a
// comparison.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        bool delimiter =
            c == ' ' || c == '(' || c == ')' || c == '[' || c == ']' || c == '=' || c == ',' || c == ':' || c == '/';
        if (!delimiter) {
            current += c;
            continue;
        }
        if (!current.empty()) out.push_back(current);
        current.clear();
        if (c != ' ') out.push_back(std::string(1, c));
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

// Compares token by token: equal text passes, otherwise both tokens have to be numbers that lie
// close together. This lets "1" match "1.0" while names and punctuation still have to agree
// exactly.
bool sameText(const std::string& a, const std::string& b) {
    std::vector<std::string> x = tokens(a), y = tokens(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i]) continue;
        double u, v;
        if (!readDouble(x[i], &u) || !readDouble(y[i], &v)) return false;
        if (std::isnan(u) && std::isnan(v)) continue;
        // The tolerance grows with the larger value but does not drop below 1e-12. At 1000000 it
        // is 1e-6, so a difference of 5e-7 passes there and fails near 1.
        double scale = std::max({1.0, std::fabs(u), std::fabs(v)});
        // The test is a negated <= rather than a >, so that a NaN on just one side makes the
        // comparison false and is reported as a mismatch.
        if (!(std::fabs(u - v) <= 1e-12 * scale)) return false;
    }
    return true;
}

// Cuts one value out of the text that state builds. An absent name gives the text "missing", which
// shows up in a failed comparison.
std::string field(const std::string& state, const std::string& name) {
    std::string key = name + "=";
    std::size_t at = 0;
    while ((at = state.find(key, at)) != std::string::npos) {
        // A hit counts at the start of the text or after a space. Otherwise a search for "set="
        // would also stop inside "offset=".
        if (at == 0 || state[at - 1] == ' ') break;
        ++at;
    }
    if (at == std::string::npos) return "missing";
    std::size_t start = at + key.size(), end = start;
    // Spaces inside brackets belong to the value, so the depth is tracked. In "a=[1 2] b=3" the
    // field a is "[1 2]", and the space after the closing bracket ends it.
    int depth = 0;
    for (; end < state.size(); ++end) {
        if (state[end] == '[') ++depth;
        if (state[end] == ']') --depth;
        if (state[end] == ' ' && depth == 0) break;
    }
    return state.substr(start, end - start);
}

::testing::AssertionResult sameCalls(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    // The number of calls and their order both count. The size check comes first, which keeps the
    // index into expected within range.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) same = sameText(actual[i], expected[i]);
    if (same) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "calls:";
    for (const std::string& c : actual) out << "\n    " << c;
    out << "\n  expected:";
    for (const std::string& c : expected) out << "\n    " << c;
    return ::testing::AssertionFailure() << out.str();
}

// ---- the scene

Scene::Scene(Sizes sizes) : plugin(static_cast<TOVsctInternal*>(TOVgetSCT(api.api()))) {
    // The three guide kinds share one size, so guides = 2 gives two attractors, two repulsors and
    // two foci.
    const int perKind[kindCount] = {sizes.proxies, sizes.guides, sizes.guides, sizes.guides};
    for (int k = 0; k < kindCount; ++k) {
        members[k].assign(perKind[k], nullptr);
        for (int i = 0; i < perKind[k]; ++i) {
            // The host object is created before its member, because makeMember attaches the host
            // found at the same index.
            if (k == 0)
                proxyHosts.push_back(std::make_unique<RecordingProxyHost>());
            else
                guideHosts[k].push_back(std::make_unique<RecordingGuideHost>());
            makeMember(typeOf(static_cast<Kind>(k)), i);
        }
    }
    const int perProvider[2] = {sizes.hostTemplates, sizes.pluginTemplates};
    for (int p = 0; p < 2; ++p) {
        // The slots must exist before makeTemplate runs, since it assigns by index and does not
        // append.
        templates[p].resize(perProvider[p]);
        for (int i = 0; i < perProvider[p]; ++i) makeTemplate(p == 0 ? Type::hostTemplate : Type::pluginTemplate, i);
    }
    // The foreign objects are part of the scene itself. They are registered by interface address,
    // the form in which a rule set is given them.
    remember(static_cast<TOVscatter::Proxy*>(&foreignProxy), "Q0");
    remember(static_cast<TOVscatter::Attractor*>(&foreignAttractor), "Q1");
    for (int i = 0; i < sizes.ruleSets; ++i) {
        // The host and an empty slot are in place before the make step runs, because that step
        // attaches hosts[i] and does nothing when the slot is already filled.
        hosts.push_back(std::make_unique<RecordingRuleSetHost>(&log, "S" + std::to_string(i)));
        sets.push_back(nullptr);
        Step make;
        make.op = Op::make;
        make.set = i;
        run(make);
    }
    // Building the scene logs calls and results too. They are dropped so that a test starts from
    // empty lists, while the names stay.
    log.clear();
    results.clear();
}

Scene::~Scene() {
    hooks = nullptr;
    // Rule sets go first, while the members and templates they were given still exist. Members and
    // templates follow, and the plugin is released after the objects made from it.
    for (RuleSet*& set : sets) {
        delete set;
        set = nullptr;
    }
    for (auto& kind : members)
        for (TOVapi::Param*& p : kind) {
            delete p;
            p = nullptr;
        }
    // A template may be gone by now, through a destroy step or by deleting itself when the last
    // rule set let go of it. The flag in the slot outlives the template and prevents a second
    // delete.
    for (auto& provider : templates)
        for (auto& slot : provider)
            if (slot && !slot->destroyed) delete slot->content;
    plugin.reset();
}

// A new object at a reused address takes over the entry. Entries of deleted objects stay, so
// logged calls that mention them can still be named.
void Scene::remember(const void* pointer, const std::string& name) { names[pointerText(pointer)] = name; }

// Fills one slot, both at construction and from refill. The member receives the host of its index,
// and that host keeps the flags earlier steps gave it.
void Scene::makeMember(Type type, int index) {
    Kind kind = kindOf(type);
    // The type codes of the members have to follow the order of Kind, starting at proxy.
    TOVapi::Param* made = createByTypeCode(TOVscatterCodes::proxy + static_cast<int>(kind));
    members[static_cast<int>(kind)][index] = made;
    // When creation fails the slot stays null: alive then reports false and a later refill tries
    // again.
    if (!made) return;
    if (kind == Kind::proxy)
        as<TOVscatter::Proxy>(made)->setHostObject(proxyHosts[index].get());
    else
        as<TOVscatter::Guide>(made)->setHostObject(guideHosts[static_cast<int>(kind)][index].get());
    remember(loggedPointer(made, kind), name(Ref{type, index}));
}

void Scene::makeTemplate(Type type, int index) {
    // The slot lives on the heap because the template keeps a pointer to its destroyed flag. That
    // address must not change when the slot is moved into the vector. Replacing a slot frees the
    // flag, so the old template has to be gone by then.
    auto slot = std::make_unique<TemplateSlot>();
    slot->destroyed = false;
    if (type == Type::hostTemplate) {
        // Ids start at 1, so H0 has id 1 and H2 has id 3.
        auto* made = new RecordingTemplate(static_cast<uint32_t>(index + 1), &log, name(Ref{type, index}));
        made->destroyed = &slot->destroyed;
        // The third one is of a provider that deletes its template when no
        // rule set owns it any longer.
        made->deletesWhenUnowned = index == 2;
        slot->content = made;
    } else {
        auto* made = new StubTemplateTovId(index);
        made->destroyed = &slot->destroyed;
        slot->content = made;
    }
    remember(slot->content, name(Ref{type, index}));
    templates[type == Type::hostTemplate ? 0 : 1][index] = std::move(slot);
}

// Recreates members and templates that steps have destroyed, in their old slots, so that P1 or H2
// means a usable object again. Survivors keep their state, and empty rule set slots are left to
// the make step.
void Scene::refill() {
    for (int k = 0; k < kindCount; ++k)
        for (std::size_t i = 0; i < members[k].size(); ++i)
            if (!members[k][i]) makeMember(typeOf(static_cast<Kind>(k)), static_cast<int>(i));
    for (int p = 0; p < 2; ++p)
        for (std::size_t i = 0; i < templates[p].size(); ++i)
            if (templates[p][i]->destroyed)
                makeTemplate(p == 0 ? Type::hostTemplate : Type::pluginTemplate, static_cast<int>(i));
}

int Scene::count(Type type) const {
    switch (type) {
        case Type::ruleSet:
            return static_cast<int>(sets.size());
        case Type::hostTemplate:
            return static_cast<int>(templates[0].size());
        case Type::pluginTemplate:
            return static_cast<int>(templates[1].size());
        case Type::foreign:
            // These are the two foreign objects, Q0 and Q1.
            return 2;
        default:
            // The range check comes before kindOf, which would otherwise turn a type outside the
            // members into an invalid array index.
            return isMember(type) ? static_cast<int>(members[static_cast<int>(kindOf(type))].size()) : 0;
    }
}

std::string Scene::name(Ref ref) const {
    if (ref.type == Type::none) return "null";
    return std::string(1, typeLetters[static_cast<int>(ref.type)]) + std::to_string(ref.index);
}

// Reverses name: "P12" becomes proxy 12 and "null" becomes the empty reference. The index is not
// compared with the number of slots, so a step has to name a slot that exists. The output is left
// alone when the text is refused.
bool Scene::parseRef(const std::string& text, Ref* ref) {
    if (text == "null") {
        *ref = Ref();
        return true;
    }
    if (text.size() < 2) return false;
    int64_t index;
    if (!readInt(text.substr(1), &index) || index < 0) return false;
    // The search starts at 1, so the '?' of the empty type is not accepted as a letter.
    for (int t = 1; t < static_cast<int>(sizeof typeLetters); ++t)
        if (typeLetters[t] == text[0]) {
            *ref = Ref{static_cast<Type>(t), static_cast<int>(index)};
            return true;
        }
    return false;
}

TOVapi::Param* Scene::member(Ref ref) const {
    // The foreign objects are held by value, and the const_cast lets this const method hand them
    // out in the form rule set operations take.
    if (ref.type == Type::foreign)
        return ref.index == 0 ? static_cast<TOVapi::Param*>(const_cast<StubProxy*>(&foreignProxy))
                              : static_cast<TOVapi::Param*>(const_cast<StubAttractor*>(&foreignAttractor));
    if (!isMember(ref.type)) return nullptr;
    return members[static_cast<int>(kindOf(ref.type))][ref.index];
}

TOVscatter::Template* Scene::templateOf(Ref ref) const {
    if (ref.type != Type::hostTemplate && ref.type != Type::pluginTemplate) return nullptr;
    const TemplateSlot& slot = *templates[ref.type == Type::hostTemplate ? 0 : 1][ref.index];
    // The content pointer is left in the slot after the template has gone, so the flag decides. A
    // step that names a destroyed template therefore passes null to the rule set.
    return slot.destroyed ? nullptr : slot.content;
}

bool Scene::alive(Ref ref) const {
    switch (ref.type) {
        case Type::ruleSet:
            return sets[ref.index] != nullptr;
        case Type::hostTemplate:
        case Type::pluginTemplate:
            return templateOf(ref) != nullptr;
        default:
            return member(ref) != nullptr;
    }
}

// Host templates give null here, because links reads their owners from the recording object
// instead.
RuleSetMember* Scene::linksOf(Ref ref) const {
    if (ref.type == Type::pluginTemplate) return dynamic_cast<RuleSetMember*>(templateOf(ref));
    return isMember(ref.type) ? dynamic_cast<RuleSetMember*>(member(ref)) : nullptr;
}

std::string Scene::links(Ref ref) const {
    // Holders are collected as TOVscatter::RuleSet pointers, the same type under which run
    // remembers a set, so the addresses match the names. A destroyed object has no holders and
    // gives "[]".
    std::vector<const void*> holders;
    if (ref.type == Type::hostTemplate) {
        if (auto* t = dynamic_cast<RecordingTemplate*>(templateOf(ref)))
            for (TOVscatter::RuleSet* owner : t->owners) holders.push_back(owner);
    } else if (RuleSetMember* m = linksOf(ref)) {
        for (TOVscatter::RuleSet* owner : m->ruleSets()) holders.push_back(owner);
    }
    std::string out = "[";
    for (std::size_t i = 0; i < holders.size(); ++i) {
        std::string text = pointerText(holders[i]);
        auto known = names.find(text);
        out += (i ? " " : "") + (known == names.end() ? text : known->second);
    }
    return out + "]";
}

bool Scene::has(int set, Ref ref) const {
    RuleSet* rs = sets[set];
    if (!rs) return false;
    // A destroyed template or member reaches the query as null, so this also exercises how the
    // rule set answers for null.
    if (ref.type == Type::hostTemplate || ref.type == Type::pluginTemplate) return rs->hasTemplate(templateOf(ref));
    TOVapi::Param* p = member(ref);
    switch (ref.type) {
        case Type::proxy:
            return rs->hasProxy(as<TOVscatter::Proxy>(p));
        case Type::attractor:
            return rs->hasAttractor(as<TOVscatter::Attractor>(p));
        case Type::repulsor:
            return rs->hasRepulsor(as<TOVscatter::Repulsor>(p));
        case Type::focus:
            return rs->hasFocus(as<TOVscatter::Focus>(p));
        case Type::foreign:
            return ref.index == 0 ? rs->hasProxy(as<TOVscatter::Proxy>(p))
                                  : rs->hasAttractor(as<TOVscatter::Attractor>(p));
        default:
            return false;
    }
}

// Replaces pointers in the logged calls by slot names. If @1f0 is remembered as P0, "f(@1f0)"
// becomes "f(P0)". A pointer without a name stays as it was logged.
std::vector<std::string> Scene::calls() const {
    std::vector<std::string> out;
    for (const std::string& entry : log.calls) {
        std::string named;
        for (std::size_t i = 0; i < entry.size();) {
            if (entry[i] != '@') {
                named += entry[i++];
                continue;
            }
            std::size_t end = i + 1;
            while (end < entry.size() && std::isxdigit(static_cast<unsigned char>(entry[end]))) ++end;
            std::string text = entry.substr(i, end - i);
            auto known = names.find(text);
            named += known == names.end() ? text : known->second;
            i = end;
        }
        out.push_back(named);
    }
    return out;
}

namespace {

// Names the members a get operation lists, then gives the array back
// through the release hook, as a host does.
template <class Get>
std::string listed(const std::map<std::string, std::string>& names, Get get) {
    // The start value shows whether the operation wrote the count. A null array with count 0 is an
    // empty list, and a null array with another count, including an untouched -1, is reported as
    // broken.
    int32_t count = -1;
    auto* array = get(&count);
    if (!array) return count == 0 ? "[]" : "[broken count]";
    std::string out = "[";
    for (int32_t i = 0; i < count; ++i) {
        std::string text = pointerText(array[i]);
        auto known = names.find(text);
        out += (i ? " " : "") + (known == names.end() ? text : known->second);
    }
    releaseHook(array, "NO_FILE", 0);
    return out + "]";
}

}  // namespace

// Writes the contents of a rule set as name=value pairs separated by spaces, the layout that field
// relies on. Lists stand in brackets, and an empty slot gives "none".
std::string Scene::state(int set) const {
    RuleSet* rs = sets[set];
    if (!rs) return "none";
    std::ostringstream out;
    int32_t n = -1;
    out << "proxies=" << listed(names, [&](int32_t* c) { return rs->getProxies(c); });
    out << " attractors=" << listed(names, [&](int32_t* c) { return rs->getAttractors(c); });
    out << " repulsors=" << listed(names, [&](int32_t* c) { return rs->getRepulsors(c); });
    out << " focuses=" << listed(names, [&](int32_t* c) { return rs->getFocuses(c); });
    out << " templates=[";
    // Templates are not printed through listed because each entry also needs its percent. The
    // array is released after the loop, since the percent queries still read from it.
    TOVscatter::Template** held = rs->getTemplates(&n);
    for (int32_t i = 0; held && i < n; ++i) {
        auto known = names.find(pointerText(held[i]));
        out << (i ? " " : "") << (known == names.end() ? pointerText(held[i]) : known->second) << ":"
            << toText(rs->getTemplatePercent(held[i]));
    }
    if (held) releaseHook(held, "NO_FILE", 0);
    out << "] count=" << rs->getTemplateCount() << " sum=" << toText(rs->getPercentSum()) << " transforms=[";
    for (int32_t i = 0; i < rs->getTransformCount(); ++i) {
        int32_t type;
        double v1, v2, v3;
        rs->getTransform(i, &type, &v1, &v2, &v3);
        out << (i ? " " : "") << type << ":" << toText(v1) << "/" << toText(v2) << "/" << toText(v3);
    }
    out << "] seed=" << rs->getSeed();
    return out.str();
}

// ---- steps

namespace {

// Ties a word of the step language to its operation. A kind of -1 leaves the default kind in the
// step.
struct OpName {
    const char* name;
    Op op;
    int kind;  // -1: none
};

// These words follow a rule set name, as in "S0 addProxy P1". The numbers in the last column are
// values of Kind, so they depend on its order.
const OpName setOps[] = {
    {"addProxy", Op::add, 0},
    {"addAttractor", Op::add, 1},
    {"addRepulsor", Op::add, 2},
    {"addFocus", Op::add, 3},
    {"removeProxy", Op::remove, 0},
    {"removeAttractor", Op::remove, 1},
    {"removeRepulsor", Op::remove, 2},
    {"removeFocus", Op::remove, 3},
    {"clearProxies", Op::clear, 0},
    {"clearAttractors", Op::clear, 1},
    {"clearRepulsors", Op::clear, 2},
    {"clearFocuses", Op::clear, 3},
    {"selectAllProxies", Op::selectAll, -1},
    {"useSceneSelection", Op::useSelection, -1},
    {"clearAll", Op::clearAll, -1},
    {"addTemplate", Op::addTemplate, -1},
    {"removeTemplate", Op::removeTemplate, -1},
    {"setTemplatePercent", Op::setPercent, -1},
    {"clearTemplates", Op::clearTemplates, -1},
    {"insertTransform", Op::insertTransform, -1},
    {"removeTransform", Op::removeTransform, -1},
    {"swapTransforms", Op::swapTransforms, -1},
    {"setTransform", Op::setTransform, -1},
    {"setSeed", Op::setSeed, -1},
    {"clone", Op::clone, -1},
    {"host", Op::host, -1},
    {"unhost", Op::unhost, -1},
};

// These words open a line by themselves and name their objects as arguments, as in "make S1" or
// "sameId P1 P0".
const OpName sceneOps[] = {
    {"make", Op::make, -1},           {"destroy", Op::destroy, -1}, {"setId", Op::setId, -1},
    {"sameId", Op::sameId, -1},       {"valid", Op::valid, -1},     {"selected", Op::selected, -1},
    {"endPlugin", Op::endPlugin, -1},
};

}  // namespace

// Reads one line into a step. "S0 addTemplate H1 25" gives set 0, the operation addTemplate,
// target H1 and share 25. The step is reset first, so nothing remains from an earlier line, but
// after a false result it may be partly filled.
bool Scene::parse(const std::string& line, Step* step) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return false;
    *step = Step();
    std::size_t next = 1;
    const OpName* found = nullptr;
    for (const OpName& o : sceneOps)
        if (words[0] == o.name) found = &o;
    if (!found) {
        Ref set;
        if (words.size() < 2 || !parseRef(words[0], &set) || set.type != Type::ruleSet) return false;
        step->set = set.index;
        for (const OpName& o : setOps)
            if (words[1] == o.name) found = &o;
        next = 2;
    }
    if (!found) return false;
    step->op = found->op;
    if (found->kind >= 0) step->kind = static_cast<Kind>(found->kind);
    // The arguments start after one word for a scene operation and after two for a rule set
    // operation.
    std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
    auto ref = [&](std::size_t i, Ref* r) { return i < args.size() && parseRef(args[i], r); };
    auto number = [&](std::size_t i, double* v) { return i < args.size() && readDouble(args[i], v); };
    auto integer = [&](std::size_t i, int64_t* v) { return i < args.size() && readInt(args[i], v); };
    int64_t a = 0, b = 0;
    double type = 0;
    switch (step->op) {
        case Op::add:
        case Op::remove:
        case Op::removeTemplate:
        case Op::destroy:
            // The type of the target is not matched against the operation. In "S0 addProxy A0" the
            // cast in run decides, and an object without the proxy interface reaches the rule set
            // as null.
            return args.size() == 1 && ref(0, &step->target);
        case Op::addTemplate:
        case Op::setPercent:
            return args.size() == 2 && ref(0, &step->target) && number(1, &step->share);
        case Op::insertTransform:
        case Op::setTransform:
            // The transform type is read as a floating-point number and then truncated, so 2.7
            // becomes 2, while the index has to be written as an integer.
            if (args.size() != 5 || !integer(0, &a) || !number(1, &type) || !number(2, &step->v1) ||
                !number(3, &step->v2) || !number(4, &step->v3))
                return false;
            step->index = static_cast<int32_t>(a);
            step->type = static_cast<int32_t>(type);
            return true;
        case Op::removeTransform:
            if (args.size() != 1 || !integer(0, &a)) return false;
            step->index = static_cast<int32_t>(a);
            return true;
        case Op::swapTransforms:
            if (args.size() != 2 || !integer(0, &a) || !integer(1, &b)) return false;
            step->index = static_cast<int32_t>(a);
            step->index2 = static_cast<int32_t>(b);
            return true;
        case Op::setSeed:
            if (args.size() != 1 || !integer(0, &a)) return false;
            // The value is reduced to 32 bits, so -1 becomes 4294967295.
            step->number = static_cast<uint32_t>(a);
            return true;
        case Op::clone:
            return args.size() == 1 && ref(0, &step->other) && step->other.type == Type::ruleSet;
        case Op::make:
            if (args.size() != 1 || !ref(0, &step->target) || step->target.type != Type::ruleSet) return false;
            // The slot is copied to set because run looks there, which is also where the
            // constructor puts it when it builds this step by hand.
            step->set = step->target.index;
            return true;
        case Op::setId:
        case Op::valid:
        case Op::selected:
            if (args.size() != 2 || !ref(0, &step->target) || !integer(1, &a)) return false;
            step->number = static_cast<uint32_t>(a);
            return true;
        case Op::sameId:
            return args.size() == 2 && ref(0, &step->target) && ref(1, &step->other);
        default:
            // The remaining operations take no arguments, so surplus words make the line
            // unreadable.
            return args.empty();
    }
}

void Scene::run(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        Step step;
        if (!parse(line, &step)) {
            // An unreadable line is recorded as a test failure, and the lines after it still run.
            ADD_FAILURE() << "cannot read the step \"" << line << "\"";
            continue;
        }
        run(step);
    }
}

void Scene::arm() {
    // Requests a single failure from the hooks. A negative failAt or missing hooks means that the
    // step runs undisturbed.
    if (hooks && failAt >= 0) hooks->failAfter(failAt, 1);
}

void Scene::disarm() {
    if (!hooks || failAt < 0) return;
    // Nothing pending means that the requested failure was used up during the operation. This has
    // to be read before the next line withdraws an unused failure, which could otherwise strike
    // later work.
    if (hooks->pendingFailures() == 0) failed = true;
    hooks->failAfter(0, 0);
}

// Deletes the object in a slot with failures armed just for the delete. Rule set and member slots
// are then cleared, while a template is tracked by its flag. Foreign objects belong to the scene,
// so naming one does nothing.
void Scene::destroy(Ref ref) {
    switch (ref.type) {
        case Type::ruleSet:
            arm();
            delete sets[ref.index];
            disarm();
            sets[ref.index] = nullptr;
            break;
        case Type::hostTemplate:
        case Type::pluginTemplate:
            if (TOVscatter::Template* t = templateOf(ref)) {
                arm();
                delete t;
                disarm();
            }
            break;
        default:
            if (isMember(ref.type)) {
                TOVapi::Param*& p = members[static_cast<int>(kindOf(ref.type))][ref.index];
                arm();
                delete p;
                disarm();
                p = nullptr;
            }
            break;
    }
}

void Scene::run(const Step& s) {
    failed = false;
    // These comparisons depend on the order of Op: operations on a rule set come before make, and
    // operations without one come from setId on.
    RuleSet* rs = (s.op == Op::make || s.op == Op::destroy || s.op >= Op::setId) ? nullptr : sets[s.set];
    // A step for an empty rule set slot is skipped without a result, for example when an earlier
    // make or clone failed.
    if (!rs && s.op < Op::make) return;
    // Limits the armed stretch to the operation itself. Result strings and names are recorded
    // after it, so a requested failure does not fall on the scene's own bookkeeping.
    auto call = [&](auto&& f) {
        arm();
        f();
        disarm();
    };
    switch (s.op) {
        case Op::add:
        case Op::remove: {
            TOVapi::Param* p = member(s.target);
            bool add = s.op == Op::add;
            call([&] {
                switch (s.kind) {
                    case Kind::proxy:
                        add ? rs->addProxy(as<TOVscatter::Proxy>(p)) : rs->removeProxy(as<TOVscatter::Proxy>(p));
                        break;
                    case Kind::attractor:
                        add ? rs->addAttractor(as<TOVscatter::Attractor>(p))
                            : rs->removeAttractor(as<TOVscatter::Attractor>(p));
                        break;
                    case Kind::repulsor:
                        add ? rs->addRepulsor(as<TOVscatter::Repulsor>(p))
                            : rs->removeRepulsor(as<TOVscatter::Repulsor>(p));
                        break;
                    case Kind::focus:
                        add ? rs->addFocus(as<TOVscatter::Focus>(p)) : rs->removeFocus(as<TOVscatter::Focus>(p));
                        break;
                }
            });
            break;
        }
        case Op::clear:
            call([&] {
                switch (s.kind) {
                    case Kind::proxy:
                        return rs->clearProxies();
                    case Kind::attractor:
                        return rs->clearAttractors();
                    case Kind::repulsor:
                        return rs->clearRepulsors();
                    case Kind::focus:
                        return rs->clearFocuses();
                }
            });
            break;
        case Op::selectAll:
            call([&] { rs->selectAllProxies(); });
            break;
        case Op::useSelection:
            call([&] { rs->useSceneSelection(); });
            break;
        case Op::clearAll:
            call([&] { rs->clearAll(); });
            break;
        case Op::addTemplate: {
            TOVscatter::Template* t = templateOf(s.target);
            bool added = false;
            call([&] { added = rs->addTemplate(t, s.share); });
            results.push_back(std::string("addTemplate=") + (added ? "true" : "false"));
            break;
        }
        case Op::removeTemplate: {
            TOVscatter::Template* t = templateOf(s.target);
            call([&] { rs->removeTemplate(t); });
            break;
        }
        case Op::setPercent: {
            TOVscatter::Template* t = templateOf(s.target);
            call([&] { rs->setTemplatePercent(t, s.share); });
            break;
        }
        case Op::clearTemplates:
            call([&] { rs->clearTemplates(); });
            break;
        case Op::insertTransform: {
            int32_t at = 0;
            call([&] { at = rs->insertTransform(s.index, s.type, s.v1, s.v2, s.v3); });
            results.push_back("insertTransform=" + std::to_string(at));
            break;
        }
        case Op::removeTransform:
            call([&] { rs->removeTransform(s.index); });
            break;
        case Op::swapTransforms:
            call([&] { rs->swapTransforms(s.index, s.index2); });
            break;
        case Op::setTransform:
            call([&] { rs->setTransform(s.index, s.type, s.v1, s.v2, s.v3); });
            break;
        case Op::setSeed:
            call([&] { rs->setSeed(s.number); });
            break;
        case Op::clone: {
            int to = s.other.index;
            // An occupied target slot is left alone and no result is recorded, because overwriting
            // the pointer would lose the rule set in it.
            if (sets[to]) return;
            TOVapi::Param* made = nullptr;
            call([&] { made = rs->clone(); });
            sets[to] = dynamic_cast<RuleSet*>(made);
            results.push_back(std::string("clone=") + (made ? "made" : "null"));
            if (!sets[to]) break;
            remember(static_cast<TOVscatter::RuleSet*>(sets[to]), name(Ref{Type::ruleSet, to}));
            // The copy gets the host of its own slot, so after "S0 clone S1" it reports to the
            // host named S1.
            sets[to]->setHostObject(hosts[to].get());
            break;
        }
        case Op::host:
            // Attaching and detaching a host runs outside call, so failAt has no effect on these
            // two steps.
            rs->setHostObject(hosts[s.set].get());
            break;
        case Op::unhost:
            rs->setHostObject(nullptr);
            break;
        case Op::make: {
            // A filled slot is kept, which makes a repeated make step harmless.
            if (sets[s.set]) return;
            TOVapi::Param* made = nullptr;
            call([&] { made = createByTypeCode(TOVscatterCodes::ruleSet); });
            sets[s.set] = dynamic_cast<RuleSet*>(made);
            if (!made) {
                results.push_back("make=null");
                break;
            }
            remember(static_cast<TOVscatter::RuleSet*>(sets[s.set]), name(Ref{Type::ruleSet, s.set}));
            sets[s.set]->setHostObject(hosts[s.set].get());
            break;
        }
        case Op::destroy:
            destroy(s.target);
            break;
        case Op::setId:
        case Op::sameId: {
            // Ids sit in different places: a field of each template class, or a getter on the
            // guide or proxy interface. Guide is tried first, and what is not a guide is taken to
            // be a proxy.
            auto idOf = [&](Ref r) -> uint32_t {
                if (r.type == Type::hostTemplate) return dynamic_cast<RecordingTemplate*>(templateOf(r))->id;
                if (r.type == Type::pluginTemplate) return dynamic_cast<StubTemplateTovId*>(templateOf(r))->key;
                TOVapi::Param* p = member(r);
                if (auto* g = as<TOVscatter::Guide>(p)) return g->getId();
                return as<TOVscatter::Proxy>(p)->getId();
            };
            // The casts below are used without a null check, so destroyed objects have to be
            // turned away first.
            if (!alive(s.target) || (s.op == Op::sameId && !alive(s.other))) return;
            uint32_t id = s.op == Op::setId ? s.number : idOf(s.other);
            Ref r = s.target;
            if (r.type == Type::hostTemplate) {
                dynamic_cast<RecordingTemplate*>(templateOf(r))->id = id;
            } else if (r.type == Type::pluginTemplate) {
                // The key is signed, so an id above 2147483647 turns negative: 4294967295 is
                // stored as -1.
                dynamic_cast<StubTemplateTovId*>(templateOf(r))->key = static_cast<int32_t>(id);
            } else {
                TOVapi::Param* p = member(r);
                if (auto* g = as<TOVscatter::Guide>(p))
                    g->setId(id);
                else if (auto* x = as<TOVscatter::Proxy>(p))
                    x->setId(id);
            }
            break;
        }
        case Op::valid:
        case Op::selected:
            // The flags are set on the host object of the slot, not on the member, so they also
            // outlast a destroyed member. Selection exists for proxies alone, and "selected A0 1"
            // changes nothing.
            if (s.target.type == Type::proxy) {
                RecordingProxyHost& h = *proxyHosts[s.target.index];
                (s.op == Op::valid ? h.valid : h.selected) = s.number != 0;
            } else if (isMember(s.target.type) && s.op == Op::valid) {
                guideHosts[static_cast<int>(kindOf(s.target.type))][s.target.index]->valid = s.number != 0;
            }
            break;
        case Op::endPlugin:
            // Releases the plugin while rule sets, members and templates may still exist, so later
            // steps and the destructor run after its end.
            plugin.reset();
            break;
    }
}

}  // namespace ruleset_test
