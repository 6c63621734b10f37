// Which of a rule set's valid proxies receive content: the scoring of every
// proxy by the attractors and repulsors, the three classes (attracted,
// neutral, repelled) in their order, the number to fill, and the choice,
// attracted first, then weighted draws among the neutral ones, repelled last.
//
// Pull of a guide: s = its strength (negated for a repulsor),
// v = log2(1 + |s|), negative when s is. A proxy's primary score is the sum
// of the pulls of the guides that sit on it (distance below 0.000001), its
// weight the sum over the other guides of -log(distance) times the pull, in
// guide order (attractors, then repulsors, each by ascending id).
//
// The scores are sorted with a stable sort, so that equal records keep
// proxy order on every target, and a NaN key (a NaN strength passes the
// guide's clamp and reaches a score; so may a host's NaN position) stands
// after every number, which keeps the comparison consistent.
//
// Every position and strength is read once per choice, before anything is
// scored, and every logarithm and exponential is the library's own, so that
// both targets compute the same bits.
#pragma once

#include <cstdint>

#include "NeutralDraw.h"
#include "RuntimeRandom.h"
#include "TOVscatter.h"

// A record of the score sort: the proxy index and its two keys.
struct ScoreRecord {
    int32_t index;
    double key1;
    double key2;
};

// -1 when a comes first (the larger key1, then the larger key2), 1 when b
// does, 0 when they are equal; a NaN key comes after every number and
// equals another NaN.
int32_t compareScoreRecords(const ScoreRecord& a, const ScoreRecord& b);

// A key as a rank: a smaller rank comes first in the order of
// compareScoreRecords (+0 and -0 rank alike, a NaN ranks last).
uint64_t scoreRank(double key);

// The working record of the score sort: the ranks of both keys and the index.
struct RankedScore {
    uint64_t rank1;
    uint64_t rank2;
    int32_t index;
};

// Reorders the indices by key1[index], then key2[index] (0.0 for every
// index when key2 is null), as compareScoreRecords orders them, keeping
// equal records in their first order: a radix sort of the ranks, which is
// stable. scratch holds 2 * count records.
void sortByScore(int32_t* indices, int32_t count, const double* key1, const double* key2, RankedScore* scratch);

// The pull of a signed strength (an attractor's strength, a repulsor's
// negated): log2(1 + |s|), negative when s is (-0 counts as 0).
double guidePull(double signedStrength);

// The Euclidean distance from the guide's to the proxy's host object
// position, (px - gx)^2 + (py - gy)^2 + (pz - gz)^2 summed in that order;
// 0.0 when either has no host object.
double distance(TOVscatter::Guide* guide, TOVscatter::Proxy* proxy);

// A position read from a host object; `present` is false when there was
// none, and every distance from it is then 0.0.
struct ScenePoint {
    double x = 0.0, y = 0.0, z = 0.0;
    bool present = false;
};
double distanceBetween(const ScenePoint& guide, const ScenePoint& proxy);

// The position a guide's or a proxy's host object gives, or none.
template <class Host>
ScenePoint pointOf(Host* host) {
    ScenePoint p;
    if (host) {
        host->getPosition(&p.x, &p.y, &p.z);
        p.present = true;
    }
    return p;
}

class ProxyChoice {
public:
    ProxyChoice() = default;
    ProxyChoice(const ProxyChoice&) = delete;
    ProxyChoice& operator=(const ProxyChoice&) = delete;
    ~ProxyChoice();

    // All the memory of a choice among up to proxyCount proxies with up to
    // guideCount guides; false when it cannot be had (nothing is kept then).
    bool reserve(int32_t proxyCount, int32_t guideCount);

    // Reads each proxy's position and each guide's position and strength,
    // once. At most the reserved numbers are read.
    void readScene(TOVscatter::Proxy* const* proxies, int32_t proxyCount, TOVscatter::Attractor* const* attractors,
                   int32_t attractorCount, TOVscatter::Repulsor* const* repulsors, int32_t repulsorCount);

    // Scores every proxy read and fills the three sorted classes; no draw.
    void score();

    // Scores, then sets flags[i] to 0 for every proxy to fill and to 1 for
    // every other, and returns the number left empty. The draws: one for the
    // rounding of the number to fill (whenever there is a proxy), then one
    // per neutral pick. A share sum that is no number counts as 0, one
    // beyond 1 as 1.
    int32_t choose(TOVbase::RuntimeRandom& random, double percentSum, uint8_t* flags);

    int32_t proxyCount() const { return proxies; }
    const ScenePoint& proxyPoint(int32_t i) const { return points[i]; }
    const double* weights() const { return weight; }
    const double* primaries() const { return primary; }
    const int32_t* attracted() const { return attractedIndices; }
    int32_t attractedCount() const { return attractedSize; }
    const int32_t* neutral() const { return neutralIndices; }
    int32_t neutralCount() const { return neutralSize; }
    const int32_t* repelled() const { return repelledIndices; }
    int32_t repelledCount() const { return repelledSize; }
    // Neutral picks made by the plain walk in the last choice.
    int64_t fallbacks() const { return fallbackCount; }

private:
    struct GuidePoint {
        ScenePoint where;
        double pull = 0.0;
    };

    void release();

    int32_t proxyCapacity = 0, guideCapacity = 0;
    int32_t proxies = 0, guides = 0;
    ScenePoint* points = nullptr;
    GuidePoint* guidePoints = nullptr;
    double* weight = nullptr;
    double* primary = nullptr;
    int32_t* attractedIndices = nullptr;
    int32_t* neutralIndices = nullptr;
    int32_t* repelledIndices = nullptr;
    int32_t attractedSize = 0, neutralSize = 0, repelledSize = 0;
    RankedScore* records = nullptr;  // 2 * proxyCapacity
    int64_t fallbackCount = 0;
    NeutralDraw draw;
};
