// The one implementation of the three guide kinds (attractor, repulsor,
// focus), which differ only in their identity: type code and name, colour
// and mesh, the live-object list they join, the rule-set operation that
// drops them and the load registration of their binary read. Each kind is a
// small final class over GuideObject and says who it is in GuideKind.
//
// Stored form: a parameter array of two entries, the id as a
// PrimParam<int> and the strength as a PrimParam<double> (32 bytes).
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

// What makes a kind itself, specialised by each kind's header:
//   Interface      the host-visible interface (TOVscatter::Attractor, ...)
//   typeCode       its type code
//   typeName       its type name, also the source name of its allocations
//   red, green, blue  its colour
//   shape()        its display figure
//   dropFrom       the rule set's remove operation of the kind
//   registration   the plug-in object's load registration of the kind
template <class Self>
struct GuideKind;

template <class Self>
class GuideObject : public GuideKind<Self>::Interface, public RuleSetMember {
    using Kind = GuideKind<Self>;

public:
    static constexpr double defaultStrength = 10.0;
    static constexpr int32_t storedSize = 32;

    GuideObject(const GuideObject&) = delete;
    GuideObject& operator=(const GuideObject&) = delete;
    ~GuideObject() override = default;

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;
    // A new guide of the kind with this one's strength, id 0, no host object
    // and no rule set; null when memory runs out, also for the entry in the
    // plug-in object's list.
    TOVapi::Param* clone() const override;
    // Guides have no text form.
    bool readText(TOVapi::Creator* creator) override;
    // Reads the stored form at the offset in the array's current form (the
    // stored type code is not looked at), takes its values and registers
    // with a running scene load. The bytes consumed, or the array's code, or
    // -11 when entry 0 is not an int; a failed read changes nothing.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // "<type name> strength=<strength>".
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    // Both give a guide without an id a fresh one first.
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;

    // ---- the guide interface, in slot order
    GuideHostObject* getHostObject() const override { return hostObject; }
    void setHostObject(GuideHostObject* host) override;
    void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const override;
    uint32_t getId() override { return storedId(); }
    void setId(uint32_t newId) override { id = newId; }
    TOVapi::Mesh* getMesh() override;
    double getStrength() const override { return strength; }
    void setStrength(double value) override;

    // ---- the back-links
    void removeFromRuleSet(TOVscatter::RuleSet* ruleSet) override;

    // Takes the id and the strength from a stored array: 1, or -11 with
    // nothing changed when entry 0 is not a PrimParam<int>. A strength that
    // is missing or not a double becomes 10; a stored one is not clamped.
    int32_t fromParamArray(const TOVbase::ParamArray& array);

    // false deletes the kind's cached mesh; true does nothing.
    static void freeMesh(bool keep);

    // The guide's entry in the plug-in object's list of its kind.
    const ListPosition<Self>& registeredList() const { return listEntry.position(); }

protected:
    GuideObject() = default;
    // The kind's copy: the strength only.
    struct CopyOf {
        const GuideObject& source;
    };
    explicit GuideObject(CopyOf copy) : strength(copy.source.strength) {}
    // The list entry is taken by the kind's constructor, once the object is
    // of its kind.
    void joinList(Self* self) { listEntry.join(self); }
    // The kind's destructor calls this first, while the object is still of
    // its kind: it leaves every rule set that holds it and every running
    // scene load.
    void leave(Self* self);

private:
    uint32_t storedId() const;
    Self* self() { return static_cast<Self*>(this); }

    GuideHostObject* hostObject = nullptr;
    LiveListEntry<Self> listEntry;
    // Taken on first use, also by the const stored-form operations.
    mutable uint32_t id = 0;
    double strength = defaultStrength;

    static DisplayMesh mesh;
};
