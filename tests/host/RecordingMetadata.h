// The host's side of a content item's metadata: an identifier as the host
// makes one, objects that record their own end, and a content instance whose
// parameter list and "/metadata" list a test builds entry by entry, each
// entry present, missing or of the wrong class. Everything the instance
// hands out is made afresh at each request and records its end into the
// scene's log, between the calls that made it, so that a test sees that the
// library deletes each result exactly once, and when.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CallLog.h"
#include "RecordingApi.h"
#include "RecordingString.h"
#include "TOVapi.h"
#include "TOVapiHost.h"

namespace testhost {

// A host identifier: the bytes it was given, ordered as the library orders
// identifiers (the shorter first, then the bytes as unsigned values).
class RecordingId : public TOVapi::ID {
public:
    explicit RecordingId(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}

    const TOVapi::TString& typeName() const override;
    TOVapi::Param* clone() const override { return new RecordingId(bytes_); }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream&, int32_t, int32_t) override { return -11; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override;
    int32_t size() const override { return 4 + length(); }
    int32_t write(std::ostream&, int32_t) const override { return -13; }
    int32_t typeCode() const override { return 18; }
    const uint8_t* data() const override { return bytes_.empty() ? nullptr : bytes_.data(); }
    int32_t compare(const TOVapi::ID* other) const override;
    int32_t length() const override { return static_cast<int32_t>(bytes_.size()); }
    void setBytes(const void* bytes, int32_t count) override;

private:
    std::vector<uint8_t> bytes_;
};

// Any host object that writes "<name>.deleted()" into a log at its end.
template <class T>
class Tracked : public T {
public:
    template <class... Args>
    Tracked(CallLog& ends, std::string name, Args&&... args)
        : T(std::forward<Args>(args)...), endLog(ends), endName(std::move(name)) {}
    ~Tracked() override {
        CountingHooks::Sparing spare;
        endLog.calls.push_back(endName + ".deleted()");
    }

private:
    CallLog& endLog;
    std::string endName;
};

// What one request of the instance gives.
enum class Given { value, missing, wrongClass };

class MetadataScene {
public:
    // Every entry present, with these texts and bytes.
    MetadataScene();
    MetadataScene(const MetadataScene&) = delete;
    MetadataScene& operator=(const MetadataScene&) = delete;

    // The calls and ends in order: "instance.getParamList()",
    // "list.get(/metadata)", "metadata.deleted()", a string's "release()" ...
    CallLog log;
    RecordingInstance instance{&log, "instance"};

    // The instance's list (missing: getParamList gives null; it has no wrong
    // class), the "/metadata" entry and the three entries of that list. A
    // wrong class is a string for the list and the identifier, and an
    // identifier for the names.
    Given list = Given::value;
    Given metadata = Given::value;
    Given category = Given::value;
    Given content = Given::value;
    Given id = Given::value;

    StringRef categoryText = StringRef("Trees");
    StringRef contentText = StringRef("Oak");
    std::vector<uint8_t> idBytes = {0xDE, 0xAD, 0xBE, 0xEF};
    // Whether the host strings own their buffers (a library label then takes
    // the buffer through release instead of copying it).
    bool ownedStrings = true;

private:
    TOVapi::ParamList* makeList();
    TOVapi::Param* makeMetadata();
    TOVapi::Param* makeName(Given given, const char* name, StringRef text);
    TOVapi::Param* makeId();
};

}  // namespace testhost
