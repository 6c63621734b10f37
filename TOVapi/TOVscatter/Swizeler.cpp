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

// Ids are mostly handed out in sequence, and a table whose consecutive ids
// land in consecutive buckets is walked in memory order; but stored ids are
// outside input, and a scene may hold ids that their own value would pile
// into a few buckets (multiples of a large power of two). Folding the high
// half onto the low one keeps the first and spreads the second.
uint32_t idHash(const int32_t* id) {
    uint32_t x = static_cast<uint32_t>(*id);
    return x ^ (x >> 16);
}

bool sameId(const int32_t* asked, const int32_t* stored) { return *asked == *stored; }

// A table that holds more than its buckets doubles them; when that cannot be
// had it stays as it is, slower but whole.
template <class K, class V, class DK, class DV>
void growIfFull(Hashtable<K, V, DK, DV>& table) {
    if (table.count() > table.capacity()) table.rehash(table.capacity() * 2);
}

}  // namespace

// ---- objects by address

template <class V>
uint64_t Swizeler::AddressIndex<V>::home(const void* key) const {
    // The high bits of a Fibonacci product: addresses that differ in any
    // bit, alignment or not, spread over the whole block.
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ULL) >> shift;
}

template <class V>
uint64_t Swizeler::AddressIndex<V>::slotOf(const void* key) const {
    if (!capacity || !key) return capacity;
    for (uint64_t i = home(key);; i = (i + 1) & (capacity - 1)) {
        if (slots[i].key == key) return i;
        if (!slots[i].key) return capacity;
    }
}

template <class V>
V* Swizeler::AddressIndex<V>::get(const void* key) const {
    uint64_t i = slotOf(key);
    return i < capacity ? slots[i].value : nullptr;
}

template <class V>
void Swizeler::AddressIndex<V>::place(const void* key, V* value) {
    uint64_t i = home(key);
    while (slots[i].key) i = (i + 1) & (capacity - 1);
    slots[i] = Slot{key, value};
}

template <class V>
bool Swizeler::AddressIndex<V>::grow() {
    const uint64_t larger = capacity ? capacity * 2 : 64;
    if (larger > SIZE_MAX / sizeof(Slot)) return false;
    Slot* block = TOV_NEW Slot[larger]();
    if (!block) return false;
    Slot* old = slots;
    const uint64_t oldCapacity = capacity;
    slots = block;
    capacity = larger;
    shift = 64 - static_cast<uint32_t>(__builtin_ctzll(larger));
    for (uint64_t i = 0; i < oldCapacity; ++i)
        if (old[i].key) place(old[i].key, old[i].value);
    delete[] old;
    return true;
}

template <class V>
bool Swizeler::AddressIndex<V>::insert(const void* key, V* value) {
    if (!key || ((held + 1) * 2 > capacity && !grow())) return false;
    place(key, value);
    ++held;
    return true;
}

template <class V>
V* Swizeler::AddressIndex<V>::remove(const void* key) {
    uint64_t hole = slotOf(key);
    if (hole == capacity) return nullptr;
    V* value = slots[hole].value;
    // Linear probing keeps no gaps inside a run: each later member of the
    // run whose probe passes the hole moves into it.
    const uint64_t mask = capacity - 1;
    for (uint64_t j = (hole + 1) & mask; slots[j].key; j = (j + 1) & mask) {
        const uint64_t h = home(slots[j].key);
        if (((j - h) & mask) >= ((j - hole) & mask)) {
            slots[hole] = slots[j];
            hole = j;
        }
    }
    slots[hole] = Slot{nullptr, nullptr};
    --held;
    return value;
}

// ---- one kind's table

template <class T>
struct Swizeler::IdTable<T>::KeyBlock {
    static constexpr int32_t size = 1024;
    KeyBlock* next;
    int32_t keys[size];
};

template <class T>
Swizeler::IdTable<T>::IdTable() : byId(initialBuckets, idHash, sameId) {}

template <class T>
Swizeler::IdTable<T>::~IdTable() {
    byId.clear(false, false);
    while (KeyBlock* block = keyBlocks) {
        keyBlocks = block->next;
        delete block;
    }
}

template <class T>
int32_t* Swizeler::IdTable<T>::newKey(int32_t id) {
    // A key that left is not given out again: leaving is rare, and a block
    // lives as long as the resolver.
    if (!keyBlocks || keysTaken == KeyBlock::size) {
        KeyBlock* block = TOV_NEW KeyBlock;
        if (!block) return nullptr;
        block->next = keyBlocks;
        keyBlocks = block;
        keysTaken = 0;
    }
    int32_t* key = &keyBlocks->keys[keysTaken++];
    *key = id;
    return key;
}

template <class T>
bool Swizeler::IdTable<T>::add(T* object, int32_t id) {
    if (int32_t* key = byObject.get(object)) {
        if (*key == id) return true;
        remove(object);
    }
    int32_t* key = newKey(id);
    if (!key) return false;
    if (!byId.insert(key, object)) return false;
    if (!byObject.insert(object, key)) {
        byId.remove(key, object, nullptr);
        return false;
    }
    growIfFull(byId);
    return true;
}

template <class T>
bool Swizeler::IdTable<T>::remove(T* object) {
    int32_t* key = byObject.remove(object);
    if (!key) return false;
    byId.remove(key, object, nullptr);
    return true;
}

template class Swizeler::AddressIndex<int32_t>;
template class Swizeler::AddressIndex<TOVscatter::Template>;
template class Swizeler::AddressIndex<Swizeler::RuleSetNode>;
template class Swizeler::IdTable<Proxy>;
template class Swizeler::IdTable<Attractor>;
template class Swizeler::IdTable<Repulsor>;
template class Swizeler::IdTable<Focus>;
template class Swizeler::IdTable<TOVscatter::Template>;

// ---- the resolver

Swizeler::Swizeler() {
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
    announced.remove(content);
}

void Swizeler::removeRuleSet(RuleSet* ruleSet) {
    if (RuleSetNode* node = ruleSetNodes.remove(ruleSet)) unlink(node);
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
        ruleSetNodes.remove(ruleSet);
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
