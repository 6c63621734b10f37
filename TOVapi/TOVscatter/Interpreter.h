// The look-up of user-interface texts in the host's message tables. An
// interpreter opens one section of the tables for one labelling pass and
// answers each key with the host's text, or with the caller's default when
// the host has no tables, no such section or no text for the key. The same
// mechanism gives the plug-in's product information.
//
// A looked-up text is plain text: callers show it as it is and never use it
// as a format, so that a "%" in a table entry shows literally.
#pragma once

#include <cstdint>

#include "TLabel.h"
#include "TOVapiML.h"

class Interpreter {
public:
    // Opens the section through the process-wide plug-in object's host API,
    // inside `parent` when one is given. An empty name, no plug-in object, a
    // host without the multi-language interface or without a message service
    // open nothing, and every look-up gives its default.
    Interpreter(TLabelArg section, MessageSection* parent = nullptr);
    // Closes the section it opened, exactly once.
    virtual ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // The key's text in the open section, or a copy of the default when there
    // is none or the host's entry is empty. The result owns its text.
    TLabelPtrRet translate(TLabelArg key, TLabelArg defaultText);

    // The product information rows of section "SCT Messages": 0 the version,
    // 1 the product name, 2 the rights notice. Any other index gives
    // "Message not found".
    static constexpr int32_t versionRow = 0;
    static constexpr int32_t productRow = 1;
    static constexpr int32_t noticeRow = 2;
    static TLabelPtrRet getInfo(int32_t index);
    // The row's key, or "Message not found" outside 0 to 2.
    static TLabelArg getInfoName(int32_t index);

private:
    MessageService* service = nullptr;
    MessageSection* section = nullptr;
};
