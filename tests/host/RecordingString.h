// A host string for the tests: it keeps its text (null, single-byte or
// UTF-16) and records every assignment the library makes to it. Only what a
// host string must give back is implemented faithfully; comparison ignores
// its counts and offsets.
#pragma once

#include <string>

#include "CallLog.h"
#include "TOVapi.h"

namespace testhost {

class RecordingString : public TOVapi::TString, public Recorder {
public:
    explicit RecordingString(CallLog* shared = nullptr, std::string name = std::string());
    // A string holding the text in its encoding, owned.
    static RecordingString* make(StringRef text);

    // The current text, UTF-16 as UTF-8; empty for a null text.
    std::string text() const;
    bool isNull() const { return null; }

    const TOVapi::TString& typeName() const override;
    TOVapi::Param* clone() const override;
    bool readText(TOVapi::Creator* creator) override;
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;

    int32_t compareWith(StringRef other, bool ignoreCase, int32_t n, int32_t offset,
                        int32_t otherOffset) const override;
    void* release() override;
    char* takeNarrow() override;
    char16_t* takeWide() override;
    const void* data() const override;
    const char* cstr(bool nonNull) override;
    const char16_t* wstr(bool nonNull) override;
    char* narrowBuffer() override;
    char16_t* wideBuffer() override;
    char* newNarrowCopy() const override;
    char16_t* newWideCopy() const override;
    int32_t length() const override;
    bool isOwned() const override;
    void setOwned(bool owned) override;
    void assignRef(StringRef text) override;
    void assignFromString(TOVapi::TString* source) override;
    void viewString(const TOVapi::TString* source) override;
    void assignNarrow(const char* text) override;
    void adoptNarrow(char* buffer) override;
    void assignWide(const char16_t* text) override;
    void adoptWide(char16_t* buffer) override;
    void convert(int32_t encoding) override;
    int32_t encoding() const override;

private:
    void set(StringRef text);  // copies, keeping this string's encoding
    std::u16string wideOf() const;

    bool null = true;
    int32_t enc = StringRef::wide;  // a string assigned to without a named encoding holds UTF-16
    std::string narrow;
    std::u16string wide;
    bool owned = true;
};

}  // namespace testhost
