/*
 * Lets one test body run over proxies, attractors, repulsors and foci. A table row gives the
 * expected facts of a kind, and Object owns a param made from that row's type code and passes each
 * call on to the class it turns out to be. Id, colour, mesh and host calls only tell guides from
 * proxies, while rule set calls tell all four classes apart. Further helpers build expected byte
 * entries and reach the plug-in object's own lists. Object::removeEntry() reads the held param, so
 * its text must be taken before that param is destroyed.
 */
#include "ObjectsSupport.h"

#include <cstring>

#include "Attractor.h"
#include "Focus.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "TypesSCT.h"

namespace objects_test {

using namespace testhost;

// The order of rows matters: the mesh tests name their meshes by it, and kindOf() falls back to
// the first row. The last four numbers are the figure's bounds: minX, maxX, minY, maxY.
const Kind kinds[4] = {
    {"Proxy", 20001, false, 16, 249, 132, 20, 15, 13, -8.61, 8.61, -6.71, 11.31},
    {"Attractor", 20002, true, 32, 0, 220, 10, 217, 201, -23.76, 23.57, -23.66, 23.67},
    {"Repulsor", 20003, true, 32, 255, 0, 0, 209, 193, -24.33, 24.33, -24.67, 24.00},
    {"Focus", 20004, true, 32, 110, 0, 110, 265, 265, -18.00, 18.00, -18.00, 18.00},
};

// An unknown code marks the test as failed but does not stop it, so a valid row still has to be
// returned.
const Kind& kindOf(int32_t code) {
    for (const Kind& k : kinds)
        if (k.code == code) return k;
    ADD_FAILURE() << "no kind has code " << code;
    return kinds[0];
}

std::string kindTrace(const Kind& kind) { return kind.name; }

using values_test::Bytes;
using values_test::le32;

// An entry is a type number, the byte count of what follows, and the value itself.
Bytes intEntry(int32_t v) { return le32(6) + le32(4) + le32(v); }

Bytes doubleEntry(double v) { return le32(9) + le32(8) + values_test::doubles({v}); }

// The float's bit pattern is copied as it is; a conversion to an integer would lose the fraction.
Bytes floatEntry(float v) {
    Bytes bits(4, '\0');
    std::memcpy(&bits[0], &v, 4);
    return le32(8) + le32(4) + bits;
}

// The outer count includes the inner length field: 16 bytes of id give 20, then 16, then the
// bytes.
Bytes idEntry(const Bytes& bytes) {
    const int32_t n = static_cast<int32_t>(bytes.size());
    return le32(18) + le32(4 + n) + le32(n) + bytes;
}

// Counts bytes without a terminating zero: "Focus" gives 9, then 5, then five bytes. An empty text
// gives 4, then 0.
Bytes labelEntry(const std::string& text) {
    const int32_t n = static_cast<int32_t>(text.size());
    return le32(11) + le32(4 + n) + le32(n) + text;
}

// A param that could not be made fails the test without stopping it, and the object then holds
// null.
Object::Object(const Kind& kind) : owned(createByTypeCode(kind.code)) { EXPECT_NE(owned, nullptr) << kind.name; }

Object::Object(TOVapi::Param* made) : owned(made) {}

// Whatever is not a guide is taken to be a proxy, with no further check; the calls below split the
// same way.
uint32_t Object::getId() { return guide() ? guide()->getId() : proxy()->getId(); }

void Object::setId(uint32_t id) {
    if (guide())
        guide()->setId(id);
    else
        proxy()->setId(id);
}

void Object::getColor(uint8_t* r, uint8_t* g, uint8_t* b) const {
    if (guide())
        guide()->getColor(r, g, b);
    else
        proxy()->getColor(r, g, b);
}

TOVapi::Mesh* Object::getMesh() { return guide() ? guide()->getMesh() : proxy()->getMesh(); }

// Hosts has separate members for guides and proxies, so the address of the matching one is handed
// over. Null takes the host away.
void Object::setHost(Hosts* hosts) {
    if (guide())
        guide()->setHostObject(hosts ? &hosts->guide : nullptr);
    else
        proxy()->setHostObject(hosts ? &hosts->proxy : nullptr);
}

bool Object::hasHost(const Hosts* hosts) const {
    if (guide()) return guide()->getHostObject() == (hosts ? &hosts->guide : nullptr);
    return proxy()->getHostObject() == (hosts ? &hosts->proxy : nullptr);
}

// The class is found by trying the three guide types in turn; what remains goes to the proxy call,
// as null if it is no proxy either.
void Object::addTo(RecordingRuleSet& ruleSet) {
    TOVapi::Param* p = owned.get();
    if (auto* a = dynamic_cast<TOVscatter::Attractor*>(p)) return ruleSet.addAttractor(a);
    if (auto* r = dynamic_cast<TOVscatter::Repulsor*>(p)) return ruleSet.addRepulsor(r);
    if (auto* f = dynamic_cast<TOVscatter::Focus*>(p)) return ruleSet.addFocus(f);
    ruleSet.addProxy(dynamic_cast<TOVscatter::Proxy*>(p));
}

void Object::removeFrom(RecordingRuleSet& ruleSet) {
    TOVapi::Param* p = owned.get();
    if (auto* a = dynamic_cast<TOVscatter::Attractor*>(p)) return ruleSet.removeAttractor(a);
    if (auto* r = dynamic_cast<TOVscatter::Repulsor*>(p)) return ruleSet.removeRepulsor(r);
    if (auto* f = dynamic_cast<TOVscatter::Focus*>(p)) return ruleSet.removeFocus(f);
    ruleSet.removeProxy(dynamic_cast<TOVscatter::Proxy*>(p));
}

bool Object::heldBy(const RecordingRuleSet& ruleSet) const {
    TOVapi::Param* p = owned.get();
    if (auto* a = dynamic_cast<TOVscatter::Attractor*>(p)) return ruleSet.hasAttractor(a);
    if (auto* r = dynamic_cast<TOVscatter::Repulsor*>(p)) return ruleSet.hasRepulsor(r);
    if (auto* f = dynamic_cast<TOVscatter::Focus*>(p)) return ruleSet.hasFocus(f);
    return ruleSet.hasProxy(dynamic_cast<TOVscatter::Proxy*>(p));
}

// Only builds the text that a remove call for this object would log; the rule set itself is not
// asked to remove anything.
std::string Object::removeEntry(const RecordingRuleSet& ruleSet) const {
    TOVapi::Param* p = owned.get();
    if (auto* a = dynamic_cast<TOVscatter::Attractor*>(p)) return ruleSet.entry("removeAttractor", a);
    if (auto* r = dynamic_cast<TOVscatter::Repulsor*>(p)) return ruleSet.entry("removeRepulsor", r);
    if (auto* f = dynamic_cast<TOVscatter::Focus*>(p)) return ruleSet.entry("removeFocus", f);
    return ruleSet.entry("removeProxy", dynamic_cast<TOVscatter::Proxy*>(p));
}

// The downcast is unchecked and relies on TOVgetSCT() returning a TOVsctInternal. The caller owns
// the result, and a null API is allowed.
std::unique_ptr<TOVsctInternal> makePlugin(TOVapi* api) {
    return std::unique_ptr<TOVsctInternal>(static_cast<TOVsctInternal*>(TOVgetSCT(api)));
}

namespace {
// Turns lists of different element types into one comparable type, keeping their order.
template <class T>
std::vector<const void*> addresses(const std::list<T*>& list) {
    std::vector<const void*> out;
    for (T* object : list) out.push_back(static_cast<const void*>(object));
    return out;
}
}  // namespace

// Any code other than the three named ones gets the foci.
std::vector<const void*> liveList(const TOVsctInternal& plugin, const Kind& kind) {
    switch (kind.code) {
        case TOVscatterCodes::proxy:
            return addresses(plugin.proxies());
        case TOVscatterCodes::attractor:
            return addresses(plugin.attractors());
        case TOVscatterCodes::repulsor:
            return addresses(plugin.repulsors());
        default:
            return addresses(plugin.focuses());
    }
}

}  // namespace objects_test
