// A stand-in for the plug-in's own content template while the library has
// none: the TemplateTovId interface over the back-link list. Among its kind it
// is ordered by `key`; against any other provider's template it answers 1, as
// the plug-in's template does. It keeps its owner list as the plug-in's
// template does: a rule set links it through addRuleSet, which keeps neither
// entry when one cannot be had; the last owner to let it go deletes it (it
// must then come from new) unless `keepsItself` is set; at its end it leaves
// every rule set that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "RuleSetMember.h"
#include "StubObjects.h"
#include "TOVscatter.h"

namespace testhost {

class StubTemplateTovId : public StubParam<TOVscatter::TemplateTovId>, public RuleSetMember {
public:
    explicit StubTemplateTovId(int32_t sortKey = 0) : key(sortKey) {}
    ~StubTemplateTovId() override;

    int32_t key;
    uint32_t numericId = 0;
    bool usable = true;
    bool keepsItself = false;
    // Set to true at the template's end.
    bool* destroyed = nullptr;
    // The owner list (updateOwner), in order of addition.
    std::vector<TOVscatter::RuleSet*> owners;

    int32_t compare(const TOVscatter::Template* other) const override;
    uint32_t getNumericId() override;
    void setNumericId(uint32_t id) override { numericId = id; }
    StringRef contentName() const override { return StringRef("stub content"); }
    StringRef categoryName() const override { return StringRef("stub category"); }
    StringRef typePrefix() const override { return StringRef("TOV"); }
    // Only the plug-in's own rule sets count as owners.
    void addOwner(TOVscatter::RuleSet* owner) override;
    void removeOwner(TOVscatter::RuleSet* owner) override;
    void clearOwners() override { detachFromAll(); }
    bool isUsable() const override { return usable; }

    void setContentName(StringRef) override {}
    void setCategoryName(StringRef) override {}
    void updateOwner(TOVscatter::RuleSet* owner, bool added) override;
    TOVapi::Instance* createHostInstance() override { return nullptr; }
    void setId(const TOVapi::ID&) override {}
    TOVapi::ID* getId() override { return nullptr; }

    void removeFromRuleSet(TOVscatter::RuleSet* ruleSet) override;
    bool addRuleSet(TOVscatter::RuleSet* ruleSet) override;
    void removeRuleSet(TOVscatter::RuleSet* ruleSet) override;

private:
    bool ending = false;
};

}  // namespace testhost
