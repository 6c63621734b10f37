/*
 * Decides which proxies are filled. Positions and strengths are copied into plain arrays first,
 * each proxy is then scored against those copies and put in one of three classes, and choose takes
 * proxies from the sorted classes until the number to fill is reached. The order of calls is
 * reserve, readScene, then choose, which scores by itself; reserve may drop what an earlier
 * readScene took. Sorting works on integer ranks of the doubles, so that NaN and signed zero have
 * a fixed place.
 */
#include "ProxyChoice.h"

#include <cmath>
#include <cstring>

#include "ElementaryFunctions.h"
#include "HostObjects.h"
#include "Memory.h"
#include "RandomStep.h"

namespace {

// A guide this near a proxy sits on it.
constexpr double onTheSpot = 0.000001;
// Primary scores within this of 0 are neutral.
constexpr double neutralBand = 0.000001;

int32_t compareKeys(double a, double b) {
    if (a > b) return -1;
    if (b > a) return 1;
    // Equal numbers and any NaN reach this point, since a NaN fails both comparisons. Without the
    // test a NaN would equal every number, and 1, NaN, 2 would have no consistent order.
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    if (aNaN != bNaN) return aNaN ? 1 : -1;
    return 0;
}

// Stable radix passes over one of the ranks, 11 bits at a time; a pass
// whose digit is the same for every record is skipped.
void radixPasses(RankedScore*& data, RankedScore*& spare, int32_t n, uint64_t RankedScore::*rank) {
    // Shifts 0, 11, 22, 33, 44 and 55 make six passes; the last one sees the 9 bits that remain.
    constexpr int32_t bits = 11, buckets = 1 << bits;
    int32_t counts[buckets];
    for (int32_t shift = 0; shift < 64; shift += bits) {
        for (int32_t b = 0; b < buckets; ++b) counts[b] = 0;
        for (int32_t k = 0; k < n; ++k) ++counts[(data[k].*rank >> shift) & (buckets - 1)];
        if (counts[(data[0].*rank >> shift) & (buckets - 1)] == n) continue;
        int32_t at = 0;
        // Turns the counts into start places: 3, 0, 2 becomes 0, 3, 3.
        for (int32_t b = 0; b < buckets; ++b) {
            const int32_t c = counts[b];
            counts[b] = at;
            at += c;
        }
        // Walking forward puts equal digits down in their present order; the later passes rely on
        // this.
        for (int32_t k = 0; k < n; ++k) spare[counts[(data[k].*rank >> shift) & (buckets - 1)]++] = data[k];
        // Both pointers are the caller's own, so data names the result however many passes were
        // skipped.
        RankedScore* swap = data;
        data = spare;
        spare = swap;
    }
}

}  // namespace

int32_t compareScoreRecords(const ScoreRecord& a, const ScoreRecord& b) {
    const int32_t first = compareKeys(a.key1, b.key1);
    return first != 0 ? first : compareKeys(a.key2, b.key2);
}

uint64_t scoreRank(double key) {
    if (std::isnan(key)) return ~uint64_t(0);
    // -0 compares equal to 0 but has another sign bit, so it is replaced before the bits are
    // taken.
    if (key == 0) key = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    // Ascending order of the doubles as unsigned numbers, then reversed.
    const uint64_t ascending = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
    // In hexadecimal 1.0 gives 400FFFFFFFFFFFFF, 0 gives 7FFFFFFFFFFFFFFF and -1.0 gives
    // BFF0000000000000, so the larger key has the smaller rank; even minus infinity stays below
    // the all-ones rank of NaN.
    return ~ascending;
}

void sortByScore(int32_t* indices, int32_t count, const double* key1, const double* key2, RankedScore* scratch) {
    if (count < 2) return;
    RankedScore* data = scratch;
    RankedScore* spare = scratch + count;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = indices[k];
        data[k] = RankedScore{scoreRank(key1[i]), key2 ? scoreRank(key2[i]) : 0, i};
    }
    // Short ranges use insertion, which spares the 2048 counters of each pass; the strict
    // comparisons leave equal records in their order.
    if (count < 32) {
        for (int32_t k = 1; k < count; ++k) {
            const RankedScore item = data[k];
            int32_t j = k;
            while (j > 0 && (item.rank1 < data[j - 1].rank1 ||
                             (item.rank1 == data[j - 1].rank1 && item.rank2 < data[j - 1].rank2))) {
                data[j] = data[j - 1];
                --j;
            }
            data[j] = item;
        }
    } else {
        // The lesser key goes first: the stable passes over rank1 then keep the rank2 order among
        // records of equal rank1.
        if (key2) radixPasses(data, spare, count, &RankedScore::rank2);
        radixPasses(data, spare, count, &RankedScore::rank1);
    }
    for (int32_t k = 0; k < count; ++k) indices[k] = data[k].index;
}

double guidePull(double s) {
    const double v = TOVbase::log(std::fabs(s) + 1.0) / TOVbase::log(2.0);
    return s < 0 ? -v : v;
}

double distanceBetween(const ScenePoint& g, const ScenePoint& p) {
    if (!g.present || !p.present) return 0.0;
    const double dx = p.x - g.x, dy = p.y - g.y, dz = p.z - g.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double distance(TOVscatter::Guide* guide, TOVscatter::Proxy* proxy) {
    if (!guide || !proxy) return 0.0;
    GuideHostObject* g = guide->getHostObject();
    ProxyHostObject* p = proxy->getHostObject();
    if (!g || !p) return 0.0;
    return distanceBetween(pointOf(g), pointOf(p));
}

ProxyChoice::~ProxyChoice() { release(); }

void ProxyChoice::release() {
    delete[] points;
    delete[] guidePoints;
    delete[] weight;
    delete[] primary;
    delete[] attractedIndices;
    delete[] neutralIndices;
    delete[] repelledIndices;
    delete[] records;
    points = nullptr;
    guidePoints = nullptr;
    weight = nullptr;
    primary = nullptr;
    attractedIndices = neutralIndices = repelledIndices = nullptr;
    records = nullptr;
    proxyCapacity = guideCapacity = 0;
    proxies = guides = 0;
}

bool ProxyChoice::reserve(int32_t proxyCount, int32_t guideCount) {
    if (proxyCount < 0) proxyCount = 0;
    if (guideCount < 0) guideCount = 0;
    // Both numbers must fit, or all arrays are made anew at the sizes asked for: with room for 100
    // proxies and 5 guides, a request for 50 and 10 leaves room for 50 and 10.
    if (proxyCount <= proxyCapacity && guideCount <= guideCapacity) return true;
    release();
    const int32_t n = proxyCount > 0 ? proxyCount : 1;
    const int32_t g = guideCount > 0 ? guideCount : 1;
    points = new (TOV_SOURCE_NAME, __LINE__) ScenePoint[n];
    guidePoints = new (TOV_SOURCE_NAME, __LINE__) GuidePoint[g];
    weight = new (TOV_SOURCE_NAME, __LINE__) double[n];
    primary = new (TOV_SOURCE_NAME, __LINE__) double[n];
    attractedIndices = new (TOV_SOURCE_NAME, __LINE__) int32_t[n];
    neutralIndices = new (TOV_SOURCE_NAME, __LINE__) int32_t[n];
    repelledIndices = new (TOV_SOURCE_NAME, __LINE__) int32_t[n];
    // The sort needs a second half as its spare; the 64-bit product cannot overflow.
    records = new (TOV_SOURCE_NAME, __LINE__) RankedScore[2 * static_cast<int64_t>(n)];
    if (!points || !guidePoints || !weight || !primary || !attractedIndices || !neutralIndices || !repelledIndices ||
        !records || !draw.reserve(n)) {
        release();
        return false;
    }
    proxyCapacity = proxyCount;
    guideCapacity = guideCount;
    return true;
}

void ProxyChoice::readScene(TOVscatter::Proxy* const* proxyArray, int32_t proxyCount,
                            TOVscatter::Attractor* const* attractors, int32_t attractorCount,
                            TOVscatter::Repulsor* const* repulsors, int32_t repulsorCount) {
    proxies = proxyCount < 0 ? 0 : (proxyCount > proxyCapacity ? proxyCapacity : proxyCount);
    for (int32_t i = 0; i < proxies; ++i) {
        TOVscatter::Proxy* proxy = proxyArray[i];
        points[i] = pointOf(proxy ? proxy->getHostObject() : nullptr);
    }
    guides = 0;
    auto addGuide = [&](TOVscatter::Guide* guide, double sign) {
        if (guides >= guideCapacity) return;
        GuidePoint& g = guidePoints[guides++];
        g.where = pointOf(guide ? guide->getHostObject() : nullptr);
        g.pull = guidePull(guide ? sign * guide->getStrength() : 0.0);
    };
    for (int32_t i = 0; i < attractorCount; ++i) addGuide(attractors[i], 1.0);
    for (int32_t i = 0; i < repulsorCount; ++i) addGuide(repulsors[i], -1.0);
}

void ProxyChoice::score() {
    attractedSize = neutralSize = repelledSize = 0;
    for (int32_t p = 0; p < proxies; ++p) {
        double first = 0.0, w = 0.0;
        if (guides == 0) {
            primary[p] = first;
            weight[p] = w;
            neutralIndices[neutralSize++] = p;
            continue;
        }
        for (int32_t g = 0; g < guides; ++g) {
            const double v = guidePoints[g].pull;
            const double d = distanceBetween(guidePoints[g].where, points[p]);
            // A missing host object gives distance 0 and lands here too, while a NaN distance
            // fails the test and goes into the weight. An attractor of pull 2 adds 2 log 2 to the
            // weight at distance 0.5 and takes as much away at distance 2.
            if (d < onTheSpot)
                first += v;
            else
                w = w - TOVbase::log(d) * v;
        }
        primary[p] = first;
        weight[p] = w;
        // A NaN score fails both tests and so ends among the neutral proxies.
        if (first > neutralBand)
            attractedIndices[attractedSize++] = p;
        else if (first < -neutralBand)
            repelledIndices[repelledSize++] = p;
        else
            neutralIndices[neutralSize++] = p;
    }
    // Without guides every weight is 0 and the stable order is proxy order.
    if (guides == 0) return;
    sortByScore(attractedIndices, attractedSize, primary, weight, records);
    sortByScore(neutralIndices, neutralSize, weight, nullptr, records);
    sortByScore(repelledIndices, repelledSize, primary, weight, records);
}

int32_t ProxyChoice::choose(TOVbase::RuntimeRandom& random, double percentSum, uint8_t* flags) {
    if (proxies <= 0) return 0;
    for (int32_t i = 0; i < proxies; ++i) flags[i] = 1;
    score();

    const int32_t n = proxies;
    double x = n * percentSum;
    // Also catches NaN, which must not reach the cast to an integer.
    if (!(x >= 0.0)) x = 0.0;
    if (x > n) x = n;
    int32_t k = static_cast<int32_t>(x);
    // 10 proxies at a share sum of 0.25 give 2.5: 2 are filled, or 3 when u is below 0.5. The
    // value is drawn even when x is whole, so the draws that follow do not shift.
    const double u = randomStep(random, 0.0, 1.0, 0.0);
    if (x - k > u) ++k;
    if (k > n) k = n;

    int32_t chosen = 0;
    fallbackCount = 0;
    for (int32_t a = 0; a < attractedSize && chosen < k; ++a) {
        flags[attractedIndices[a]] = 0;
        ++chosen;
    }
    if (chosen < k && neutralSize > 0) {
        draw.start(neutralIndices, neutralSize, weight);
        for (int32_t picks = 0; picks < neutralSize && chosen < k; ++picks) {
            flags[draw.pick(random)] = 0;
            ++chosen;
        }
        fallbackCount = draw.fallbacks();
    }
    // Fills something when the other two classes fall short. The highest score comes first, so -1
    // is filled before -5.
    for (int32_t r = 0; r < repelledSize && chosen < k; ++r) {
        flags[repelledIndices[r]] = 0;
        ++chosen;
    }
    return n - chosen;
}
