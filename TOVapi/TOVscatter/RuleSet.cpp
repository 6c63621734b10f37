#include "RuleSet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <ostream>

#include "Attractor.h"
#include "Focus.h"
#include "InstanceTransform.h"
#include "Memory.h"
#include "ParamIO.h"
#include "Populator.h"
#include "Proxy.h"
#include "ProxyChoice.h"
#include "Repulsor.h"
#include "RuleSetMember.h"
#include "RuntimeRandom.h"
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
    RuleSet* copy = TOV_NEW RuleSet(*this);
    if (!copy) return nullptr;
    // A copy that could take only part of the original, or that the editor
    // could not find in the plug-in object's list, is no copy.
    bool unlisted = TOVsctInternal::singleton && copy->registeredList().empty();
    if (unlisted || !copy->sameContentsAs(*this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool RuleSet::readText(TOVapi::Creator*) { return false; }

int32_t RuleSet::read(std::istream&, int32_t, int32_t) { return TOVbase::malformedForm; }

std::ostream& RuleSet::print(std::ostream& out, int32_t, int32_t) const { return out << "RuleSet"; }

int32_t RuleSet::size() const { return 0; }

int32_t RuleSet::write(std::ostream&, int32_t) const { return TOVbase::writeFailed; }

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

template <class T, class I>
I** RuleSet::listMembers(const MemberTree<T>& tree, int32_t* count, bool validOnly) const {
    if (count) *count = 0;
    uint32_t held = tree.count();
    if (held == 0 || held > uint32_t(INT32_MAX)) return nullptr;
    I** array = newArray<I>(held);
    if (!array) return nullptr;
    int32_t taken = 0;
    for (auto* node = tree.first(); node; node = MemberTree<T>::successor(node)) {
        T* member = node->item;
        if (validOnly) {
            auto* host = member->getHostObject();
            if (!host || !host->isValid()) continue;
        }
        array[taken++] = member;
    }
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
    return listMembers<Attractor, TOVscatter::Attractor>(attractors, count, false);
}
void RuleSet::clearAttractors() {
    clearMembers<Attractor, TOVscatter::Attractor>(attractors, &RuleSetHostObject::attractorRemoved);
}

void RuleSet::addFocus(TOVscatter::Focus* f) { addMember(focuses, f, &RuleSetHostObject::focusAdded); }
void RuleSet::removeFocus(TOVscatter::Focus* f) { removeMember(focuses, f, &RuleSetHostObject::focusRemoved); }
bool RuleSet::hasFocus(TOVscatter::Focus* f) const { return hasMember(focuses, f); }
TOVscatter::Focus** RuleSet::getFocuses(int32_t* count) const {
    return listMembers<Focus, TOVscatter::Focus>(focuses, count, false);
}
void RuleSet::clearFocuses() { clearMembers<Focus, TOVscatter::Focus>(focuses, &RuleSetHostObject::focusRemoved); }

void RuleSet::addProxy(TOVscatter::Proxy* p) { addMember(proxies, p, &RuleSetHostObject::proxyAdded); }
void RuleSet::removeProxy(TOVscatter::Proxy* p) { removeMember(proxies, p, &RuleSetHostObject::proxyRemoved); }
bool RuleSet::hasProxy(TOVscatter::Proxy* p) const { return hasMember(proxies, p); }
TOVscatter::Proxy** RuleSet::getProxies(int32_t* count) const {
    return listMembers<Proxy, TOVscatter::Proxy>(proxies, count, false);
}
void RuleSet::clearProxies() { clearMembers<Proxy, TOVscatter::Proxy>(proxies, &RuleSetHostObject::proxyRemoved); }

void RuleSet::addRepulsor(TOVscatter::Repulsor* r) { addMember(repulsors, r, &RuleSetHostObject::repulsorAdded); }
void RuleSet::removeRepulsor(TOVscatter::Repulsor* r) {
    removeMember(repulsors, r, &RuleSetHostObject::repulsorRemoved);
}
bool RuleSet::hasRepulsor(TOVscatter::Repulsor* r) const { return hasMember(repulsors, r); }
TOVscatter::Repulsor** RuleSet::getRepulsors(int32_t* count) const {
    return listMembers<Repulsor, TOVscatter::Repulsor>(repulsors, count, false);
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

TOVscatter::Proxy** RuleSet::collectProxies(int32_t* count) const {
    return listMembers<Proxy, TOVscatter::Proxy>(proxies, count, true);
}
TOVscatter::Attractor** RuleSet::collectAttractors(int32_t* count) const {
    return listMembers<Attractor, TOVscatter::Attractor>(attractors, count, true);
}
TOVscatter::Repulsor** RuleSet::collectRepulsors(int32_t* count) const {
    return listMembers<Repulsor, TOVscatter::Repulsor>(repulsors, count, true);
}
TOVscatter::Focus** RuleSet::collectFocuses(int32_t* count) const {
    return listMembers<Focus, TOVscatter::Focus>(focuses, count, true);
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
    Collected<TOVscatter::Attractor> attracting;
    attracting.items = collectAttractors(&attracting.count);
    Collected<TOVscatter::Repulsor> repelling;
    repelling.items = collectRepulsors(&repelling.count);
    Collected<TOVscatter::Focus> facing;
    facing.items = collectFocuses(&facing.count);
    Collected<TOVscatter::Template> contents;
    double* shares = nullptr;
    templateWeights(&contents.items, &shares, &contents.count);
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
    if (stepCount == transformCount && populator.reserve(scene)) {
        const int32_t n = valid.count;
        if (hostObject) hostObject->populateBegin();
        depopulate(true);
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

void RuleSet::depopulate(bool flag) {
    if (!TOVsctInternal::singleton) return;
    Collected<TOVscatter::Proxy> valid;
    valid.items = collectProxies(&valid.count);
    const int32_t n = valid.count;
    if (n == 0) return;
    if (hostObject) hostObject->depopulateBegin();
    const TLabelArg label("Depopulating");
    if (progressCallback) progressCallback->progress(0, n, 0, label);
    // The plug-in object clears a copy; without memory for one, the
    // collected array itself serves, which holds the same proxies.
    TOVscatter::Proxy** copy = newArray<TOVscatter::Proxy>(n);
    for (int32_t i = 0; i < n; ++i) {
        if (copy) copy[i] = valid.items[i];
        if (progressCallback) progressCallback->progress(1, n, i, label);
    }
    if (TOVsctInternal* plugin = TOVsctInternal::singleton) plugin->depopulate(copy ? copy : valid.items, n, flag);
    releaseArray(copy);
    releaseArray(valid.items);
    valid.items = nullptr;
    if (hostObject) hostObject->depopulateEnd();
    if (progressCallback) progressCallback->progress(2, n, 0, label);
}

int32_t RuleSet::chooseProxies(TOVbase::RuntimeRandom& random, TOVscatter::Proxy* const* proxyArray, int32_t count,
                               uint8_t* flags) const {
    if (count <= 0) return 0;
    Collected<TOVscatter::Attractor> attracting;
    attracting.items = collectAttractors(&attracting.count);
    Collected<TOVscatter::Repulsor> repelling;
    repelling.items = collectRepulsors(&repelling.count);
    ProxyChoice choice;
    if (!choice.reserve(count, attracting.count + repelling.count)) {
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
    Collected<TOVscatter::Focus> facing;
    facing.items = collectFocuses(&facing.count);
    InstanceTransform transform;
    if (!transform.reserve(facing.count)) return;
    transform.readFoci(facing.items, facing.count);
    ProxyHostObject* host = proxy ? proxy->getHostObject() : nullptr;
    transform.build(random, host, pointOf(host), transforms, transformCount, matrix, scale);
}

void RuleSet::templateWeights(TOVscatter::Template*** contents, double** weights, int32_t* count) const {
    if (contents) *contents = nullptr;
    if (weights) *weights = nullptr;
    if (count) *count = 0;
    if (!contents || !weights || !count) return;
    int32_t n = 0;
    TemplateEntry** entries = collectTemplateEntries(&n);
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

RuleSet::TemplateEntry** RuleSet::collectTemplateEntries(int32_t* count) const {
    if (count) *count = 0;
    uint32_t held = templates.count();
    if (held == 0 || held > uint32_t(INT32_MAX)) return nullptr;
    TemplateEntry** array = newArray<TemplateEntry>(held);
    if (!array) return nullptr;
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

// ---- stored form, waiting for its own build

int32_t RuleSet::fromParamArray(const TOVbase::ParamArray&) { return TOVbase::malformedForm; }

bool RuleSet::getParams(TOVbase::ParamArray&) const { return false; }

void RuleSet::resolvePending(Swizeler&) { freePending(); }

void RuleSet::freePending() {
    if (pendingIds)
        for (int32_t k = 0; k < pendingKinds; ++k) delete[] pendingIds[k];
    delete[] pendingIds;
    delete[] pendingPercents;
    delete[] pendingCounts;
    pendingIds = nullptr;
    pendingPercents = nullptr;
    pendingCounts = nullptr;
}
