// Rule sets for the tests, before and beside the library's own. RuleSetDefaults
// answers every operation harmlessly (nothing held, nothing done), so that a
// test rule set overrides only what it needs. RecordingRuleSet holds members
// by address, keeps the back-link protocol of the library's members (a new
// member learns the rule set through addRuleSet, a removed one forgets it
// through removeRuleSet) and records every add and remove it receives.
#pragma once

#include <string>
#include <vector>

#include "CallLog.h"
#include "TOVscatter.h"

namespace testhost {

class RuleSetDefaults : public TOVscatter::RuleSet {
public:
    const TOVapi::TString& typeName() const override;
    TOVapi::Param* clone() const override { return nullptr; }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream&, int32_t, int32_t) override { return -11; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override;
    int32_t size() const override { return 0; }
    int32_t write(std::ostream&, int32_t) const override { return 0; }
    int32_t typeCode() const override { return -1; }

    void addAttractor(TOVscatter::Attractor*) override {}
    void removeAttractor(TOVscatter::Attractor*) override {}
    bool hasAttractor(TOVscatter::Attractor*) const override { return false; }
    TOVscatter::Attractor** getAttractors(int32_t* count) const override { return none<TOVscatter::Attractor>(count); }
    void clearAttractors() override {}
    RuleSetHostObject* getHostObject() const override { return nullptr; }
    void setHostObject(RuleSetHostObject*) override {}
    void addFocus(TOVscatter::Focus*) override {}
    void removeFocus(TOVscatter::Focus*) override {}
    bool hasFocus(TOVscatter::Focus*) const override { return false; }
    TOVscatter::Focus** getFocuses(int32_t* count) const override { return none<TOVscatter::Focus>(count); }
    void clearFocuses() override {}
    void populate() override {}
    void depopulate(bool) override {}
    void addProxy(TOVscatter::Proxy*) override {}
    void selectAllProxies() override {}
    void useSceneSelection() override {}
    void removeProxy(TOVscatter::Proxy*) override {}
    bool hasProxy(TOVscatter::Proxy*) const override { return false; }
    TOVscatter::Proxy** getProxies(int32_t* count) const override { return none<TOVscatter::Proxy>(count); }
    void clearProxies() override {}
    void setProgressCallback(ProgressCallback*, bool) override {}
    void addRepulsor(TOVscatter::Repulsor*) override {}
    void removeRepulsor(TOVscatter::Repulsor*) override {}
    bool hasRepulsor(TOVscatter::Repulsor*) const override { return false; }
    TOVscatter::Repulsor** getRepulsors(int32_t* count) const override { return none<TOVscatter::Repulsor>(count); }
    void clearRepulsors() override {}
    void clearAll() override {}
    uint32_t getSeed() const override { return 0; }
    void setSeed(uint32_t) override {}
    bool addTemplate(TOVscatter::Template*, double) override { return false; }
    void removeTemplate(TOVscatter::Template*) override {}
    bool hasTemplate(TOVscatter::Template*) const override { return false; }
    TOVscatter::Template** getTemplates(int32_t* count) const override { return none<TOVscatter::Template>(count); }
    int32_t getTemplateCount() const override { return 0; }
    void clearTemplates() override {}
    double getTemplatePercent(TOVscatter::Template*) const override { return 0.0; }
    void setTemplatePercent(TOVscatter::Template*, double) override {}
    int32_t insertTransform(int32_t, int32_t, double, double, double) override { return 0; }
    void getTransform(int32_t, int32_t* type, double* value1, double* value2, double* value3) const override;
    void swapTransforms(int32_t, int32_t) override {}
    int32_t getTransformCount() const override { return 0; }
    void removeTransform(int32_t) override {}
    void setTransform(int32_t, int32_t, double, double, double) override {}

private:
    template <class T>
    static T** none(int32_t* count) {
        if (count) *count = 0;
        return nullptr;
    }
};

class RecordingRuleSet : public RuleSetDefaults, public Recorder {
public:
    explicit RecordingRuleSet(CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)) {}
    // Lets every member it still holds forget it, recording nothing.
    ~RecordingRuleSet() override;

    // When set, the remove operations record the call and drop nothing, as
    // a rule set that does not hold the object would.
    bool dropsNothing = false;

    // The members held, in order of addition.
    std::vector<TOVscatter::Attractor*> attractors;
    std::vector<TOVscatter::Repulsor*> repulsors;
    std::vector<TOVscatter::Focus*> focuses;
    std::vector<TOVscatter::Proxy*> proxies;

    void addAttractor(TOVscatter::Attractor* attractor) override;
    void removeAttractor(TOVscatter::Attractor* attractor) override;
    bool hasAttractor(TOVscatter::Attractor* attractor) const override;
    void addFocus(TOVscatter::Focus* focus) override;
    void removeFocus(TOVscatter::Focus* focus) override;
    bool hasFocus(TOVscatter::Focus* focus) const override;
    void addProxy(TOVscatter::Proxy* proxy) override;
    void removeProxy(TOVscatter::Proxy* proxy) override;
    bool hasProxy(TOVscatter::Proxy* proxy) const override;
    void addRepulsor(TOVscatter::Repulsor* repulsor) override;
    void removeRepulsor(TOVscatter::Repulsor* repulsor) override;
    bool hasRepulsor(TOVscatter::Repulsor* repulsor) const override;

private:
    template <class T>
    void add(std::vector<T*>& set, T* member, const char* operation);
    template <class T>
    void remove(std::vector<T*>& set, T* member, const char* operation);
    template <class T>
    void forgetAll(std::vector<T*>& set);
};

}  // namespace testhost
