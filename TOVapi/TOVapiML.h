// The host API's multi-language extension: the message tables from which the
// plug-in's user-interface texts are looked up by section and key. The host
// implements all three classes and keeps ownership of every object here.
// Virtual operations stand in the order both sides were compiled with,
// destructor first: never reorder or insert.
#pragma once

#include "StringRef.h"
#include "TOVapi.h"

class MessageSection;

// The host's message-table service.
class MessageService {
public:
    virtual ~MessageService() {}
    // A section of the tables that the owner key (the plug-in identifier)
    // names, or null when there is none. The second reference carries a null
    // text. The handle stays valid until it is closed.
    virtual MessageSection* openSection(const StringRef* owner, const StringRef* unused, const StringRef* section) = 0;
    // A section inside an open one, or null.
    virtual MessageSection* openSubSection(MessageSection* parent, const StringRef* unused,
                                           const StringRef* section) = 0;
    virtual void closeSection(MessageSection* section) = 0;
};

// One open section of the message tables.
class MessageSection {
public:
    virtual ~MessageSection() {}
    // Writes the key's text into the string, or leaves it empty when the
    // section has no entry for the key.
    virtual void lookup(const StringRef* key, TOVapi::TString* text) = 0;
};

// The extension through which the plug-in finds the message service.
class TOVapiML : public TOVapi {
public:
    // The host's service, or null; never deleted by the plug-in.
    virtual MessageService* getMessageService() = 0;
};
