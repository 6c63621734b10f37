// What the tests of guides and proxies share: the four kinds as a table, one
// object of any kind reached through a single handle, and a fixture that
// holds the process-wide state (plug-in objects, id counter) steady.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginStateTest.h"
#include "RecordingRuleSet.h"
#include "RecordingSceneObjects.h"
#include "RuleSetMember.h"
#include "TOVscatter.h"
#include "TOVsctInternal.h"
#include "base/values/ValuesSupport.h"

namespace objects_test {

struct Kind {
    const char* name;  // type name, also the source name of its allocations
    int32_t code;
    bool guide;
    int32_t storedSize;
    // A guide's colour; a proxy's colour without content.
    uint8_t red, green, blue;
    // The display figure.
    int32_t vertices, faces;
    double minX, maxX, minY, maxY;
};

// Proxy, attractor, repulsor, focus.
extern const Kind kinds[4];
const Kind& kindOf(int32_t code);

// A guide's and a proxy's host object, with one log for both.
struct Hosts {
    testhost::CallLog log;
    testhost::RecordingGuideHost guide{&log, "host"};
    testhost::RecordingProxyHost proxy{&log, "host"};
};

// One object of any of the four kinds, owned, reached through the interfaces
// the host sees.
class Object {
public:
    // Made by the plug-in's factory; fails the test when it gives nothing.
    explicit Object(const Kind& kind);
    // Takes over a parameter the library made (a clone, an array's item).
    explicit Object(TOVapi::Param* made);

    TOVapi::Param* param() const { return owned.get(); }
    TOVscatter::Guide* guide() const { return dynamic_cast<TOVscatter::Guide*>(owned.get()); }
    TOVscatter::Proxy* proxy() const { return dynamic_cast<TOVscatter::Proxy*>(owned.get()); }
    RuleSetMember* member() const { return dynamic_cast<RuleSetMember*>(owned.get()); }
    // The address the live-object lists hold.
    const void* address() const { return dynamic_cast<const void*>(owned.get()); }

    uint32_t getId();
    void setId(uint32_t id);
    void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const;
    TOVapi::Mesh* getMesh();
    // The host object of the kind from the pair, or none.
    void setHost(Hosts* hosts);
    bool hasHost(const Hosts* hosts) const;

    // The rule set's add, remove and has operation of the object's kind.
    void addTo(testhost::RecordingRuleSet& ruleSet);
    void removeFrom(testhost::RecordingRuleSet& ruleSet);
    bool heldBy(const testhost::RecordingRuleSet& ruleSet) const;
    // The entry a rule set records for its remove operation of the kind.
    std::string removeEntry(const testhost::RecordingRuleSet& ruleSet) const;

    void destroy() { owned.reset(); }

private:
    std::unique_ptr<TOVapi::Param> owned;
};

// A new plug-in object for the API, as the library's own class.
std::unique_ptr<TOVsctInternal> makePlugin(TOVapi* api);

// The addresses in the plug-in object's live-object list of the kind.
std::vector<const void*> liveList(const TOVsctInternal& plugin, const Kind& kind);

// Every test starts and ends without a plug-in object.
class ObjectsTest : public testhost::PluginStateTest {};

// The kinds by name, for the traces of table loops.
std::string kindTrace(const Kind& kind);

// Entries of a stored parameter array: type code, byte length, the item.
values_test::Bytes intEntry(int32_t v);
values_test::Bytes doubleEntry(double v);
values_test::Bytes floatEntry(float v);
values_test::Bytes idEntry(const values_test::Bytes& bytes);
// A single-byte text.
values_test::Bytes labelEntry(const std::string& text);

}  // namespace objects_test
