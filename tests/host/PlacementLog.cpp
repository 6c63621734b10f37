/*
 * Records placements and finds where two logs part. Each add numbers the template, folds every
 * field into a running digest and, if entries are kept, stores the placement too. Doubles are
 * compared, printed and digested by their bits throughout. The digest depends on the order of the
 * calls, and the template list must be filled before the first add, since numbers are fixed then.
 */
#include "PlacementLog.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace testhost {

namespace {

// By bits, 0.0 and -0.0 differ, while a NaN equals another with the same bits; == would say the
// opposite in both cases.
uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A word at a time, so that keeping the digest of a million placements
// costs little next to the populate that made them.
void mix(uint64_t& digest, uint64_t value) {
    digest = (digest ^ value) * 0x9E3779B97F4A7C15ull;
    // The multiplication carries changes only towards the higher bits; the shift brings them back
    // down.
    digest ^= digest >> 29;
}

}  // namespace

bool Placement::operator==(const Placement& other) const {
    if (proxy != other.proxy || content != other.content || bitsOf(scale) != bitsOf(other.scale)) return false;
    for (int i = 0; i < 16; ++i)
        if (bitsOf(matrix[i]) != bitsOf(other.matrix[i])) return false;
    return true;
}

std::string placementText(const Placement& p) {
    std::string text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d %d", p.proxy, p.content);
    text += buffer;
    auto addDouble = [&](double value) {
        std::snprintf(buffer, sizeof buffer, " %016" PRIx64, bitsOf(value));
        text += buffer;
    };
    for (double value : p.matrix) addDouble(value);
    addDouble(p.scale);
    return text;
}

// Restores the digest's starting value, so a cleared log can match a new one. The templates and
// keepEntries stay as they are.
void PlacementLog::clear() {
    entries.clear();
    count = 0;
    digest = 14695981039346656037ull;
}

// Null gives -1 and a template that is not in the list gives -2, so the two stay apart in a log.
// Of duplicates, the first place counts.
int32_t PlacementLog::templateNumber(const TOVscatter::Template* content) const {
    if (!content) return -1;
    for (size_t i = 0; i < templates.size(); ++i)
        if (templates[i] == content) return static_cast<int32_t>(i);
    return -2;
}

void PlacementLog::add(int32_t proxy, const TOVscatter::Template* content, TransformRows transform, double scale) {
    Placement p;
    p.proxy = proxy;
    p.content = templateNumber(content);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p.matrix[4 * r + c] = transform ? transform[r][c] : 0.0;
    p.scale = scale;
    ++count;
    // Going through uint32_t keeps the sign from spreading: -1 is mixed in as 0xFFFFFFFF.
    mix(digest, static_cast<uint64_t>(static_cast<uint32_t>(p.proxy)));
    mix(digest, static_cast<uint64_t>(static_cast<uint32_t>(p.content)));
    for (double value : p.matrix) mix(digest, bitsOf(value));
    mix(digest, bitsOf(p.scale));
    if (keepEntries) entries.push_back(p);
}

int64_t firstDifference(const PlacementLog& a, const PlacementLog& b) {
    if (a.keepEntries && b.keepEntries) {
        const size_t n = a.entries.size() < b.entries.size() ? a.entries.size() : b.entries.size();
        for (size_t i = 0; i < n; ++i)
            if (a.entries[i] != b.entries[i]) return static_cast<int64_t>(i);
        // When one log is the start of the other, the shorter length is the answer: 3 and 5
        // entries differ at index 3.
        if (a.entries.size() != b.entries.size()) return static_cast<int64_t>(n);
        return -1;
    }
    // Without both lists of entries the place is unknown, so 0 here only means that the logs
    // differ.
    if (a.count != b.count || a.digest != b.digest) return 0;
    return -1;
}

}  // namespace testhost
