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
