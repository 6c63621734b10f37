// The test host's scene objects behind guides, proxies and rule sets, and its
// listener on the plug-in object. Each answers from public fields that a test
// sets, and records every call it receives, queries included.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CallLog.h"
#include "HostObjects.h"

namespace testhost {

class RecordingGuideHost : public GuideHostObject, public Recorder {
public:
    explicit RecordingGuideHost(CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)) {}

    std::string name = "guide";
    double x = 0, y = 0, z = 0;
    bool valid = true;
    TOVscatter::Guide* attached = nullptr;

    StringRef getName() override;
    void attach(TOVscatter::Guide* guide) override;
    void getPosition(double* px, double* py, double* pz) override;
    void strengthChanged(double oldStrength, double newStrength) override;
    bool isValid() override;
};

class RecordingProxyHost : public ProxyHostObject, public Recorder {
public:
    explicit RecordingProxyHost(CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)) {}

    std::string name = "proxy";
    std::string contentName;  // of the content placed, empty when none
    bool populated = false;
    double x = 0, y = 0, z = 0;
    double rotation = 0;
    bool selected = false;
    bool valid = true;
    TOVscatter::Proxy* attached = nullptr;
    // The last placement: the template, the 16 elements row by row, the scale.
    TOVscatter::Template* lastContent = nullptr;
    std::array<double, 16> lastTransform{};
    double lastScale = 0;

    StringRef populatedContentName() override;
    StringRef getName() override;
    // Records the template, the scale and a copy of the matrix; the proxy is
    // then populated exactly when a template was given.
    void setContent(TOVscatter::Template* content, TransformRows transform, double scale) override;
    // Empties the proxy.
    void clearContent(bool flag) override;
    bool isPopulated() override;
    void attach(TOVscatter::Proxy* proxy) override;
    void getPosition(double* px, double* py, double* pz) override;
    double getRotation() override;
    bool isSelected() override;
    bool isValid() override;
};

class RecordingRuleSetHost : public RuleSetHostObject, public Recorder {
public:
    explicit RecordingRuleSetHost(CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)) {}

    std::string name = "rule set";
    bool valid = true;
    TOVscatter::RuleSet* attached = nullptr;
    // templatesOfType answers with a fresh array (from the allocate hook) of
    // the templates listed under the type name, null when there are none.
    std::map<std::string, std::vector<TOVscatter::Template*>> picks;
    // The allocator of that array when it is not this program's allocate
    // hook: the one the host handed to the plug-in DLL, which releases it.
    AllocateFunction arrayAllocate = nullptr;
    // templateTypes answers with these names.
    std::vector<std::string> typeNames;

    void attractorAdded(TOVscatter::Attractor* attractor) override;
    void attractorRemoved(TOVscatter::Attractor* attractor) override;
    void focusAdded(TOVscatter::Focus* focus) override;
    void focusRemoved(TOVscatter::Focus* focus) override;
    StringRef getName() override;
    // Records the new name and takes it.
    void setName(TOVapi::TString* newName) override;
    void populateBegin() override;
    void populateEnd() override;
    void depopulateBegin() override;
    void depopulateEnd() override;
    void proxyAdded(TOVscatter::Proxy* proxy) override;
    void proxyRemoved(TOVscatter::Proxy* proxy) override;
    void repulsorAdded(TOVscatter::Repulsor* repulsor) override;
    void repulsorRemoved(TOVscatter::Repulsor* repulsor) override;
    void attach(TOVscatter::RuleSet* ruleSet) override;
    void seedChanged(uint32_t oldSeed, uint32_t newSeed) override;
    void templateAdded(TOVscatter::Template* content, double share) override;
    void templateRemoved(TOVscatter::Template* content, double share) override;
    void templatePercentChanged(TOVscatter::Template* content, double oldShare, double newShare) override;
    TOVscatter::Template** templatesOfType(TOVapi::TString* typeName, int32_t* count) override;
    const StringRef* templateTypes(int32_t* count) override;
    void transformInserted(int32_t index, int32_t type, double value1, double value2, double value3) override;
    void transformsSwapped(int32_t i, int32_t j) override;
    void transformRemoved(int32_t index, int32_t type, double value1, double value2, double value3) override;
    void transformChanged(int32_t index, int32_t oldType, double oldValue1, double oldValue2, double oldValue3,
                          int32_t newType, double newValue1, double newValue2, double newValue3) override;
    bool isValid() override;

private:
    std::vector<StringRef> typeRefs;
};

class RecordingListener : public HostListener, public Recorder {
public:
    explicit RecordingListener(CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)) {}

    // The array of the last depopulateBegin, copied during the call.
    TOVscatter::Proxy* const* lastArray = nullptr;
    std::vector<TOVscatter::Proxy*> lastProxies;
    // Run inside ruleSetCreated and deleteRuleSet, as a host would (set a host
    // object, delete the rule set).
    std::function<void(TOVscatter::RuleSet*)> onCreated;
    std::function<void(TOVscatter::RuleSet*)> onDelete;

    void depopulateBegin(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) override;
    void depopulateEnd() override;
    void ruleSetCreated(TOVscatter::RuleSet* ruleSet) override;
    void deleteRuleSet(TOVscatter::RuleSet* ruleSet) override;
};

}  // namespace testhost
