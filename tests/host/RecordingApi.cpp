/*
 * Host objects that log calls made to them and keep what they were handed, for a test to read
 * afterwards. The API variants send createObject and createParam to ApiCore, which logs the code,
 * then asks the test's maker if there is one, and otherwise builds a default object. The host
 * factory and comparator are plain functions without an object, so they report to static members
 * that keep their contents from one test to the next.
 */
#include "RecordingApi.h"

#include <ostream>

namespace testhost {

namespace {
const TOVapi::TString& nameOf(const char* text) {
    // Type names live until the process ends.
    static std::map<std::string, RecordingString*> names;
    // A new key starts as a null pointer, and the reference lets the next line fill the map's own
    // slot. Later calls with the same text return the same string object.
    RecordingString*& name = names[text];
    if (!name) name = RecordingString::make(StringRef(text));
    return *name;
}
}  // namespace

int RecordingMesh::liveCount = 0;

RecordingMesh::RecordingMesh(CallLog* shared, std::string name) : Recorder(shared, std::move(name)) { ++liveCount; }
// A shared log must outlive the mesh, because the destructor still writes to it.
RecordingMesh::~RecordingMesh() {
    --liveCount;
    record("deleted");
}
const TOVapi::TString& RecordingMesh::typeName() const { return nameOf("RecordingMesh"); }
TOVapi::Param* RecordingMesh::clone() const { return nullptr; }
bool RecordingMesh::readText(TOVapi::Creator*) { return false; }
int32_t RecordingMesh::read(std::istream&, int32_t, int32_t) { return -11; }
std::ostream& RecordingMesh::print(std::ostream& out, int32_t, int32_t) const { return out << "RecordingMesh"; }
int32_t RecordingMesh::size() const { return 0; }
int32_t RecordingMesh::write(std::ostream&, int32_t) const { return 0; }
int32_t RecordingMesh::typeCode() const { return 25; }

void RecordingMesh::setFaces(const uint32_t* f, int32_t faceCount) {
    record("setFaces", faceCount);
    // Copies six indices per face, so 2 faces take 12 values. A count of zero or less leaves the
    // list empty, though the log shows the count as it was passed.
    faces.assign(f, f + 6 * (faceCount > 0 ? faceCount : 0));
}

void RecordingMesh::setVertices(const double* v, int32_t vertexCount) {
    record("setVertices", vertexCount);
    vertices.assign(v, v + 3 * (vertexCount > 0 ? vertexCount : 0));
}

RecordingParamList::RecordingParamList(CallLog* shared, std::string name) : Recorder(shared, std::move(name)) {}
const TOVapi::TString& RecordingParamList::typeName() const { return nameOf("RecordingParamList"); }
// The copy gets the makers, not objects made by them, and starts without the shared log or the
// name. The caller owns it.
TOVapi::Param* RecordingParamList::clone() const {
    auto* copy = new RecordingParamList();
    copy->entries = entries;
    return copy;
}
bool RecordingParamList::readText(TOVapi::Creator*) { return false; }
int32_t RecordingParamList::read(std::istream&, int32_t, int32_t) { return -11; }
std::ostream& RecordingParamList::print(std::ostream& out, int32_t, int32_t) const {
    return out << "RecordingParamList";
}
int32_t RecordingParamList::size() const { return 0; }
int32_t RecordingParamList::write(std::ostream&, int32_t) const { return 0; }
int32_t RecordingParamList::typeCode() const { return 17; }

// A null name is logged and looked up as "null", so an entry under that key would answer it. An
// unknown name and an entry with an empty maker both give null, and the lookup adds no entry.
TOVapi::Param* RecordingParamList::get(const StringRef* name) {
    std::string key = name ? toText(*name) : std::string("null");
    record("get", key);
    auto it = entries.find(key);
    return it == entries.end() || !it->second ? nullptr : it->second();
}

RecordingInstance::RecordingInstance(CallLog* shared, std::string name) : Recorder(shared, std::move(name)) {}
RecordingInstance::~RecordingInstance() {}

// Does nothing until attachClient has supplied a client, or after it was given null.
void RecordingInstance::changed(bool picked) {
    if (client) client->onInstanceChanged(picked);
}

TOVapi::ParamList* RecordingInstance::getParamList() {
    record("getParamList");
    return paramList ? paramList() : nullptr;
}

// Only the pointer is kept, so the ID must still exist when a test reads through contentId.
int32_t RecordingInstance::setContentId(const TOVapi::ID* id) {
    record("setContentId", id);
    contentId = id;
    return 0;
}

int32_t RecordingInstance::attachClient(TOVapi::ClientInstance* c) {
    record("attachClient", c);
    client = c;
    return 0;
}

RecordingMassEdit::RecordingMassEdit(CallLog* shared, std::string name) : Recorder(shared, std::move(name)) {}
RecordingMassEdit::~RecordingMassEdit() {}

// The call is logged before onRun, so whatever onRun causes comes later in the log. The result is
// read after it, so onRun can still change the answer. Picks made through the instance need
// setInstance to have been called first.
int32_t RecordingMassEdit::runModal(void* parentWindow, uint32_t flags) {
    record("runModal", parentWindow, flags);
    if (onRun) onRun(*this);
    return result;
}

void RecordingMassEdit::setInstance(TOVapi::Instance* i) {
    record("setInstance", i);
    instance = i;
}

// A maker set by the test decides alone: if it returns null, the defaults are not tried. The log
// entry bears the name of the public createObject, through which the variants get here.
TOVapi::BaseObject* ApiCore::makeObject(int32_t typeCode) {
    record("createObject", typeCode);
    if (objectMaker) return objectMaker(typeCode);
    if (typeCode == 13) return new RecordingInstance();
    if (typeCode == 16) return new RecordingMassEdit();
    return nullptr;
}

// Follows the same order as makeObject: log, then the test's maker, then the default. The caller
// receives a new mesh at each call for code 25.
TOVapi::Param* ApiCore::makeParam(int32_t typeCode) {
    record("createParam", typeCode);
    if (paramMaker) return paramMaker(typeCode);
    if (typeCode == 25) return new RecordingMesh();
    return nullptr;
}

// Nothing here resets these, so a test should clear them or compare with the values it started
// from.
std::vector<int32_t> RecordingApiEx::factoryCalls;
int RecordingApiEx::comparatorCalls = 0;

// Codes are noted before the choice, so refused ones appear too: 31000 gives a string, 31001 gives
// null, and both are in the list.
TOVapi::Param* RecordingApiEx::hostFactory(int32_t typeCode) {
    factoryCalls.push_back(typeCode);
    return typeCode == factoryCode ? RecordingString::make(StringRef("made by the host")) : nullptr;
}

// Answers -1 whatever the operands are, even for a parameter and itself, so it is no ordering to
// sort by.
int32_t RecordingApiEx::hostComparator(const TOVapi::Param*, const TOVapi::Param*) {
    ++comparatorCalls;
    return -1;
}

// Only the fetching of the pointer goes to this object's log; later calls through it show up in
// factoryCalls alone.
TOVapiEx::ParamFactory RecordingApiEx::getParamFactory() {
    record("getParamFactory");
    return hostFactory;
}

TOVapiEx::ParamComparator RecordingApiEx::getParamComparator() {
    record("getParamComparator");
    return hostComparator;
}

// Hands out the functions of RecordingApiEx, so both extended variants add to the same static
// records.
TOVapiEx::ParamFactory RecordingApiExML::getParamFactory() {
    record("getParamFactory");
    return RecordingApiEx::hostFactory;
}

TOVapiEx::ParamComparator RecordingApiExML::getParamComparator() {
    record("getParamComparator");
    return RecordingApiEx::hostComparator;
}

MessageService* RecordingApiExML::getMessageService() {
    record("getMessageService");
    return messageService;
}

}  // namespace testhost
