// The plug-in's interface as the host sees it: the plug-in object, the object
// kinds the host creates by type code, and the two exported functions.
// Virtual operations stand in the order both sides were compiled with: never
// reorder or insert.
#pragma once

#include <cstdint>

#include "StringRef.h"
#include "TOVapi.h"

// The host's scene objects and listener (HostObjects.h).
class GuideHostObject;
class ProxyHostObject;
class RuleSetHostObject;
class HostListener;

// The plug-in object. Every TOVgetSCT makes a new one, owned by the host.
class TOVscatter {
public:
    class Guide;
    class Attractor;
    class Repulsor;
    class Focus;
    class Proxy;
    class RuleSet;
    class RuleSetDialog;
    class Template;
    class TemplateTovId;

    virtual ~TOVscatter() {}
    // The plug-in identifier (single-byte, constant; never freed by the caller).
    virtual StringRef getId() = 0;
    // Fills each non-null argument: the product name, the version, the rights
    // notice; extra is set empty.
    virtual void getInfo(TOVapi::TString* product, TOVapi::TString* version, TOVapi::TString* notice,
                         TOVapi::TString* extra) = 0;
    virtual HostListener* getHostListener() = 0;
    // Stores the listener (null allowed) without calling it.
    virtual void setHostListener(HostListener* listener) = 0;
    // Clears the content of the given proxies; the array stays the caller's.
    virtual void depopulate(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) = 0;
    // A new object of the type code, owned by the caller, or null.
    virtual TOVapi::BaseObject* create(int32_t typeCode) = 0;
    // Scene-load notifications: 1 a load begins, 2 it ends, 3 (with a
    // TOVscatter::Template*) another provider's template exists. Always 0.
    virtual int32_t notify(int32_t event, ...) = 0;
};

// Attractors, repulsors and foci: scene objects with a strength that steer a populate.
class TOVscatter::Guide : public TOVapi::Param {
public:
    virtual GuideHostObject* getHostObject() const = 0;
    virtual void setHostObject(GuideHostObject* host) = 0;
    virtual void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const = 0;
    // The run-time id; a guide without one takes the next process-wide id first.
    virtual uint32_t getId() = 0;
    virtual void setId(uint32_t id) = 0;
    // The kind's shared display mesh, or null.
    virtual TOVapi::Mesh* getMesh() = 0;
    // Stored as given between 0 and 100; below 0 becomes 0 and above 100
    // becomes 100, but NaN passes unchanged and a stored strength is taken
    // as read, so getStrength may answer NaN, an infinity or any value
    // outside 0 to 100. Whatever reads a strength (proxy scoring, focus
    // facing) gives a defined result for every such value: no NaN reaches a
    // choice, a matrix or a stored value through it.
    virtual double getStrength() const = 0;
    // Tells the host object the old and the stored strength after every call.
    virtual void setStrength(double strength) = 0;
};

class TOVscatter::Attractor : public TOVscatter::Guide {};
class TOVscatter::Repulsor : public TOVscatter::Guide {};
class TOVscatter::Focus : public TOVscatter::Guide {};

// A place in the host's scene that can receive content.
class TOVscatter::Proxy : public TOVapi::Param {
public:
    virtual ProxyHostObject* getHostObject() const = 0;
    virtual void setHostObject(ProxyHostObject* host) = 0;
    virtual void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const = 0;
    // The run-time id; a proxy without one takes the next process-wide id first.
    virtual uint32_t getId() = 0;
    virtual void setId(uint32_t id) = 0;
    // The shared display mesh of all proxies, or null.
    virtual TOVapi::Mesh* getMesh() = 0;
};

// How a group of proxies is populated: four member sets (proxies,
// attractors, repulsors, foci), content templates with their shares of the
// proxies, an ordered list of random transforms and a seed. Every change is
// reported to the rule set's host object.
//
// Members are told apart by their run-time ids: adding a member whose id is
// held already changes nothing. A null member, or an object that is not the
// plug-in's own of that kind, is ignored by add and remove and makes has
// answer false. Arrays that the get operations return come from the allocate
// hook and go back through the release hook; an empty set gives null and a
// count of 0. The members and templates stay borrowed.
//
// Calls into the host. From inside a notification to the rule set's host
// object (and from inside the isValid and isSelected that selectAllProxies
// and useSceneSelection ask, and a template's addOwner and removeOwner), a
// host may read: every has and get operation, getTemplateCount,
// getTemplatePercent, getTransform, getTransformCount, getSeed and
// getHostObject answer the state after the change being reported (a member
// or entry reported removed has left already). It must not delete the rule
// set, change it (any add, remove, clear, select, set, insert, swap,
// populate or depopulate, nor clone it), or destroy a proxy, guide or
// template that the rule set holds; a template that deletes itself in its
// own removeOwner is the one exception, and the rule set does not touch it
// afterwards.
//
// When memory runs out an operation either completes or leaves the rule set
// as it was and reports nothing: an add then holds nothing new, addTemplate
// answers false, insertTransform -1, selectAllProxies and useSceneSelection
// keep the old proxy set, and a get operation answers null and 0. Removing,
// clearing and destroying never need memory.
class TOVscatter::RuleSet : public TOVapi::Param {
public:
    class ProgressCallback;

    virtual void addAttractor(TOVscatter::Attractor* attractor) = 0;
    virtual void removeAttractor(TOVscatter::Attractor* attractor) = 0;
    virtual bool hasAttractor(TOVscatter::Attractor* attractor) const = 0;
    // In ascending id order.
    virtual TOVscatter::Attractor** getAttractors(int32_t* count) const = 0;
    virtual void clearAttractors() = 0;
    virtual RuleSetHostObject* getHostObject() const = 0;
    // Stores it; a different, non-null host object is told through its attach.
    virtual void setHostObject(RuleSetHostObject* host) = 0;
    virtual void addFocus(TOVscatter::Focus* focus) = 0;
    virtual void removeFocus(TOVscatter::Focus* focus) = 0;
    virtual bool hasFocus(TOVscatter::Focus* focus) const = 0;
    virtual TOVscatter::Focus** getFocuses(int32_t* count) const = 0;
    virtual void clearFocuses() = 0;
    // Places content on the proxies; the same seed on an unchanged scene
    // repeats the result.
    virtual void populate() = 0;
    // Clears the content of the rule set's proxies; the flag reaches the
    // proxies' host objects.
    virtual void depopulate(bool flag) = 0;
    virtual void addProxy(TOVscatter::Proxy* proxy) = 0;
    // The proxy set becomes every live proxy whose host object is valid.
    virtual void selectAllProxies() = 0;
    // The proxy set becomes every live proxy whose host object is valid and
    // selected in the host's scene.
    virtual void useSceneSelection() = 0;
    virtual void removeProxy(TOVscatter::Proxy* proxy) = 0;
    virtual bool hasProxy(TOVscatter::Proxy* proxy) const = 0;
    virtual TOVscatter::Proxy** getProxies(int32_t* count) const = 0;
    virtual void clearProxies() = 0;
    // Stores the callback when enable is true, else forgets it; it stays
    // the caller's.
    virtual void setProgressCallback(ProgressCallback* callback, bool enable) = 0;
    virtual void addRepulsor(TOVscatter::Repulsor* repulsor) = 0;
    virtual void removeRepulsor(TOVscatter::Repulsor* repulsor) = 0;
    virtual bool hasRepulsor(TOVscatter::Repulsor* repulsor) const = 0;
    virtual TOVscatter::Repulsor** getRepulsors(int32_t* count) const = 0;
    virtual void clearRepulsors() = 0;
    // Empties the members, templates and transforms; the seed, the host
    // object and the progress callback stay.
    virtual void clearAll() = 0;
    virtual uint32_t getSeed() const = 0;
    virtual void setSeed(uint32_t seed) = 0;
    // Shares are fractions of 1 whose sum never passes 1: a share is cut to
    // what is left. False when a template comparing equal is held already.
    virtual bool addTemplate(TOVscatter::Template* content, double share) = 0;
    virtual void removeTemplate(TOVscatter::Template* content) = 0;
    virtual bool hasTemplate(TOVscatter::Template* content) const = 0;
    // In the templates' own order.
    virtual TOVscatter::Template** getTemplates(int32_t* count) const = 0;
    virtual int32_t getTemplateCount() const = 0;
    virtual void clearTemplates() = 0;
    // 0 when the template is not held.
    virtual double getTemplatePercent(TOVscatter::Template* content) const = 0;
    virtual void setTemplatePercent(TOVscatter::Template* content, double share) = 0;
    // An index outside 0 to the count appends; the index the entry now has.
    virtual int32_t insertTransform(int32_t index, int32_t type, double value1, double value2, double value3) = 0;
    // Type 0 and three zeros for an index outside the list.
    virtual void getTransform(int32_t index, int32_t* type, double* value1, double* value2, double* value3) const = 0;
    virtual void swapTransforms(int32_t i, int32_t j) = 0;
    virtual int32_t getTransformCount() const = 0;
    virtual void removeTransform(int32_t index) = 0;
    virtual void setTransform(int32_t index, int32_t type, double value1, double value2, double value3) = 0;
};

// Reports of a rule set's long operations, populate ("Populating") and
// depopulate ("Depopulating"), to whoever set the callback. An operation
// that finds no valid proxy reports nothing; otherwise it reports phase 0
// (total N, the number of valid proxies), one step per proxy with indices 0
// to N - 1, and phase 2, in that order, on the calling thread, each
// synchronously. Reports of two operations never interleave: populate's own
// depopulate ends with its phase 2 before populate's phase 0. Inside a
// report a host may do what it may inside a notification to the rule set's
// host object, and also set or clear the callback (later reports go to
// whatever is set then) and change its own scene objects: a proxy whose host
// object has gone, or become invalid, meanwhile gets no content and no
// clearing, and keeps its step.
class TOVscatter::RuleSet::ProgressCallback {
public:
    virtual ~ProgressCallback() {}
    // phase 0 begin, 1 step, 2 end; index is the proxy's position for a step,
    // else 0; the label names the operation and lives only during the call.
    virtual void progress(int32_t phase, int32_t total, int32_t index, const TOVapi::TString& label) = 0;
};

// A content item that rule sets place on proxies: the plug-in's own kind or
// another content provider's.
class TOVscatter::Template {
public:
    virtual ~Template() {}
    // A consistent order over all templates; 0 means the same template.
    virtual int32_t compare(const TOVscatter::Template* other) const = 0;
    // Stable and unique for the template's life; rule sets store it.
    virtual uint32_t getNumericId() = 0;
    virtual void setNumericId(uint32_t id) = 0;
    virtual StringRef contentName() const = 0;
    virtual StringRef categoryName() const = 0;
    // The provider's content-type name.
    virtual StringRef typePrefix() const = 0;
    // Told after the rule set has taken the template.
    virtual void addOwner(TOVscatter::RuleSet* owner) = 0;
    // Told after the rule set has dropped it; the provider may delete it then.
    virtual void removeOwner(TOVscatter::RuleSet* owner) = 0;
    // Every rule set that holds the template drops it.
    virtual void clearOwners() = 0;
    // Populate and the editor skip templates that are not usable.
    virtual bool isUsable() const = 0;
};

// The plug-in's own kind of content template: a content item of the host's
// library named by its identifier, with its category and content names. It
// is also a stored parameter (its second base). It orders itself after every
// other provider's template, and it deletes itself when the last rule set
// that holds it lets it go.
class TOVscatter::TemplateTovId : public TOVscatter::Template, public TOVapi::Param {
public:
    // A copy of the text in the reference's encoding; a reference of another
    // encoding leaves the name unchanged.
    virtual void setContentName(StringRef name) = 0;
    virtual void setCategoryName(StringRef name) = 0;
    // Keeps the list of the rule sets that own the template (added true
    // appends, false removes); the last owner's removal deletes the template.
    virtual void updateOwner(TOVscatter::RuleSet* owner, bool added) = 0;
    // A new host instance bound to the content item, owned by the caller, or null.
    virtual TOVapi::Instance* createHostInstance() = 0;
    // The identifier becomes a copy of the other's bytes.
    virtual void setId(const TOVapi::ID& id) = 0;
    // The template's own identifier; the template keeps it.
    virtual TOVapi::ID* getId() = 0;
};

// The host's window as the system names it. This is the handle type the
// system's own headers declare, so the two declarations agree where both
// are seen; elsewhere it is only a name.
struct HWND__;
typedef HWND__* HWND;

// The modal rule-set editor, made by the plug-in object for code 20007 and
// owned by the host, which deletes it through this interface (or through
// its base). The host offers it the objects it may show, sets the display
// units and runs it over one of its windows.
//
// The editor borrows everything it is offered: each rule set, proxy and
// guide must outlive the editor. It deletes a rule set the user deletes
// only while the plug-in object has no listener; with a listener, the rule
// sets it makes and deletes go to the host through it. The editor must not
// be deleted while doModal runs.
class TOVscatter::RuleSetDialog : public TOVapi::BaseObject {
public:
    // Each add lists the object once, and only while its host object exists
    // and is valid; an attractor that is not the plug-in's own is skipped.
    virtual void addRuleSet(TOVscatter::RuleSet* ruleSet) = 0;
    virtual void addRepulsor(TOVscatter::Repulsor* repulsor) = 0;
    virtual void addProxy(TOVscatter::Proxy* proxy) = 0;
    virtual void addFocus(TOVscatter::Focus* focus) = 0;
    virtual void addAttractor(TOVscatter::Attractor* attractor) = 0;
    // Offers every live object of the process-wide plug-in object: its rule
    // sets, proxies, attractors, foci and repulsors, in this order.
    virtual void addAllFromPlugin() = 0;
    // Runs the editor modally over the parent on the calling thread: 2 when
    // the user leaves it, -1 when its window cannot be made, 0 when it is
    // showing already.
    virtual intptr_t doModal(HWND parent) = 0;
    // The factor and name of display unit 1 to 3; 0, or -1 for another index.
    virtual int32_t setUnit(int32_t index, double factor, StringRef name) = 0;
};

// The hook signatures of the exported memory call.
using TOVallocateFunction = void* (*)(uint64_t size, const char* file, int32_t line);
using TOVreleaseFunction = void (*)(void* pointer, const char* file, int32_t line);

#if defined(_WIN32)
#define TOV_SCATTER_EXPORT __declspec(dllexport)
#else
#define TOV_SCATTER_EXPORT
#endif

extern "C" {
// A new plug-in object for the host API object, owned by the caller, or null
// when memory runs out.
TOV_SCATTER_EXPORT TOVscatter* TOVgetSCT(TOVapi* api);

// Replaces the plug-in's allocate and release functions (a null argument
// selects the C runtime heap for that one). It takes effect only while there
// is no process-wide plug-in object: from the first TOVgetSCT until that
// object is destroyed the call is ignored, and afterwards it takes effect
// again, even while other plug-in objects live.
// Every block is released through whichever release function is current at
// that moment. Replacing the functions while memory obtained through the
// earlier ones is still live (plug-in objects, objects they made, arrays they
// returned) is the host's error, unless both pairs work on the same heap.
TOV_SCATTER_EXPORT void TOVsetMemoryAllocation(TOVallocateFunction allocate, TOVreleaseFunction release);
}

// The exports as a host finds them with GetProcAddress.
using TOVgetSCTFunction = TOVscatter* (*)(TOVapi* api);
using TOVsetMemoryAllocationFunction = void (*)(TOVallocateFunction allocate, TOVreleaseFunction release);
