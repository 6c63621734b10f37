// A rule set: the proxies to fill, the attractors, repulsors and foci that
// guide the choice, content templates with their shares, an ordered list of
// random transforms and a seed. Every change made through the interface is
// reported to the rule set's host object; what a host may do from inside
// those calls, and what an operation does when memory runs out, is said with
// the interface in TOVscatter.h.
//
// Members are the plug-in's own objects, held by id and linked back
// (RuleSetMember): a rule set enters itself in the back-link list of every
// member it holds, and a member that is destroyed leaves every rule set by
// itself. A member is held, and removed, only as that very object: another
// object with an equal id is refused by add and changes nothing in remove or
// has. A held member's id must not change; if it does anyway, the member
// still leaves when it is removed or destroyed.
//
// Templates may be any provider's. A plug-in content template (one that
// keeps back-links) is linked through RuleSetMember::addRuleSet, whose answer
// says whether the link holds, so that a template that cannot link back is
// not kept; every other template is told through addOwner. Every template is
// let go through removeOwner, after which the rule set does not touch it (a
// template may delete itself there).
//
// Stored form: a parameter array of eight entries, the seed, the ids of the
// proxies, attractors, repulsors and foci (ascending), (numeric id, share)
// pairs of every template in template order, the full forms of the plug-in's
// own templates among them, and (type, value1, value2, value3) quadruples of
// the transform list. A read leaves the rule set with pending ids, which the
// scene-load resolver turns into members at the end of the load. Inside a
// load the plug-in templates of the form come with it: the rule set keeps
// them while its ids wait, finds its template ids among them before it asks
// the resolver (the other providers' numeric ids are a numbering of their
// own), and deletes those that nothing claimed. Outside a load they are not
// kept, and the pending ids stay unresolved (a copy copies them, not the
// templates) until a clear, a later read or the rule set's end.
//
// Populate and depopulate: see their declarations below and Populator.h.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "HostObjects.h"
#include "RBTree.h"
#include "TOVapi.h"
#include "TOVscatter.h"
#include "TOVsctInternal.h"

class Proxy;
class Attractor;
class Repulsor;
class Focus;
class Swizeler;
class RuleSetMember;
namespace TOVbase {
class ParamArray;
class RuntimeRandom;
class TransformMatrix;
}  // namespace TOVbase

class RuleSet final : public TOVscatter::RuleSet {
public:
    // One per template, owned by the rule set; the template is borrowed.
    struct TemplateEntry {
        TOVscatter::Template* content = nullptr;
        double percent = 0.0;  // the template's share of the proxies, 0 to 1
    };

    // One per entry of the transform list. Types: 1 chance in percent that
    // the following entries apply; 2 uniform scale, 3 rotation about Z in
    // degrees, 4 to 6 translation along X, Y, Z, each drawn from value1 to
    // value2 on the step value3; any other type is kept and has no effect.
    struct TransformEntry {
        int32_t type = 0;
        double value1 = 0.0, value2 = 0.0, value3 = 0.0;
    };

    // The member sets only borrow: no tree ever deletes a member.
    template <class T>
    struct Borrowed {
        static void free(T*) {}
    };
    template <class T>
    using MemberTree = RBTree<T, Borrowed<T>>;
    using TemplateTree = RBTree<TemplateEntry>;

    // The stored ids that wait for a scene load's end, by kind.
    enum PendingKind : int32_t {
        pendingProxies,
        pendingAttractors,
        pendingRepulsors,
        pendingFocuses,
        pendingTemplates
    };
    static constexpr int32_t pendingKinds = 5;

    // Empty; joins the process-wide plug-in object's rule-set list when
    // there is one (a rule set made without memory for the entry joins none:
    // registeredList() is then empty).
    RuleSet();
    // A copy holding the same members and templates with the same shares,
    // its own transform entries and a copy of the pending ids; no host
    // object and no progress callback, so nothing is reported. When memory
    // runs out the copy holds less than the original: clone checks for that.
    RuleSet(const RuleSet& other);
    RuleSet& operator=(const RuleSet&) = delete;
    // Reports nothing: forgets the host object first, then lets every member
    // and template go and leaves the list.
    ~RuleSet() override;

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "RuleSet"
    // Null when memory runs out, with nothing left behind.
    TOVapi::Param* clone() const override;
    bool readText(TOVapi::Creator* creator) override;  // false: no text form
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // The type name only.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;  // 20005

    // ---- the rule-set interface, in slot order
    void addAttractor(TOVscatter::Attractor* attractor) override;
    void removeAttractor(TOVscatter::Attractor* attractor) override;
    bool hasAttractor(TOVscatter::Attractor* attractor) const override;
    TOVscatter::Attractor** getAttractors(int32_t* count) const override;
    void clearAttractors() override;
    RuleSetHostObject* getHostObject() const override { return hostObject; }
    void setHostObject(RuleSetHostObject* host) override;
    void addFocus(TOVscatter::Focus* focus) override;
    void removeFocus(TOVscatter::Focus* focus) override;
    bool hasFocus(TOVscatter::Focus* focus) const override;
    TOVscatter::Focus** getFocuses(int32_t* count) const override;
    void clearFocuses() override;
    // Clears the valid proxies, then gives each a template (or none) and a
    // placement, with the rule set's own generator seeded from the seed
    // (Populator.h has the algorithm and what stored scenes rely on).
    // Without a valid proxy, or without the memory it needs (checked before
    // anything is told), it does nothing at all. The host object hears
    // populateBegin first and populateEnd before the last progress report;
    // the progress callback sees the depopulate's reports, then phase 0 with
    // the number of valid proxies, a step after each proxy's setContent, and
    // phase 2, all labelled "Populating".
    void populate() override;
    // With a process-wide plug-in object and valid proxies: depopulateBegin
    // to the host object, progress phase 0 and a step per proxy
    // ("Depopulating"), the plug-in object's depopulate (where the content
    // is cleared and the flag reaches the host), depopulateEnd, phase 2.
    // Otherwise nothing is called.
    void depopulate(bool flag) override;
    void addProxy(TOVscatter::Proxy* proxy) override;
    void selectAllProxies() override;
    void useSceneSelection() override;
    void removeProxy(TOVscatter::Proxy* proxy) override;
    bool hasProxy(TOVscatter::Proxy* proxy) const override;
    TOVscatter::Proxy** getProxies(int32_t* count) const override;
    void clearProxies() override;
    void setProgressCallback(ProgressCallback* callback, bool enable) override;
    void addRepulsor(TOVscatter::Repulsor* repulsor) override;
    void removeRepulsor(TOVscatter::Repulsor* repulsor) override;
    bool hasRepulsor(TOVscatter::Repulsor* repulsor) const override;
    TOVscatter::Repulsor** getRepulsors(int32_t* count) const override;
    void clearRepulsors() override;
    void clearAll() override;
    uint32_t getSeed() const override { return seed; }
    void setSeed(uint32_t newSeed) override;
    // A share that is not a number, or infinite, counts as 0.
    bool addTemplate(TOVscatter::Template* content, double share) override;
    void removeTemplate(TOVscatter::Template* content) override;
    bool hasTemplate(TOVscatter::Template* content) const override;
    TOVscatter::Template** getTemplates(int32_t* count) const override;
    int32_t getTemplateCount() const override;
    void clearTemplates() override;
    double getTemplatePercent(TOVscatter::Template* content) const override;
    // A share that is not a number, or infinite, counts as 0.
    void setTemplatePercent(TOVscatter::Template* content, double share) override;
    int32_t insertTransform(int32_t index, int32_t type, double value1, double value2, double value3) override;
    void getTransform(int32_t index, int32_t* type, double* value1, double* value2, double* value3) const override;
    void swapTransforms(int32_t i, int32_t j) override;
    int32_t getTransformCount() const override { return transformCount; }
    void removeTransform(int32_t index) override;
    void setTransform(int32_t index, int32_t type, double value1, double value2, double value3) override;

    // ---- for the rest of the engine

    // The orders of the sets. Members by id, compared as signed 32-bit
    // values: 1 when the first is greater, -1 when smaller, 0 when equal.
    template <class T>
    static int32_t compareById(const T* a, const T* b, void* context);
    // Templates by their own comparison, except that a plug-in content
    // template stands after every other provider's template whatever either
    // answers, so that the order holds when the two providers disagree.
    static int32_t compareTemplateEntries(const TemplateEntry* a, const TemplateEntry* b, void* context);

    // New arrays of the held members whose host object exists and reports
    // isValid, in ascending id order, with their number; null and 0 when
    // none qualifies (or memory runs out). The caller releases the array
    // through the release hook; populate and depopulate work on these.
    // Where none and no memory must be told apart, ranOut is set to true
    // when memory ran out and left as it was otherwise, so that one flag
    // can gather several calls.
    TOVscatter::Proxy** collectProxies(int32_t* count, bool* ranOut = nullptr) const;
    TOVscatter::Attractor** collectAttractors(int32_t* count, bool* ranOut = nullptr) const;
    TOVscatter::Repulsor** collectRepulsors(int32_t* count, bool* ranOut = nullptr) const;
    TOVscatter::Focus** collectFocuses(int32_t* count, bool* ranOut = nullptr) const;
    // The entries whose template reports isUsable, in template order; the
    // entries stay the rule set's.
    TemplateEntry** collectTemplateEntries(int32_t* count, bool* ranOut = nullptr) const;

    // Populate's parts, each over the valid members at the time of the call.
    // The choice of the proxies to fill (flags[i] 0 for a proxy to fill, 1
    // for the others) by the attractors and repulsors, drawing from the
    // generator; the number left empty. When memory runs out every proxy is
    // left empty and nothing is drawn.
    int32_t chooseProxies(TOVbase::RuntimeRandom& random, TOVscatter::Proxy* const* proxyArray, int32_t count,
                          uint8_t* flags) const;
    // One instance's placement on the proxy from the foci and the transform
    // list (InstanceTransform.h), drawing from the generator; the identity
    // and 1 when memory runs out.
    void randomTransform(TOVbase::RuntimeRandom& random, TOVscatter::Proxy* proxy, TOVbase::TransformMatrix& matrix,
                         double& scale) const;
    // The usable templates in template order with their shares, in two new
    // arrays (allocate hook) that the caller releases through the release
    // hook; both null and a count of 0 when there is none or memory runs out
    // (ranOut as with the collections).
    void templateWeights(TOVscatter::Template*** contents, double** weights, int32_t* count,
                         bool* ranOut = nullptr) const;

    // The part of the proxies the templates have been given: the sum of the
    // shares, in [0, 1], exactly 0 without templates.
    double getPercentSum() const { return percentSum; }
    ProgressCallback* getProgressCallback() const { return progressCallback; }

    // The stored form.
    // Empties the rule set (clearAll) and takes the stored values from the
    // array: 1, or -11 for a malformed form (fewer than 8 entries, or an
    // entry from 1 on, or an item in one, missing or of another class),
    // -12 when memory runs out; after a failure the rule set is empty. A
    // seed entry that is missing or no int gives seed 0. Inside a scene load
    // the plug-in templates of entry 6 are taken out of the array.
    int32_t fromParamArray(TOVbase::ParamArray& array);
    // The eight entries, built into the array: false when memory runs out
    // (the array then holds part of them). Gives templates without a
    // numeric id a fresh one; entry 6 borrows the templates.
    bool getParams(TOVbase::ParamArray& array) const;
    // Adds the objects the resolver (and the templates the rule set carried)
    // give for the pending ids, then drops the ids.
    void resolvePending(Swizeler& resolver);
    // Releases the pending ids and sets the three fields to null; carried
    // templates that no rule set claimed are deleted.
    void freePending();
    bool hasPending() const { return pendingIds != nullptr; }

    // The rule set's entry in the plug-in object's rule-set list.
    const ListPosition<RuleSet>& registeredList() const { return listEntry.position(); }

private:
    template <class T>
    using Notice = void (RuleSetHostObject::*)(T*);

    template <class T>
    bool holdsByLink(T* member) const;
    template <class T>
    static typename MemberTree<T>::Node* nodeOf(const MemberTree<T>& tree, const T* member);
    template <class T, class I>
    void addMember(MemberTree<T>& tree, I* given, Notice<I> added);
    template <class T, class I>
    void removeMember(MemberTree<T>& tree, I* given, Notice<I> removed);
    template <class T, class I>
    bool hasMember(const MemberTree<T>& tree, I* given) const;
    template <class T, class I>
    void clearMembers(MemberTree<T>& tree, Notice<I> removed);
    template <class T, class I>
    static int32_t gatherMembers(const MemberTree<T>& tree, I** array, uint32_t room, bool validOnly);
    template <class T, class I>
    I** listMembers(const MemberTree<T>& tree, int32_t* count, bool validOnly, bool* ranOut) const;
    void depopulateInto(bool flag, TOVscatter::Proxy** room, uint32_t roomSize);
    void replaceProxies(bool selectedOnly);
    TemplateTree::Node* templateNode(TOVscatter::Template* content) const;
    bool holdTemplate(TOVscatter::Template* content, double share);
    void updatePercentSum();
    void releaseTransforms();
    bool copyFrom(const RuleSet& other);
    bool copyPending(const RuleSet& other);
    int32_t takeStoredValues(TOVbase::ParamArray& array);
    int32_t takeTemplates(TOVbase::ParamArray& list);
    int32_t takeTransforms(const TOVbase::ParamArray& list);
    struct CarriedTemplate;
    // The pending state taken out of the rule set; it releases what it holds
    // (and deletes the carried templates no rule set took) when it goes.
    struct Pending {
        Pending(int32_t** ids, double* percents, int32_t* counts, CarriedTemplate* own, int32_t ownCount)
            : pendingIds(ids), pendingPercents(percents), pendingCounts(counts), carried(own), carriedCount(ownCount) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending();
        int32_t** pendingIds;
        double* pendingPercents;
        int32_t* pendingCounts;
        CarriedTemplate* carried;
        int32_t carriedCount;
    };
    Pending takePending();
    // The first of the carried templates with the numeric id, or null.
    static TOVscatter::Template* carriedTemplate(const CarriedTemplate* own, int32_t count, uint32_t numericId);
    bool sameContentsAs(const RuleSet& other) const;

    RuleSetHostObject* hostObject = nullptr;
    LiveListEntry<RuleSet> listEntry;
    uint32_t seed = 0;
    MemberTree<Proxy> proxies;
    MemberTree<Attractor> attractors;
    MemberTree<Repulsor> repulsors;
    MemberTree<Focus> focuses;
    TemplateTree templates;
    double percentSum = 0.0;
    TransformEntry** transforms = nullptr;  // null when the list is empty
    int32_t transformCount = 0;
    ProgressCallback* progressCallback = nullptr;
    // The stored ids: pendingKinds arrays (by PendingKind, each null when its
    // count is 0), the shares of the template ids, and the pendingKinds
    // counts. All three null when nothing waits. Every array comes from new[]
    // and goes with delete[].
    int32_t** pendingIds = nullptr;
    double* pendingPercents = nullptr;
    int32_t* pendingCounts = nullptr;
    // The plug-in templates taken from a form read inside a scene load,
    // owned until the rule set resolves (null when there are none), ordered
    // by numeric id and, within one id, as the form gave them.
    struct CarriedTemplate {
        uint32_t numericId;
        int32_t order;
        TOVscatter::TemplateTovId* content;
    };
    CarriedTemplate* carried = nullptr;
    int32_t carriedCount = 0;
};
