/*
 * Serves message texts from the tables a test fills, and logs the calls. Opening a section wraps
 * the matching table in a new object that points into the service, so sections must not be used
 * after the service is gone; closing one deletes it.
 */
#include "RecordingMessages.h"

namespace testhost {

namespace {
// The result serves as log text and as search key alike, so a null reference looks for an entry
// named "no reference".
std::string textOf(const StringRef* ref) { return ref ? toText(*ref) : std::string("no reference"); }
}  // namespace

RecordingMessageSection::RecordingMessageSection(const std::map<std::string, std::u16string>* e, CallLog* shared,
                                                 std::string name)
    : Recorder(shared, name), sectionName(name), entries(e) {}

void RecordingMessageSection::lookup(const StringRef* key, TOVapi::TString* text) {
    std::string k = textOf(key);
    record("lookup", k);
    auto it = entries->find(k);
    if (it != entries->end() && text) text->assignWide(it->second.c_str());
}

RecordingMessageService::RecordingMessageService(CallLog* shared, std::string name)
    : Recorder(shared, std::move(name)), sharedLog(shared) {}

RecordingMessageService::~RecordingMessageService() {}

// Only a successful open counts. The map keeps its entries in place, so the pointer stays good
// while other tables are added, but not once this table is erased.
MessageSection* RecordingMessageService::open(const std::string& name) {
    auto it = tables.find(name);
    if (it == tables.end()) return nullptr;
    ++openCount;
    return new RecordingMessageSection(&it->second, sharedLog, name);
}

MessageSection* RecordingMessageService::openSection(const StringRef* owner, const StringRef* unused,
                                                     const StringRef* section) {
    record("openSection", textOf(owner), textOf(unused), textOf(section));
    // A null reference is noted as 0, just like one whose encoding is 0.
    unusedEncodings.push_back(unused ? unused->encoding : 0);
    return open(textOf(section));
}

MessageSection* RecordingMessageService::openSubSection(MessageSection* parent, const StringRef* unused,
                                                        const StringRef* section) {
    auto* p = dynamic_cast<RecordingMessageSection*>(parent);
    record("openSubSection", p ? p->sectionName : std::string("null"), textOf(unused), textOf(section));
    unusedEncodings.push_back(unused ? unused->encoding : 0);
    // The full path becomes the new section's name, so nesting carries on: "A" with "B" opens
    // "A/B", and that with "C" opens "A/B/C".
    return p ? open(p->sectionName + "/" + textOf(section)) : nullptr;
}

void RecordingMessageService::closeSection(MessageSection* section) {
    auto* s = dynamic_cast<RecordingMessageSection*>(section);
    record("closeSection", s ? s->sectionName : std::string("null"));
    // A null or foreign section leaves the count as it was.
    if (s) --openCount;
    delete section;
}

}  // namespace testhost
