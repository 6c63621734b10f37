/*
 * Supplies minimal library objects for tests, with ids fetched on first request and fixed type
 * names. The recording template also tracks its owning rule sets and can delete itself when the
 * last one leaves.
 */
#include "StubObjects.h"

#include <algorithm>
#include <ostream>

#include "CountingHooks.h"
#include "RecordingString.h"
#include "TOVsctInternal.h"

namespace testhost {

template <class Base>
const TOVapi::TString& StubParam<Base>::typeName() const {
    static RecordingString* name = RecordingString::make(StringRef("Stub"));
    return *name;
}

template <class Base>
std::ostream& StubParam<Base>::print(std::ostream& out, int32_t, int32_t) const {
    return out << "Stub";
}

// The member bodies are visible only here, so each base in use needs an explicit instantiation.
template class StubParam<TOVscatter::Proxy>;
template class StubParam<TOVscatter::Attractor>;
template class StubParam<TOVscatter::TemplateTovId>;

uint32_t StubProxy::getId() {
    // An id of 0 means none has been assigned yet.
    if (id == 0) TOVsctInternal::assignId(this);
    return id;
}

uint32_t StubAttractor::getId() {
    if (id == 0) TOVsctInternal::assignId(this);
    return id;
}

int32_t RecordingTemplate::compare(const TOVscatter::Template* other) const {
    auto* o = dynamic_cast<const RecordingTemplate*>(other);
    if (!o) return 1;
    // Ids are compared as they stand, without assigning any, so two that are still 0 compare
    // equal.
    return id < o->id ? -1 : id > o->id ? 1 : 0;
}

RecordingTemplate::~RecordingTemplate() {
    // Set before leaving the owners: removeOwner would otherwise delete this object a second time
    // when the list runs empty.
    ending = true;
    leaveOwners();
    if (destroyed) *destroyed = true;
}

void RecordingTemplate::addOwner(TOVscatter::RuleSet* owner) {
    record("addOwner", owner);
    CountingHooks::Sparing spare;
    // An owner is listed once however often it is added, so one removeOwner is enough.
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
}

void RecordingTemplate::removeOwner(TOVscatter::RuleSet* owner) {
    record("removeOwner", owner);
    auto held = std::find(owners.begin(), owners.end(), owner);
    if (held == owners.end()) return;
    owners.erase(held);
    // Must stay the last statement, as no member may be touched afterwards.
    if (owners.empty() && deletesWhenUnowned && !ending) delete this;
}

void RecordingTemplate::clearOwners() {
    record("clearOwners");
    leaveOwners();
}

void RecordingTemplate::leaveOwners() {
    // Each owner's removeTemplate answers with removeOwner, which shortens the list.
    std::vector<TOVscatter::RuleSet*> left;
    {
        CountingHooks::Sparing spare;
        left = owners;
    }
    for (TOVscatter::RuleSet* owner : left) owner->removeTemplate(this);
}

uint32_t RecordingTemplate::getNumericId() {
    if (id == 0) TOVsctInternal::assignId(this);
    return id;
}

}  // namespace testhost
