/*
 * Keeps a template's owner list and its back links to rule sets in step. addOwner and removeOwner
 * let through only owners that are the global RuleSet type and hand them to addRuleSet and
 * removeRuleSet, which change both records, while updateOwner changes the owner list alone.
 * Dropping the last owner can delete the object, so no member may be touched after that.
 */
#include "StubTemplateTovId.h"

#include <algorithm>
#include <new>

#include "RuleSet.h"
#include "TOVsctInternal.h"

namespace testhost {

StubTemplateTovId::~StubTemplateTovId() {
    // Set first, so that an owner list emptied during the detach does not make updateOwner delete
    // the object a second time.
    ending = true;
    detachFromAll();
    if (destroyed) *destroyed = true;
}

int32_t StubTemplateTovId::compare(const TOVscatter::Template* other) const {
    auto* o = dynamic_cast<const StubTemplateTovId*>(other);
    if (!o) return 1;
    return key < o->key ? -1 : key > o->key ? 1 : 0;
}

uint32_t StubTemplateTovId::getNumericId() {
    if (numericId == 0) TOVsctInternal::assignId(this);
    return numericId;
}

void StubTemplateTovId::addOwner(TOVscatter::RuleSet* owner) {
    if (dynamic_cast<::RuleSet*>(owner)) addRuleSet(owner);
}

void StubTemplateTovId::removeOwner(TOVscatter::RuleSet* owner) {
    if (dynamic_cast<::RuleSet*>(owner)) removeRuleSet(owner);
}

void StubTemplateTovId::updateOwner(TOVscatter::RuleSet* owner, bool added) {
    auto at = std::find(owners.begin(), owners.end(), owner);
    if (added) {
        // Like the plug-in's template, the owner list takes part in running
        // out of memory: addRuleSet checks the outcome.
        if (at != owners.end()) return;
        try {
            owners.push_back(owner);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    if (at == owners.end()) return;
    owners.erase(at);
    if (owners.empty() && !ending && !keepsItself) delete this;
}

bool StubTemplateTovId::addRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (!ruleSet) return false;
    bool owned = std::find(owners.begin(), owners.end(), ruleSet) != owners.end();
    updateOwner(ruleSet, true);
    if (std::find(owners.begin(), owners.end(), ruleSet) == owners.end()) return false;
    // The owner entry is taken back only if this call added it; an owner listed before stays
    // listed.
    if (RuleSetMember::addRuleSet(ruleSet)) return true;
    // Undone by hand: updateOwner(false) could delete the template.
    if (!owned) owners.erase(std::find(owners.begin(), owners.end(), ruleSet));
    return false;
}

void StubTemplateTovId::removeRuleSet(TOVscatter::RuleSet* ruleSet) {
    // The back link goes first, because updateOwner may delete this object.
    RuleSetMember::removeRuleSet(ruleSet);
    updateOwner(ruleSet, false);
}

void StubTemplateTovId::removeFromRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (ruleSet) ruleSet->removeTemplate(this);
}

}  // namespace testhost
