/*
 * Gives a scene proxy its identity, its stored form and its colour. The id is drawn late: 0 stands
 * for none, and storedId takes a new one when the id is first asked for, measured or written,
 * unless read or setId supplied it before. Loading parses the array first, then takes the id, then
 * reports the proxy to a running scene load.
 */
#include "Proxy.h"

#include <ostream>

#include "Memory.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "Swizeler.h"
#include "TLabel.h"
#include "TypesSCT.h"

DisplayMesh Proxy::mesh;

Proxy::Proxy() { listEntry.join(this); }

Proxy::Proxy(const Proxy&) : TOVscatter::Proxy(), RuleSetMember() { listEntry.join(this); }

Proxy::~Proxy() {
    detachFromAll();
    Swizeler::forget(this);
}

const TOVapi::TString& Proxy::typeName() const {
    static const TLabelArg name("Proxy");
    return name;
}

TOVapi::Param* Proxy::clone() const { return listedOrNone(TOV_NEW Proxy(*this)); }

bool Proxy::readText(TOVapi::Creator*) { return false; }

int32_t Proxy::read(std::istream& in, int32_t offset, int32_t) {
    TOVbase::ParamArray array;
    int32_t consumed = array.read(in, offset, TOVbase::ParamArray::arrayTypeCode);
    if (consumed < 0) return consumed;
    int32_t taken = fromParamArray(array);
    if (taken < 0) return taken;
    if (TOVsctInternal* plugin = TOVsctInternal::singleton) plugin->registerProxy(this);
    return consumed;
}

int32_t Proxy::fromParamArray(const TOVbase::ParamArray& array) {
    auto* storedIdValue = dynamic_cast<const PrimParam<int>*>(array.get(0));
    if (!storedIdValue) return TOVbase::malformedForm;
    // The id passes through a signed int and back with its bits kept, so 4294967295 is stored as
    // -1 and read as 4294967295 again.
    id = static_cast<uint32_t>(storedIdValue->get());
    TOVsctInternal::reserveLoadedId(id);
    return 1;
}

std::ostream& Proxy::print(std::ostream& out, int32_t, int32_t) const { return out << "Proxy"; }

int32_t Proxy::size() const {
    storedId();
    return storedSize;
}

int32_t Proxy::write(std::ostream& out, int32_t offset) const {
    // Declared before the array, so it is destroyed after it and the borrowed entry does not
    // dangle.
    PrimParam<int> storedIdValue(static_cast<int32_t>(storedId()));
    TOVbase::ParamArray array;
    // The entry borrows the value: only the entry table is allocated.
    if (!array.resize(1, 1, false)) return TOVbase::writeFailed;
    array.set(&storedIdValue, 0);
    return array.write(out, offset);
}

int32_t Proxy::typeCode() const { return TOVscatterCodes::proxy; }

void Proxy::setHostObject(ProxyHostObject* host) {
    if (host == hostObject) return;
    // Set before attach, so a host that asks back already finds itself here; the host it replaces
    // is not told.
    hostObject = host;
    if (host) host->attach(this);
}

void Proxy::getColor(uint8_t* r, uint8_t* g, uint8_t* b) const {
    bool populated = hostObject && hostObject->isPopulated();
    if (r) *r = populated ? 0 : 249;
    if (g) *g = populated ? 0 : 132;
    if (b) *b = populated ? 255 : 20;
}

void Proxy::removeFromRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (ruleSet) ruleSet->removeProxy(this);
}

void Proxy::freeMesh(bool keep) {
    if (!keep) mesh.free();
}

uint32_t Proxy::storedId() const {
    if (id == 0) id = TOVsctInternal::nextId();
    return id;
}
