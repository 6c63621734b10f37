// The host's content browser with the items a user picks in it: what the
// host API's createObject gives for an instance (13) and for the browser
// (16). Its run reports each pick through the client attached to the
// instance it was given, as the host does, and answers confirmed or
// cancelled. Every instance offers the metadata of the item picked last:
// "/metadata" with "categoryName", "contentName" (host strings) and "id" (a
// host identifier of the item's number). Instances and browsers record their calls and their end
// ("deleted") into the shared log, and are counted while they live.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CallLog.h"
#include "RecordingApi.h"

namespace testhost {

class RecordingContentBrowser {
public:
    struct Item {
        uint32_t id = 0;
        std::string category;
        std::string content;
    };

    explicit RecordingContentBrowser(CallLog* shared = nullptr) : log(shared) {}
    RecordingContentBrowser(const RecordingContentBrowser&) = delete;
    RecordingContentBrowser& operator=(const RecordingContentBrowser&) = delete;

    // Reported in order by the next run, each as a pick.
    std::vector<Item> picks;
    // What the run answers: the user confirmed (1) or cancelled (0).
    int32_t result = 1;
    // When set, code 13 gives an object that is no instance, or code 16 one
    // that is no browser (a host object of another kind).
    bool strayInstance = false;
    bool strayBrowser = false;

    // createObject's answer for the code; null for any other code. Hand it
    // to an API's objectMaker.
    TOVapi::BaseObject* make(int32_t typeCode);

    // The bytes of the host's identifier of an item (as a RecordingId holds them).
    static std::vector<uint8_t> idBytes(uint32_t id);

    // Objects made and not yet deleted.
    static int liveObjects;

private:
    CallLog* log;
};

}  // namespace testhost
