/*
 * Looks up interface texts in a section of the host's message tables, falling back to texts the
 * caller supplies. The constructor tries to open the section, translate queries it and the
 * destructor closes it; when any step of opening fails, the section stays null and translate gives
 * defaults. The product information uses the same path, with a built-in table as its defaults.
 */
#include "Interpreter.h"

#include "TOVsctInternal.h"

namespace {

struct InfoRow {
    const char* key;
    const char* text;
};

// The order must match versionRow, productRow and noticeRow in the header, which index this table.
const InfoRow infoRows[] = {
    {"Version", "1.0.7.0"},
    {"Product", "TOV Scatter API"},
    {"Copyright", "Copyright (C) the TOV Scatter API developers. All rights reserved."},
};
constexpr int32_t infoRowCount = sizeof infoRows / sizeof infoRows[0];

const char notFound[] = "Message not found";
const char infoSection[] = "SCT Messages";

StringRef refOf(const TLabel& label) { return StringRef(label.data(), static_cast<uint8_t>(label.encoding())); }

}  // namespace

Interpreter::Interpreter(TLabelArg name, MessageSection* parent) {
    if (name.length() == 0 || !TOVsctInternal::singleton) return;
    // The plug-in's own interface of the host API: a host that lacks the
    // multi-language extension has no tables.
    auto* host = dynamic_cast<TOVapiML*>(TOVsctInternal::singleton->getApi());
    if (!host) return;
    service = host->getMessageService();
    if (!service) return;
    const StringRef none(static_cast<const char*>(nullptr));
    const StringRef sectionName = refOf(name);
    // A nested section is opened through its parent; a top-level one is opened under the plug-in's
    // id.
    if (parent) {
        section = service->openSubSection(parent, &none, &sectionName);
    } else {
        const StringRef owner = TOVsctInternal::singleton->getId();
        section = service->openSection(&owner, &none, &sectionName);
    }
}

Interpreter::~Interpreter() {
    // Only the section opened here is closed; a parent stays with its owner.
    if (service && section) service->closeSection(section);
}

TLabelPtrRet Interpreter::translate(TLabelArg key, TLabelArg defaultText) {
    TLabelPtrRet result;
    if (section) {
        TLabel found;  // UTF-16, owned by the plug-in; the host writes into it
        const StringRef keyRef = refOf(key);
        section->lookup(&keyRef, &found);
        // The text's length alone decides whether the look-up succeeded, so an empty host entry
        // also falls through to the default.
        if (found.length() > 0) {
            result.setLabel(found);
            return result;
        }
    }
    result.setLabel(defaultText);
    return result;
}

TLabelArg Interpreter::getInfoName(int32_t index) {
    // Both outcomes refer to static strings, so the returned argument stays valid.
    return index >= 0 && index < infoRowCount ? TLabelArg(infoRows[index].key) : TLabelArg(notFound);
}

TLabelPtrRet Interpreter::getInfo(int32_t index) {
    if (index < 0 || index >= infoRowCount) {
        TLabelPtrRet result;
        result.setNarrow(notFound);
        return result;
    }
    Interpreter messages(infoSection);
    // The result owns its text, so it outlives the section, which closes on return.
    return messages.translate(infoRows[index].key, infoRows[index].text);
}
