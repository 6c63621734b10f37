#include "Swizeler.h"

#include <new>

#include "Attractor.h"
#include "Focus.h"
#include "Memory.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "RuleSet.h"
#include "RuleSetMember.h"

Swizeler* Swizeler::firstLive = nullptr;

namespace {

// Stored ids are outside input: a scene may hold ids that the key's own
// value would pile into a few buckets (multiples of a large power of two).
// Mixed, every bit of the id reaches the bucket index.
uint32_t idHash(const int32_t* id) {
    uint32_t x = static_cast<uint32_t>(*id);
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

bool sameId(const int32_t* asked, const int32_t* stored) { return *asked == *stored; }

template <class T>
uint32_t addressHash(const T* object) {
    uint64_t x = reinterpret_cast<uintptr_t>(object);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

template <class T>
bool sameAddress(const T* asked, const T* stored) {
    return asked == stored;
}

// A table that holds more than its buckets doubles them; when that cannot be
// had it stays as it is, slower but whole.
template <class K, class V, class DK, class DV>
void growIfFull(Hashtable<K, V, DK, DV>& table) {
    if (table.count() > table.capacity()) table.rehash(table.capacity() * 2);
}

}  // namespace

// ---- one kind's table

template <class T>
Swizeler::IdTable<T>::IdTable()
    : byId(initialBuckets, idHash, sameId), byObject(initialBuckets, addressHash<T>, sameAddress<T>) {}

template <class T>
Swizeler::IdTable<T>::~IdTable() {
    byObject.clear(false, false);
    byId.clearKeys();
}

template <class T>
bool Swizeler::IdTable<T>::add(T* object, int32_t id) {
    if (int32_t* key = byObject.get(object)) {
        if (*key == id) return true;
        remove(object);
    }
    int32_t* key = TOV_NEW int32_t(id);
    if (!key) return false;
    if (!byId.insert(key, object)) {
        delete key;
        return false;
    }
    if (!byObject.insert(object, key)) {
        byId.remove(key, object, nullptr);
        delete key;
        return false;
    }
    growIfFull(byId);
    growIfFull(byObject);
    return true;
}

template <class T>
bool Swizeler::IdTable<T>::remove(T* object) {
    typename ByObject::Entry entry;
    if (!byObject.remove(object, &entry)) return false;
    int32_t* key = entry.value;
    byId.remove(key, object, nullptr);
    delete key;
    return true;
}

template class Swizeler::IdTable<Proxy>;
template class Swizeler::IdTable<Attractor>;
template class Swizeler::IdTable<Repulsor>;
template class Swizeler::IdTable<Focus>;
template class Swizeler::IdTable<TOVscatter::Template>;

// ---- the resolver

Swizeler::Swizeler()
    : announced(initialBuckets, addressHash<TOVscatter::Template>, sameAddress<TOVscatter::Template>),
      ruleSetNodes(initialBuckets, addressHash<RuleSet>, sameAddress<RuleSet>) {
    nextLive = firstLive;
    if (firstLive) firstLive->previousLive = this;
    firstLive = this;
}

Swizeler::~Swizeler() {
    // Out of the chain first: a template deleted below leaves the resolvers
    // that still live, and touches nothing here.
    if (previousLive)
        previousLive->nextLive = nextLive;
    else
        firstLive = nextLive;
    if (nextLive) nextLive->previousLive = previousLive;

    // An unclaimed template has no rule set to leave, so deleting one changes
    // nothing that the walk reads. Announced ones are the host's.
    templates.forEachObject([this](TOVscatter::Template* content) {
        if (announced.get(content)) return;
        if (!dynamic_cast<TOVscatter::TemplateTovId*>(content)) return;
        auto* links = dynamic_cast<RuleSetMember*>(content);
        if (links && !links->hasRuleSets()) delete content;
    });
    announced.clear(false, false);
    ruleSetNodes.clear(false, false);
    for (RuleSetNode* node = firstRuleSet; node;) {
        RuleSetNode* next = node->next;
        delete node;
        node = next;
    }
}

bool Swizeler::addProxy(Proxy* proxy) { return proxy && proxies.add(proxy, static_cast<int32_t>(proxy->getId())); }
bool Swizeler::addAttractor(Attractor* attractor) {
    return attractor && attractors.add(attractor, static_cast<int32_t>(attractor->getId()));
}
bool Swizeler::addRepulsor(Repulsor* repulsor) {
    return repulsor && repulsors.add(repulsor, static_cast<int32_t>(repulsor->getId()));
}
bool Swizeler::addFocus(Focus* focus) { return focus && foci.add(focus, static_cast<int32_t>(focus->getId())); }

bool Swizeler::addTemplate(TOVscatter::Template* content) {
    return content && templates.add(content, static_cast<int32_t>(content->getNumericId()));
}

bool Swizeler::announceTemplate(TOVscatter::Template* content) {
    if (!content) return false;
    const bool registered = templates.contains(content);
    if (!addTemplate(content)) return false;
    if (announced.get(content)) return true;
    // Unmarked, the template could be deleted here later: then it stays out.
    if (!announced.insert(content, content)) {
        if (!registered) templates.remove(content);
        return false;
    }
    growIfFull(announced);
    return true;
}

bool Swizeler::addRuleSet(RuleSet* ruleSet) {
    if (!ruleSet) return false;
    if (ruleSetNodes.get(ruleSet)) return true;
    RuleSetNode* node = TOV_NEW RuleSetNode{ruleSet, lastRuleSet, nullptr};
    if (!node) return false;
    if (!ruleSetNodes.insert(ruleSet, node)) {
        delete node;
        return false;
    }
    growIfFull(ruleSetNodes);
    if (lastRuleSet)
        lastRuleSet->next = node;
    else
        firstRuleSet = node;
    lastRuleSet = node;
    return true;
}

void Swizeler::removeProxy(Proxy* proxy) { proxies.remove(proxy); }
void Swizeler::removeAttractor(Attractor* attractor) { attractors.remove(attractor); }
void Swizeler::removeRepulsor(Repulsor* repulsor) { repulsors.remove(repulsor); }
void Swizeler::removeFocus(Focus* focus) { foci.remove(focus); }

void Swizeler::removeTemplate(TOVscatter::Template* content) {
    if (!templates.remove(content)) return;
    announced.remove(content, nullptr);
}

void Swizeler::removeRuleSet(RuleSet* ruleSet) {
    decltype(ruleSetNodes)::Entry entry;
    if (ruleSetNodes.remove(ruleSet, &entry)) unlink(entry.value);
}

void Swizeler::unlink(RuleSetNode* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        firstRuleSet = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        lastRuleSet = node->previous;
    delete node;
}

Proxy* Swizeler::findProxy(uint32_t id) const { return proxies.find(static_cast<int32_t>(id)); }
Attractor* Swizeler::findAttractor(uint32_t id) const { return attractors.find(static_cast<int32_t>(id)); }
Repulsor* Swizeler::findRepulsor(uint32_t id) const { return repulsors.find(static_cast<int32_t>(id)); }
Focus* Swizeler::findFocus(uint32_t id) const { return foci.find(static_cast<int32_t>(id)); }
TOVscatter::Template* Swizeler::findTemplate(uint32_t id) const { return templates.find(static_cast<int32_t>(id)); }

void Swizeler::resolveAll() {
    // Taken off the list before it resolves: whatever the host does from
    // inside the rule set's notifications (destroying another registered
    // rule set) changes only what is still to come.
    while (RuleSetNode* node = firstRuleSet) {
        RuleSet* ruleSet = node->ruleSet;
        ruleSetNodes.remove(ruleSet, nullptr);
        unlink(node);
        ruleSet->resolvePending(*this);
    }
}

std::size_t Swizeler::registrationCount() const {
    return static_cast<std::size_t>(proxies.count() + attractors.count() + repulsors.count() + foci.count() +
                                    templates.count() + ruleSetNodes.count());
}

bool Swizeler::holdsTemplate(const TOVscatter::Template* content) const { return templates.contains(content); }
bool Swizeler::holdsRuleSet(const RuleSet* ruleSet) const { return ruleSetNodes.get(ruleSet) != nullptr; }

void Swizeler::forget(Proxy* proxy) {
    for (Swizeler* s = firstLive; s; s = s->nextLive) s->removeProxy(proxy);
}
void Swizeler::forget(Attractor* attractor) {
    for (Swizeler* s = firstLive; s; s = s->nextLive) s->removeAttractor(attractor);
}
void Swizeler::forget(Repulsor* repulsor) {
    for (Swizeler* s = firstLive; s; s = s->nextLive) s->removeRepulsor(repulsor);
}
void Swizeler::forget(Focus* focus) {
    for (Swizeler* s = firstLive; s; s = s->nextLive) s->removeFocus(focus);
}
void Swizeler::forget(TOVscatter::Template* content) {
    for (Swizeler* s = firstLive; s; s = s->nextLive) s->removeTemplate(content);
}
void Swizeler::forget(RuleSet* ruleSet) {
    for (Swizeler* s = firstLive; s; s = s->nextLive) s->removeRuleSet(ruleSet);
}
