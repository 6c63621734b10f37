// The scene-load resolver: for the duration of one scene load it collects
// every rule set read and every proxy, guide and template read or announced,
// each under its id, and at the end asks each rule set to turn its stored
// ids into references. Then it deletes the plug-in content templates that
// were read but that no rule set claimed.
//
// It owns the keys of its tables and none of the objects, except those
// unclaimed plug-in templates. Every object it holds must be alive when it is
// used, so every plug-in object that can be registered (proxies, guides,
// plug-in templates, rule sets) leaves every live resolver when it is
// destroyed (forget). Another provider's template cannot tell the plug-in of
// its end: the host keeps the templates it announces alive until the load
// has ended.
//
// An object stands at most once in its table: registered again under the
// same id it keeps its place, under another id (it was read again) it moves
// there. Of several objects under one id, the one registered first is found.
// The tables grow with what they hold, so that a look-up stays quick however
// large the scene.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Deallocator.h"
#include "Hashtable.h"
#include "TOVscatter.h"

class Proxy;
class Attractor;
class Repulsor;
class Focus;
class RuleSet;

class Swizeler {
public:
    // The buckets of each table to begin with; a table doubles them whenever
    // it holds more entries than buckets.
    static constexpr uint64_t initialBuckets = 1024;

    // Empty, and joins the chain of live resolvers.
    Swizeler();
    // Leaves the chain, deletes the plug-in templates that were read, not
    // announced, and belong to no rule set, and frees its own storage.
    ~Swizeler();
    Swizeler(const Swizeler&) = delete;
    Swizeler& operator=(const Swizeler&) = delete;

    // Each registers the object under its id (getId, which gives an object
    // without one a fresh id first; a template's getNumericId). False, with
    // the object not registered, when memory runs out.
    bool addProxy(Proxy* proxy);
    bool addAttractor(Attractor* attractor);
    bool addRepulsor(Repulsor* repulsor);
    bool addFocus(Focus* focus);
    // A template that a binary read made.
    bool addTemplate(TOVscatter::Template* content);
    // A template the host announced: found like any other, and never deleted
    // here, whatever its class and whether it was also read.
    bool announceTemplate(TOVscatter::Template* content);
    // Appended to the rule sets that resolve at the end, in order of
    // registration; a rule set registered again keeps its place.
    bool addRuleSet(RuleSet* ruleSet);

    // The object leaves; nothing when it is not registered.
    void removeProxy(Proxy* proxy);
    void removeAttractor(Attractor* attractor);
    void removeRepulsor(Repulsor* repulsor);
    void removeFocus(Focus* focus);
    void removeTemplate(TOVscatter::Template* content);
    void removeRuleSet(RuleSet* ruleSet);

    // The object registered first under the id, or null.
    Proxy* findProxy(uint32_t id) const;
    Attractor* findAttractor(uint32_t id) const;
    Repulsor* findRepulsor(uint32_t id) const;
    Focus* findFocus(uint32_t id) const;
    TOVscatter::Template* findTemplate(uint32_t id) const;

    // Every rule set resolves its stored ids, in order of registration; each
    // leaves the list as its turn comes.
    void resolveAll();

    // How many objects of every kind stand registered.
    std::size_t registrationCount() const;
    bool holdsTemplate(const TOVscatter::Template* content) const;
    bool holdsRuleSet(const RuleSet* ruleSet) const;

    // Called by each kind's destructor: every live resolver forgets the object.
    static void forget(Proxy* proxy);
    static void forget(Attractor* attractor);
    static void forget(Repulsor* repulsor);
    static void forget(Focus* focus);
    static void forget(TOVscatter::Template* content);
    static void forget(RuleSet* ruleSet);

    // The containers borrow the objects: nothing of theirs is freed through them.
    template <class T>
    struct Kept {
        static void free(T*) {}
    };

    // Objects by address, each to a record of its own: open addressing over
    // one block that doubles at half full, so that a registration allocates
    // nothing of its own. For finding an object again, to leave or move.
    template <class V>
    class AddressIndex {
    public:
        AddressIndex() = default;
        ~AddressIndex() { delete[] slots; }
        AddressIndex(const AddressIndex&) = delete;
        AddressIndex& operator=(const AddressIndex&) = delete;

        V* get(const void* key) const;
        // The key must not be held yet; false when memory runs out.
        bool insert(const void* key, V* value);
        // The record of the key, which leaves; null when it is not held.
        V* remove(const void* key);
        uint64_t count() const { return held; }

    private:
        struct Slot {
            const void* key;
            V* value;
        };
        uint64_t home(const void* key) const;
        uint64_t slotOf(const void* key) const;  // capacity when absent
        void place(const void* key, V* value);
        bool grow();

        Slot* slots = nullptr;
        uint64_t capacity = 0;  // a power of two, or 0
        uint32_t shift = 64;
        uint64_t held = 0;
    };

    // One kind's objects by id (first registered first), and by address. The
    // keys are the resolver's, taken from blocks of its own.
    template <class T>
    class IdTable {
    public:
        IdTable();
        ~IdTable();
        IdTable(const IdTable&) = delete;
        IdTable& operator=(const IdTable&) = delete;

        bool add(T* object, int32_t id);
        bool remove(T* object);
        bool contains(const T* object) const { return byObject.get(object) != nullptr; }
        T* find(int32_t id) const { return byId.get(&id); }
        uint64_t count() const { return byId.count(); }
        template <class F>
        void forEachObject(F visit) const {
            byId.forEach([&](const typename ById::Entry& entry) { visit(entry.value); });
        }

    private:
        int32_t* newKey(int32_t id);

        using ById = Hashtable<int32_t, T, Kept<int32_t>, Kept<T>>;
        ById byId;
        AddressIndex<int32_t> byObject;  // object -> its key in byId
        struct KeyBlock;
        KeyBlock* keyBlocks = nullptr;
        int32_t keysTaken = 0;  // of the newest block
    };

private:
    struct RuleSetNode {
        RuleSet* ruleSet;
        RuleSetNode* previous;
        RuleSetNode* next;
    };
    void unlink(RuleSetNode* node);

    IdTable<Proxy> proxies;
    IdTable<Attractor> attractors;
    IdTable<Repulsor> repulsors;
    IdTable<Focus> foci;
    IdTable<TOVscatter::Template> templates;
    AddressIndex<TOVscatter::Template> announced;
    RuleSetNode* firstRuleSet = nullptr;
    RuleSetNode* lastRuleSet = nullptr;
    AddressIndex<RuleSetNode> ruleSetNodes;

    // The chain of live resolvers, intrusive so that joining cannot fail.
    Swizeler* previousLive = nullptr;
    Swizeler* nextLive = nullptr;
    static Swizeler* firstLive;
};
