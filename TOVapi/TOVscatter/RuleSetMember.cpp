/*
 * Keeps one list entry per rule set, so both ways of linking look for the pointer before they add
 * it. addRuleSet allocates its entry and can fail; addRuleSetFrom moves in an entry that
 * reserveEntries made earlier. detachFromAll erases nothing itself: the entries go as the rule
 * sets call removeRuleSet back.
 */
#include "RuleSetMember.h"

#include <algorithm>
#include <iterator>
#include <new>

RuleSetMember::~RuleSetMember() {}

bool RuleSetMember::addRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (!ruleSet) return false;
    if (std::find(holders.begin(), holders.end(), ruleSet) != holders.end()) return true;
    try {
        holders.push_back(ruleSet);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool RuleSetMember::reserveEntries(Reserve& reserve, std::size_t count) {
    std::size_t had = reserve.size();
    try {
        for (std::size_t i = 0; i < count; ++i) reserve.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        reserve.resize(had);
        return false;
    }
    return true;
}

void RuleSetMember::addRuleSetFrom(TOVscatter::RuleSet* ruleSet, Reserve& reserve) {
    if (!ruleSet || reserve.empty()) return;
    if (std::find(holders.begin(), holders.end(), ruleSet) != holders.end()) return;
    reserve.front() = ruleSet;
    // splice relinks the existing node instead of allocating one, so a batch that reserved 3
    // entries can make 3 new links without running out of memory.
    holders.splice(holders.end(), reserve, reserve.begin());
}

void RuleSetMember::removeRuleSet(TOVscatter::RuleSet* ruleSet) {
    auto entry = std::find(holders.begin(), holders.end(), ruleSet);
    if (entry != holders.end()) holders.erase(entry);
}

void RuleSetMember::detachFromAll() {
    // The rule set erases the entry the walk stands on; the next one is
    // noted before.
    for (auto entry = holders.begin(); entry != holders.end();) {
        auto next = std::next(entry);
        removeFromRuleSet(*entry);
        entry = next;
    }
}
