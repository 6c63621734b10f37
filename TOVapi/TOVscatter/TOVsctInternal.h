// The plug-in object. One of them, the process-wide plug-in object, gives
// the rest of the library the host API, the live-object lists, the
// id counter and the scene-load registration; the objects the host happens to
// hold besides it serve only the host's own calls.
#pragma once

#include <cstdint>
#include <list>

#include "HostObjects.h"
#include "TOVapi.h"
#include "TOVscatter.h"

class Proxy;
class Attractor;
class Repulsor;
class Focus;
class RuleSet;
class Swizeler;

// Where an entry stands in one plug-in object's live-object list. `owner` is
// that plug-in object's generation, unique over the process's life, so that a
// new plug-in object at a reused address is never taken for the one that
// held the entry; 0 marks a position in no list.
template <class T>
struct ListPosition {
    uint64_t owner = 0;
    typename std::list<T*>::iterator entry{};
    bool empty() const { return owner == 0; }
};

// Inside the class the plug-in's own classes are named with a leading "::":
// the interface names of TOVscatter (Proxy, RuleSet, ...) hide them there.
class TOVsctInternal : public TOVscatter {
public:
    // Process-wide state; only plug-in objects write it.
    static TOVsctInternal* singleton;  // the process-wide plug-in object, or null
    static int32_t instanceCount;      // live plug-in objects
    static uint32_t idCounter;         // the last run-time id handed out

    explicit TOVsctInternal(TOVapi* api);
    ~TOVsctInternal() override;
    TOVsctInternal(const TOVsctInternal&) = delete;
    TOVsctInternal& operator=(const TOVsctInternal&) = delete;

    StringRef getId() override;
    void getInfo(TOVapi::TString* product, TOVapi::TString* version, TOVapi::TString* notice,
                 TOVapi::TString* extra) override;
    HostListener* getHostListener() override;
    void setHostListener(HostListener* listener) override;
    void depopulate(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) override;
    TOVapi::BaseObject* create(int32_t typeCode) override;
    int32_t notify(int32_t event, ...) override;

    TOVapi* getApi() const { return api; }

    // The maker of the rule-set editor, or null. The editor's windows exist
    // only in the DLL, whose window part hands its maker over as the DLL
    // loads; without one, code 20007 makes nothing. The maker gives the
    // editor's TOVscatter::RuleSetDialog part, or null when memory runs out.
    using EditorMaker = TOVapi::BaseObject* (*)();
    static EditorMaker editorMaker;

    // The live objects of each kind, in order of construction (borrowed).
    const std::list< ::Attractor*>& attractors() const { return attractorList; }
    const std::list< ::Proxy*>& proxies() const { return proxyList; }
    const std::list< ::Focus*>& focuses() const { return focusList; }
    const std::list< ::Repulsor*>& repulsors() const { return repulsorList; }
    const std::list< ::RuleSet*>& ruleSets() const { return ruleSetList; }

    // Append the object to its list and give the entry's position; an empty
    // position when memory runs out. Objects use LiveListEntry, which calls
    // these on the process-wide plug-in object.
    ListPosition< ::Attractor> addAttractor(::Attractor* attractor);
    ListPosition< ::Proxy> addProxy(::Proxy* proxy);
    ListPosition< ::Focus> addFocus(::Focus* focus);
    ListPosition< ::Repulsor> addRepulsor(::Repulsor* repulsor);
    ListPosition< ::RuleSet> addRuleSet(::RuleSet* ruleSet);

    // Remove the entry when it stands in this object's list; nothing otherwise.
    void removeAttractor(const ListPosition< ::Attractor>& position);
    void removeProxy(const ListPosition< ::Proxy>& position);
    void removeFocus(const ListPosition< ::Focus>& position);
    void removeRepulsor(const ListPosition< ::Repulsor>& position);
    void removeRuleSet(const ListPosition< ::RuleSet>& position);

    // Scene-load registration after a binary read: the object joins the
    // running load's resolver; outside a load nothing happens. An object
    // leaves every running load when it is destroyed (Swizeler::forget).
    void registerAttractor(::Attractor* attractor);
    void registerFocus(::Focus* focus);
    void registerProxy(::Proxy* proxy);
    void registerRepulsor(::Repulsor* repulsor);
    void registerRuleSet(::RuleSet* ruleSet);
    void registerTemplate(TOVscatter::Template* content);

    // Hands the next run-time id to the object. The counter is process-wide,
    // so this needs no plug-in object at all.
    static void assignId(TOVscatter::Guide* guide);
    static void assignId(TOVscatter::Proxy* proxy);
    static void assignId(TOVscatter::Template* content);
    // The next run-time id. After 0xFFFFFFFF the counter starts again at 1:
    // 0 means "no id yet".
    static uint32_t nextId();
    // Every id taken from stored data raises the counter to at least that id
    // (compared as unsigned), so that no fresh id of this process equals a
    // loaded one: rule sets and the scene-load resolver tell members apart
    // by id.
    static void reserveLoadedId(uint32_t id);

    // The load state: between notifications 1 and 2, and the resolver made at
    // the load's first registration.
    bool isLoading() const { return loading; }
    Swizeler* loadResolver() const { return resolver; }

    uint64_t generation() const { return ownGeneration; }
    // The live plug-in object of that generation, or null once it is gone.
    static TOVsctInternal* findLive(uint64_t generation);

private:
    Swizeler* loadResolverForRegistration();
    // Notification 3: the template is found by the load's rule sets and
    // never deleted by its resolver.
    void announceTemplate(TOVscatter::Template* content);
    void discardResolver();

    HostListener* hostListener = nullptr;
    TOVapi* api;
    Swizeler* resolver = nullptr;
    bool loading = false;
    std::list< ::Attractor*> attractorList;
    std::list< ::Proxy*> proxyList;
    std::list< ::Focus*> focusList;
    std::list< ::Repulsor*> repulsorList;
    std::list< ::RuleSet*> ruleSetList;

    uint64_t ownGeneration;
    // The chain of live plug-in objects, through which an entry finds out
    // whether the object whose list holds it still exists. Intrusive, so that
    // construction cannot fail on it.
    TOVsctInternal* previousLive = nullptr;
    TOVsctInternal* nextLive = nullptr;
    static TOVsctInternal* firstLive;
    static uint64_t lastGeneration;
};

// The add and remove operation of each kind's list.
template <class T>
struct LiveListKind;
template <>
struct LiveListKind<Attractor> {
    static constexpr auto add = &TOVsctInternal::addAttractor;
    static constexpr auto remove = &TOVsctInternal::removeAttractor;
};
template <>
struct LiveListKind<Proxy> {
    static constexpr auto add = &TOVsctInternal::addProxy;
    static constexpr auto remove = &TOVsctInternal::removeProxy;
};
template <>
struct LiveListKind<Focus> {
    static constexpr auto add = &TOVsctInternal::addFocus;
    static constexpr auto remove = &TOVsctInternal::removeFocus;
};
template <>
struct LiveListKind<Repulsor> {
    static constexpr auto add = &TOVsctInternal::addRepulsor;
    static constexpr auto remove = &TOVsctInternal::removeRepulsor;
};
template <>
struct LiveListKind<RuleSet> {
    static constexpr auto add = &TOVsctInternal::addRuleSet;
    static constexpr auto remove = &TOVsctInternal::removeRuleSet;
};

// An object's entry in the process-wide plug-in object's list of its kind
// (T is Attractor, Proxy, Focus, Repulsor or RuleSet). The object joins in
// its constructor; the entry leaves when the object is destroyed, but only
// while the plug-in object whose list it joined still exists: that object
// frees its entries itself when it goes. As a member, the entry leaves after
// the owning class's destructor body has run. Not copyable: a copy of an
// object joins with an entry of its own.
template <class T>
class LiveListEntry {
public:
    LiveListEntry() = default;
    LiveListEntry(const LiveListEntry&) = delete;
    LiveListEntry& operator=(const LiveListEntry&) = delete;
    ~LiveListEntry() { leave(); }

    // Appends the object to the process-wide plug-in object's list; without
    // one the object joins no list.
    void join(T* object) {
        leave();
        if (TOVsctInternal* owner = TOVsctInternal::singleton) where = (owner->*LiveListKind<T>::add)(object);
    }

    // Removes the entry when its list still exists, and forgets it either way.
    void leave() {
        if (where.empty()) return;
        if (TOVsctInternal* owner = TOVsctInternal::findLive(where.owner)) (owner->*LiveListKind<T>::remove)(where);
        where = ListPosition<T>();
    }

    // Whether the object took an entry; the list holding it may be gone since.
    bool joined() const { return !where.empty(); }
    const ListPosition<T>& position() const { return where; }

private:
    ListPosition<T> where;
};

// The editor finds proxies, guides and rule sets through the plug-in
// object's lists: one made for the host that could not join its list (no
// memory for the entry) would be lost to the user, so it is deleted and the
// maker gives null instead. T has registeredList(), its entry's position.
template <class T>
T* listedOrNone(T* made) {
    if (made && TOVsctInternal::singleton && made->registeredList().empty()) {
        delete made;
        return nullptr;
    }
    return made;
}
