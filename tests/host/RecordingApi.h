// The test host's API objects in three variants, so that every run-time cast
// the library makes can fail as well as succeed: a plain TOVapi, one that is
// also a TOVapiEx, and one that is also a TOVapiEx and a TOVapiML. Each
// records its calls. They make the host objects below for the codes the
// library relies on (13 an instance, 16 the content browser, 25 a mesh);
// a test may replace what each code gives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CallLog.h"
#include "RecordingString.h"
#include "TOVapi.h"
#include "TOVapiHost.h"
#include "TOVapiML.h"

namespace testhost {

// A display mesh that keeps copies of what it was given; its end is
// recorded too, for a test that shares its log.
class RecordingMesh : public TOVapi::Mesh, public Recorder {
public:
    explicit RecordingMesh(CallLog* shared = nullptr, std::string name = std::string());
    ~RecordingMesh() override;
    // Counts the meshes alive in the process: the library owns the ones it makes.
    static int liveCount;

    std::vector<double> vertices;  // three per vertex
    std::vector<uint32_t> faces;   // six per face

    const TOVapi::TString& typeName() const override;
    TOVapi::Param* clone() const override;
    bool readText(TOVapi::Creator* creator) override;
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;
    void setFaces(const uint32_t* faces, int32_t faceCount) override;
    void setVertices(const double* vertices, int32_t vertexCount) override;
};

// A parameter list whose entries are made afresh at every get (the library
// owns and deletes what get returns).
class RecordingParamList : public TOVapi::ParamList, public Recorder {
public:
    using Maker = std::function<TOVapi::Param*()>;
    explicit RecordingParamList(CallLog* shared = nullptr, std::string name = std::string());

    std::map<std::string, Maker> entries;

    const TOVapi::TString& typeName() const override;
    TOVapi::Param* clone() const override;
    bool readText(TOVapi::Creator* creator) override;
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;
    TOVapi::Param* get(const StringRef* name) override;
};

// A content instance; its parameter list comes from `paramList` (null by default).
class RecordingInstance : public TOVapi::Instance, public Recorder {
public:
    explicit RecordingInstance(CallLog* shared = nullptr, std::string name = std::string());
    ~RecordingInstance() override;

    std::function<TOVapi::ParamList*()> paramList;
    TOVapi::ClientInstance* client = nullptr;
    const TOVapi::ID* contentId = nullptr;

    // What the host does when the instance changes: tells the attached client.
    void changed(bool picked);

    TOVapi::ParamList* getParamList() override;
    int32_t setContentId(const TOVapi::ID* id) override;
    int32_t attachClient(TOVapi::ClientInstance* c) override;
};

// The modal content browser: runModal runs `onRun` (to simulate the user's
// picks through the instance) and answers `result`.
class RecordingMassEdit : public TOVapi::MassEditInterface, public Recorder {
public:
    explicit RecordingMassEdit(CallLog* shared = nullptr, std::string name = std::string());
    ~RecordingMassEdit() override;

    int32_t result = 1;
    std::function<void(RecordingMassEdit&)> onRun;
    TOVapi::Instance* instance = nullptr;

    int32_t runModal(void* parentWindow, uint32_t flags) override;
    void setInstance(TOVapi::Instance* i) override;
};

// The behaviour every API variant shares.
class ApiCore : public Recorder {
public:
    using ObjectMaker = std::function<TOVapi::BaseObject*(int32_t typeCode)>;
    using ParamMaker = std::function<TOVapi::Param*(int32_t typeCode)>;
    explicit ApiCore(CallLog* shared, std::string name) : Recorder(shared, std::move(name)) {}

    // Replace what createObject and createParam give; by default 13 gives a
    // RecordingInstance, 16 a RecordingMassEdit, 25 a RecordingMesh, every
    // other code null.
    ObjectMaker objectMaker;
    ParamMaker paramMaker;

protected:
    TOVapi::BaseObject* makeObject(int32_t typeCode);
    TOVapi::Param* makeParam(int32_t typeCode);
};

class RecordingApi : public TOVapi, public ApiCore {
public:
    explicit RecordingApi(CallLog* shared = nullptr, std::string name = std::string())
        : ApiCore(shared, std::move(name)) {}
    TOVapi* api() { return this; }
    TOVapi::BaseObject* createObject(int32_t typeCode) override { return makeObject(typeCode); }
    TOVapi::Param* createParam(int32_t typeCode) override { return makeParam(typeCode); }
};

// The extended API with a factory and comparator of its own. The functions
// are plain functions (the registry keeps function pointers), so they report
// to the process-wide `lastFactoryCodes` and `comparisons`.
class RecordingApiEx : public TOVapiEx, public ApiCore {
public:
    explicit RecordingApiEx(CallLog* shared = nullptr, std::string name = std::string())
        : ApiCore(shared, std::move(name)) {}
    TOVapi* api() { return this; }
    TOVapi::BaseObject* createObject(int32_t typeCode) override { return makeObject(typeCode); }
    TOVapi::Param* createParam(int32_t typeCode) override { return makeParam(typeCode); }
    ParamFactory getParamFactory() override;
    ParamComparator getParamComparator() override;

    // The code the host factory builds: a RecordingString.
    static constexpr int32_t factoryCode = 31000;
    // Every code the host factory was asked for, and every pair it compared.
    static std::vector<int32_t> factoryCalls;
    static int comparatorCalls;
    // The host factory and comparator.
    static TOVapi::Param* hostFactory(int32_t typeCode);
    static int32_t hostComparator(const TOVapi::Param* a, const TOVapi::Param* b);
};

// The API with both extensions; its message service is `messageService`
// (null allowed). Pass api() where a TOVapi* is wanted: the object holds two
// TOVapi parts.
class RecordingApiExML : public TOVapiEx, public TOVapiML, public ApiCore {
public:
    explicit RecordingApiExML(CallLog* shared = nullptr, std::string name = std::string())
        : ApiCore(shared, std::move(name)) {}
    TOVapi* api() { return static_cast<TOVapiEx*>(this); }
    TOVapi::BaseObject* createObject(int32_t typeCode) override { return makeObject(typeCode); }
    TOVapi::Param* createParam(int32_t typeCode) override { return makeParam(typeCode); }
    ParamFactory getParamFactory() override;
    ParamComparator getParamComparator() override;
    MessageService* getMessageService() override;

    MessageService* messageService = nullptr;
};

}  // namespace testhost
