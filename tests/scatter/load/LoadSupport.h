// What the scene-load tests share: stored forms written out as their parts,
// so that a table can damage one part of a rule set's form; a plug-in object
// driven through a scene load as a host drives one; and what a rule set
// holds, as text, so that a loaded rule set compares with the one written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginStateTest.h"
#include "RecordingApi.h"
#include "RuleSet.h"
#include "TOVscatter.h"
#include "TOVsctInternal.h"
#include "base/values/ValuesSupport.h"

namespace load_test {

using values_test::Bytes;
using values_test::hex;
using values_test::le32;

// Items of a parameter array: type code, length, the item's own form.
Bytes intItem(int32_t value);
Bytes doubleItem(double value);
Bytes item(int32_t typeCode, const Bytes& form);
Bytes emptyItem();  // type code 0
// An array's own form, and the array as an item.
Bytes arrayForm(const std::vector<Bytes>& items);
Bytes arrayItem(const std::vector<Bytes>& items);
Bytes pairItem(int32_t numericId, double share);
Bytes quadrupleItem(int32_t type, double value1, double value2, double value3);

// The stored form of a proxy or a guide.
Bytes proxyForm(int32_t id);
Bytes guideForm(int32_t id, double strength);

// A plug-in template's stored form (numeric id, no identifier bytes, no
// category, the content name), as the template writes it, and as an item.
Bytes templateForm(uint32_t numericId, const char* contentName);
Bytes templateItem(uint32_t numericId, const char* contentName);

// A rule set's stored form in its parts: each entry as an item, so that a
// case can replace one. `entries` says how many of them are written.
struct StoredRuleSet {
    Bytes seed = intItem(0);
    std::vector<Bytes> ids[4];  // proxies, attractors, repulsors, foci: items
    std::vector<Bytes> shares;
    std::vector<Bytes> templates;
    std::vector<Bytes> transforms;
    // An entry given whole in place of the list the fields above make.
    Bytes replaced[8];
    std::vector<Bytes> beyond;  // entries after the eighth
    int entries = 8;
    // The form cut off where the stream ends: this many bytes of it kept.
    std::size_t kept = std::string::npos;

    Bytes entry(int index) const;
    Bytes form() const;
};

// A plug-in object that stays the process-wide one, and the notifications.
class LoadHost {
public:
    LoadHost();
    ~LoadHost();
    TOVsctInternal& plugin() { return *pluginObject; }
    void begin() { pluginObject->notify(1); }
    void end() { pluginObject->notify(2); }
    void announce(TOVscatter::Template* content) { pluginObject->notify(3, content); }
    Swizeler* resolver() const { return pluginObject->loadResolver(); }
    // A new object of the code from the plug-in object; null when it makes none.
    TOVapi::Param* make(int32_t code);
    // Ends the plug-in object (and a load that is still running).
    void endPlugin() { pluginObject.reset(); }

private:
    testhost::RecordingApi api;
    std::unique_ptr<TOVsctInternal> pluginObject;
};

// What a rule set holds, in a text that does not depend on addresses:
// seed, member ids per kind (ascending), templates as prefix:numericId=share
// in template order, the share sum, transforms, and whether ids wait.
std::string contents(const RuleSet& ruleSet);

// The rule set's form written at the offset, checked against its size.
Bytes storedForm(const RuleSet& ruleSet);

class LoadTest : public testhost::PluginStateTest {};

}  // namespace load_test
