/*
 * Keeps four lists of member pointers for tests and logs every add and remove. A member that is
 * also a RuleSetMember holds a link back to the rule set, and both sides have to change together:
 * adding links first and then stores, removing erases and then unlinks, and the destructor unlinks
 * whatever is left. The rule set does not own its members.
 */
#include "RecordingRuleSet.h"

#include <algorithm>
#include <ostream>

#include "RecordingString.h"
#include "RuleSetMember.h"

namespace testhost {

const TOVapi::TString& RuleSetDefaults::typeName() const {
    static RecordingString* name = RecordingString::make(StringRef("RecordingRuleSet"));
    return *name;
}

std::ostream& RuleSetDefaults::print(std::ostream& out, int32_t, int32_t) const { return out << "RecordingRuleSet"; }

void RuleSetDefaults::getTransform(int32_t, int32_t* type, double* value1, double* value2, double* value3) const {
    if (type) *type = 0;
    if (value1) *value1 = 0.0;
    if (value2) *value2 = 0.0;
    if (value3) *value3 = 0.0;
}

// Calls into the members still held, so they must be alive here; one that dies earlier has to be
// removed first.
RecordingRuleSet::~RecordingRuleSet() {
    forgetAll(attractors);
    forgetAll(repulsors);
    forgetAll(focuses);
    forgetAll(proxies);
}

// A null or already held member is logged but neither linked nor stored: adding the same one twice
// gives two records, one addRuleSet call and one list entry. A member that is no RuleSetMember is
// stored without a link.
template <class T>
void RecordingRuleSet::add(std::vector<T*>& set, T* member, const char* operation) {
    bool fresh = member && std::find(set.begin(), set.end(), member) == set.end();
    auto* links = dynamic_cast<RuleSetMember*>(member);
    // A member that cannot link back is not kept. The link comes first, so
    // that a test can fail its allocation alone.
    bool linked = fresh && (!links || links->addRuleSet(this));
    record(operation, member);
    if (linked) set.push_back(member);
}

template <class T>
void RecordingRuleSet::remove(std::vector<T*>& set, T* member, const char* operation) {
    // Logged before anything is checked, so a remove that finds nothing leaves its record too.
    record(operation, member);
    if (dropsNothing) return;
    auto held = std::find(set.begin(), set.end(), member);
    if (held == set.end()) return;
    // Erased before the link is cut: should removeRuleSet lead back here for the same member, the
    // search finds nothing and the call ends.
    set.erase(held);
    if (auto* links = dynamic_cast<RuleSetMember*>(member)) links->removeRuleSet(this);
}

template <class T>
void RecordingRuleSet::forgetAll(std::vector<T*>& set) {
    // The loop walks the list itself, so removeRuleSet must not add to or erase from it.
    for (T* member : set)
        if (auto* links = dynamic_cast<RuleSetMember*>(member)) links->removeRuleSet(this);
    set.clear();
}

// Compares addresses only, so two distinct members with equal contents are not confused.
template <class T>
static bool contains(const std::vector<T*>& set, T* member) {
    return std::find(set.begin(), set.end(), member) != set.end();
}

void RecordingRuleSet::addAttractor(TOVscatter::Attractor* a) { add(attractors, a, "addAttractor"); }
void RecordingRuleSet::removeAttractor(TOVscatter::Attractor* a) { remove(attractors, a, "removeAttractor"); }
bool RecordingRuleSet::hasAttractor(TOVscatter::Attractor* a) const { return contains(attractors, a); }
void RecordingRuleSet::addFocus(TOVscatter::Focus* f) { add(focuses, f, "addFocus"); }
void RecordingRuleSet::removeFocus(TOVscatter::Focus* f) { remove(focuses, f, "removeFocus"); }
bool RecordingRuleSet::hasFocus(TOVscatter::Focus* f) const { return contains(focuses, f); }
void RecordingRuleSet::addProxy(TOVscatter::Proxy* p) { add(proxies, p, "addProxy"); }
void RecordingRuleSet::removeProxy(TOVscatter::Proxy* p) { remove(proxies, p, "removeProxy"); }
bool RecordingRuleSet::hasProxy(TOVscatter::Proxy* p) const { return contains(proxies, p); }
void RecordingRuleSet::addRepulsor(TOVscatter::Repulsor* r) { add(repulsors, r, "addRepulsor"); }
void RecordingRuleSet::removeRepulsor(TOVscatter::Repulsor* r) { remove(repulsors, r, "removeRepulsor"); }
bool RecordingRuleSet::hasRepulsor(TOVscatter::Repulsor* r) const { return contains(repulsors, r); }

}  // namespace testhost
