/*
 * Builds the stored bytes the load tests read, drives a plug-in object through its notifications,
 * and turns a rule set back into comparable text. The byte helpers nest: a value becomes an item,
 * items become an array form, and that form can again be wrapped as an item, up to a whole rule
 * set. Template forms are the exception, since a real template writes them.
 */
#include "LoadSupport.h"

#include <cstring>
#include <sstream>

#include "CallLog.h"
#include "TemplateTovId.h"
#include "TypesSCT.h"

namespace load_test {

// For example, intItem(3) is the code 6, the length 4 and the value 3, twelve bytes in all. The
// length counts only the form, not the eight bytes before it.
Bytes item(int32_t typeCode, const Bytes& form) {
    return le32(typeCode) + le32(static_cast<int32_t>(form.size())) + form;
}

Bytes intItem(int32_t value) { return item(6, le32(value)); }
Bytes doubleItem(double value) { return item(9, values_test::doubles({value})); }
// Just the type code, with no length after it.
Bytes emptyItem() { return le32(0); }

Bytes arrayForm(const std::vector<Bytes>& items) {
    Bytes form = le32(static_cast<int32_t>(items.size()));
    for (const Bytes& i : items) form += i;
    return form;
}

Bytes arrayItem(const std::vector<Bytes>& items) { return item(20, arrayForm(items)); }

Bytes pairItem(int32_t numericId, double share) { return arrayItem({intItem(numericId), doubleItem(share)}); }

Bytes quadrupleItem(int32_t type, double value1, double value2, double value3) {
    return arrayItem({intItem(type), doubleItem(value1), doubleItem(value2), doubleItem(value3)});
}

Bytes proxyForm(int32_t id) { return arrayForm({intItem(id)}); }
Bytes guideForm(int32_t id, double strength) { return arrayForm({intItem(id), doubleItem(strength)}); }

Bytes templateForm(uint32_t numericId, const char* contentName) {
    // Written by a real template, so these bytes follow the class when its form changes.
    TemplateTovId written;
    written.setNumericId(numericId);
    written.setContentName(StringRef(contentName));
    values_test::Written w = values_test::writeAtOffset(written);
    EXPECT_EQ(w.result, static_cast<int32_t>(w.form.size()));
    return w.form;
}

Bytes templateItem(uint32_t numericId, const char* contentName) {
    return item(TOVscatterCodes::templateTovId, templateForm(numericId, contentName));
}

Bytes StoredRuleSet::entry(int index) const {
    // An empty replacement counts as none, so an entry cannot be replaced by zero bytes; emptyItem
    // gives the shortest one.
    if (!replaced[index].empty()) return replaced[index];
    switch (index) {
        case 0:
            return seed;
        case 5:
            return arrayItem(shares);
        case 6:
            return arrayItem(templates);
        case 7:
            return arrayItem(transforms);
        default:
            // Entries 1 to 4 are the id lists, shifted by one because the seed is entry 0.
            return arrayItem(ids[index - 1]);
    }
}

Bytes StoredRuleSet::form() const {
    std::vector<Bytes> items;
    for (int i = 0; i < entries && i < 8; ++i) items.push_back(entry(i));
    items.insert(items.end(), beyond.begin(), beyond.end());
    // The leading count covers the items gathered here, so fewer entries make a shorter but
    // consistent array. The cut comes afterwards and leaves the count as it was: the form then
    // promises more than it holds. A kept value beyond the end cuts nothing.
    return arrayForm(items).substr(0, kept);
}

// The api member is declared before the plug-in object, so it is ready when this runs and outlives
// the object.
LoadHost::LoadHost() : pluginObject(static_cast<TOVsctInternal*>(TOVgetSCT(api.api()))) {}

LoadHost::~LoadHost() = default;

TOVapi::Param* LoadHost::make(int32_t code) { return dynamic_cast<TOVapi::Param*>(pluginObject->create(code)); }

namespace {

// Takes over the array and frees it; the members themselves are left alone.
template <class T>
std::string idList(T** members, int32_t count) {
    std::string text = "[";
    for (int32_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(members[i]->getId());
    operator delete[](members);
    return text + "]";
}

}  // namespace

std::string contents(const RuleSet& ruleSet) {
    std::ostringstream out;
    out << "seed=" << ruleSet.getSeed();
    // Every getter below overwrites this count, so each list is printed before the next one is
    // fetched.
    int32_t n = 0;
    TOVscatter::Proxy** proxies = ruleSet.getProxies(&n);
    out << " proxies=" << idList(proxies, n);
    TOVscatter::Attractor** attractors = ruleSet.getAttractors(&n);
    out << " attractors=" << idList(attractors, n);
    TOVscatter::Repulsor** repulsors = ruleSet.getRepulsors(&n);
    out << " repulsors=" << idList(repulsors, n);
    TOVscatter::Focus** focuses = ruleSet.getFocuses(&n);
    out << " focuses=" << idList(focuses, n);
    out << " templates=[";
    TOVscatter::Template** held = ruleSet.getTemplates(&n);
    for (int32_t i = 0; i < n; ++i)
        out << (i ? " " : "") << testhost::toText(held[i]->typePrefix()) << ":" << held[i]->getNumericId() << "="
            << testhost::toText(ruleSet.getTemplatePercent(held[i]));
    operator delete[](held);
    out << "] sum=" << testhost::toText(ruleSet.getPercentSum()) << " transforms=[";
    for (int32_t i = 0; i < ruleSet.getTransformCount(); ++i) {
        int32_t type = 0;
        double v1 = 0, v2 = 0, v3 = 0;
        ruleSet.getTransform(i, &type, &v1, &v2, &v3);
        out << (i ? " " : "") << type << ":" << testhost::toText(v1) << "/" << testhost::toText(v2) << "/"
            << testhost::toText(v3);
    }
    out << "]" << (ruleSet.hasPending() ? " pending" : "");
    return out.str();
}

Bytes storedForm(const RuleSet& ruleSet) {
    // The size is asked before writing, so the announced size, the write's result and the bytes
    // produced can all be compared.
    const int32_t size = ruleSet.size();
    values_test::Written w = values_test::writeAtOffset(ruleSet);
    EXPECT_EQ(w.result, size) << "size and write agree";
    EXPECT_EQ(static_cast<int32_t>(w.form.size()), w.result);
    return w.form;
}

}  // namespace load_test
