/*
 * Provides a byte identifier and a scene that builds host parameter objects on demand. A request
 * for the instance's list leads to makeList, its "/metadata" entry to makeMetadata, and the
 * entries of that list to makeName and makeId. Each step reads its own Given setting when it is
 * asked, so a test may change settings between requests. The entries refer back to the scene,
 * which must outlive the lists.
 */
#include "RecordingMetadata.h"

#include <ostream>

namespace testhost {

// Made once and never deleted, so the reference stays good until the program ends.
const TOVapi::TString& RecordingId::typeName() const {
    static RecordingString* name = RecordingString::make(StringRef("RecordingId"));
    return *name;
}

std::ostream& RecordingId::print(std::ostream& out, int32_t, int32_t) const { return out << "RecordingId"; }

// A null other counts as smaller. Length decides before any byte is read, so FF comes before 00
// 00.
int32_t RecordingId::compare(const TOVapi::ID* other) const {
    if (!other) return 1;
    int32_t n = length(), m = other->length();
    if (n != m) return n < m ? -1 : 1;
    const uint8_t* theirs = other->data();
    for (int32_t i = 0; i < n && theirs; ++i)
        if (bytes_[i] != theirs[i]) return bytes_[i] < theirs[i] ? -1 : 1;
    return 0;
}

void RecordingId::setBytes(const void* bytes, int32_t count) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    // A null pointer, or a count of zero or less, makes both ends equal and leaves the identifier
    // empty.
    bytes_.assign(b, b && count > 0 ? b + count : b);
}

MetadataScene::MetadataScene() {
    instance.paramList = [this]() { return makeList(); };
}

TOVapi::ParamList* MetadataScene::makeList() {
    // Here wrongClass counts as missing.
    if (list != Given::value) return nullptr;
    // The log is passed twice: first for the record of the object's end, then for the calls the
    // object itself records.
    auto* made = new Tracked<RecordingParamList>(log, "list", &log, "list");
    made->entries["/metadata"] = [this]() { return makeMetadata(); };
    return made;
}

TOVapi::Param* MetadataScene::makeMetadata() {
    if (metadata == Given::missing) return nullptr;
    if (metadata == Given::wrongClass) return new Tracked<RecordingString>(log, "metadata", &log, "metadata");
    auto* made = new Tracked<RecordingParamList>(log, "metadata", &log, "metadata");
    // The log shows this string as "category", not under its key.
    made->entries["categoryName"] = [this]() { return makeName(category, "category", categoryText); };
    made->entries["contentName"] = [this]() { return makeName(content, "content", contentText); };
    made->entries["id"] = [this]() { return makeId(); };
    return made;
}

TOVapi::Param* MetadataScene::makeName(Given given, const char* name, StringRef text) {
    if (given == Given::missing) return nullptr;
    if (given == Given::wrongClass) return new Tracked<RecordingId>(log, name, idBytes);
    auto* made = new Tracked<RecordingString>(log, name, &log, name);
    // The string keeps the text's own encoding.
    made->convert(text.encoding);
    made->assignRef(text);
    made->setOwned(ownedStrings);
    // Only what the library does with the string is of interest.
    log.calls.pop_back();
    return made;
}

TOVapi::Param* MetadataScene::makeId() {
    if (id == Given::missing) return nullptr;
    if (id == Given::wrongClass) return new Tracked<RecordingString>(log, "id", &log, "id");
    return new Tracked<RecordingId>(log, "id", idBytes);
}

}  // namespace testhost
