/*
 * Stands in for the host's scene objects: each call is logged first, then answered from plain
 * fields, so a test can check both results and the order of calls. Most rule set host methods are
 * notifications that end at the log entry. The attach methods also keep the pointer they are
 * given, and setContent and clearContent change what later proxy queries answer. The two template
 * queries of the rule set host differ in who owns the returned array. The listener can also run a
 * test's callback inside a notification, so library calls made from there nest within it.
 */
#include "RecordingSceneObjects.h"

#include "Memory.h"

namespace testhost {

StringRef RecordingGuideHost::getName() {
    record("getName");
    // The characters belong to the member name, so they outlast this call but not a later change
    // of name.
    return StringRef(name.c_str());
}
void RecordingGuideHost::attach(TOVscatter::Guide* guide) {
    record("attach", guide);
    attached = guide;
}
void RecordingGuideHost::getPosition(double* px, double* py, double* pz) {
    // All three pointers are written unconditionally, so the caller must pass three valid
    // addresses.
    record("getPosition");
    *px = x;
    *py = y;
    *pz = z;
}
void RecordingGuideHost::strengthChanged(double oldStrength, double newStrength) {
    record("strengthChanged", oldStrength, newStrength);
}
bool RecordingGuideHost::isValid() {
    record("isValid");
    return valid;
}

StringRef RecordingProxyHost::populatedContentName() {
    record("populatedContentName");
    return StringRef(contentName.c_str());
}
StringRef RecordingProxyHost::getName() {
    record("getName");
    return StringRef(name.c_str());
}
void RecordingProxyHost::setContent(TOVscatter::Template* content, TransformRows transform, double scale) {
    record("setContent", content, scale);
    lastContent = content;
    lastScale = scale;
    // Element (r, c) lands at 4 * r + c, so row 2, column 3 goes to index 11. A null transform is
    // stored as sixteen zeros, not as an identity matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) lastTransform[4 * r + c] = transform ? transform[r][c] : 0.0;
    // contentName is not derived from the template: a test that expects populatedContentName to
    // answer must fill it in itself.
    populated = content != nullptr;
}
void RecordingProxyHost::clearContent(bool flag) {
    record("clearContent", flag);
    // lastContent, lastTransform and lastScale are left alone, so a test can still inspect the
    // last placement after the proxy was emptied.
    populated = false;
    contentName.clear();
}
bool RecordingProxyHost::isPopulated() {
    record("isPopulated");
    return populated;
}
void RecordingProxyHost::attach(TOVscatter::Proxy* proxy) {
    record("attach", proxy);
    attached = proxy;
}
void RecordingProxyHost::getPosition(double* px, double* py, double* pz) {
    record("getPosition");
    *px = x;
    *py = y;
    *pz = z;
}
double RecordingProxyHost::getRotation() {
    record("getRotation");
    return rotation;
}
bool RecordingProxyHost::isSelected() {
    record("isSelected");
    return selected;
}
bool RecordingProxyHost::isValid() {
    record("isValid");
    return valid;
}

void RecordingRuleSetHost::attractorAdded(TOVscatter::Attractor* a) { record("attractorAdded", a); }
void RecordingRuleSetHost::attractorRemoved(TOVscatter::Attractor* a) { record("attractorRemoved", a); }
void RecordingRuleSetHost::focusAdded(TOVscatter::Focus* f) { record("focusAdded", f); }
void RecordingRuleSetHost::focusRemoved(TOVscatter::Focus* f) { record("focusRemoved", f); }
StringRef RecordingRuleSetHost::getName() {
    record("getName");
    return StringRef(name.c_str());
}
void RecordingRuleSetHost::setName(TOVapi::TString* newName) {
    // A null name is logged as "null" but leaves the current name in place.
    std::string text = newName ? toText(refOf(*newName)) : std::string("null");
    record("setName", text);
    if (newName) name = text;
}
// Begin and end calls are not paired or counted here; a missing or nested one shows only in the
// log.
void RecordingRuleSetHost::populateBegin() { record("populateBegin"); }
void RecordingRuleSetHost::populateEnd() { record("populateEnd"); }
void RecordingRuleSetHost::depopulateBegin() { record("depopulateBegin"); }
void RecordingRuleSetHost::depopulateEnd() { record("depopulateEnd"); }
void RecordingRuleSetHost::proxyAdded(TOVscatter::Proxy* p) { record("proxyAdded", p); }
void RecordingRuleSetHost::proxyRemoved(TOVscatter::Proxy* p) { record("proxyRemoved", p); }
void RecordingRuleSetHost::repulsorAdded(TOVscatter::Repulsor* r) { record("repulsorAdded", r); }
void RecordingRuleSetHost::repulsorRemoved(TOVscatter::Repulsor* r) { record("repulsorRemoved", r); }
void RecordingRuleSetHost::attach(TOVscatter::RuleSet* ruleSet) {
    record("attach", ruleSet);
    attached = ruleSet;
}
void RecordingRuleSetHost::seedChanged(uint32_t oldSeed, uint32_t newSeed) { record("seedChanged", oldSeed, newSeed); }
void RecordingRuleSetHost::templateAdded(TOVscatter::Template* t, double share) { record("templateAdded", t, share); }
void RecordingRuleSetHost::templateRemoved(TOVscatter::Template* t, double share) {
    record("templateRemoved", t, share);
}
void RecordingRuleSetHost::templatePercentChanged(TOVscatter::Template* t, double oldShare, double newShare) {
    record("templatePercentChanged", t, oldShare, newShare);
}

TOVscatter::Template** RecordingRuleSetHost::templatesOfType(TOVapi::TString* typeName, int32_t* count) {
    // A null type name is looked up under the key "null", so a test can list templates for that
    // case too.
    std::string type = typeName ? toText(refOf(*typeName)) : std::string("null");
    record("templatesOfType", type);
    // Using find keeps the query from adding an empty entry to picks. An unknown type and a type
    // with an empty list get the same answer, null with a count of 0.
    auto it = picks.find(type);
    if (it == picks.end() || it->second.empty()) {
        if (count) *count = 0;
        return nullptr;
    }
    // The library releases the array through its release hook.
    AllocateFunction allocate = arrayAllocate ? arrayAllocate : allocateHook;
    // The size is in bytes of pointers: three templates need 24 bytes where a pointer takes 8.
    auto** array =
        static_cast<TOVscatter::Template**>(allocate(it->second.size() * sizeof(TOVscatter::Template*), "NO_FILE", 0));
    if (!array) {
        if (count) *count = 0;
        return nullptr;
    }
    // Just the pointers are copied, so releasing the array affects neither the templates nor
    // picks.
    for (std::size_t i = 0; i < it->second.size(); ++i) array[i] = it->second[i];
    if (count) *count = static_cast<int32_t>(it->second.size());
    return array;
}

const StringRef* RecordingRuleSetHost::templateTypes(int32_t* count) {
    record("templateTypes");
    // The array returned here stays owned by this object, unlike the one from templatesOfType. It
    // is rebuilt on each call, so an earlier result must not be used after the next call or after
    // typeNames changes.
    typeRefs.clear();
    for (const std::string& n : typeNames) typeRefs.push_back(StringRef(n.c_str()));
    if (count) *count = static_cast<int32_t>(typeRefs.size());
    // data() of an empty vector may be non-null, so the empty case is spelled out.
    return typeRefs.empty() ? nullptr : typeRefs.data();
}

void RecordingRuleSetHost::transformInserted(int32_t index, int32_t type, double v1, double v2, double v3) {
    record("transformInserted", index, type, v1, v2, v3);
}
void RecordingRuleSetHost::transformsSwapped(int32_t i, int32_t j) { record("transformsSwapped", i, j); }
void RecordingRuleSetHost::transformRemoved(int32_t index, int32_t type, double v1, double v2, double v3) {
    record("transformRemoved", index, type, v1, v2, v3);
}
void RecordingRuleSetHost::transformChanged(int32_t index, int32_t oldType, double o1, double o2, double o3,
                                            int32_t newType, double n1, double n2, double n3) {
    record("transformChanged", index, oldType, o1, o2, o3, newType, n1, n2, n3);
}
bool RecordingRuleSetHost::isValid() {
    record("isValid");
    return valid;
}

void RecordingListener::depopulateBegin(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) {
    record("depopulateBegin", count, flag);
    // Only the address is kept, for comparing; lastProxies is what to read once the call has
    // returned.
    lastArray = proxies;
    // A count of zero or less gives an empty range, so proxies is not read then and may be null.
    lastProxies.assign(proxies, proxies + (count > 0 ? count : 0));
}
void RecordingListener::depopulateEnd() { record("depopulateEnd"); }
void RecordingListener::ruleSetCreated(TOVscatter::RuleSet* ruleSet) {
    record("ruleSetCreated", ruleSet);
    // The entry is logged before the callback runs, so calls it causes follow it in the log.
    // Calling an empty std::function would throw, hence the check.
    if (onCreated) onCreated(ruleSet);
}
void RecordingListener::deleteRuleSet(TOVscatter::RuleSet* ruleSet) {
    record("deleteRuleSet", ruleSet);
    // The callback may delete the rule set, so nothing may use the pointer after this.
    if (onDelete) onDelete(ruleSet);
}

}  // namespace testhost
