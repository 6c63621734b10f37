#include "RuleSet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <ostream>
#include <utility>

#include "Attractor.h"
#include "Focus.h"
#include "InstanceTransform.h"
#include "Memory.h"
#include "ParamArray.h"
#include "ParamIO.h"
#include "Populator.h"
#include "PrimParam.h"
#include "Proxy.h"
#include "ProxyChoice.h"
#include "Repulsor.h"
#include "RuleSetMember.h"
#include "RuntimeRandom.h"
#include "Swizeler.h"
#include "TLabel.h"
#include "TransformMatrix.h"
#include "TypesSCT.h"

namespace {

// What a share counts for in the budget: a share that is not a number, or
// infinite, would make the sum meaningless, so it counts as nothing.
double finiteShare(double share) { return std::isfinite(share) ? share : 0.0; }

// Arrays of pointers handed to callers come straight from the allocate hook
// (no array cookie), so that a caller can give them back through the release
// hook as well as with delete[].
template <class T>
T** newArray(std::size_t count) {
    return static_cast<T**>(operator new[](count * sizeof(T*), TOV_SOURCE_NAME, __LINE__));
}

template <class T>
void releaseArray(T** array) {
    if (array) operator delete[](array);
}

bool isPluginTemplate(const TOVscatter::Template* content) {
    return dynamic_cast<const TOVscatter::TemplateTovId*>(content) != nullptr;
}

// The stored form's entries.
enum StoredEntry : int32_t {
    seedEntry,
    proxyEntry,  // then attractors, repulsors, foci
    shareEntry = 5,
    templateEntry,
    transformEntry,
    storedEntryCount
};
// Bytes of an entry inside an array (type code and length ahead of the item):
// an int, a (numeric id, share) pair, a (type, three values) quadruple.
constexpr int64_t storedIntEntry = 8 + 4;
constexpr int64_t storedPairEntry = 8 + 4 + storedIntEntry + 8 + 8;
constexpr int64_t storedQuadrupleEntry = 8 + 4 + storedIntEntry + 3 * (8 + 8);

// The item an entry owns, when it is of the class C.
template <class C>
C* ownedItem(const TOVbase::ParamArray& array, int32_t index) {
    return dynamic_cast<C*>(array.getOwned(index));
}

// A new array of n empty entries that own what they are given; null when
// memory runs out.
TOVbase::ParamArray* newList(int64_t n) {
    if (n > INT32_MAX) return nullptr;
    auto* list = TOV_NEW TOVbase::ParamArray();
    if (list && !list->resize(static_cast<int32_t>(n), 0, false)) {
        delete list;
        return nullptr;
    }
    return list;
}

// Adopts the value into the array's entry; false for a value memory ran out for.
template <class P>
bool put(TOVbase::ParamArray& array, int32_t index, P* value) {
    if (!value) return false;
    array.adopt(value, index);
    return true;
}

template <class T>
TOVbase::ParamArray* idList(const RuleSet::MemberTree<T>& tree) {
    TOVbase::ParamArray* list = newList(tree.count());
    if (!list) return nullptr;
    int32_t i = 0;
    for (auto* node = tree.first(); node; node = RuleSet::MemberTree<T>::successor(node), ++i)
        if (!put(*list, i, TOV_NEW PrimParam<int>(static_cast<int32_t>(node->item->getId())))) {
            delete list;
            return nullptr;
        }
    return list;
}

bool isLoadRunning() { return TOVsctInternal::singleton && TOVsctInternal::singleton->isLoading(); }

RuleSetMember* linksOf(TOVscatter::TemplateTovId* content) { return dynamic_cast<RuleSetMember*>(content); }

}  // namespace

template <class T>
int32_t RuleSet::compareById(const T* a, const T* b, void*) {
    // Every member was asked for its id before it was inserted, so this
    // reads ids, it does not hand them out.
    int32_t x = static_cast<int32_t>(const_cast<T*>(a)->getId());
    int32_t y = static_cast<int32_t>(const_cast<T*>(b)->getId());
    return x > y ? 1 : x < y ? -1 : 0;
}

template int32_t RuleSet::compareById<Proxy>(const Proxy*, const Proxy*, void*);
template int32_t RuleSet::compareById<Attractor>(const Attractor*, const Attractor*, void*);
template int32_t RuleSet::compareById<Repulsor>(const Repulsor*, const Repulsor*, void*);
template int32_t RuleSet::compareById<Focus>(const Focus*, const Focus*, void*);

int32_t RuleSet::compareTemplateEntries(const TemplateEntry* a, const TemplateEntry* b, void*) {
    if (a->content == b->content) return 0;
    // A plug-in template answers 1 against every other provider's, and the
    // other provider may answer 1 back: left to the two of them, the order
    // would depend on which one is asked, and the tree would lose entries.
    bool pluginA = isPluginTemplate(a->content);
    bool pluginB = isPluginTemplate(b->content);
    if (pluginA != pluginB) return pluginA ? 1 : -1;
    int32_t c = a->content->compare(b->content);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

RuleSet::RuleSet()
    : proxies(compareById<Proxy>, nullptr),
      attractors(compareById<Attractor>, nullptr),
      repulsors(compareById<Repulsor>, nullptr),
      focuses(compareById<Focus>, nullptr),
      templates(compareTemplateEntries, nullptr) {
    listEntry.join(this);
}

RuleSet::RuleSet(const RuleSet& other) : RuleSet() { copyFrom(other); }

RuleSet::~RuleSet() {
    Swizeler::forget(this);
    hostObject = nullptr;
    clearAll();
    listEntry.leave();
}

// ---- the parameter contract

const TOVapi::TString& RuleSet::typeName() const {
    static const TLabelArg name("RuleSet");
    return name;
}

TOVapi::Param* RuleSet::clone() const {
    RuleSet* copy = listedOrNone(TOV_NEW RuleSet(*this));
    if (!copy) return nullptr;
    // A copy that could take only part of the original is no copy.
    if (!copy->sameContentsAs(*this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool RuleSet::readText(TOVapi::Creator*) { return false; }

int32_t RuleSet::read(std::istream& in, int32_t offset, int32_t) {
    // The array in its current form, whatever code the host passes.
    TOVbase::ParamArray array;
    int32_t consumed = array.read(in, offset, TOVbase::ParamArray::arrayTypeCode);
    if (consumed < 0) return consumed;
    int32_t taken = fromParamArray(array);
    if (taken < 0) return taken;
    if (TOVsctInternal* plugin = TOVsctInternal::singleton) plugin->registerRuleSet(this);
    return consumed;
}

std::ostream& RuleSet::print(std::ostream& out, int32_t, int32_t) const { return out << "RuleSet"; }

// Counted from the layout of the eight entries rather than from a built
// array: the same number, without an allocation per member.
int32_t RuleSet::size() const {
    auto entry = [](int64_t itemBytes) { return 8 + itemBytes; };
    auto idList = [&](int64_t n) { return entry(4 + n * storedIntEntry); };
    int64_t total = 4 + entry(4);
    total += idList(proxies.count()) + idList(attractors.count()) + idList(repulsors.count()) + idList(focuses.count());
    int64_t carriedBytes = 4;
    for (TemplateTree::Node* node = templates.first(); node; node = TemplateTree::successor(node)) {
        TOVscatter::Template* content = node->item->content;
        content->getNumericId();
        if (auto* own = dynamic_cast<TOVscatter::TemplateTovId*>(content)) {
            const TOVapi::Param& form = *own;
            int32_t n = form.size();
            if (n < 0) return n;
            carriedBytes += entry(n);
        }
    }
    total += entry(4 + int64_t(templates.count()) * storedPairEntry) + entry(carriedBytes);
    total += entry(4 + int64_t(transformCount) * storedQuadrupleEntry);
    return total > INT32_MAX ? TOVbase::writeFailed : static_cast<int32_t>(total);
}

int32_t RuleSet::write(std::ostream& out, int32_t offset) const {
    TOVbase::ParamArray array;
    if (!getParams(array)) return TOVbase::writeFailed;
    return array.write(out, offset);
}

int32_t RuleSet::typeCode() const { return TOVscatterCodes::ruleSet; }

// ---- members

template <class T>
bool RuleSet::holdsByLink(T* member) const {
    // Every held member lists the rule set and no other object does, so the
    // back-link list (a few entries) answers before the tree is searched.
    const auto& links = static_cast<const RuleSetMember*>(member)->ruleSets();
    const TOVscatter::RuleSet* self = this;
    return std::find(links.begin(), links.end(), self) != links.end();
}

template <class T>
typename RuleSet::MemberTree<T>::Node* RuleSet::nodeOf(const MemberTree<T>& tree, const T* member) {
    typename MemberTree<T>::Node* node;
    if (tree.locate(member, false, &node) == 0 && node->item == member) return node;
    // The member's id changed while it was held (or it is leaving right
    // now): look for it by address.
    for (node = tree.first(); node; node = MemberTree<T>::successor(node))
        if (node->item == member) return node;
    return nullptr;
}

template <class T, class I>
void RuleSet::addMember(MemberTree<T>& tree, I* given, Notice<I> added) {
    T* member = dynamic_cast<T*>(given);
    if (!member) return;
    member->getId();
    if (holdsByLink(member) || tree.contains(member)) return;
    using Node = typename MemberTree<T>::Node;
    Node* node = TOV_NEW Node;
    if (!node) return;
    node->item = member;
    // A member that cannot link back is not kept: its end would leave the
    // rule set holding freed memory.
    if (!member->addRuleSet(this)) {
        delete node;
        return;
    }
    if (!tree.insert(member, node, true, nullptr, nullptr, nullptr)) {
        member->removeRuleSet(this);
        delete node;
        return;
    }
    if (hostObject) (hostObject->*added)(member);
}

template <class T, class I>
void RuleSet::removeMember(MemberTree<T>& tree, I* given, Notice<I> removed) {
    T* member = dynamic_cast<T*>(given);
    // Only that very object: another one with an equal id is not held.
    if (!member || !holdsByLink(member)) return;
    typename MemberTree<T>::Node* node = nodeOf(tree, member);
    if (!node) return;
    typename MemberTree<T>::Node standIn;
    tree.removeNode(node, &standIn);
    delete node;
    if (hostObject) (hostObject->*removed)(member);
    member->removeRuleSet(this);
}

template <class T, class I>
bool RuleSet::hasMember(const MemberTree<T>& tree, I* given) const {
    T* member = dynamic_cast<T*>(given);
    return member && holdsByLink(member) && nodeOf(tree, member);
}

template <class T, class I>
void RuleSet::clearMembers(MemberTree<T>& tree, Notice<I> removed) {
    // The set is empty before anyone hears of a member leaving it.
    MemberTree<T> leaving(compareById<T>, nullptr);
    leaving.swap(tree);
    RBTreeIterator<T, Borrowed<T>> at(&leaving, 3);
    for (at.reset(); at.node(); at.next(false)) {
        T* member = at.item();
        member->removeRuleSet(this);
        if (hostObject) (hostObject->*removed)(member);
    }
    leaving.clear(false);
}

// The held members (only those whose host object is valid, when asked) in
// ascending id order, as many as there is room for; their number.
template <class T, class I>
int32_t RuleSet::gatherMembers(const MemberTree<T>& tree, I** array, uint32_t room, bool validOnly) {
    uint32_t taken = 0;
    for (auto* node = tree.first(); node && taken < room; node = MemberTree<T>::successor(node)) {
        T* member = node->item;
        if (validOnly) {
            auto* host = member->getHostObject();
            if (!host || !host->isValid()) continue;
        }
        array[taken++] = member;
    }
    return static_cast<int32_t>(taken);
}

template <class T, class I>
I** RuleSet::listMembers(const MemberTree<T>& tree, int32_t* count, bool validOnly, bool* ranOut) const {
    if (count) *count = 0;
    uint32_t held = tree.count();
    if (held == 0 || held > uint32_t(INT32_MAX)) return nullptr;
    I** array = newArray<I>(held);
    if (!array) {
        if (ranOut) *ranOut = true;
        return nullptr;
    }
    const int32_t taken = gatherMembers<T, I>(tree, array, held, validOnly);
    if (taken == 0) {
        releaseArray(array);
        return nullptr;
    }
    if (count) *count = taken;
    return array;
}

void RuleSet::addAttractor(TOVscatter::Attractor* a) { addMember(attractors, a, &RuleSetHostObject::attractorAdded); }
void RuleSet::removeAttractor(TOVscatter::Attractor* a) {
    removeMember(attractors, a, &RuleSetHostObject::attractorRemoved);
}
bool RuleSet::hasAttractor(TOVscatter::Attractor* a) const { return hasMember(attractors, a); }
TOVscatter::Attractor** RuleSet::getAttractors(int32_t* count) const {
    return listMembers<Attractor, TOVscatter::Attractor>(attractors, count, false, nullptr);
}
void RuleSet::clearAttractors() {
    clearMembers<Attractor, TOVscatter::Attractor>(attractors, &RuleSetHostObject::attractorRemoved);
}

void RuleSet::addFocus(TOVscatter::Focus* f) { addMember(focuses, f, &RuleSetHostObject::focusAdded); }
void RuleSet::removeFocus(TOVscatter::Focus* f) { removeMember(focuses, f, &RuleSetHostObject::focusRemoved); }
bool RuleSet::hasFocus(TOVscatter::Focus* f) const { return hasMember(focuses, f); }
TOVscatter::Focus** RuleSet::getFocuses(int32_t* count) const {
    return listMembers<Focus, TOVscatter::Focus>(focuses, count, false, nullptr);
}
void RuleSet::clearFocuses() { clearMembers<Focus, TOVscatter::Focus>(focuses, &RuleSetHostObject::focusRemoved); }

void RuleSet::addProxy(TOVscatter::Proxy* p) { addMember(proxies, p, &RuleSetHostObject::proxyAdded); }
void RuleSet::removeProxy(TOVscatter::Proxy* p) { removeMember(proxies, p, &RuleSetHostObject::proxyRemoved); }
bool RuleSet::hasProxy(TOVscatter::Proxy* p) const { return hasMember(proxies, p); }
TOVscatter::Proxy** RuleSet::getProxies(int32_t* count) const {
    return listMembers<Proxy, TOVscatter::Proxy>(proxies, count, false, nullptr);
}
void RuleSet::clearProxies() { clearMembers<Proxy, TOVscatter::Proxy>(proxies, &RuleSetHostObject::proxyRemoved); }

void RuleSet::addRepulsor(TOVscatter::Repulsor* r) { addMember(repulsors, r, &RuleSetHostObject::repulsorAdded); }
void RuleSet::removeRepulsor(TOVscatter::Repulsor* r) {
    removeMember(repulsors, r, &RuleSetHostObject::repulsorRemoved);
}
bool RuleSet::hasRepulsor(TOVscatter::Repulsor* r) const { return hasMember(repulsors, r); }
TOVscatter::Repulsor** RuleSet::getRepulsors(int32_t* count) const {
    return listMembers<Repulsor, TOVscatter::Repulsor>(repulsors, count, false, nullptr);
}
void RuleSet::clearRepulsors() {
    clearMembers<Repulsor, TOVscatter::Repulsor>(repulsors, &RuleSetHostObject::repulsorRemoved);
}

void RuleSet::selectAllProxies() { replaceProxies(false); }
void RuleSet::useSceneSelection() { replaceProxies(true); }

// The new set is made ready (who qualifies, a tree node and a back-link
// entry for each) before the old one goes, so that without memory the old
// set stays and nothing is reported. Then, as a clear followed by an add of
// each qualifying proxy in the plug-in object's list order: the removed
// notifications, then an added notification per proxy in list order; of
// proxies with equal ids the first in the list is taken.
void RuleSet::replaceProxies(bool selectedOnly) {
    TOVsctInternal* plugin = TOVsctInternal::singleton;
    if (!plugin) {
        clearProxies();
        return;
    }
    using Node = MemberTree<Proxy>::Node;
    struct Candidate {
        int32_t id;
        std::size_t position;
        Proxy* proxy;
        Node* node;
    };
    const std::list<Proxy*>& live = plugin->proxies();
    Candidate* found = nullptr;
    if (!live.empty()) {
        found = TOV_NEW Candidate[live.size()];
        if (!found) return;
    }
    std::size_t qualified = 0;
    for (Proxy* proxy : live) {
        ProxyHostObject* host = proxy->getHostObject();
        if (!host || !host->isValid()) continue;
        if (selectedOnly && !host->isSelected()) continue;
        found[qualified] = Candidate{static_cast<int32_t>(proxy->getId()), qualified, proxy, nullptr};
        ++qualified;
    }

    // Of equal ids the first in list order stays; then back to list order.
    std::sort(found, found + qualified, [](const Candidate& a, const Candidate& b) {
        return a.id != b.id ? a.id < b.id : a.position < b.position;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < qualified; ++i)
        if (i == 0 || found[i].id != found[i - 1].id) found[kept++] = found[i];
    std::sort(found, found + kept, [](const Candidate& a, const Candidate& b) { return a.position < b.position; });

    RuleSetMember::Reserve entries;
    bool ready = RuleSetMember::reserveEntries(entries, kept);
    for (std::size_t i = 0; ready && i < kept; ++i) {
        found[i].node = TOV_NEW Node;
        ready = found[i].node != nullptr;
    }
    if (!ready) {
        for (std::size_t i = 0; i < kept; ++i) delete found[i].node;
        delete[] found;
        return;
    }

    clearProxies();
    for (std::size_t i = 0; i < kept; ++i) {
        Proxy* proxy = found[i].proxy;
        Node* node = found[i].node;
        node->item = proxy;
        if (!proxies.insert(proxy, node, true, nullptr, nullptr, nullptr)) {
            delete node;
            continue;
        }
        proxy->addRuleSetFrom(this, entries);
        if (hostObject) hostObject->proxyAdded(proxy);
    }
    delete[] found;
}

TOVscatter::Proxy** RuleSet::collectProxies(int32_t* count, bool* ranOut) const {
    return listMembers<Proxy, TOVscatter::Proxy>(proxies, count, true, ranOut);
}
TOVscatter::Attractor** RuleSet::collectAttractors(int32_t* count, bool* ranOut) const {
    return listMembers<Attractor, TOVscatter::Attractor>(attractors, count, true, ranOut);
}
TOVscatter::Repulsor** RuleSet::collectRepulsors(int32_t* count, bool* ranOut) const {
    return listMembers<Repulsor, TOVscatter::Repulsor>(repulsors, count, true, ranOut);
}
TOVscatter::Focus** RuleSet::collectFocuses(int32_t* count, bool* ranOut) const {
    return listMembers<Focus, TOVscatter::Focus>(focuses, count, true, ranOut);
}

// ---- host object, progress, seed

void RuleSet::setHostObject(RuleSetHostObject* host) {
    RuleSetHostObject* old = hostObject;
    hostObject = host;
    if (host && host != old) host->attach(this);
}

void RuleSet::setProgressCallback(ProgressCallback* callback, bool enable) {
    progressCallback = enable ? callback : nullptr;
}

void RuleSet::setSeed(uint32_t newSeed) {
    if (newSeed == seed) return;
    uint32_t old = seed;
    seed = newSeed;
    if (hostObject) hostObject->seedChanged(old, newSeed);
}

// ---- populate and depopulate

namespace {

// A collected array, released when it goes.
template <class T>
struct Collected {
    T** items = nullptr;
    int32_t count = 0;
    Collected() = default;
    Collected(const Collected&) = delete;
    Collected& operator=(const Collected&) = delete;
    ~Collected() { releaseArray(items); }
};

}  // namespace

void RuleSet::populate() {
    const uint32_t s0 = seed ^ 0xCCFFEEu;
    TOVbase::RuntimeRandom random(s0);
    Collected<TOVscatter::Proxy> valid;
    valid.items = collectProxies(&valid.count);
    if (valid.count == 0) return;
    // A guide or template left out for want of memory would give another
    // result, reported as done: any collection that runs out stops it all.
    bool ranOut = false;
    Collected<TOVscatter::Attractor> attracting;
    attracting.items = collectAttractors(&attracting.count, &ranOut);
    Collected<TOVscatter::Repulsor> repelling;
    repelling.items = collectRepulsors(&repelling.count, &ranOut);
    Collected<TOVscatter::Focus> facing;
    facing.items = collectFocuses(&facing.count, &ranOut);
    Collected<TOVscatter::Template> contents;
    double* shares = nullptr;
    templateWeights(&contents.items, &shares, &contents.count, &ranOut);
    // The depopulate that runs first gathers its proxies into this, had now:
    // once populateBegin is told, nothing may run out.
    Collected<TOVscatter::Proxy> depopulating;
    const uint32_t held = proxies.count();
    depopulating.items = newArray<TOVscatter::Proxy>(held);
    if (!depopulating.items) ranOut = true;
    // The transform list as it stands now: a host that changed it from a
    // progress report would otherwise pull the entries away.
    TransformEntry* list =
        transformCount > 0 ? new (TOV_SOURCE_NAME, __LINE__) TransformEntry[transformCount] : nullptr;
    TransformEntry** steps = transformCount > 0 ? newArray<TransformEntry>(transformCount) : nullptr;
    const int32_t stepCount = list && steps ? transformCount : 0;
    for (int32_t i = 0; i < stepCount; ++i) {
        list[i] = *transforms[i];
        steps[i] = &list[i];
    }

    Populator::Scene scene;
    scene.proxies = valid.items;
    scene.proxyCount = valid.count;
    scene.attractors = attracting.items;
    scene.attractorCount = attracting.count;
    scene.repulsors = repelling.items;
    scene.repulsorCount = repelling.count;
    scene.focuses = facing.items;
    scene.focusCount = facing.count;
    scene.percentSum = percentSum;
    scene.templates = contents.items;
    scene.shares = shares;
    scene.templateCount = contents.count;
    scene.steps = steps;
    scene.stepCount = stepCount;
    scene.progress = &progressCallback;
    Populator populator;
    // Everything that can run out is had before anyone is told anything.
    if (!ranOut && stepCount == transformCount && populator.reserve(scene)) {
        const int32_t n = valid.count;
        if (hostObject) hostObject->populateBegin();
        depopulateInto(true, depopulating.items, held);
        const TLabelArg label("Populating");
        if (progressCallback) progressCallback->progress(0, n, 0, label);
        populator.run(scene, random, s0);
        if (hostObject) hostObject->populateEnd();
        if (progressCallback) progressCallback->progress(2, n, 0, label);
    }
    delete[] list;
    releaseArray(steps);
    if (shares) operator delete[](shares);
}

void RuleSet::depopulate(bool flag) { depopulateInto(flag, nullptr, 0); }

// The valid proxies are gathered into the room given (roomSize entries),
// or into an array made here when there is none.
void RuleSet::depopulateInto(bool flag, TOVscatter::Proxy** room, uint32_t roomSize) {
    if (!TOVsctInternal::singleton) return;
    Collected<TOVscatter::Proxy> own;
    TOVscatter::Proxy** valid = room;
    int32_t n = 0;
    if (room) {
        n = gatherMembers<Proxy, TOVscatter::Proxy>(proxies, room, roomSize, true);
    } else {
        own.items = collectProxies(&own.count);
        valid = own.items;
        n = own.count;
    }
    if (n == 0) return;
    if (hostObject) hostObject->depopulateBegin();
    const TLabelArg label("Depopulating");
    if (progressCallback) progressCallback->progress(0, n, 0, label);
    // The plug-in object clears a copy; without memory for one, the
    // collected array itself serves, which holds the same proxies.
    TOVscatter::Proxy** copy = newArray<TOVscatter::Proxy>(n);
    for (int32_t i = 0; i < n; ++i) {
        if (copy) copy[i] = valid[i];
        if (progressCallback) progressCallback->progress(1, n, i, label);
    }
    if (TOVsctInternal* plugin = TOVsctInternal::singleton) plugin->depopulate(copy ? copy : valid, n, flag);
    releaseArray(copy);
    releaseArray(own.items);
    own.items = nullptr;
    if (hostObject) hostObject->depopulateEnd();
    if (progressCallback) progressCallback->progress(2, n, 0, label);
}

int32_t RuleSet::chooseProxies(TOVbase::RuntimeRandom& random, TOVscatter::Proxy* const* proxyArray, int32_t count,
                               uint8_t* flags) const {
    if (count <= 0) return 0;
    bool ranOut = false;
    Collected<TOVscatter::Attractor> attracting;
    attracting.items = collectAttractors(&attracting.count, &ranOut);
    Collected<TOVscatter::Repulsor> repelling;
    repelling.items = collectRepulsors(&repelling.count, &ranOut);
    ProxyChoice choice;
    if (ranOut || !choice.reserve(count, attracting.count + repelling.count)) {
        for (int32_t i = 0; i < count; ++i) flags[i] = 1;
        return count;
    }
    choice.readScene(proxyArray, count, attracting.items, attracting.count, repelling.items, repelling.count);
    return choice.choose(random, percentSum, flags);
}

void RuleSet::randomTransform(TOVbase::RuntimeRandom& random, TOVscatter::Proxy* proxy,
                              TOVbase::TransformMatrix& matrix, double& scale) const {
    matrix.identity();
    scale = 1.0;
    bool ranOut = false;
    Collected<TOVscatter::Focus> facing;
    facing.items = collectFocuses(&facing.count, &ranOut);
    InstanceTransform transform;
    if (ranOut || !transform.reserve(facing.count)) return;
    transform.readFoci(facing.items, facing.count);
    ProxyHostObject* host = proxy ? proxy->getHostObject() : nullptr;
    transform.build(random, host, pointOf(host), transforms, transformCount, matrix, scale);
}

void RuleSet::templateWeights(TOVscatter::Template*** contents, double** weights, int32_t* count, bool* ranOut) const {
    if (contents) *contents = nullptr;
    if (weights) *weights = nullptr;
    if (count) *count = 0;
    if (!contents || !weights || !count) return;
    int32_t n = 0;
    TemplateEntry** entries = collectTemplateEntries(&n, ranOut);
    if (!entries) return;
    TOVscatter::Template** held = newArray<TOVscatter::Template>(n);
    auto* shares = static_cast<double*>(operator new[](std::size_t(n) * sizeof(double), TOV_SOURCE_NAME, __LINE__));
    if (held && shares) {
        for (int32_t i = 0; i < n; ++i) {
            held[i] = entries[i]->content;
            shares[i] = entries[i]->percent;
        }
        *contents = held;
        *weights = shares;
        *count = n;
    } else {
        releaseArray(held);
        if (shares) operator delete[](shares);
        if (ranOut) *ranOut = true;
    }
    releaseArray(entries);
}

// ---- templates

RuleSet::TemplateTree::Node* RuleSet::templateNode(TOVscatter::Template* content) const {
    if (!content) return nullptr;
    TemplateEntry key{content, 0.0};
    TemplateTree::Node* node;
    return templates.locate(&key, false, &node) == 0 ? node : nullptr;
}

// Inserts the entry and links a plug-in template back; false, with nothing
// kept, when memory runs out or the template is held already.
bool RuleSet::holdTemplate(TOVscatter::Template* content, double share) {
    TemplateEntry* entry = TOV_NEW TemplateEntry{content, share};
    if (!entry) return false;
    RBTreeIterator<TemplateEntry> at;
    if (!templates.add(entry, true, true, nullptr, nullptr, &at)) return false;
    auto* links = dynamic_cast<RuleSetMember*>(content);
    if (links && !links->addRuleSet(this)) {
        TemplateTree::Node* node = at.node();
        TemplateTree::Node standIn;
        templates.removeNode(node, &standIn);
        delete entry;
        delete node;
        return false;
    }
    return true;
}

// The sum is taken afresh in template order after every change, so that it
// depends only on the entries held, not on the history of changes that led
// to them (a rule set read back from a scene populates as the one written),
// and rounding cannot carry it past 1.
void RuleSet::updatePercentSum() {
    double sum = 0.0;
    for (TemplateTree::Node* node = templates.first(); node; node = TemplateTree::successor(node))
        sum += node->item->percent;
    percentSum = templates.count() == 0 ? 0.0 : std::min(std::max(sum, 0.0), 1.0);
}

bool RuleSet::addTemplate(TOVscatter::Template* content, double share) {
    if (!content || templateNode(content)) return false;
    double given = std::max(std::min(finiteShare(share), 1.0 - percentSum), 0.0);
    if (!holdTemplate(content, given)) return false;
    updatePercentSum();
    if (hostObject) hostObject->templateAdded(content, given);
    if (!dynamic_cast<RuleSetMember*>(content)) content->addOwner(this);
    return true;
}

void RuleSet::removeTemplate(TOVscatter::Template* content) {
    TemplateTree::Node* node = templateNode(content);
    // A plug-in template that lists this rule set is held as that very
    // object: when its identifier or names changed while it was held, the
    // order no longer finds it (or finds an equal one), and it must still
    // leave when it is removed or destroyed.
    auto* links = dynamic_cast<RuleSetMember*>(content);
    if (links && (!node || node->item->content != content) && holdsByLink(links)) {
        node = templates.first();
        while (node && node->item->content != content) node = TemplateTree::successor(node);
    }
    if (!node) return;
    // What the calls below need is taken before the entry goes.
    TemplateEntry* entry = node->item;
    TOVscatter::Template* held = entry->content;
    double share = entry->percent;
    TemplateTree::Node standIn;
    templates.removeNode(node, &standIn);
    delete entry;
    delete node;
    updatePercentSum();
    if (hostObject) hostObject->templateRemoved(held, share);
    held->removeOwner(this);
}

bool RuleSet::hasTemplate(TOVscatter::Template* content) const { return templateNode(content) != nullptr; }

TOVscatter::Template** RuleSet::getTemplates(int32_t* count) const {
    if (count) *count = 0;
    uint32_t held = templates.count();
    if (held == 0 || held > uint32_t(INT32_MAX)) return nullptr;
    TOVscatter::Template** array = newArray<TOVscatter::Template>(held);
    if (!array) return nullptr;
    int32_t taken = 0;
    for (TemplateTree::Node* node = templates.first(); node; node = TemplateTree::successor(node))
        array[taken++] = node->item->content;
    if (count) *count = taken;
    return array;
}

int32_t RuleSet::getTemplateCount() const { return static_cast<int32_t>(templates.count()); }

void RuleSet::clearTemplates() {
    // Emptied first: a template may delete itself in removeOwner, and
    // nothing must compare against it afterwards.
    TemplateTree leaving(compareTemplateEntries, nullptr);
    leaving.swap(templates);
    percentSum = 0.0;
    RBTreeIterator<TemplateEntry> at(&leaving, 3);
    for (at.reset(); at.node(); at.next(false)) {
        TemplateEntry* entry = at.item();
        if (hostObject) hostObject->templateRemoved(entry->content, entry->percent);
        entry->content->removeOwner(this);
    }
    leaving.clear(true);
}

double RuleSet::getTemplatePercent(TOVscatter::Template* content) const {
    TemplateTree::Node* node = templateNode(content);
    return node ? node->item->percent : 0.0;
}

void RuleSet::setTemplatePercent(TOVscatter::Template* content, double share) {
    TemplateTree::Node* node = templateNode(content);
    if (!node) return;
    TemplateEntry* entry = node->item;
    double old = entry->percent;
    double wanted = std::max(finiteShare(share), 0.0);
    // A rise can use only what is left; a fall is never limited.
    double left = 1.0 - percentSum;
    double stored = wanted - old > left ? old + left : wanted;
    entry->percent = std::min(std::max(stored, 0.0), 1.0);
    updatePercentSum();
    if (hostObject) hostObject->templatePercentChanged(entry->content, old, entry->percent);
}

RuleSet::TemplateEntry** RuleSet::collectTemplateEntries(int32_t* count, bool* ranOut) const {
    if (count) *count = 0;
    uint32_t held = templates.count();
    if (held == 0 || held > uint32_t(INT32_MAX)) return nullptr;
    TemplateEntry** array = newArray<TemplateEntry>(held);
    if (!array) {
        if (ranOut) *ranOut = true;
        return nullptr;
    }
    int32_t taken = 0;
    for (TemplateTree::Node* node = templates.first(); node; node = TemplateTree::successor(node))
        if (node->item->content->isUsable()) array[taken++] = node->item;
    if (taken == 0) {
        releaseArray(array);
        return nullptr;
    }
    if (count) *count = taken;
    return array;
}

// ---- transforms

int32_t RuleSet::insertTransform(int32_t index, int32_t type, double value1, double value2, double value3) {
    if (index < 0 || index > transformCount) index = transformCount;
    if (transformCount == INT32_MAX) return -1;
    TransformEntry* entry = TOV_NEW TransformEntry{type, value1, value2, value3};
    if (!entry) return -1;
    TransformEntry** grown = newArray<TransformEntry>(std::size_t(transformCount) + 1);
    if (!grown) {
        delete entry;
        return -1;
    }
    for (int32_t i = 0; i < index; ++i) grown[i] = transforms[i];
    grown[index] = entry;
    for (int32_t i = index; i < transformCount; ++i) grown[i + 1] = transforms[i];
    releaseArray(transforms);
    transforms = grown;
    ++transformCount;
    if (hostObject) hostObject->transformInserted(index, type, value1, value2, value3);
    return index;
}

void RuleSet::getTransform(int32_t index, int32_t* type, double* value1, double* value2, double* value3) const {
    bool held = index >= 0 && index < transformCount;
    const TransformEntry none;
    const TransformEntry& entry = held ? *transforms[index] : none;
    if (type) *type = entry.type;
    if (value1) *value1 = entry.value1;
    if (value2) *value2 = entry.value2;
    if (value3) *value3 = entry.value3;
}

void RuleSet::swapTransforms(int32_t i, int32_t j) {
    if (i == j || i < 0 || j < 0 || i >= transformCount || j >= transformCount) return;
    std::swap(transforms[i], transforms[j]);
    if (hostObject) hostObject->transformsSwapped(i, j);
}

void RuleSet::removeTransform(int32_t index) {
    if (index < 0 || index >= transformCount) return;
    // The list is whole and counted again before the host hears of the
    // removal; only the removed entry lives on until the call returns. The
    // entries move down in place, which needs no memory.
    TransformEntry* removed = transforms[index];
    for (int32_t i = index; i + 1 < transformCount; ++i) transforms[i] = transforms[i + 1];
    --transformCount;
    transforms[transformCount] = nullptr;
    if (transformCount == 0) {
        releaseArray(transforms);
        transforms = nullptr;
    }
    if (hostObject)
        hostObject->transformRemoved(index, removed->type, removed->value1, removed->value2, removed->value3);
    delete removed;
}

void RuleSet::setTransform(int32_t index, int32_t type, double value1, double value2, double value3) {
    if (index < 0 || index >= transformCount) return;
    TransformEntry* entry = transforms[index];
    TransformEntry old = *entry;
    *entry = TransformEntry{type, value1, value2, value3};
    if (hostObject)
        hostObject->transformChanged(index, old.type, old.value1, old.value2, old.value3, type, value1, value2, value3);
}

void RuleSet::releaseTransforms() {
    for (int32_t i = 0; i < transformCount; ++i) delete transforms[i];
    releaseArray(transforms);
    transforms = nullptr;
    transformCount = 0;
}

// ---- whole rule set

void RuleSet::clearAll() {
    freePending();
    clearProxies();
    clearAttractors();
    clearRepulsors();
    clearFocuses();
    clearTemplates();
    releaseTransforms();
}

bool RuleSet::copyFrom(const RuleSet& other) {
    if (!copyPending(other)) return false;
    seed = other.seed;
    // The copy has no host object yet: the adds report nothing.
    for (auto* n = other.proxies.first(); n; n = MemberTree<Proxy>::successor(n)) addProxy(n->item);
    for (auto* n = other.attractors.first(); n; n = MemberTree<Attractor>::successor(n)) addAttractor(n->item);
    for (auto* n = other.repulsors.first(); n; n = MemberTree<Repulsor>::successor(n)) addRepulsor(n->item);
    for (auto* n = other.focuses.first(); n; n = MemberTree<Focus>::successor(n)) addFocus(n->item);
    for (auto* n = other.templates.first(); n; n = TemplateTree::successor(n)) {
        TOVscatter::Template* content = n->item->content;
        // The shares as they are: through addTemplate's budget rounding
        // could cut the last one.
        if (!holdTemplate(content, n->item->percent)) return false;
        if (!dynamic_cast<RuleSetMember*>(content)) content->addOwner(this);
    }
    percentSum = other.percentSum;
    if (other.transformCount > 0) {
        TransformEntry** copied = newArray<TransformEntry>(std::size_t(other.transformCount));
        if (!copied) return false;
        for (int32_t i = 0; i < other.transformCount; ++i) {
            copied[i] = TOV_NEW TransformEntry(*other.transforms[i]);
            if (!copied[i]) {
                for (int32_t k = 0; k < i; ++k) delete copied[k];
                releaseArray(copied);
                return false;
            }
        }
        transforms = copied;
        transformCount = other.transformCount;
    }
    return true;
}

bool RuleSet::copyPending(const RuleSet& other) {
    if (!other.pendingIds) return true;
    using IdArray = int32_t*;
    IdArray* ids = TOV_NEW IdArray[pendingKinds]{};
    int32_t* counts = TOV_NEW int32_t[pendingKinds]{};
    int32_t templateCount = other.pendingCounts ? other.pendingCounts[pendingTemplates] : 0;
    double* percents = nullptr;
    bool made = ids && counts;
    if (made && other.pendingPercents && templateCount > 0) {
        percents = TOV_NEW double[templateCount];
        made = percents != nullptr;
        if (made) std::copy(other.pendingPercents, other.pendingPercents + templateCount, percents);
    }
    for (int32_t k = 0; made && k < pendingKinds; ++k) {
        int32_t n = other.pendingCounts ? other.pendingCounts[k] : 0;
        counts[k] = n;
        if (n <= 0 || !other.pendingIds[k]) continue;
        ids[k] = TOV_NEW int32_t[n];
        made = ids[k] != nullptr;
        if (made) std::copy(other.pendingIds[k], other.pendingIds[k] + n, ids[k]);
    }
    if (!made) {
        if (ids)
            for (int32_t k = 0; k < pendingKinds; ++k) delete[] ids[k];
        delete[] ids;
        delete[] counts;
        delete[] percents;
        return false;
    }
    freePending();
    pendingIds = ids;
    pendingCounts = counts;
    pendingPercents = percents;
    return true;
}

bool RuleSet::sameContentsAs(const RuleSet& other) const {
    return proxies.count() == other.proxies.count() && attractors.count() == other.attractors.count() &&
           repulsors.count() == other.repulsors.count() && focuses.count() == other.focuses.count() &&
           templates.count() == other.templates.count() && transformCount == other.transformCount &&
           hasPending() == other.hasPending();
}

// ---- stored form

bool RuleSet::getParams(TOVbase::ParamArray& array) const {
    if (!array.resize(storedEntryCount, 0, false)) return false;
    if (!put(array, seedEntry, TOV_NEW PrimParam<int>(static_cast<int32_t>(seed)))) return false;
    if (!put(array, proxyEntry, idList(proxies)) || !put(array, proxyEntry + 1, idList(attractors)) ||
        !put(array, proxyEntry + 2, idList(repulsors)) || !put(array, proxyEntry + 3, idList(focuses)))
        return false;

    TOVbase::ParamArray* shares = newList(templates.count());
    if (!put(array, shareEntry, shares)) return false;
    int32_t own = 0, i = 0;
    for (TemplateTree::Node* node = templates.first(); node; node = TemplateTree::successor(node), ++i) {
        TemplateEntry* held = node->item;
        TOVbase::ParamArray* pair = newList(2);
        if (!put(*shares, i, pair)) return false;
        if (!put(*pair, 0, TOV_NEW PrimParam<int>(static_cast<int32_t>(held->content->getNumericId()))) ||
            !put(*pair, 1, TOV_NEW PrimParam<double>(held->percent)))
            return false;
        if (isPluginTemplate(held->content)) ++own;
    }

    // The plug-in's templates write their own forms; the entries borrow them.
    TOVbase::ParamArray* forms = newList(own);
    if (!put(array, templateEntry, forms)) return false;
    i = 0;
    for (TemplateTree::Node* node = templates.first(); node; node = TemplateTree::successor(node))
        if (auto* content = dynamic_cast<TOVscatter::TemplateTovId*>(node->item->content))
            forms->adopt(static_cast<TOVapi::Param*>(content), i++, 1);

    TOVbase::ParamArray* list = newList(transformCount);
    if (!put(array, transformEntry, list)) return false;
    for (int32_t t = 0; t < transformCount; ++t) {
        const TransformEntry& entry = *transforms[t];
        TOVbase::ParamArray* quadruple = newList(4);
        if (!put(*list, t, quadruple)) return false;
        if (!put(*quadruple, 0, TOV_NEW PrimParam<int>(entry.type)) ||
            !put(*quadruple, 1, TOV_NEW PrimParam<double>(entry.value1)) ||
            !put(*quadruple, 2, TOV_NEW PrimParam<double>(entry.value2)) ||
            !put(*quadruple, 3, TOV_NEW PrimParam<double>(entry.value3)))
            return false;
    }
    return true;
}

int32_t RuleSet::fromParamArray(TOVbase::ParamArray& array) {
    clearAll();
    if (array.count() < storedEntryCount) return TOVbase::malformedForm;
    int32_t result = takeStoredValues(array);
    // A form that fails part of the way leaves nothing of itself behind.
    if (result < 0) clearAll();
    return result;
}

int32_t RuleSet::takeStoredValues(TOVbase::ParamArray& array) {
    using IdArray = int32_t*;
    pendingIds = TOV_NEW IdArray[pendingKinds]{};
    pendingCounts = TOV_NEW int32_t[pendingKinds]{};
    if (!pendingIds || !pendingCounts) return TOVbase::readFailed;

    // The seed's 32 bits as they were stored; told to nobody.
    auto* storedSeed = ownedItem<PrimParam<int>>(array, seedEntry);
    seed = storedSeed ? static_cast<uint32_t>(storedSeed->get()) : 0;

    // Each count is that of entries the array has read, so what is made for
    // it fits the stream the form came from.
    for (int32_t kind = pendingProxies; kind <= pendingFocuses; ++kind) {
        auto* list = ownedItem<TOVbase::ParamArray>(array, proxyEntry + kind);
        if (!list) return TOVbase::malformedForm;
        const int32_t n = list->count();
        if (n == 0) continue;
        int32_t* ids = TOV_NEW int32_t[n];
        if (!ids) return TOVbase::readFailed;
        pendingIds[kind] = ids;
        pendingCounts[kind] = n;
        for (int32_t i = 0; i < n; ++i) {
            auto* id = ownedItem<PrimParam<int>>(*list, i);
            if (!id) return TOVbase::malformedForm;
            ids[i] = id->get();
        }
    }

    auto* shares = ownedItem<TOVbase::ParamArray>(array, shareEntry);
    if (!shares) return TOVbase::malformedForm;
    if (const int32_t n = shares->count()) {
        int32_t* ids = TOV_NEW int32_t[n];
        if (!ids) return TOVbase::readFailed;
        pendingIds[pendingTemplates] = ids;
        pendingCounts[pendingTemplates] = n;
        pendingPercents = TOV_NEW double[n];
        if (!pendingPercents) return TOVbase::readFailed;
        for (int32_t i = 0; i < n; ++i) {
            auto* pair = ownedItem<TOVbase::ParamArray>(*shares, i);
            auto* id = pair ? ownedItem<PrimParam<int>>(*pair, 0) : nullptr;
            auto* share = pair ? ownedItem<PrimParam<double>>(*pair, 1) : nullptr;
            if (!id || !share) return TOVbase::malformedForm;
            ids[i] = id->get();
            // As stored: resolving adds it through addTemplate, whose budget
            // counts a share that is not a number as 0.
            pendingPercents[i] = share->get();
        }
    }

    auto* forms = ownedItem<TOVbase::ParamArray>(array, templateEntry);
    if (!forms) return TOVbase::malformedForm;
    int32_t result = takeTemplates(*forms);
    if (result < 0) return result;

    auto* list = ownedItem<TOVbase::ParamArray>(array, transformEntry);
    if (!list) return TOVbase::malformedForm;
    return takeTransforms(*list);
}

int32_t RuleSet::takeTemplates(TOVbase::ParamArray& forms) {
    const int32_t n = forms.count();
    // Every item must be one of the plug-in's own templates, which keep
    // back-links; an empty entry (a kind nobody could make) fails the form.
    for (int32_t i = 0; i < n; ++i) {
        auto* content = ownedItem<TOVscatter::TemplateTovId>(forms, i);
        if (!content || !linksOf(content)) return TOVbase::malformedForm;
    }
    // Outside a load nothing would ever claim them: they go with the array.
    if (n == 0 || !isLoadRunning()) return 1;
    carried = TOV_NEW CarriedTemplate[n];
    if (!carried) return TOVbase::readFailed;
    for (int32_t i = 0; i < n; ++i) {
        auto* content = ownedItem<TOVscatter::TemplateTovId>(forms, i);
        forms.take(i);
        carried[carriedCount++] = CarriedTemplate{content->getNumericId(), i, content};
        // Its own read registered it: from now on it is this rule set's, and
        // no other rule set of the load can find it in place of its own.
        Swizeler::forget(static_cast<TOVscatter::Template*>(content));
    }
    std::sort(carried, carried + carriedCount, [](const CarriedTemplate& a, const CarriedTemplate& b) {
        return a.numericId != b.numericId ? a.numericId < b.numericId : a.order < b.order;
    });
    return 1;
}

int32_t RuleSet::takeTransforms(const TOVbase::ParamArray& list) {
    const int32_t n = list.count();
    if (n == 0) return 1;
    TransformEntry** entries = newArray<TransformEntry>(static_cast<std::size_t>(n));
    if (!entries) return TOVbase::readFailed;
    int32_t made = 0;
    int32_t result = 1;
    for (; made < n; ++made) {
        auto* quadruple = ownedItem<TOVbase::ParamArray>(list, made);
        auto* type = quadruple ? ownedItem<PrimParam<int>>(*quadruple, 0) : nullptr;
        PrimParam<double>* values[3] = {};
        for (int32_t v = 0; quadruple && v < 3; ++v) values[v] = ownedItem<PrimParam<double>>(*quadruple, v + 1);
        if (!type || !values[0] || !values[1] || !values[2]) {
            result = TOVbase::malformedForm;
            break;
        }
        entries[made] = TOV_NEW TransformEntry{type->get(), values[0]->get(), values[1]->get(), values[2]->get()};
        if (!entries[made]) {
            result = TOVbase::readFailed;
            break;
        }
    }
    if (result < 0) {
        for (int32_t i = 0; i < made; ++i) delete entries[i];
        releaseArray(entries);
        return result;
    }
    transforms = entries;
    transformCount = n;
    return 1;
}

TOVscatter::Template* RuleSet::carriedTemplate(const CarriedTemplate* own, int32_t count, uint32_t numericId) {
    const CarriedTemplate* end = own + count;
    const CarriedTemplate* at =
        std::lower_bound(own, end, numericId, [](const CarriedTemplate& c, uint32_t id) { return c.numericId < id; });
    return at != end && at->numericId == numericId ? at->content : nullptr;
}

void RuleSet::resolvePending(Swizeler& resolver) {
    if (!pendingIds) return;
    // The waiting state leaves the rule set before anything is added: a host
    // that reads or clears the rule set from inside a notification finds it
    // without, and takes nothing from under the loops below.
    Pending waiting = takePending();
    auto each = [&waiting](PendingKind kind, auto use) {
        for (int32_t i = 0; i < waiting.pendingCounts[kind]; ++i) use(waiting.pendingIds[kind][i], i);
    };
    each(pendingProxies, [&](int32_t id, int32_t) {
        if (Proxy* proxy = resolver.findProxy(static_cast<uint32_t>(id))) addProxy(proxy);
    });
    each(pendingAttractors, [&](int32_t id, int32_t) {
        if (Attractor* attractor = resolver.findAttractor(static_cast<uint32_t>(id))) addAttractor(attractor);
    });
    each(pendingRepulsors, [&](int32_t id, int32_t) {
        if (Repulsor* repulsor = resolver.findRepulsor(static_cast<uint32_t>(id))) addRepulsor(repulsor);
    });
    each(pendingFocuses, [&](int32_t id, int32_t) {
        if (Focus* focus = resolver.findFocus(static_cast<uint32_t>(id))) addFocus(focus);
    });
    each(pendingTemplates, [&](int32_t id, int32_t i) {
        const uint32_t numericId = static_cast<uint32_t>(id);
        TOVscatter::Template* content = carriedTemplate(waiting.carried, waiting.carriedCount, numericId);
        if (!content) content = resolver.findTemplate(numericId);
        if (content) addTemplate(content, waiting.pendingPercents[i]);
    });
    // The waiting state goes with `waiting`: the carried templates that no
    // rule set took are deleted.
}

RuleSet::Pending RuleSet::takePending() {
    return Pending(std::exchange(pendingIds, nullptr), std::exchange(pendingPercents, nullptr),
                   std::exchange(pendingCounts, nullptr), std::exchange(carried, nullptr),
                   std::exchange(carriedCount, 0));
}

RuleSet::Pending::~Pending() {
    // A carried template that a rule set took is that rule set's now; the
    // others were never anybody's but this rule set's.
    for (int32_t i = 0; i < carriedCount; ++i) {
        TOVscatter::TemplateTovId* content = carried[i].content;
        if (!linksOf(content)->hasRuleSets()) delete content;
    }
    delete[] carried;
    if (pendingIds)
        for (int32_t k = 0; k < pendingKinds; ++k) delete[] pendingIds[k];
    delete[] pendingIds;
    delete[] pendingPercents;
    delete[] pendingCounts;
}

void RuleSet::freePending() {
    // Taken out first: the rule set has no pending ids while the templates go.
    takePending();
}
