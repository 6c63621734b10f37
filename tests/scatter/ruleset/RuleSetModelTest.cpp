// Long random sequences of steps over several rule sets at once, each step
// checked against a plain reference model: sets of members told apart by
// id, template entries with their shares, a vector of transforms, the seed,
// the rule sets each object lists, and the calls the host objects and the
// other provider's templates must receive. The same sequences run again
// with the first, second, third... allocation of every step refused: a step
// then either completes or leaves everything as it was, reporting nothing,
// and nothing leaks.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <set>
#include <sstream>

#include "Proxy.h"
#include "RuleSetScene.h"

namespace ruleset_test {
namespace {

using namespace testhost;

// One transform of a rule set as the model holds it. The model stores the values as the step gave
// them, with no clamping or rounding, so they are compared directly with what the rule set
// reports.
struct ModelTransform {
    int32_t type;
    double v1, v2, v3;
};

// The share is the one granted, not the one asked for: addTemplate and setPercent cut the request
// to what the set has left before storing it here.
struct ModelEntry {
    Ref content;
    double share;
};

// What one rule set slot should hold. A slot with exists false is an empty place that make or
// clone may fill; hosted says whether a host object is there to be told of changes. Members and
// templates stay in the order they were put in, and are sorted only when they are compared or
// summed.
struct ModelSet {
    bool exists = false;
    bool hosted = false;
    std::vector<Ref> members[kindCount];
    std::vector<ModelEntry> templates;
    std::vector<ModelTransform> transforms;
    uint32_t seed = 0;
};

// A run of expected calls; those of a clear come in the tree's own order,
// which the model does not know, so they are compared as a set.
struct Segment {
    // True when the calls must match one by one; false when both sides are sorted before they are
    // compared.
    bool ordered;
    std::vector<std::string> calls;
};

// The expected state of all slots plus what one step should produce. It is a plain value, so
// predict can change a copy while the state before the step stays available for a step that fails.
struct Model {
    std::vector<ModelSet> sets;
    // The order matters beyond the comparison with the scene: when an object is destroyed, its
    // rule sets are told in this order.
    std::map<Ref, std::vector<int>> links;  // the rule sets an object lists, in order
    std::set<Ref> dead;                     // templates and members that must be gone after the step
    std::vector<Segment> log;
    std::vector<std::string> results;
};

// Writes a call the way the scene logs it, for example S0.seedChanged(0, 5), so that the expected
// and the recorded log can be compared as text.
std::string call(const std::string& who, const std::string& what, const std::vector<std::string>& args) {
    std::string text = who + "." + what + "(";
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
    return text + ")";
}

// "proxyAdded", "focusRemoved": the host object's call for a kind.
std::string notice(Kind kind, const char* what) {
    std::string name = kindNames[static_cast<int>(kind)];
    // The cast to unsigned char is needed because tolower is undefined for a negative char value.
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name + what;
}

class Checker {
public:
    // Takes the starting point from the scene: which slots hold a rule set is read, while a host
    // object for each is assumed. runSequence compares this first model with the scene before any
    // step, so a wrong assumption shows at once.
    explicit Checker(Scene& s) : scene(s) {
        model.sets.resize(scene.count(Type::ruleSet));
        for (std::size_t i = 0; i < model.sets.size(); ++i) {
            model.sets[i].exists = scene.ruleSet(static_cast<int>(i)) != nullptr;
            model.sets[i].hosted = true;
        }
    }

    // Applies the step to the model (a copy, so that a failed step can be
    // checked against the state before it).
    Model predict(const Step& step) const;
    // "" when the scene matches the model, else what differs.
    std::string mismatch(const Model& m, bool checkLog) const;
    // What a step that ran out of memory may leave in the log: no call to a
    // host object.
    std::string silent() const;

    // Held by reference, so the scene must outlive the checker.
    Scene& scene;
    Model model;

    // Ids and the templates' own keys, read from the objects themselves.
    int32_t idOf(Ref ref) const {
        // Reads the id from the live object each time instead of keeping it, because a sameId step
        // can change it between two steps. The object has to be alive: a Ref that is neither a
        // guide nor a proxy would end in a null pointer.
        TOVapi::Param* p = scene.member(ref);
        if (auto* g = dynamic_cast<TOVscatter::Guide*>(p)) return static_cast<int32_t>(g->getId());
        return static_cast<int32_t>(dynamic_cast<TOVscatter::Proxy*>(p)->getId());
    }
    int64_t keyOf(Ref ref) const {
        if (ref.type == Type::hostTemplate) return dynamic_cast<RecordingTemplate*>(scene.templateOf(ref))->id;
        return dynamic_cast<StubTemplateTovId*>(scene.templateOf(ref))->key;
    }
    // Equality goes by type and key, not by Ref: after a sameId step two different templates can
    // compare equal, and a rule set then takes only one of them.
    bool sameTemplate(Ref a, Ref b) const { return a.type == b.type && keyOf(a) == keyOf(b); }
    // The order of the templates in a rule set: those of the other provider first, then by key. No
    // two entries of one set compare equal, since addTemplate refuses the second, so sorting gives
    // one definite order.
    bool templateBefore(Ref a, Ref b) const {
        if (a.type != b.type) return a.type == Type::hostTemplate;
        return keyOf(a) < keyOf(b);
    }
    // Tells whether a template goes away when the last rule set lets go of it. Plug-in templates
    // do; one of the other provider does only when its flag says so.
    bool deletesItself(Ref ref) const {
        if (ref.type == Type::pluginTemplate) return true;
        auto* t = dynamic_cast<RecordingTemplate*>(scene.templateOf(ref));
        return t && t->deletesWhenUnowned;
    }

private:
    std::string describe(const ModelSet& set) const;
    static double sumOf(const std::vector<ModelEntry>& sorted);
    std::vector<ModelEntry> sorted(const ModelSet& set) const;
    void unlink(Model& m, Ref ref, int set) const;
    // A template let go by a rule set; the other provider hears of it.
    void letGo(Model& m, Ref ref, int set, std::vector<std::string>* calls) const;
};

// Returns a copy in template order. The sum needs this order too, since adding doubles depends on
// it: 0.1 + 0.2 + 0.3 gives 0.6000000000000001, but 0.3 + 0.2 + 0.1 gives 0.6.
std::vector<ModelEntry> Checker::sorted(const ModelSet& set) const {
    std::vector<ModelEntry> entries = set.templates;
    std::sort(entries.begin(), entries.end(),
              [&](const ModelEntry& a, const ModelEntry& b) { return templateBefore(a.content, b.content); });
    return entries;
}

double Checker::sumOf(const std::vector<ModelEntry>& entries) {
    if (entries.empty()) return 0.0;
    double sum = 0.0;
    for (const ModelEntry& e : entries) sum += e.share;
    // Rounding can push the sum of full shares slightly past 1; the clamp keeps 1 minus the sum,
    // the share still free, from going below zero.
    return std::min(std::max(sum, 0.0), 1.0);
}

// Writes a set as text in the form scene.state uses, so that one comparison covers members,
// templates, count, sum, transforms and seed. An empty slot is the word none.
std::string Checker::describe(const ModelSet& set) const {
    if (!set.exists) return "none";
    std::ostringstream out;
    static const char* const fields[kindCount] = {"proxies", "attractors", "repulsors", "focuses"};
    for (int k = 0; k < kindCount; ++k) {
        // Sorted by id, since the members were stored in order of adding. Ids are distinct within
        // one kind of a set, because add refuses a second member with the same id.
        std::vector<Ref> held = set.members[k];
        std::sort(held.begin(), held.end(), [&](Ref a, Ref b) { return idOf(a) < idOf(b); });
        out << (k ? " " : "") << fields[k] << "=[";
        for (std::size_t i = 0; i < held.size(); ++i) out << (i ? " " : "") << scene.name(held[i]);
        out << "]";
    }
    std::vector<ModelEntry> entries = sorted(set);
    out << " templates=[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out << (i ? " " : "") << scene.name(entries[i].content) << ":" << toText(entries[i].share);
    out << "] count=" << entries.size() << " sum=" << toText(sumOf(entries)) << " transforms=[";
    for (std::size_t i = 0; i < set.transforms.size(); ++i) {
        const ModelTransform& t = set.transforms[i];
        out << (i ? " " : "") << t.type << ":" << toText(t.v1) << "/" << toText(t.v2) << "/" << toText(t.v3);
    }
    out << "] seed=" << set.seed;
    return out.str();
}

// Takes the set out of the object's list. The set must be in it, as erasing the end iterator is
// undefined; callers therefore use it only for something the set holds. One erase is enough, since
// a set holds an object once.
void Checker::unlink(Model& m, Ref ref, int set) const {
    std::vector<int>& l = m.links[ref];
    l.erase(std::find(l.begin(), l.end(), set));
}

void Checker::letGo(Model& m, Ref ref, int set, std::vector<std::string>* calls) const {
    // This call does not depend on the rule set having a host object: the template hears that it
    // lost an owner even when nobody is told of the removal.
    if (ref.type == Type::hostTemplate)
        calls->push_back(call(scene.name(ref), "removeOwner", {"S" + std::to_string(set)}));
    unlink(m, ref, set);
    // Checked after the unlink, so a template still held by another rule set lives on. One that
    // does not delete itself stays alive with an empty list.
    if (m.links[ref].empty() && deletesItself(ref)) m.dead.insert(ref);
}

// Works out the state, the calls and the results a step should lead to, without touching the
// scene. It must run before the step does, because it reads ids, keys, selection and liveness from
// the scene as they are now. A step that does not apply leaves the copy as it was, with an empty
// log.
Model Checker::predict(const Step& step) const {
    Model m = model;
    // Log, results and dead describe one step only, so what the previous step left is dropped from
    // the copy.
    m.log.clear();
    m.results.clear();
    m.dead.clear();
    const std::string S = "S" + std::to_string(step.set);
    ModelSet* set = step.set < static_cast<int>(m.sets.size()) ? &m.sets[step.set] : nullptr;
    auto notify = [&](std::vector<std::string> calls, bool ordered = true) {
        // An empty list adds no segment, so callers need not test whether anything was reported.
        if (!calls.empty()) m.log.push_back(Segment{ordered, std::move(calls)});
    };
    // Gives one call or none, depending on the host object, so that a caller can append the calls
    // to a template's owner list in either case. It uses set unchecked and may be called only
    // after the live test.
    auto hostCall = [&](const std::string& what, const std::vector<std::string>& args) {
        return set->hosted ? std::vector<std::string>{call(S, what, args)} : std::vector<std::string>{};
    };
    auto kindCall = [&](Kind kind, const char* what, Ref ref) {
        return call(S, notice(kind, what), {scene.name(ref)});
    };
    // Empties a member set as a clear does: each member forgets first, and
    // the removed calls come in the tree's order.
    auto clearKind = [&](ModelSet& s, int slot, Kind kind, bool report) {
        // The links are cut whether or not the removal is reported; report controls just the
        // calls. Destroying a rule set uses this to empty it silently.
        std::vector<std::string> calls;
        for (Ref r : s.members[static_cast<int>(kind)]) {
            unlink(m, r, slot);
            if (report) calls.push_back(kindCall(kind, "Removed", r));
        }
        s.members[static_cast<int>(kind)].clear();
        notify(calls, false);
    };
    auto clearTemplates = [&](ModelSet& s, int slot, bool report) {
        std::vector<std::string> calls;
        for (const ModelEntry& e : s.templates) {
            if (report)
                calls.push_back(
                    call("S" + std::to_string(slot), "templateRemoved", {scene.name(e.content), toText(e.share)}));
            // Outside the report test on purpose: removeOwner is expected even from a rule set
            // being destroyed. Its calls and the templateRemoved calls end up in one unordered
            // segment.
            letGo(m, e.content, slot, &calls);
        }
        s.templates.clear();
        notify(calls, false);
    };
    // Returns a pointer into the vector, which an insertion or erasure makes invalid; a caller
    // that erases copies the entry first. The match is by key, so the entry found may be a
    // different object from the one asked for.
    auto findEntry = [&](ModelSet& s, Ref t) -> ModelEntry* {
        for (ModelEntry& e : s.templates)
            if (sameTemplate(e.content, t)) return &e;
        return nullptr;
    };

    // The null test covers a step whose slot number lies past the last slot. Most cases below do
    // nothing for a slot without a rule set.
    bool live = set && set->exists;
    switch (step.op) {
        case Op::add: {
            if (!live || !isMember(step.target.type) || !scene.alive(step.target)) break;
            std::vector<Ref>& held = set->members[static_cast<int>(step.kind)];
            int32_t id = idOf(step.target);
            // A member is refused when the set already holds it, or holds another of the same kind
            // with the same id. The set keeps the one that came first.
            bool taken =
                std::any_of(held.begin(), held.end(), [&](Ref r) { return r == step.target || idOf(r) == id; });
            if (taken) break;
            held.push_back(step.target);
            m.links[step.target].push_back(step.set);
            if (set->hosted) notify({kindCall(step.kind, "Added", step.target)});
            break;
        }
        case Op::remove: {
            if (!live) break;
            std::vector<Ref>& held = set->members[static_cast<int>(step.kind)];
            // Looks for the object itself, not for its id: when the target shares its id with a
            // held member but is another object, nothing is removed.
            auto at = std::find(held.begin(), held.end(), step.target);
            if (at == held.end()) break;
            held.erase(at);
            unlink(m, step.target, step.set);
            if (set->hosted) notify({kindCall(step.kind, "Removed", step.target)});
            break;
        }
        case Op::clear:
            if (live) clearKind(*set, step.set, step.kind, set->hosted);
            break;
        case Op::selectAll:
        case Op::useSelection: {
            if (!live) break;
            // The old proxies go first, with their own unordered segment of calls, even when the
            // same proxies are then added again.
            clearKind(*set, step.set, Kind::proxy, set->hosted);
            std::vector<std::string> calls;
            std::set<int32_t> ids;
            for (Proxy* p : scene.pluginObject()->proxies()) {
                Ref ref{Type::proxy, -1};
                // Finds the scene's number for the proxy by comparing addresses. Both sides are
                // brought to the same base type, since pointers to different bases of one object
                // can differ.
                for (int i = 0; i < scene.count(Type::proxy); ++i)
                    if (scene.member(Ref{Type::proxy, i}) == static_cast<TOVapi::Param*>(p)) ref.index = i;
                if (ref.index < 0) continue;
                RecordingProxyHost* h = scene.proxyHost(ref.index);
                // A proxy whose host is not valid is left out in both operations; the selection
                // counts only for useSelection.
                if (!h->valid || (step.op == Op::useSelection && !h->selected)) continue;
                // Of several proxies with one id the first in the plug-in object's list is taken.
                // The set was just emptied, so the ids gathered here are all there is to compare
                // with.
                if (!ids.insert(idOf(ref)).second) continue;
                set->members[0].push_back(ref);
                m.links[ref].push_back(step.set);
                if (set->hosted) calls.push_back(kindCall(Kind::proxy, "Added", ref));
            }
            notify(calls);
            break;
        }
        case Op::clearAll:
            if (!live) break;
            // One segment for each kind and one for the templates: within a segment the order is
            // open, but the segments must follow each other in this order.
            for (int k = 0; k < kindCount; ++k) clearKind(*set, step.set, static_cast<Kind>(k), set->hosted);
            clearTemplates(*set, step.set, set->hosted);
            // The transforms go without any call, and the seed and the host object stay as they
            // are.
            set->transforms.clear();
            break;
        case Op::addTemplate: {
            if (!live) break;
            Ref t = step.target;
            bool added = scene.alive(t) && !findEntry(*set, t);
            if (added) {
                // A request that is not finite counts as 0, so infinity does not mean all that is
                // left. The rest is cut to the free share: with 0.75 given out, a request of 0.5
                // is stored as 0.25, and one of -0.2 as 0.
                double share = std::isfinite(step.share) ? step.share : 0.0;
                share = std::max(std::min(share, 1.0 - sumOf(sorted(*set))), 0.0);
                set->templates.push_back(ModelEntry{t, share});
                m.links[t].push_back(step.set);
                // The host object hears of the template before the template hears of its new
                // owner; this segment is ordered, so the sequence is checked.
                std::vector<std::string> calls = hostCall("templateAdded", {scene.name(t), toText(share)});
                if (t.type == Type::hostTemplate) calls.push_back(call(scene.name(t), "addOwner", {S}));
                notify(calls);
            }
            // Recorded for a refused template too, but not for a slot without a rule set.
            m.results.push_back(std::string("addTemplate=") + (added ? "true" : "false"));
            break;
        }
        case Op::removeTemplate: {
            if (!live || !scene.alive(step.target)) break;
            ModelEntry* e = findEntry(*set, step.target);
            if (!e) break;
            // Copied because the erase makes e invalid, while the calls still need the entry. They
            // name the template that was held, which may be another than the target if the two
            // compare equal.
            ModelEntry gone = *e;
            set->templates.erase(set->templates.begin() + (e - set->templates.data()));
            std::vector<std::string> calls =
                hostCall("templateRemoved", {scene.name(gone.content), toText(gone.share)});
            letGo(m, gone.content, step.set, &calls);
            notify(calls);
            break;
        }
        case Op::setPercent: {
            if (!live || !scene.alive(step.target)) break;
            ModelEntry* e = findEntry(*set, step.target);
            if (!e) break;
            double old = e->share;
            double wanted = std::max(std::isfinite(step.share) ? step.share : 0.0, 0.0);
            double left = 1.0 - sumOf(sorted(*set));
            // The increase is limited to the free share. With 0.5 here and 0.25 elsewhere, 0.25 is
            // free: asking for 1.0 would add 0.5, so 0.75 is stored, while asking for 0.6 adds
            // only 0.1 and is stored as asked. A decrease passes unchanged.
            double stored = wanted - old > left ? old + left : wanted;
            e->share = std::min(std::max(stored, 0.0), 1.0);
            // Sent even when the share stays the same, and with the share stored rather than the
            // one requested.
            notify(hostCall("templatePercentChanged", {scene.name(e->content), toText(old), toText(e->share)}));
            break;
        }
        case Op::clearTemplates:
            if (live) clearTemplates(*set, step.set, set->hosted);
            break;
        case Op::insertTransform: {
            if (!live) break;
            int32_t n = static_cast<int32_t>(set->transforms.size());
            // An index out of range means the end: with 3 transforms, -1 and 5 both give 3. The
            // call and the result carry the place actually used.
            int32_t at = step.index < 0 || step.index > n ? n : step.index;
            set->transforms.insert(set->transforms.begin() + at, ModelTransform{step.type, step.v1, step.v2, step.v3});
            notify(hostCall("transformInserted", {std::to_string(at), std::to_string(step.type), toText(step.v1),
                                                  toText(step.v2), toText(step.v3)}));
            m.results.push_back("insertTransform=" + std::to_string(at));
            break;
        }
        case Op::removeTransform: {
            if (!live || step.index < 0 || step.index >= static_cast<int32_t>(set->transforms.size())) break;
            // Kept before the erase, since the call reports the values removed.
            ModelTransform t = set->transforms[step.index];
            set->transforms.erase(set->transforms.begin() + step.index);
            notify(hostCall("transformRemoved", {std::to_string(step.index), std::to_string(t.type), toText(t.v1),
                                                 toText(t.v2), toText(t.v3)}));
            break;
        }
        case Op::swapTransforms: {
            // With no live rule set n is 0, so the range test below refuses every index and set is
            // not used. Equal indexes are refused as well, and no call is expected.
            int32_t n = live ? static_cast<int32_t>(set->transforms.size()) : 0;
            if (step.index == step.index2 || step.index < 0 || step.index2 < 0 || step.index >= n || step.index2 >= n)
                break;
            std::swap(set->transforms[step.index], set->transforms[step.index2]);
            notify(hostCall("transformsSwapped", {std::to_string(step.index), std::to_string(step.index2)}));
            break;
        }
        case Op::setTransform: {
            if (!live || step.index < 0 || step.index >= static_cast<int32_t>(set->transforms.size())) break;
            ModelTransform old = set->transforms[step.index];
            set->transforms[step.index] = ModelTransform{step.type, step.v1, step.v2, step.v3};
            // Old values first, then the new ones. The call is expected even if nothing differs,
            // unlike setSeed, which is silent for an equal seed.
            notify(hostCall("transformChanged", {std::to_string(step.index), std::to_string(old.type), toText(old.v1),
                                                 toText(old.v2), toText(old.v3), std::to_string(step.type),
                                                 toText(step.v1), toText(step.v2), toText(step.v3)}));
            break;
        }
        case Op::setSeed:
            if (!live || step.number == set->seed) break;
            // Built before the assignment below, as it needs the old seed.
            notify(hostCall("seedChanged", {std::to_string(set->seed), std::to_string(step.number)}));
            set->seed = step.number;
            break;
        case Op::clone: {
            int to = step.other.index;
            // The target slot must be empty, which also rules out cloning a set onto itself.
            if (!live || m.sets[to].exists) break;
            ModelSet copy = *set;
            // The copy has a host object even when its source has none.
            copy.hosted = true;
            const std::string T = "S" + std::to_string(to);
            std::vector<std::string> calls;
            for (int k = 0; k < kindCount; ++k)
                for (Ref r : copy.members[k]) m.links[r].push_back(to);
            // The owner calls come in template order and before attach. The copied members and
            // templates are not reported as added to the new host object.
            for (const ModelEntry& e : sorted(copy)) {
                m.links[e.content].push_back(to);
                if (e.content.type == Type::hostTemplate) calls.push_back(call(scene.name(e.content), "addOwner", {T}));
            }
            calls.push_back(call(T, "attach", {T}));
            m.sets[to] = copy;
            notify(calls);
            m.results.push_back("clone=made");
            break;
        }
        case Op::host:
            if (!live || set->hosted) break;
            set->hosted = true;
            notify({call(S, "attach", {S})});
            break;
        case Op::unhost:
            // Dropping the host object is silent; later changes to the set are then expected
            // without host calls.
            if (live) set->hosted = false;
            break;
        case Op::make:
            if (set->exists) break;
            *set = ModelSet();
            set->exists = true;
            set->hosted = true;
            notify({call(S, "attach", {S})});
            break;
        case Op::destroy: {
            Ref r = step.target;
            if (r.type == Type::ruleSet) {
                ModelSet& s = m.sets[r.index];
                if (!s.exists) break;
                // A rule set that is destroyed reports no removals to its own host object, yet its
                // members forget it, and its templates lose an owner and may die with it.
                for (int k = 0; k < kindCount; ++k) clearKind(s, r.index, static_cast<Kind>(k), false);
                clearTemplates(s, r.index, false);
                s = ModelSet();
                break;
            }
            if (!scene.alive(r)) break;
            std::vector<std::string> calls;
            std::vector<int> holders = m.links[r];
            // Each holder is told in the order the object lists them. For a template, each rule
            // set's own call comes right before the removeOwner call that names it.
            for (int slot : holders) {
                ModelSet& s = m.sets[slot];
                const std::string who = "S" + std::to_string(slot);
                if (isMember(r.type)) {
                    std::vector<Ref>& held = s.members[static_cast<int>(kindOf(r.type))];
                    held.erase(std::find(held.begin(), held.end(), r));
                    if (s.hosted) calls.push_back(call(who, notice(kindOf(r.type), "Removed"), {scene.name(r)}));
                } else {
                    // Compared by Ref, since the entry of this very object is wanted and not that
                    // of an equal one. It must exist, because the links say that this slot holds
                    // it.
                    auto e = std::find_if(s.templates.begin(), s.templates.end(),
                                          [&](const ModelEntry& x) { return x.content == r; });
                    if (s.hosted) calls.push_back(call(who, "templateRemoved", {scene.name(r), toText(e->share)}));
                    if (r.type == Type::hostTemplate) calls.push_back(call(scene.name(r), "removeOwner", {who}));
                    s.templates.erase(e);
                }
            }
            m.links[r].clear();
            m.dead.insert(r);
            notify(calls);
            break;
        }
        default:  // the object steps change no rule set
            break;
    }
    return m;
}

// Compares the log with the segments: ordered ones call by call, the others
// as a set of the same size.
std::string matchLog(const std::vector<std::string>& calls, const std::vector<Segment>& segments) {
    // Position in the recorded log; each segment takes as many calls as it expects, so a wrong
    // count shows up either here or at the end.
    std::size_t at = 0;
    for (const Segment& seg : segments) {
        if (at + seg.calls.size() > calls.size()) return "the log ends early";
        std::vector<std::string> got(calls.begin() + static_cast<std::ptrdiff_t>(at),
                                     calls.begin() + static_cast<std::ptrdiff_t>(at + seg.calls.size()));
        std::vector<std::string> want = seg.calls;
        // Sorting both sides makes the order irrelevant within the segment but still counts
        // repeated calls. Calls cannot move into a neighbouring segment.
        if (!seg.ordered) {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!sameText(got[i], want[i]))
                return "call " + std::to_string(at + i) + " is " + got[i] + ", expected " + want[i];
        at += seg.calls.size();
    }
    // Calls left over after the last segment are an error too; with no segments, this requires an
    // empty log.
    if (at != calls.size()) return "an unexpected call: " + calls[at];
    return "";
}

// Gathers all differences instead of stopping at the first, so that a failure shows the whole
// picture. checkLog is false where the calls and results of a step are not to be compared, as for
// the starting state.
std::string Checker::mismatch(const Model& m, bool checkLog) const {
    std::ostringstream why;
    if (checkLog) {
        std::string log = matchLog(scene.calls(), m.log);
        if (!log.empty()) why << log << "\n";
        if (scene.results != m.results) why << "the step answered otherwise\n";
    }
    std::size_t live = 0;
    for (std::size_t i = 0; i < m.sets.size(); ++i) {
        int slot = static_cast<int>(i);
        live += m.sets[i].exists;
        std::string real = scene.state(slot), expected = describe(m.sets[i]);
        if (!sameText(real, expected)) why << "S" << i << " is " << real << "\n   expected " << expected << "\n";
        if (m.sets[i].exists && scene.hosted(slot) != m.sets[i].hosted) why << "S" << i << " host object\n";
        RuleSet* rs = scene.ruleSet(slot);
        // Written as a negated range test so that a sum that is not a number fails as well.
        if (rs && !(rs->getPercentSum() >= 0.0 && rs->getPercentSum() <= 1.0)) why << "S" << i << " sum out of range\n";
    }
    if (scene.pluginObject()->ruleSets().size() != live)
        why << "the plug-in object lists another number of rule sets\n";
    // Every live object lists exactly the rule sets that hold it, and each
    // of them answers has for it and for nothing else.
    const Type types[] = {Type::proxy, Type::attractor,    Type::repulsor,
                          Type::focus, Type::hostTemplate, Type::pluginTemplate};
    for (Type type : types)
        for (int i = 0; i < scene.count(type); ++i) {
            Ref ref{type, i};
            // An object must be gone exactly when the step predicted it. With an empty dead set,
            // every object of the scene has to be alive.
            bool mustBeDead = m.dead.count(ref) > 0;
            if (scene.alive(ref) == mustBeDead) why << scene.name(ref) << (mustBeDead ? " lives on\n" : " is gone\n");
            if (!scene.alive(ref)) continue;
            // An object without an entry was never put in a rule set, or its entry was dropped
            // when it died; its list must then be empty.
            auto l = m.links.find(ref);
            std::string expected = "[";
            if (l != m.links.end())
                for (std::size_t k = 0; k < l->second.size(); ++k)
                    expected += (k ? " S" : "S") + std::to_string(l->second[k]);
            expected += "]";
            if (scene.links(ref) != expected)
                why << scene.name(ref) << " lists " << scene.links(ref) << ", expected " << expected << "\n";
            for (std::size_t s = 0; s < m.sets.size(); ++s) {
                const ModelSet& set = m.sets[s];
                bool held = false;
                if (set.exists && isMember(type)) {
                    const std::vector<Ref>& ms = set.members[static_cast<int>(kindOf(type))];
                    held = std::find(ms.begin(), ms.end(), ref) != ms.end();
                } else if (set.exists) {
                    // For templates the answer goes by equality, so a set also has a template that
                    // is equal to the one it holds. Members are looked up as objects.
                    held = std::any_of(set.templates.begin(), set.templates.end(),
                                       [&](const ModelEntry& e) { return sameTemplate(e.content, ref); });
                }
                if (scene.has(static_cast<int>(s), ref) != held)
                    why << "S" << s << " has " << scene.name(ref) << " wrong\n";
            }
        }
    // The foreign objects that sequence offers to add must have been refused by every slot.
    for (std::size_t s = 0; s < m.sets.size(); ++s)
        for (int f = 0; f < 2; ++f)
            if (scene.has(static_cast<int>(s), Ref{Type::foreign, f})) why << "S" << s << " holds a foreign object\n";
    return why.str();
}

std::string Checker::silent() const {
    // Rule set names begin with S, and so do the calls to their host objects. Calls to templates
    // are let through, since a failed step may have added an owner and taken it back.
    for (const std::string& c : scene.calls())
        if (c[0] == 'S') return "a host object heard of a step that failed: " + c;
    return "";
}

// ---- the sequences

int countOf(const Scene::Sizes& sizes, Type type) {
    // The three guide kinds share one size, which the default returns.
    switch (type) {
        case Type::ruleSet:
            return sizes.ruleSets;
        case Type::proxy:
            return sizes.proxies;
        case Type::hostTemplate:
            return sizes.hostTemplates;
        case Type::pluginTemplate:
            return sizes.pluginTemplates;
        default:
            return sizes.guides;
    }
}

// Makes the steps from the seed and the sizes alone, without a scene, so the same list can be run
// many times. The result can be one step longer than length, because a clone or a make brings a
// destroy step with it.
std::vector<Step> sequence(unsigned seed, int length, const Scene::Sizes& sizes) {
    struct {
        const Scene::Sizes& sizes;
        int count(Type type) const { return countOf(sizes, type); }
    } scene{sizes};
    std::mt19937 random(seed);
    // Taken modulo n, because mt19937 yields the same numbers everywhere while the standard
    // distributions may differ between libraries. n must be above zero.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Besides ordinary shares there are ones above 1, below 0, not a number and infinite, to reach
    // the clamping in addTemplate and setPercent. The picks below use the length 12.
    const double shares[] = {0.0, 0.05, 0.1, 0.25, 0.3, 0.5, 0.7, 1.0, 1.5, -0.2, std::nan(""), INFINITY};
    const uint32_t seeds[] = {0, 1, 5, 0xFFFFFFFFu};
    std::vector<Step> steps;
    while (static_cast<int>(steps.size()) < length) {
        Step s;
        s.set = pick(scene.count(Type::ruleSet));
        s.kind = static_cast<Kind>(pick(kindCount));
        Type memberType = typeOf(s.kind);
        Ref member{memberType, pick(scene.count(memberType))};
        Ref content{pick(2) ? Type::hostTemplate : Type::pluginTemplate, 0};
        content.index = pick(scene.count(content.type));
        // The bands below are percentages: below 22 is an add, 22 to 31 a remove, and so on.
        // Adding is the most frequent of the changes to a set, so that the sets fill up.
        int roll = pick(100);
        if (roll < 22) {
            s.op = Op::add;
            s.target = member;
            // One add in twenty has an empty target, and for proxies and attractors one in twenty
            // has a foreign object of that kind; both must be refused.
            int odd = pick(20);
            if (odd == 0) s.target = Ref();
            if (odd == 1 && (s.kind == Kind::proxy || s.kind == Kind::attractor))
                s.target = Ref{Type::foreign, s.kind == Kind::proxy ? 0 : 1};
        } else if (roll < 32) {
            s.op = Op::remove;
            s.target = member;
        } else if (roll < 34) {
            s.op = Op::clear;
        } else if (roll < 36) {
            s.op = pick(2) ? Op::selectAll : Op::useSelection;
        } else if (roll < 37) {
            s.op = Op::clearAll;
        } else if (roll < 47) {
            s.op = Op::addTemplate;
            s.target = content;
            s.share = shares[pick(12)];
        } else if (roll < 52) {
            s.op = Op::removeTemplate;
            s.target = content;
        } else if (roll < 58) {
            s.op = Op::setPercent;
            s.target = content;
            s.share = shares[pick(12)];
        } else if (roll < 59) {
            s.op = Op::clearTemplates;
        } else if (roll < 70) {
            const Op ops[] = {Op::insertTransform, Op::insertTransform, Op::removeTransform, Op::swapTransforms,
                              Op::setTransform};
            s.op = ops[pick(5)];
            // Gives -2 to 6, and the line below -1 to 5, so indexes fall before, inside and behind
            // a list that is mostly short.
            s.index = pick(9) - 2;
            s.index2 = pick(7) - 1;
            s.type = pick(8);
            s.v1 = pick(200) - 100;
            s.v2 = pick(200) * 0.5;
            s.v3 = pick(4) * 0.25;
        } else if (roll < 73) {
            s.op = Op::setSeed;
            s.number = pick(2) ? seeds[pick(4)] : static_cast<uint32_t>(random());
        } else if (roll < 75) {
            // A copy into another slot, whose rule set goes first.
            int to = (s.set + 1 + pick(scene.count(Type::ruleSet) - 1)) % scene.count(Type::ruleSet);
            // The target is another slot than the source: with 3 slots and source 2, the offsets
            // give 0 or 1. It is destroyed first because a clone into an occupied slot does
            // nothing.
            Step end;
            end.op = Op::destroy;
            end.target = Ref{Type::ruleSet, to};
            steps.push_back(end);
            s.op = Op::clone;
            s.other = Ref{Type::ruleSet, to};
        } else if (roll < 77) {
            s.op = pick(2) ? Op::host : Op::unhost;
        } else if (roll < 81) {
            s.op = Op::destroy;
            s.target = member;
        } else if (roll < 84) {
            s.op = Op::destroy;
            s.target = content;
        } else if (roll < 85) {
            // make works on an empty slot only, so the rule set there goes first.
            Step end;
            end.op = Op::destroy;
            end.target = Ref{Type::ruleSet, s.set};
            steps.push_back(end);
            s.op = Op::make;
        } else if (roll < 88) {
            // Two objects of a kind with one id (or templates comparing equal).
            s.op = Op::sameId;
            if (pick(3)) {
                s.target = member;
                s.other = Ref{memberType, pick(scene.count(memberType))};
            } else {
                s.target = content;
                s.other = Ref{content.type, pick(scene.count(content.type))};
            }
        } else {
            s.op = pick(2) ? Op::valid : Op::selected;
            s.target = Ref{Type::proxy, pick(scene.count(Type::proxy))};
            // True three times out of four, so that most proxies stay valid and selected.
            s.number = static_cast<uint32_t>(pick(4) != 0);
        }
        steps.push_back(s);
    }
    return steps;
}

// Runs the steps, checking each. With failAt >= 0, every step whose number
// is `phase` modulo `period` has that allocation refused, so that the
// steps in between build up something for the failing ones to work on.
// Returns how many steps had an allocation refused.
int runSequence(const std::vector<Step>& steps, int failAt, int phase, int period, CountingHooks* hooks) {
    // A new scene for each run: the same steps start from the same state whichever allocation is
    // refused.
    Scene scene;
    Checker checker(scene);
    EXPECT_EQ(checker.mismatch(checker.model, false), "");
    int failures = 0;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const Step& step = steps[n];
        // An id or a key changes only while nothing holds the object.
        if (step.op == Op::sameId) {
            auto l = checker.model.links.find(step.target);
            // Skipping leaves n counted, so the choice of failing steps does not shift. Changing
            // the id of a held object would upset the order it was filed under.
            if (l != checker.model.links.end() && !l->second.empty()) continue;
        }
        // Predicted first, as the step may change or delete the objects the prediction reads.
        Model expected = checker.predict(step);
        scene.clearCalls();
        scene.results.clear();
        // With period 4 and phase 1 these are steps 1, 5, 9 and so on.
        bool failing = failAt >= 0 && static_cast<int>(n % static_cast<std::size_t>(period)) == phase;
        // The hooks are set for this one step and taken away right after it, before the checks.
        scene.hooks = failing ? hooks : nullptr;
        scene.failAt = failing ? failAt : -1;
        scene.run(step);
        scene.hooks = nullptr;
        // Compared with the completed state even when an allocation was refused, since a step may
        // get by without it. Only if that fails must the scene equal the state before.
        std::string why = checker.mismatch(expected, true);
        if (scene.failed) {
            ++failures;
            if (!why.empty()) {
                // Not completed: then everything is as it was, and no host
                // object heard of it.
                why = checker.mismatch(checker.model, false) + checker.silent();
                // The step did not happen, so the old model is carried on to the next one.
                expected = checker.model;
            }
        }
        if (!why.empty()) {
            ADD_FAILURE() << "step " << n << " (op " << static_cast<int>(step.op) << " S" << step.set << " "
                          << scene.name(step.target) << " " << scene.name(step.other) << "):\n"
                          << why;
            // Stops here, as later steps would differ merely because of this one.
            return failures;
        }
        // Shares as the rule sets hold them, so that rounding never adds up.
        for (std::size_t i = 0; i < expected.sets.size(); ++i)
            if (RuleSet* rs = scene.ruleSet(static_cast<int>(i)))
                for (ModelEntry& e : expected.sets[i].templates)
                    e.share = rs->getTemplatePercent(scene.templateOf(e.content));
        checker.model = expected;
        // The next check expects objects outside the dead set to be alive, so the gone ones must
        // be replaced before that set is emptied.
        scene.refill();
        // The object now in that place is new and is listed by no rule set, so the old links must
        // not pass to it.
        for (Ref dead : checker.model.dead) checker.model.links.erase(dead);
        checker.model.dead.clear();
    }
    return failures;
}

TEST_F(RuleSetTest, RandomSequencesFollowTheModel) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::vector<Step> steps = sequence(seed, 1500, Scene::Sizes());
        CountingHooks hooks;
        hooks.setPoisoning(true);
        // No allocation is refused here; the hooks only watch. The scene ends inside this call, so
        // live must be 0 afterwards.
        runSequence(steps, -1, 0, 1, nullptr);
        hooks.setPoisoning(false);
        EXPECT_EQ(hooks.live(), 0) << "nothing leaks";
        EXPECT_EQ(hooks.foreignReleases, 0);
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

TEST_F(RuleSetTest, RandomSequencesWithEveryAllocationRefusedInTurn) {
    std::vector<Step> steps = sequence(7, 300, Scene::Sizes());
    // The n-th allocation of every fourth step fails, for n from 0 until no
    // step makes that many, and each step takes its turn among the four.
    const int period = 4;
    int rounds = 0;
    // The loop normally ends when a round refuses nothing; 400 is a limit in case that never
    // happens, and a failure stops it early.
    for (int at = 0; at < 400 && !::testing::Test::HasFailure(); ++at) {
        SCOPED_TRACE(at);
        int failed = 0;
        for (int phase = 0; phase < period; ++phase) {
            // New counters for each phase, so that a leak is reported for the run that caused it.
            CountingHooks hooks;
            hooks.setPoisoning(true);
            failed += runSequence(steps, at, phase, period, &hooks);
            hooks.setPoisoning(false);
            EXPECT_EQ(hooks.live(), 0) << "nothing leaks";
            EXPECT_EQ(hooks.foreignReleases, 0);
            EXPECT_EQ(hooks.poisonViolations, 0);
        }
        // No step in any phase got as far as allocation number at, so higher numbers would refuse
        // nothing either.
        if (failed == 0) break;
        ++rounds;
    }
    // Guards against a test that passes without testing: at least the first two allocation numbers
    // must have been refused somewhere.
    EXPECT_GT(rounds, 1) << "the steps allocate";
}

}  // namespace
}  // namespace ruleset_test
