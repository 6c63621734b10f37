#include "NeutralDraw.h"

#include <cmath>

#include "ElementaryFunctions.h"
#include "Memory.h"
#include "RandomStep.h"

double NeutralDraw::marginScale = 1.0;

namespace {

// The unit roundoff of a double.
constexpr double roundoff = 0x1p-53;
constexpr double ln2 = 0.6931471805599453;
// The tree is rebuilt once the reference has fallen this far below its base
// (a factor of 2^40), which keeps the fixed-point units of the entries that
// weigh anything fine enough.
constexpr double rebuildGap = 40.0 * ln2;

// Fenwick trees, 1-based: tree[i] holds the sum of the values at positions
// (i - lowbit(i), i], tree[0] is unused.
template <class T>
void buildTree(T* tree, const T* values, int32_t size) {
    for (int32_t i = 1; i <= size; ++i) tree[i] = values[i - 1];
    for (int32_t i = 1; i <= size; ++i) {
        const int32_t j = i + (i & -i);
        if (j <= size) tree[j] += tree[i];
    }
}

template <class T>
void addToTree(T* tree, int32_t size, int32_t position, T delta) {
    for (int32_t i = position + 1; i <= size; i += i & -i) tree[i] += delta;
}

// The sum of the values at positions [0, length).
template <class T>
T treePrefix(const T* tree, int32_t length) {
    T sum = 0;
    for (int32_t i = length; i > 0; i -= i & -i) sum += tree[i];
    return sum;
}

// The position at which the running sum first reaches the target (at least
// 1, at most the whole sum), and the sum before that position.
template <class T>
int32_t findInTree(const T* tree, int32_t size, T target, T* before) {
    int32_t step = 1;
    while (step * 2 <= size && step * 2 > 0) step *= 2;
    int32_t position = 0;
    T left = target;
    for (; step > 0; step /= 2) {
        const int32_t next = position + step;
        if (next <= size && tree[next] < left) {
            position = next;
            left -= tree[next];
        }
    }
    *before = target - left;
    return position;
}

int32_t bitLength(uint32_t v) {
    int32_t bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

}  // namespace

NeutralDraw::~NeutralDraw() { release(); }

void NeutralDraw::release() {
    delete[] score;
    delete[] isFree;
    delete[] zeroTree;
    delete[] units;
    delete[] unitTree;
    delete[] approximate;
    score = nullptr;
    isFree = nullptr;
    zeroTree = nullptr;
    units = nullptr;
    unitTree = nullptr;
    approximate = nullptr;
    capacity = 0;
}

bool NeutralDraw::reserve(int32_t wanted) {
    if (wanted <= capacity) return true;
    release();
    const int32_t n = wanted;
    score = new (TOV_SOURCE_NAME, __LINE__) double[n];
    isFree = new (TOV_SOURCE_NAME, __LINE__) uint8_t[n];
    zeroTree = new (TOV_SOURCE_NAME, __LINE__) int32_t[n + 1];
    units = new (TOV_SOURCE_NAME, __LINE__) Wide[n];
    unitTree = new (TOV_SOURCE_NAME, __LINE__) Wide[n + 1];
    approximate = new (TOV_SOURCE_NAME, __LINE__) double[n];
    if (!score || !isFree || !zeroTree || !units || !unitTree || !approximate) {
        release();
        return false;
    }
    capacity = n;
    return true;
}

void NeutralDraw::start(const int32_t* sortedOrder, int32_t n, const double* scores) {
    count = n > capacity ? capacity : (n < 0 ? 0 : n);
    order = sortedOrder;
    for (int32_t k = 0; k < count; ++k) {
        score[k] = scores[order[k]];
        isFree[k] = 1;
    }
    int32_t k = 0;
    while (k < count && score[k] > 0) ++k;
    zeroStart = k;
    while (k < count && score[k] == 0) ++k;
    negativeStart = k;
    while (k < count && score[k] < 0) ++k;
    nanStart = k;

    freeCount = count;
    firstFree = 0;
    lastFree = count - 1;
    firstPositive = 0;
    firstOther = negativeStart;
    zeroFree = negativeStart - zeroStart;
    nanFree = count - nanStart;
    for (int32_t i = 1; i <= zeroFree; ++i) zeroTree[i] = 0;
    for (int32_t i = 0; i < zeroFree; ++i) addToTree(zeroTree, zeroFree, i, 1);
    for (int32_t i = 0; i < nanStart; ++i) {
        units[i] = 0;
        approximate[i] = 0.0;
    }
    built = false;
    unitsAll = unitsPositive = 0;
    windowEnd = 0;
    scaleBits = 126 - bitLength(static_cast<uint32_t>(nanStart > 0 ? nanStart : 1));
    scaleUp = std::ldexp(1.0, scaleBits);
    scaleDown = std::ldexp(1.0, -scaleBits);
    fallbackCount = 0;
    rebuildCount = 0;
}

int32_t NeutralDraw::take(int32_t position) {
    isFree[position] = 0;
    --freeCount;
    if (position >= zeroStart && position < negativeStart) {
        addToTree(zeroTree, negativeStart - zeroStart, position - zeroStart, -1);
        --zeroFree;
    } else if (position >= nanStart) {
        --nanFree;
    } else if (units[position] != 0) {
        addToTree(unitTree, nanStart, position, Wide(0) - units[position]);
        unitsAll -= units[position];
        if (position < zeroStart) unitsPositive -= units[position];
        units[position] = 0;
    }
    return order[position];
}

double NeutralDraw::scaled(Wide value, double factor) const { return static_cast<double>(value) * factor * scaleDown; }

double NeutralDraw::massBetween(int32_t from, int32_t to, double factor, double zeroWeight) const {
    if (from >= to) return 0.0;
    const int32_t a = from < nanStart ? from : nanStart, b = to < nanStart ? to : nanStart;
    double mass = a < b ? scaled(treePrefix(unitTree, b) - treePrefix(unitTree, a), factor) : 0.0;
    const int32_t za = from < zeroStart ? zeroStart : (from > negativeStart ? negativeStart : from);
    const int32_t zb = to < zeroStart ? zeroStart : (to > negativeStart ? negativeStart : to);
    if (za < zb) mass += zeroWeight * (treePrefix(zeroTree, zb - zeroStart) - treePrefix(zeroTree, za - zeroStart));
    return mass;
}

int32_t NeutralDraw::firstLighter(double threshold, double ref, double zeroWeight) const {
    // Weights only fall along the positions from the first free one on;
    // where exactly the cut lies changes no bound's soundness.
    const double cut = ref + TOVbase::log(threshold);
    int32_t lo = firstFree, hi = nanStart;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const bool heavy = mid >= zeroStart && mid < negativeStart ? zeroWeight >= threshold : score[mid] >= cut;
        if (heavy)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

NeutralDraw::Wide NeutralDraw::unitsAtLeast(double value, Wide cap) const {
    if (!(value > 1.0)) return 1;
    const double whole = std::ceil(value);
    if (whole >= static_cast<double>(cap)) return cap;
    return static_cast<Wide>(whole);
}

int32_t NeutralDraw::pick(TOVbase::RuntimeRandom& random) {
    const int32_t drawn = random.next();
    while (!isFree[firstFree]) ++firstFree;
    while (!isFree[lastFree]) --lastFree;
    while (firstPositive < zeroStart && !isFree[firstPositive]) ++firstPositive;
    while (firstOther < count && !isFree[firstOther]) ++firstOther;
    // With one entry left it is taken whether the walk reaches it or not.
    if (freeCount == 1) return take(firstFree);

    int32_t reference = -1;
    bool positive = false;
    if (firstPositive < zeroStart) {
        reference = firstPositive;
        positive = true;
    } else if (firstOther < count) {
        reference = firstOther;
    }
    if (reference >= 0) {
        const double value = score[reference];
        if (!std::isfinite(value) || nanFree > 0) {
            // A weight that is a NaN makes the sum one, so the draw is 0: the
            // first free entry is taken, unless its own weight is the NaN
            // (the reference's, exp(inf - inf)), and then the last.
            const bool firstIsNaN = firstFree == reference && !std::isfinite(value);
            return take(firstIsNaN ? lastFree : firstFree);
        }
        return pickGeneral(drawn, reference, positive);
    }
    // Only scores of 0 are free: each weighs exactly 1, the sum is their
    // number and every step of the walk is exact, so the walk takes the
    // ceil(r)-th of them (the first for r below 1).
    const double r = randomStepValue(drawn, 0.0, freeCount, 0.0);
    int32_t k = r < 1.0 ? 1 : static_cast<int32_t>(std::ceil(r));
    if (k > zeroFree) k = zeroFree;
    int32_t before = 0;
    return take(zeroStart + findInTree(zeroTree, negativeStart - zeroStart, k, &before));
}

int32_t NeutralDraw::pickGeneral(int32_t drawn, int32_t reference, bool positive) {
    // A draw of 0 takes the first free entry, whose weight is at least 0.
    if (drawn == 0) return take(firstFree);
    const double ref = score[reference];
    if (!built || !(base - ref <= rebuildGap)) rebuild(reference);

    const double factor = TOVbase::exp(base - ref);
    const double zeroWeight = positive ? TOVbase::exp(0.0 - ref) : 1.0;
    const Wide beforeZero = unitsPositive;
    const Wide all = unitsAll;
    const double positivePart = scaled(beforeZero, factor);
    const double zeroPart = zeroWeight * zeroFree;
    const double total = positivePart + zeroPart + scaled(all - beforeZero, factor);

    // The bounds. Each weight the tree gives differs from the plain one by
    // a small relative error (the plain exponential and its argument, the
    // tree's, the scale factor's, the conversions: well below 1024
    // roundoffs) and by less than one unit of the fixed point, which also
    // covers the entries too light to be held at all; the plain sequential
    // sum and the plain walk each err by at most m roundoffs of their size.
    const double m = freeCount;
    const double slack = marginScale > 1.0 ? marginScale : 1.0;
    const double relative = slack * 1024.0 * roundoff;
    const double absolute = slack * (4.0 * m * factor * scaleDown + m * 0x1p-1060);
    const double rounding = slack * 1.01 * (m + 2.0) * roundoff;
    const double totalError = relative * total + absolute;
    const double fraction = drawn / 32767.0;
    const double drawLow = fraction * ((total - totalError) * (1.0 - rounding)) * (1.0 - 4.0 * roundoff);
    const double drawHigh = fraction * ((total + totalError) * (1.0 + rounding)) * (1.0 + 4.0 * roundoff);
    const double aim = fraction * total;

    int32_t candidate = -1;
    double before = 0.0;
    if (aim <= positivePart && beforeZero != 0) {
        Wide got = 0;
        candidate = findInTree(unitTree, nanStart, unitsAtLeast(aim / factor * scaleUp, beforeZero), &got);
        before = scaled(got, factor);
    } else if (aim <= positivePart + zeroPart && zeroFree > 0) {
        double k = std::ceil((aim - positivePart) / zeroWeight);
        if (!(k >= 1.0)) k = 1.0;
        if (k > zeroFree) k = zeroFree;
        int32_t ignored = 0;
        candidate = zeroStart + findInTree(zeroTree, negativeStart - zeroStart, static_cast<int32_t>(k), &ignored);
        before = positivePart + zeroWeight * (k - 1.0);
    } else if (all != beforeZero) {
        Wide got = 0;
        const Wide target =
            beforeZero + unitsAtLeast((aim - positivePart - zeroPart) / factor * scaleUp, all - beforeZero);
        candidate = findInTree(unitTree, nanStart, target, &got);
        before = positivePart + zeroPart + scaled(got - beforeZero, factor);
    }
    if (candidate >= 0 && isFree[candidate]) {
        const bool zero = candidate >= zeroStart && candidate < negativeStart;
        const double weight = zero ? zeroWeight : TOVbase::exp(score[candidate] - ref);
        const double beforeError = relative * before + absolute;
        // Every entry before the candidate is passed, for any rounding...
        const bool passes = before + beforeError + rounding * drawHigh < drawLow;
        // ...and the candidate is taken (the last free entry is taken either way).
        const bool reaches = candidate == lastFree || before - beforeError + weight >= drawHigh * (1.0 + rounding);
        if (passes && reaches) return take(candidate);

        // A finer bound, before the plain walk: an addition or subtraction
        // errs by at most a roundoff of its result and at most the weight
        // added, so the light entries (most of them, where r lands in the
        // tail) err by no more than their weight in all.
        auto bound = [&](double mass) { return mass * (1.0 + relative) + absolute; };
        const double sumTop = total + totalError;
        const int32_t sumHeavy = firstLighter(roundoff * sumTop, ref, zeroWeight);
        const double sumRounding = slack * (1.01 * (sumHeavy - firstFree) * roundoff * sumTop +
                                            bound(massBetween(sumHeavy, nanStart, factor, zeroWeight)));
        const double low = fraction * (total - totalError - sumRounding) * (1.0 - 4.0 * roundoff);
        const double high = fraction * (sumTop + sumRounding) * (1.0 + 4.0 * roundoff);
        const int32_t walkHeavy = firstLighter(roundoff * high, ref, zeroWeight);
        const double walkRounding = walkHeavy >= candidate
                                        ? slack * 1.01 * (candidate - firstFree) * roundoff * high
                                        : slack * (1.01 * (walkHeavy - firstFree) * roundoff * high +
                                                   bound(massBetween(walkHeavy, candidate, factor, zeroWeight)));
        if (before + beforeError + walkRounding < low &&
            (candidate == lastFree || before - beforeError + weight >= high + walkRounding))
            return take(candidate);
    }
    ++fallbackCount;
    return take(plainPick(drawn, reference, positive, factor));
}

namespace {

// Where round to nearest keeps a positive double: every real within
// `half` of g (less below a power of two) rounds to g. Kept for one binade
// at a time, since the sums and the walk move through few.
struct Rounding {
    double low = 1.0, high = 0.0, half = 0.0;

    // Whether g + x, for every x in [offset - spread, offset + spread],
    // rounds to g.
    bool keeps(double g, double offset, double spread) {
        if (!(g > low && g < high)) enter(g);
        const double room = g == low ? 0.499 * half : 0.999 * half;
        return std::fabs(offset) + spread < room;
    }
    void enter(double g) {
        int exponent = 0;
        std::frexp(g, &exponent);  // g = f * 2^exponent, f in [0.5, 1)
        low = std::ldexp(1.0, exponent - 1);
        high = 2.0 * low;
        half = std::ldexp(1.0, exponent - 54);  // 0 among the subnormals: nothing is kept there
    }
};

// A taken entry weighs 0, without a branch or a conversion.
const double freeFactor[2] = {0.0, 1.0};

// What the plain sum and walk need of one pick.
struct Plain {
    const double* score;
    const uint8_t* isFree;
    const double* approximate;
    double reference, factor, relative, tiny, base, slack;

    double weight(int32_t k) const { return TOVbase::exp(score[k] - reference); }

    // Blocks of entries whose partial sums stay in one binade of the running
    // sum: there each addition rounds the weight alone to the binade's unit
    // (the running sum is a multiple of it), so unless a weight lies near a
    // half unit, a block adds the sum of its weights rounded to units, an
    // integer that may be summed in any order.
    static constexpr int32_t block = 256;

    // The rounded weights of [from, to) in units of 2^(exponent - 53), and
    // whether each is clear of a half unit by its error; the heaviest weight
    // with its error too.
    bool unitsOf(int32_t from, int32_t to, int exponent, double& units, double& heaviest) const {
        const double* known = approximate;
        const uint8_t* free = isFree;
        const double f = factor, perUnit = std::ldexp(1.0, 53 - exponent);
        // The error of a known weight, from the three exponentials (a unit
        // in the last place each), the product and the roundings of their
        // arguments, which grow with the distance from the base; the scores
        // fall along the block, so its last entry lies farthest.
        const double spreadOfArguments = (base - score[to - 1]) + (base - reference);
        const double rel = slack * 1.01 * roundoff * (8.0 + 2.0 * spreadOfArguments), small = 1.01 * tiny;
        double total = 0.0, worst = 0.0, top = 0.0;
        for (int32_t k = from; k < to; ++k) {
            const double e = known[k] * f * freeFactor[free[k]];
            const double spread = rel * e + small;
            const double x = e * perUnit;
            const double n = (x + 0x1p52) - 0x1p52;  // x to the nearest integer, ties to even, below 2^51
            const double off = x < 0x1p51 ? std::fabs(x - n) + spread * perUnit : 1.0;
            worst = off > worst ? off : worst;
            top = e + spread > top ? e + spread : top;
            total += n;
        }
        units = total;
        heaviest = top;
        return worst < 0.5 - 0x1p-30;
    }

    bool addBlock(double& sum, int32_t from, int32_t to) const {
        if (!(sum >= 0x1p-1000)) return false;
        int exponent = 0;
        std::frexp(sum, &exponent);  // sum in [2^(exponent - 1), 2^exponent)
        double units = 0.0, heaviest = 0.0;
        if (!unitsOf(from, to, exponent, units, heaviest)) return false;
        // Exact while it stays below the binade's top: a multiple of the unit.
        const double next = sum + std::ldexp(units, exponent - 53);
        if (!(next < std::ldexp(1.0, exponent))) return false;
        sum = next;
        return true;
    }

    // The walk's blocks: what is left stays in its binade and no weight of
    // the block reaches what is left after it (the least r it meets).
    bool walkBlock(double& r, int32_t from, int32_t to) const {
        if (!(r >= 0x1p-1000)) return false;
        int exponent = 0;
        std::frexp(r, &exponent);  // r in [2^(exponent - 1), 2^exponent)
        double units = 0.0, heaviest = 0.0;
        if (!unitsOf(from, to, exponent, units, heaviest)) return false;
        const double next = r - std::ldexp(units, exponent - 53);
        if (!(next >= std::ldexp(1.0, exponent - 1)) || !(heaviest < next)) return false;
        r = next;
        return true;
    }

    // A block that fails is done entry by entry, and the next block is half
    // as long; one that succeeds lets the next be twice as long.
    double add(double sum, int32_t from, int32_t to, Rounding& rounding) const {
        int32_t length = block;
        for (int32_t k = from; k < to;) {
            const int32_t end = to - k > length ? k + length : to;
            if (addBlock(sum, k, end)) {
                length = length < block ? 2 * length : block;
            } else {
                sum = addEntries(sum, k, end, rounding);
                length = length > 16 ? length / 2 : 16;
            }
            k = end;
        }
        return sum;
    }

    int32_t walk(double& left, int32_t from, int32_t to, Rounding& rounding) const {
        int32_t length = block;
        for (int32_t k = from; k < to;) {
            const int32_t end = to - k > length ? k + length : to;
            if (walkBlock(left, k, end)) {
                length = length < block ? 2 * length : block;
            } else {
                const int32_t taken = walkEntries(left, k, end, rounding);
                if (taken >= 0) return taken;
                length = length > 16 ? length / 2 : 16;
            }
            k = end;
        }
        return -1;
    }

    // Adds the free entries of [from, to) to the sum, in order. Each known
    // weight errs by a small relative amount; where that cannot move the
    // rounding of the sum it serves, elsewhere the plain weight is computed.
    // A taken entry adds 0 (its known weight is a finite number, so the
    // product is an exact 0).
    double addEntries(double sum, int32_t from, int32_t to, Rounding& rounding) const {
        int32_t k = from;
        while (k < to) {
            k = addKnown(sum, k, to, rounding);
            if (k >= to) break;
            const double e = approximate[k] * factor * freeFactor[isFree[k]];
            const double g = sum + e;
            const double offset = e - (g - sum);  // (sum + e) - g, exactly
            if (sum >= 1.0 && e <= sum && rounding.keeps(g, offset, 1.01 * (relative * e + tiny)))
                sum = g;
            else if (isFree[k])
                sum += weight(k);
            ++k;
        }
        return sum;
    }

    // The common case without a call: entries whose sum stays inside the
    // binade the rounding knows, each added by its known weight. Stops at
    // the first entry that needs more, and gives its position.
    int32_t addKnown(double& total, int32_t k, int32_t to, const Rounding& rounding) const {
        const double* known = approximate;
        const uint8_t* free = isFree;
        const double f = factor, rel = relative, small = tiny;
        const double low = rounding.low, high = rounding.high, room = 0.999 * rounding.half;
        double sum = total;
        for (; k < to; ++k) {
            const double e = known[k] * f * freeFactor[free[k]];
            const double g = sum + e;
            const double offset = e - (g - sum);
            if (!(g > low && g < high && sum >= 1.0 && e <= sum && std::fabs(offset) + 1.01 * (rel * e + small) < room))
                break;
            sum = g;
        }
        total = sum;
        return k;
    }

    // Walks the free entries of [from, to) the same way: the entry taken, or
    // -1 with r what is left.
    int32_t walkEntries(double& left, int32_t from, int32_t to, Rounding& rounding) const {
        double r = left;
        int32_t k = from;
        while (k < to) {
            k = walkKnown(r, k, to, rounding);
            if (k >= to) break;
            const bool free = isFree[k] != 0;
            const double e = approximate[k] * factor * freeFactor[isFree[k]];
            const double spread = 1.01 * (relative * e + tiny);
            if (e - spread >= r) return k;
            if (e + spread < r) {
                const double g = r - e;
                const double offset = -e - (g - r);  // (r - e) - g, exactly
                if (g > 0.0 && rounding.keeps(g, offset, spread))
                    r = g;
                else if (free)
                    r -= weight(k);
                ++k;
                continue;
            }
            if (free) {
                const double w = weight(k);
                if (w >= r) return k;
                r -= w;
            }
            ++k;
        }
        left = r;
        return -1;
    }

    // The common case of the walk: entries passed by their known weight,
    // what is left staying inside the known binade.
    int32_t walkKnown(double& left, int32_t k, int32_t to, const Rounding& rounding) const {
        const double* known = approximate;
        const uint8_t* free = isFree;
        const double f = factor, rel = relative, small = tiny;
        const double low = rounding.low, high = rounding.high, room = 0.999 * rounding.half;
        double r = left;
        for (; k < to; ++k) {
            const double e = known[k] * f * freeFactor[free[k]];
            const double spread = 1.01 * (rel * e + small);
            const double g = r - e;
            const double offset = -e - (g - r);
            if (!(e + spread < r && g > low && g < high && std::fabs(offset) + spread < room)) break;
            r = g;
        }
        left = r;
        return k;
    }
};

}  // namespace

int32_t NeutralDraw::plainPick(int32_t drawn, int32_t reference, bool positive, double factor) {
    const double ref = score[reference];
    const double zeroWeight = positive ? TOVbase::exp(0.0 - ref) : 1.0;
    const double slack = marginScale > 1.0 ? marginScale : 1.0;
    const Plain plain{score, isFree, approximate, ref, factor, slack * 1024.0 * roundoff, slack * 0x1p-1060,
                      base,  slack};
    // Entries past the window weigh less than this, too little to change a
    // sum of at least 1 (the first free entry weighs 1).
    const double outside = slack * factor * scaleDown + plain.tiny;
    const int32_t positiveEnd = zeroStart < windowEnd ? zeroStart : windowEnd;
    const int32_t zeroFrom = firstFree > zeroStart ? firstFree : zeroStart;
    const int32_t zeroEnd = negativeStart < windowEnd ? negativeStart : windowEnd;
    const int32_t negativeFrom = firstFree > negativeStart ? firstFree : negativeStart;

    Rounding rounding;
    double sum = plain.add(0.0, firstFree, positiveEnd, rounding);
    for (int32_t k = zeroFrom; k < zeroEnd; ++k)
        if (isFree[k]) sum += zeroWeight;
    sum = plain.add(sum, negativeFrom, windowEnd, rounding);

    double r = randomStepValue(drawn, 0.0, sum, 0.0);
    int32_t taken = plain.walk(r, firstFree, positiveEnd, rounding);
    if (taken >= 0) return taken;
    for (int32_t k = zeroFrom; k < zeroEnd; ++k) {
        if (!isFree[k]) continue;
        if (zeroWeight >= r) return k;
        r -= zeroWeight;
    }
    taken = plain.walk(r, negativeFrom, windowEnd, rounding);
    if (taken >= 0) return taken;
    // Past the window every weight is below `outside`: while that can
    // neither reach r nor move it, no later entry is taken.
    for (int32_t k = windowEnd > firstFree ? windowEnd : firstFree; k < nanStart; ++k) {
        if (outside < r && rounding.keeps(r, 0.0, outside)) break;
        if (!isFree[k]) continue;
        const double w = k >= zeroStart && k < negativeStart ? zeroWeight : plain.weight(k);
        if (w >= r) return k;
        r -= w;
    }
    return lastFree;
}

void NeutralDraw::rebuild(int32_t reference) {
    base = score[reference];
    // Entries further below the base than this hold less than one unit.
    const double limit = base - (scaleBits * ln2 + 2.0);
    int32_t end = reference;
    while (end < nanStart) {
        if (end >= zeroStart && end < negativeStart) {
            end = negativeStart;
            continue;
        }
        if (score[end] < limit) break;
        ++end;
    }
    if (end < windowEnd) end = windowEnd;
    auto unitsAt = [&](int32_t k) -> Wide {
        if (!isFree[k] || (k >= zeroStart && k < negativeStart)) return 0;
        const double weight = TOVbase::exp(score[k] - base);
        approximate[k] = weight;
        if (score[k] < limit) return 0;
        return static_cast<Wide>((weight < 1.0 ? weight : 1.0) * scaleUp);
    };
    // Few entries change: update them in the tree; many: build it anew.
    if (built && static_cast<int64_t>(end - reference) * 32 < nanStart) {
        for (int32_t k = reference; k < end; ++k) {
            const Wide value = unitsAt(k);
            if (value != units[k]) {
                addToTree(unitTree, nanStart, k, value - units[k]);
                unitsAll += value - units[k];
                if (k < zeroStart) unitsPositive += value - units[k];
                units[k] = value;
            }
        }
    } else {
        for (int32_t k = 0; k < nanStart; ++k) units[k] = k >= reference && k < end ? unitsAt(k) : 0;
        buildTree(unitTree, units, nanStart);
        unitsAll = treePrefix(unitTree, nanStart);
        unitsPositive = treePrefix(unitTree, zeroStart);
    }
    windowEnd = end;
    built = true;
    ++rebuildCount;
}
