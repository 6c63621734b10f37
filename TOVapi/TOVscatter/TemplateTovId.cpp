#include "TemplateTovId.h"

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>

#include "Memory.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "RuleSet.h"
#include "Swizeler.h"
#include "TOVsctInternal.h"
#include "TypesSCT.h"

namespace {

// Names without text and empty names store alike, so they are one name here
// too: a template read back from its stored form is equal to the one written.
int32_t compareNames(const TLabel& a, const TLabel& b) {
    if (a.length() == 0 && b.length() == 0) return 0;
    return TLabel::compare(TLabelArg(a), TLabelArg(b));
}

int32_t sign(int32_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

bool isOwnRuleSet(TOVscatter::RuleSet* ruleSet) { return dynamic_cast<::RuleSet*>(ruleSet) != nullptr; }

// One entry of the parameter-array form: its type code, its byte length and
// the item's own form.
int32_t entrySize(int32_t itemSize) { return 8 + itemSize; }

// What the host hands over is the library's to delete.
template <class T>
using Taken = std::unique_ptr<T>;

// The parameter at the name in the list, deleted here unless it is of the
// kind asked for, which then passes to the caller.
template <class T>
Taken<T> getAs(TOVapi::ParamList& list, const char* name) {
    const StringRef path(name);
    Taken<TOVapi::Param> got(list.get(&path));
    T* wanted = dynamic_cast<T*>(got.get());
    if (!wanted) return nullptr;
    got.release();
    return Taken<T>(wanted);
}

}  // namespace

TemplateTovId::TemplateTovId() {}

TemplateTovId::TemplateTovId(const TemplateTovId& other)
    : TOVscatter::TemplateTovId(),
      RuleSetMember(),
      contentId(other.contentId),
      category(other.category),
      content(other.content) {}

TemplateTovId::~TemplateTovId() {
    beingDestroyed = true;
    leaveRuleSets();
    // An entry added while the walk stood on the last one is not reached by
    // it; a second walk takes what is left.
    leaveRuleSets();
    // A resolver must not hand out, nor delete, a template that is gone:
    // it leaves every running load, also one whose end is resolving now.
    Swizeler::forget(static_cast<TOVscatter::Template*>(this));
}

// ---- the template interface

int32_t TemplateTovId::compare(const TOVscatter::Template* other) const {
    auto* same = dynamic_cast<const TemplateTovId*>(other);
    if (!same) return 1;
    if (int32_t c = contentId.compare(&same->contentId)) return sign(c);
    if (int32_t c = compareNames(content, same->content)) return sign(c);
    return sign(compareNames(category, same->category));
}

uint32_t TemplateTovId::getNumericId() {
    if (numericId == 0) TOVsctInternal::assignId(this);
    return numericId;
}

StringRef TemplateTovId::contentName() const {
    return StringRef(content.data(), static_cast<uint8_t>(content.encoding()));
}

StringRef TemplateTovId::categoryName() const {
    return StringRef(category.data(), static_cast<uint8_t>(category.encoding()));
}

StringRef TemplateTovId::typePrefix() const { return StringRef("TOV"); }

void TemplateTovId::addOwner(TOVscatter::RuleSet* owner) {
    if (isOwnRuleSet(owner)) addRuleSet(owner);
}

void TemplateTovId::removeOwner(TOVscatter::RuleSet* owner) {
    if (isOwnRuleSet(owner)) removeRuleSet(owner);
}

void TemplateTovId::clearOwners() {
    leaveRuleSets();
    if (!deleteWhenWalked || walking) return;
    deleteWhenWalked = false;
    if (ownerList.empty() && !beingDestroyed) delete this;
}

void TemplateTovId::leaveRuleSets() {
    if (walking) return;
    walking = true;
    detachFromAll();
    walking = false;
}

// ---- the plug-in template interface

void TemplateTovId::setContentName(StringRef name) { content.setRef(name); }

void TemplateTovId::setCategoryName(StringRef name) { category.setRef(name); }

void TemplateTovId::updateOwner(TOVscatter::RuleSet* owner, bool added) {
    auto at = std::find(ownerList.begin(), ownerList.end(), owner);
    if (added) {
        if (at != ownerList.end()) return;
        // Without memory the owner is not entered; addRuleSet sees that.
        try {
            ownerList.push_back(owner);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    if (at == ownerList.end()) return;
    ownerList.erase(at);
    if (!ownerList.empty() || beingDestroyed) return;
    if (walking) {
        deleteWhenWalked = true;
        return;
    }
    delete this;
}

TOVapi::Instance* TemplateTovId::createHostInstance() {
    TOVsctInternal* plugin = TOVsctInternal::singleton;
    TOVapi* api = plugin ? plugin->getApi() : nullptr;
    if (!api) return nullptr;
    Taken<TOVapi::BaseObject> made(api->createObject(13));
    auto* instance = dynamic_cast<TOVapi::Instance*>(made.get());
    if (!instance) return nullptr;
    instance->setContentId(&contentId);
    made.release();
    return instance;
}

void TemplateTovId::setId(const TOVapi::ID& id) {
    // Copied aside first, so that a copy that finds no memory loses nothing.
    TOVbase::IdString copy(id);
    if (copy.length() == id.length()) contentId.assignFrom(&copy);
}

// ---- the parameter contract

const TOVapi::TString& TemplateTovId::typeName() const {
    static const TLabelArg name("TemplateTovId");
    return name;
}

TOVapi::Param* TemplateTovId::clone() const {
    TemplateTovId* copy = TOV_NEW TemplateTovId(*this);
    if (!copy) return nullptr;
    // A copy that could not take every part is no copy.
    if (copy->compare(this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool TemplateTovId::readText(TOVapi::Creator*) { return false; }

int32_t TemplateTovId::read(std::istream& in, int32_t offset, int32_t) {
    TOVbase::ParamArray array;
    int32_t consumed = array.read(in, offset, TOVbase::ParamArray::arrayTypeCode);
    if (consumed < 0) return consumed;
    auto* storedId = dynamic_cast<const PrimParam<int>*>(array.get(0));
    auto* storedContentId = dynamic_cast<TOVbase::IdString*>(array.get(1));
    if (!storedId || !storedContentId) return TOVbase::malformedForm;

    numericId = static_cast<uint32_t>(storedId->get());
    TOVsctInternal::reserveLoadedId(numericId);
    // The array's own items are taken over: nothing is copied, so nothing
    // can fail from here on.
    contentId.assignFrom(storedContentId);
    auto takeName = [&](TLabel& name, int32_t index) {
        if (auto* stored = dynamic_cast<TLabel*>(array.get(index)))
            name.takeFrom(*stored);
        else
            name.free();
    };
    takeName(category, 2);
    takeName(content, 3);

    if (TOVsctInternal* plugin = TOVsctInternal::singleton) plugin->registerTemplate(this);
    return consumed;
}

std::ostream& TemplateTovId::print(std::ostream& out, int32_t, int32_t) const { return out << "TemplateTovId"; }

int32_t TemplateTovId::size() const {
    return 4 + entrySize(PrimParam<int>::width) + entrySize(contentId.size()) + entrySize(category.size()) +
           entrySize(content.size());
}

int32_t TemplateTovId::write(std::ostream& out, int32_t offset) const {
    if (numericId == 0) numericId = TOVsctInternal::nextId();
    PrimParam<int> storedId(static_cast<int32_t>(numericId));
    TOVbase::ParamArray array;
    // The entries borrow the values: only the entry table is allocated.
    if (!array.resize(4, 1, false)) return TOVbase::writeFailed;
    array.set(&storedId, 0);
    array.set(&contentId, 1);
    array.set(&category, 2);
    array.set(&content, 3);
    return array.write(out, offset);
}

int32_t TemplateTovId::typeCode() const { return TOVscatterCodes::templateTovId; }

// ---- the back-links

void TemplateTovId::removeFromRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (ruleSet) ruleSet->removeTemplate(this);
}

bool TemplateTovId::addRuleSet(TOVscatter::RuleSet* ruleSet) {
    if (!ruleSet) return false;
    const bool owned = std::find(ownerList.begin(), ownerList.end(), ruleSet) != ownerList.end();
    updateOwner(ruleSet, true);
    auto at = std::find(ownerList.begin(), ownerList.end(), ruleSet);
    if (at == ownerList.end()) return false;
    if (RuleSetMember::addRuleSet(ruleSet)) return true;
    // Undone here, not through updateOwner, which could delete the template.
    if (!owned) ownerList.erase(at);
    return false;
}

void TemplateTovId::removeRuleSet(TOVscatter::RuleSet* ruleSet) {
    RuleSetMember::removeRuleSet(ruleSet);
    updateOwner(ruleSet, false);
}

// ---- metadata

void TemplateTovId::readMetadata(TOVapi::Instance* instance) {
    if (!instance) return;
    Taken<TOVapi::ParamList> list(instance->getParamList());
    if (!list) return;
    Taken<TOVapi::ParamList> metadata = getAs<TOVapi::ParamList>(*list, "/metadata");
    if (!metadata) return;
    if (Taken<TOVapi::TString> name = getAs<TOVapi::TString>(*metadata, "categoryName")) category.takeFrom(name.get());
    if (Taken<TOVapi::TString> name = getAs<TOVapi::TString>(*metadata, "contentName")) content.takeFrom(name.get());
    if (Taken<TOVapi::ID> id = getAs<TOVapi::ID>(*metadata, "id")) setId(*id);
    // The metadata list goes before the instance's list, as the host expects.
    metadata.reset();
}
