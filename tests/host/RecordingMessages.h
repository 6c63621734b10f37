// The test host's message tables: sections of key/text entries, opened by
// name. A section that the tables lack opens as null. Every call is recorded;
// the service keeps count of the sections still open.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CallLog.h"
#include "TOVapiML.h"

namespace testhost {

class RecordingMessageService;

class RecordingMessageSection : public MessageSection, public Recorder {
public:
    RecordingMessageSection(const std::map<std::string, std::u16string>* entries, CallLog* shared, std::string name);
    std::string sectionName;
    // Writes the entry's text (UTF-16) into the string, or leaves it untouched
    // when the key has no entry.
    void lookup(const StringRef* key, TOVapi::TString* text) override;

private:
    const std::map<std::string, std::u16string>* entries;
};

class RecordingMessageService : public MessageService, public Recorder {
public:
    explicit RecordingMessageService(CallLog* shared = nullptr, std::string name = std::string());
    ~RecordingMessageService() override;

    // section name -> key -> text. Sub-sections are named "parent/child".
    std::map<std::string, std::map<std::string, std::u16string>> tables;
    // Sections opened and not yet closed.
    int openCount = 0;
    // The encoding of the always-null second reference, at every open.
    std::vector<int> unusedEncodings;

    MessageSection* openSection(const StringRef* owner, const StringRef* unused, const StringRef* section) override;
    MessageSection* openSubSection(MessageSection* parent, const StringRef* unused, const StringRef* section) override;
    void closeSection(MessageSection* section) override;

private:
    MessageSection* open(const std::string& name);
    CallLog* sharedLog;
};

}  // namespace testhost
