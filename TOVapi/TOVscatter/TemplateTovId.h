// The plug-in's own content template: one item of the host's content library,
// named by its identifier, with its category and content names for display
// and a numeric id, taken from the process-wide counter when first asked
// for, by which rule sets store it.
//
// A template belongs to the rule sets that hold it. Each of them is in two
// lists: the owner list, which decides the template's life, and the
// back-link list (RuleSetMember), through which the template leaves its rule
// sets when it ends. When the last owner lets it go the template deletes
// itself, so a template that a rule set has taken must come from new. One
// that no rule set ever held is deleted by whoever made it. A template that
// compares equal to one a rule set holds already is refused by that rule set
// and stays its maker's.
//
// Stored form: a parameter array of four entries: the numeric id as a
// PrimParam<int>, the identifier (IdString), the category name and the
// content name (TLabel).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>

#include "IdString.h"
#include "RuleSetMember.h"
#include "TLabel.h"
#include "TOVapi.h"
#include "TOVapiHost.h"
#include "TOVscatter.h"

class TemplateTovId final : public TOVscatter::TemplateTovId, public RuleSetMember {
public:
    // No identifier, no names, numeric id 0, no owner.
    TemplateTovId();
    // The other's identifier and names; numeric id 0 and no owner.
    TemplateTovId(const TemplateTovId& other);
    TemplateTovId& operator=(const TemplateTovId&) = delete;
    // Leaves every rule set that holds it (each tells its host object), and
    // every running scene load.
    ~TemplateTovId() override;

    // ---- the template interface, in slot order
    // 1 against every other provider's template; among this kind the
    // identifiers, then the content names, then the category names, each
    // case-sensitive over the whole text. A name without text and an empty
    // one are the same name, as their stored forms are.
    int32_t compare(const TOVscatter::Template* other) const override;
    uint32_t getNumericId() override;
    void setNumericId(uint32_t id) override { numericId = id; }
    StringRef contentName() const override;
    StringRef categoryName() const override;
    StringRef typePrefix() const override;  // "TOV", single-byte
    // Only the plug-in's own rule sets count; any other is ignored.
    void addOwner(TOVscatter::RuleSet* owner) override;
    // May delete the template.
    void removeOwner(TOVscatter::RuleSet* owner) override;
    // Every rule set that holds the template drops it. When that leaves no
    // owner the template deletes itself, once, after the last rule set has
    // dropped it.
    void clearOwners() override;
    bool isUsable() const override { return true; }

    // ---- the plug-in template interface, in slot order
    // The name is unchanged for an encoding other than 1 and 2, or when
    // memory runs out.
    void setContentName(StringRef name) override;
    void setCategoryName(StringRef name) override;
    // Removing the last owner deletes the template, unless it is ending
    // already or is in the middle of clearOwners (which then deletes it).
    void updateOwner(TOVscatter::RuleSet* owner, bool added) override;
    // Null without a process-wide plug-in object or host API, or when the
    // host gives no instance.
    TOVapi::Instance* createHostInstance() override;
    // Unchanged when memory runs out.
    void setId(const TOVapi::ID& id) override;
    TOVapi::ID* getId() override { return &contentId; }

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "TemplateTovId"
    // Null when memory runs out.
    TOVapi::Param* clone() const override;
    bool readText(TOVapi::Creator* creator) override;  // false: no text form
    // Reads the stored form at the offset in the array's current form (the
    // stored type code is not looked at) and registers with a running scene
    // load. The bytes consumed; the array's code; -11 when entry 0 is not
    // an int or entry 1 not an identifier. A refused read changes nothing
    // and registers nothing. A name entry that is not a label leaves that
    // name empty.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // The type name only.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    // Gives a template without a numeric id a fresh one first.
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;  // 20006

    // ---- the back-links
    void removeFromRuleSet(TOVscatter::RuleSet* ruleSet) override;
    // Enters the rule set in both lists; false, with neither entry kept,
    // when one of them cannot be had.
    bool addRuleSet(TOVscatter::RuleSet* ruleSet) override;
    // May delete the template.
    void removeRuleSet(TOVscatter::RuleSet* ruleSet) override;

    // Takes the category name, the content name and the identifier from the
    // instance's "/metadata" list, each one that is there and of its kind;
    // the others stay as they were. Every object the host hands over is
    // deleted, whatever its kind.
    void readMetadata(TOVapi::Instance* instance);

    // The rule sets that own the template, in order of addition.
    const std::list<TOVscatter::RuleSet*>& owners() const { return ownerList; }

private:
    // detachFromAll, unless a walk over the back-links is running already:
    // a nested walk would erase the entry the outer one goes on from.
    void leaveRuleSets();

    TOVbase::IdString contentId;
    TLabel category;
    TLabel content;
    // Taken on first use, also by the const write.
    mutable uint32_t numericId = 0;
    bool beingDestroyed = false;
    std::list<TOVscatter::RuleSet*> ownerList;
    // While clearOwners walks the back-links the template must not delete
    // itself; the last owner's removal is noted and carried out afterwards.
    bool walking = false;
    bool deleteWhenWalked = false;
};
