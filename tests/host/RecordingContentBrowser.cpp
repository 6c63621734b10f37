/*
 * Makes the objects that a host's createObject would give, for tests of content picking. A browser
 * made here takes over the picks and the answer set at that moment; its run writes each pick into
 * the instance it is attached to and signals a change. The instance's parameter list, built anew
 * at each request, then describes the item shown last. The constructors and destructors of the
 * objects keep the shared live count, so a test can tell whether any were left undeleted.
 */
#include "RecordingContentBrowser.h"

#include <memory>

#include "RecordingMetadata.h"
#include "RecordingString.h"

namespace testhost {

int RecordingContentBrowser::liveObjects = 0;

// Lowest byte first, whatever the machine's own byte order: 0x01020304 gives 04 03 02 01.
std::vector<uint8_t> RecordingContentBrowser::idBytes(uint32_t id) {
    return {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
            static_cast<uint8_t>(id >> 24)};
}

namespace {

// A name as the browser hands it over: the string keeps its buffer (which
// this program's heap holds, not the plug-in's), so the library copies it.
TOVapi::Param* hostText(const std::string& text) {
    RecordingString* made = RecordingString::make(StringRef(text.c_str()));
    made->setOwned(false);
    return made;
}

// The item the instance shows, read at every request for its parameters.
class BrowserInstance : public RecordingInstance {
public:
    explicit BrowserInstance(CallLog* log) : RecordingInstance(log, "instance") {
        ++RecordingContentBrowser::liveObjects;
        paramList = [this]() -> TOVapi::ParamList* {
            auto* list = new RecordingParamList(&callLog(), "list");
            // Copied at the time of the request, so a list already handed out goes on describing
            // its own item when a later pick changes shown. Its entries use nothing of the
            // instance, but the log must outlive them.
            RecordingContentBrowser::Item item = shown;
            CallLog* log = &callLog();
            list->entries["/metadata"] = [item, log]() -> TOVapi::Param* {
                auto* metadata = new RecordingParamList(log, "metadata");
                metadata->entries["categoryName"] = [item] { return hostText(item.category); };
                metadata->entries["contentName"] = [item] { return hostText(item.content); };
                metadata->entries["id"] = [item] {
                    return static_cast<TOVapi::Param*>(new RecordingId(RecordingContentBrowser::idBytes(item.id)));
                };
                return metadata;
            };
            return list;
        };
    }
    ~BrowserInstance() override {
        record("deleted");
        --RecordingContentBrowser::liveObjects;
    }
    RecordingContentBrowser::Item shown;
};

class Browser : public RecordingMassEdit {
public:
    Browser(CallLog* log, const RecordingContentBrowser& from) : RecordingMassEdit(log, "browser") {
        ++RecordingContentBrowser::liveObjects;
        result = from.result;
        // A copy again: changing picks after make has no effect on a browser that already exists.
        std::vector<RecordingContentBrowser::Item> picks = from.picks;
        onRun = [picks](RecordingMassEdit& self) {
            // A null instance or one of another kind fails the cast, and no pick is reported.
            auto* shows = dynamic_cast<BrowserInstance*>(self.instance);
            if (!shows) return;
            for (const RecordingContentBrowser::Item& item : picks) {
                // Set before the signal, because a client may ask for the parameters inside
                // changed. With picks A and B it is signalled twice, finds A and then B, and B
                // stays shown afterwards.
                shows->shown = item;
                shows->changed(true);
            }
        };
    }
    ~Browser() override {
        record("deleted");
        --RecordingContentBrowser::liveObjects;
    }
};

// A host object of some other kind.
class Stray : public TOVapi::BaseObject, public Recorder {
public:
    // Counted like the other two kinds, so that a rejected object that nobody deletes shows up as
    // well.
    explicit Stray(CallLog* log) : Recorder(log, "stray") { ++RecordingContentBrowser::liveObjects; }
    ~Stray() override {
        record("deleted");
        --RecordingContentBrowser::liveObjects;
    }
};

}  // namespace

// The stray flags are read at each call and can be switched between two calls. The casts to
// BaseObject are needed because the two arms of each conditional are pointers to unrelated
// classes.
TOVapi::BaseObject* RecordingContentBrowser::make(int32_t typeCode) {
    if (typeCode == 13)
        return strayInstance ? static_cast<TOVapi::BaseObject*>(new Stray(log)) : new BrowserInstance(log);
    if (typeCode == 16)
        return strayBrowser ? static_cast<TOVapi::BaseObject*>(new Stray(log)) : new Browser(log, *this);
    return nullptr;
}

}  // namespace testhost
