// A place in the host's scene that can receive content. The proxy keeps
// only its identity, its run-time id and its host object; its colour shows
// whether the host object holds content.
//
// Stored form: a parameter array of one entry, the id as a PrimParam<int>
// (16 bytes).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "DisplayMesh.h"
#include "HostObjects.h"
#include "RuleSetMember.h"
#include "TOVapi.h"
#include "TOVscatter.h"
#include "TOVsctInternal.h"

namespace TOVbase {
class ParamArray;
}

class Proxy final : public TOVscatter::Proxy, public RuleSetMember {
public:
    static constexpr int32_t storedSize = 16;

    // Joins the process-wide plug-in object's proxy list, when there is one.
    Proxy();
    // A new proxy with id 0, no host object and no rule set.
    Proxy(const Proxy& other);
    Proxy& operator=(const Proxy&) = delete;
    // Leaves every rule set that holds it, every running scene load, then
    // its list.
    ~Proxy() override;

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "Proxy"
    // Null when memory runs out, also for the entry in the plug-in object's
    // list.
    TOVapi::Param* clone() const override;
    bool readText(TOVapi::Creator* creator) override;
    // Reads the stored form at the offset in the array's current form (the
    // stored type code is not looked at), takes the id and registers with a
    // running scene load. The bytes consumed, or the array's code, or -11
    // when entry 0 is not an int; a failed read changes nothing.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // The type name only.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    // Both give a proxy without an id a fresh one first.
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;

    // ---- the proxy interface, in slot order
    ProxyHostObject* getHostObject() const override { return hostObject; }
    void setHostObject(ProxyHostObject* host) override;
    // Blue while the host object reports content, orange otherwise; asks
    // the host object every time.
    void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const override;
    uint32_t getId() override { return storedId(); }
    void setId(uint32_t newId) override { id = newId; }
    TOVapi::Mesh* getMesh() override { return mesh.get(proxyShape); }

    // ---- the back-links
    void removeFromRuleSet(TOVscatter::RuleSet* ruleSet) override;

    // Takes the id from a stored array: 1, or -11 with nothing changed when
    // entry 0 is not a PrimParam<int>. Further entries are ignored.
    int32_t fromParamArray(const TOVbase::ParamArray& array);

    // false deletes the cached mesh of all proxies; true does nothing.
    static void freeMesh(bool keep);

    // The proxy's entry in the plug-in object's proxy list.
    const ListPosition<Proxy>& registeredList() const { return listEntry.position(); }

private:
    uint32_t storedId() const;

    ProxyHostObject* hostObject = nullptr;
    // Taken on first use, also by the const stored-form operations.
    mutable uint32_t id = 0;
    LiveListEntry<Proxy> listEntry;

    static DisplayMesh mesh;
};
