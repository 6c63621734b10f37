// The back-links of a proxy, guide or plug-in content template: the rule
// sets that hold it, so that destroying either side removes the link on the
// other. A rule set that takes the object enters itself through addRuleSet
// and leaves through removeRuleSet; an object that is destroyed asks every
// rule set in its list to drop it (detachFromAll).
#pragma once

#include <cstddef>
#include <list>

#include "TOVscatter.h"

class RuleSetMember {
public:
    RuleSetMember() = default;
    // A copy of a member belongs to no rule set: it starts with a list of its own.
    RuleSetMember(const RuleSetMember&) = delete;
    RuleSetMember& operator=(const RuleSetMember&) = delete;

    // Frees the entries and tells no rule set: every member class calls
    // detachFromAll first thing in its most derived destructor, while the
    // rule sets can still see the object's own class.
    virtual ~RuleSetMember();

    // Asks the rule set to drop this object through its remove operation of
    // the object's kind; the rule set then calls removeRuleSet.
    virtual void removeFromRuleSet(TOVscatter::RuleSet* ruleSet) = 0;
    // Appends the rule set when it is not in the list yet. False when it is
    // not in the list afterwards (a null rule set, or no memory for the
    // entry): a rule set that cannot be linked back must not keep the
    // object, or the object's end would leave it a dangling member.
    virtual bool addRuleSet(TOVscatter::RuleSet* ruleSet);
    // Removes the first entry equal to it, when there is one.
    virtual void removeRuleSet(TOVscatter::RuleSet* ruleSet);

    // Entries made ahead, for an operation that links many objects at once
    // and must fail, if at all, before it has changed anything.
    using Reserve = std::list<TOVscatter::RuleSet*>;
    // Adds `count` entries to the reserve; false, with the reserve as it
    // was, when memory runs out.
    static bool reserveEntries(Reserve& reserve, std::size_t count);
    // addRuleSet with the entry taken from the reserve (which must hold one
    // when the rule set is not in the list yet), so that it needs no memory.
    // For the kinds that keep this list alone (proxies and guides); a kind
    // that replaces addRuleSet is linked through it.
    void addRuleSetFrom(TOVscatter::RuleSet* ruleSet, Reserve& reserve);

    // Every rule set in the list drops this object, in list order. A rule
    // set that does not hold it drops nothing and keeps its entry.
    void detachFromAll();
    bool hasRuleSets() const { return !holders.empty(); }
    // The rule sets that hold the object, in order of addition.
    const std::list<TOVscatter::RuleSet*>& ruleSets() const { return holders; }

private:
    std::list<TOVscatter::RuleSet*> holders;
};
