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
    virtual double getStrength() const = 0;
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

// How a group of proxies is populated. Its own operations follow the nine
// parameter operations and are declared with the rule set.
class TOVscatter::RuleSet : public TOVapi::Param {
public:
    class ProgressCallback;
};

// Reports of a rule set's long operations to whoever set the callback.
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
