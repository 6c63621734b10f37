/*
 * Handles storage, host notification and teardown for the three guide kinds, taking what differs
 * between them from GuideKind at compile time. A load runs from read through fromParamArray to the
 * registration with the plug-in object and stops at the first negative code. Id 0 means none yet:
 * getId, size and write go through storedId, which draws one on first need and keeps it.
 */
#include "GuideObject.h"

#include <ostream>

#include "Attractor.h"
#include "Focus.h"
#include "Memory.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "Repulsor.h"
#include "Swizeler.h"
#include "TLabel.h"

// Each kind's instantiation has its own cache, so freeing one leaves the others.
template <class Self>
DisplayMesh GuideObject<Self>::mesh;

template <class Self>
const TOVapi::TString& GuideObject<Self>::typeName() const {
    static const TLabelArg name(Kind::typeName);
    return name;
}

template <class Self>
TOVapi::Param* GuideObject<Self>::clone() const {
    // The cast picks the kind's copy constructor, which joins the live list itself.
    return listedOrNone(new (Kind::typeName, __LINE__) Self(static_cast<const Self&>(*this)));
}

template <class Self>
bool GuideObject<Self>::readText(TOVapi::Creator*) {
    return false;
}

template <class Self>
int32_t GuideObject<Self>::read(std::istream& in, int32_t offset, int32_t) {
    TOVbase::ParamArray array;
    int32_t consumed = array.read(in, offset, TOVbase::ParamArray::arrayTypeCode);
    if (consumed < 0) return consumed;
    int32_t taken = fromParamArray(array);
    if (taken < 0) return taken;
    // Comes last, so that a refused stored form is not registered; without a plug-in object the
    // values are still kept.
    if (TOVsctInternal* plugin = TOVsctInternal::singleton) (plugin->*Kind::registration)(self());
    return consumed;
}

template <class Self>
int32_t GuideObject<Self>::fromParamArray(const TOVbase::ParamArray& array) {
    auto* storedId = dynamic_cast<const PrimParam<int>*>(array.get(0));
    if (!storedId) return TOVbase::malformedForm;
    double old = strength;
    id = static_cast<uint32_t>(storedId->get());
    TOVsctInternal::reserveLoadedId(id);
    auto* storedStrength = dynamic_cast<const PrimParam<double>*>(array.get(1));
    // An array with int 7 and no double gives id 7 and strength 10.0, reported to the host like
    // any other change.
    strength = storedStrength ? storedStrength->get() : defaultStrength;
    if (hostObject) hostObject->strengthChanged(old, strength);
    return 1;
}

template <class Self>
std::ostream& GuideObject<Self>::print(std::ostream& out, int32_t, int32_t) const {
    out << Kind::typeName << " strength=";
    // The number as every stored double prints.
    return PrimParam<double>(strength).print(out, 0, 0);
}

template <class Self>
int32_t GuideObject<Self>::size() const {
    // Called for its side effect; the size is 32 whatever the id.
    storedId();
    return storedSize;
}

template <class Self>
int32_t GuideObject<Self>::write(std::ostream& out, int32_t offset) const {
    // Both values are declared before the array that borrows them, so they are destroyed after it.
    PrimParam<int> storedIdValue(static_cast<int32_t>(storedId()));
    PrimParam<double> storedStrength(strength);
    TOVbase::ParamArray array;
    // The entries borrow the two values: only the entry table is allocated.
    if (!array.resize(2, 1, false)) return TOVbase::writeFailed;
    array.set(&storedIdValue, 0);
    array.set(&storedStrength, 1);
    return array.write(out, offset);
}

template <class Self>
int32_t GuideObject<Self>::typeCode() const {
    return Kind::typeCode;
}

template <class Self>
void GuideObject<Self>::setHostObject(GuideHostObject* host) {
    if (host == hostObject) return;
    // Stored before attach, so that getHostObject already returns the new host during that call.
    // The previous host is not told.
    hostObject = host;
    if (host) host->attach(this);
}

template <class Self>
void GuideObject<Self>::getColor(uint8_t* r, uint8_t* g, uint8_t* b) const {
    if (r) *r = Kind::red;
    if (g) *g = Kind::green;
    if (b) *b = Kind::blue;
}

template <class Self>
TOVapi::Mesh* GuideObject<Self>::getMesh() {
    return mesh.get(Kind::shape());
}

template <class Self>
void GuideObject<Self>::setStrength(double value) {
    double old = strength;
    // NaN fails both comparisons and is stored as given.
    if (value < 0.0)
        value = 0.0;
    else if (value > 100.0)
        value = 100.0;
    strength = value;
    if (hostObject) hostObject->strengthChanged(old, strength);
}

template <class Self>
void GuideObject<Self>::removeFromRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (ruleSet) (ruleSet->*Kind::dropFrom)(this);
}

template <class Self>
void GuideObject<Self>::freeMesh(bool keep) {
    if (!keep) mesh.free();
}

template <class Self>
void GuideObject<Self>::leave(Self* object) {
    detachFromAll();
    Swizeler::forget(object);
}

template <class Self>
uint32_t GuideObject<Self>::storedId() const {
    if (id == 0) id = TOVsctInternal::nextId();
    return id;
}

// The member definitions are visible only in this source, so a further kind needs its own line
// here or its users fail to link.
template class GuideObject<Attractor>;
template class GuideObject<Repulsor>;
template class GuideObject<Focus>;
