// Stand-ins for the library objects a test needs before it has them, and a
// template of another content provider as the host would hand one out. The
// stand-ins keep their fields and nothing else: no list, no stored form.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CallLog.h"
#include "TOVscatter.h"

namespace testhost {

// The parameter operations of a stand-in: a fixed type name and code, no forms.
template <class Base>
class StubParam : public Base {
public:
    const TOVapi::TString& typeName() const override;
    TOVapi::Param* clone() const override { return nullptr; }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream&, int32_t, int32_t) override { return -11; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override;
    int32_t size() const override { return 0; }
    int32_t write(std::ostream&, int32_t) const override { return 0; }
    int32_t typeCode() const override { return -1; }
};

class StubProxy : public StubParam<TOVscatter::Proxy> {
public:
    ProxyHostObject* host = nullptr;
    uint32_t id = 0;

    ProxyHostObject* getHostObject() const override { return host; }
    void setHostObject(ProxyHostObject* h) override { host = h; }
    void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const override { *r = *g = *b = 0; }
    // Takes the next process-wide id when it has none, as a proxy does.
    uint32_t getId() override;
    void setId(uint32_t newId) override { id = newId; }
    TOVapi::Mesh* getMesh() override { return nullptr; }
};

class StubAttractor : public StubParam<TOVscatter::Attractor> {
public:
    GuideHostObject* host = nullptr;
    uint32_t id = 0;
    double strength = 10.0;

    GuideHostObject* getHostObject() const override { return host; }
    void setHostObject(GuideHostObject* h) override { host = h; }
    void getColor(uint8_t* r, uint8_t* g, uint8_t* b) const override { *r = *g = *b = 0; }
    uint32_t getId() override;
    void setId(uint32_t newId) override { id = newId; }
    TOVapi::Mesh* getMesh() override { return nullptr; }
    double getStrength() const override { return strength; }
    void setStrength(double s) override { strength = s; }
};

// A template of another content provider: ordered by its numeric id, owner
// calls recorded. It keeps the owners it is told of, as a provider would, and
// at its end asks every owner left to drop it.
class RecordingTemplate : public TOVscatter::Template, public Recorder {
public:
    explicit RecordingTemplate(uint32_t numericId = 0, CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)), id(numericId) {}
    ~RecordingTemplate() override;

    // The rule sets told through addOwner and not yet through removeOwner,
    // in order.
    std::vector<TOVscatter::RuleSet*> owners;
    // When set, the removeOwner that leaves no owner deletes the template
    // (which must then come from new), as a provider may.
    bool deletesWhenUnowned = false;
    // Set to true at the template's end.
    bool* destroyed = nullptr;

    uint32_t id;
    std::string content = "content";
    std::string category = "category";
    std::string prefix = "HOST";
    bool usable = true;

    int32_t compare(const TOVscatter::Template* other) const override;
    // Takes the next process-wide id when it has none.
    uint32_t getNumericId() override;
    void setNumericId(uint32_t newId) override { id = newId; }
    StringRef contentName() const override { return StringRef(content.c_str()); }
    StringRef categoryName() const override { return StringRef(category.c_str()); }
    StringRef typePrefix() const override { return StringRef(prefix.c_str()); }
    void addOwner(TOVscatter::RuleSet* owner) override;
    void removeOwner(TOVscatter::RuleSet* owner) override;
    // Every owner is asked to drop the template.
    void clearOwners() override;
    bool isUsable() const override { return usable; }

private:
    void leaveOwners();
    bool ending = false;
};

}  // namespace testhost
