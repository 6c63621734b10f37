// What populate handed to the proxies' host objects, in the order it came:
// for each setContent the proxy's number, the template's number (-1 for
// none), the sixteen elements of the matrix row by row and the scale. A log
// may keep only a digest of the entries, for scenes too large to keep.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "HostObjects.h"

namespace testhost {

struct Placement {
    int32_t proxy = -1;
    int32_t content = -1;
    std::array<double, 16> matrix{};
    double scale = 0.0;

    bool operator==(const Placement& other) const;
    bool operator!=(const Placement& other) const { return !(*this == other); }
};

// One line with every double as its bit pattern (and its value), so that a
// difference of one bit shows and a committed log reads back exactly.
std::string placementText(const Placement& placement);

class PlacementLog {
public:
    // Templates are numbered by their place in this list (-1 when absent).
    std::vector<const TOVscatter::Template*> templates;
    // When false, only the count and the digest are kept.
    bool keepEntries = true;

    std::vector<Placement> entries;
    uint64_t count = 0;
    uint64_t digest = 14695981039346656037ull;

    void clear();
    void add(int32_t proxy, const TOVscatter::Template* content, TransformRows transform, double scale);
    int32_t templateNumber(const TOVscatter::Template* content) const;
};

// The index of the first entry where the logs differ, or -1 when they agree
// (a missing entry is a difference).
int64_t firstDifference(const PlacementLog& a, const PlacementLog& b);

}  // namespace testhost
