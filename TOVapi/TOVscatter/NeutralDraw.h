// The weighted draws among the neutral proxies of one choice, in
// O(log N) a pick, with the results of the plain algorithm bit for bit.
//
// The plain algorithm, for every pick: walk the free entries in their sorted
// order and weigh each against a reference, the score of the first free
// entry whose score is not 0 (free entries before it, all of score 0, are
// weighed against 0), e = exp(score - reference); sum them in that order;
// draw r = randomStep(0, sum, 0); walk again, taking the first free entry
// whose e is at least what is left of r and subtracting the e of every entry
// passed; when none is taken, take the last free entry. That is N
// exponentials a pick, K N for a choice.
//
// Here, instead:
// - Entries of score 0 weigh one value each (1 before the reference,
//   exp(-reference) after it), so they are counted, not summed: a Fenwick
//   tree over their free flags finds the k-th. With no other free entry the
//   plain sum and walk are exact in doubles, and the pick is the ceil(r)-th
//   free entry (the first for r = 0), with no bound needed.
// - Every other entry keeps exp(score - base) as a 128-bit fixed-point
//   number in a Fenwick tree of exact integer sums, base being a past
//   reference; exp(base - reference) scales it to the present one. The tree
//   finds the candidate, the first entry at which the running sum reaches r.
//   The plain algorithm's rounding (of every exponential and its argument,
//   of its sequential sum, of the draw and of every subtraction of its walk)
//   is bounded; when the candidate stands clear of r by more than the bound
//   on both sides it is provably the plain algorithm's pick, and otherwise
//   that one pick is made by the plain sum and walk themselves (a
//   fallback). Even these compute an exponential only where a weight's
//   error could move a rounding: elsewhere the weight the tree was built
//   from serves, and a run of entries whose partial sums stay in one binade
//   adds its weights rounded to that binade's unit as one integer.
// - The reference changes only when its own entry is taken; the tree is
//   rebuilt only once the reference has fallen 2^40 below the base, and then
//   only over the entries that can weigh anything (the scores are sorted, so
//   those form a run from the reference on).
// - Non-finite scores follow the plain algorithm too: a NaN weight makes the
//   sum a NaN, the draw then 0, and the pick the first free entry unless its
//   own weight is the NaN, in which case the last.
#pragma once

#include <cstdint>

#include "RuntimeRandom.h"

class NeutralDraw {
public:
    NeutralDraw() = default;
    NeutralDraw(const NeutralDraw&) = delete;
    NeutralDraw& operator=(const NeutralDraw&) = delete;
    ~NeutralDraw();

    // All the memory of a draw over up to `capacity` entries; false when it
    // cannot be had (nothing is kept then).
    bool reserve(int32_t capacity);

    // The entries: proxy indices in their sorted order (scores descending,
    // NaN last) and the scores by proxy index. Every entry starts free. The
    // order array must stay while picks are made.
    void start(const int32_t* order, int32_t count, const double* scores);
    // One draw from the generator, one pick: the proxy index taken, which is
    // no longer free. Only while free entries remain.
    int32_t pick(TOVbase::RuntimeRandom& random);

    // Since start: picks made by the plain walk, and rebuilds of the tree.
    int64_t fallbacks() const { return fallbackCount; }
    int64_t rebuilds() const { return rebuildCount; }

    // Widens every rounding bound by this factor (at least 1), so that a
    // test can make the plain walk decide far more picks and compare.
    static double marginScale;

private:
    using Wide = unsigned __int128;

    int32_t pickGeneral(int32_t drawn, int32_t reference, bool positiveReference);
    int32_t plainPick(int32_t drawn, int32_t reference, bool positiveReference, double factor);
    void rebuild(int32_t reference);
    int32_t take(int32_t position);
    double scaled(Wide units, double factor) const;
    Wide unitsAtLeast(double value, Wide cap) const;
    // What the free entries of positions [from, to) weigh, as the trees hold it.
    double massBetween(int32_t from, int32_t to, double factor, double zeroWeight) const;
    // The first position from the first free one on whose weight lies
    // below the threshold, about.
    int32_t firstLighter(double threshold, double reference, double zeroWeight) const;

    void release();

    int32_t capacity = 0;
    // Sorted positions: [0, zeroStart) score > 0, [zeroStart, negativeStart)
    // score 0, [negativeStart, nanStart) score < 0, [nanStart, count) NaN.
    int32_t count = 0;
    int32_t zeroStart = 0, negativeStart = 0, nanStart = 0;
    const int32_t* order = nullptr;
    double* score = nullptr;  // by position
    uint8_t* isFree = nullptr;
    int32_t freeCount = 0;
    // The first free position overall, the last, the first among the
    // positive scores and the first from negativeStart on; each only moves
    // one way and is brought up to date before use.
    int32_t firstFree = 0, lastFree = 0, firstPositive = 0, firstOther = 0;
    int32_t zeroFree = 0, nanFree = 0;
    int32_t* zeroTree = nullptr;           // Fenwick tree of the zero scores' free flags
    Wide* units = nullptr;                 // the fixed-point weight of each position, 0 for none
    Wide* unitTree = nullptr;              // Fenwick tree over positions [0, nanStart)
    Wide unitsAll = 0, unitsPositive = 0;  // its whole sum, and that of [0, zeroStart)
    bool built = false;
    double base = 0.0;
    int32_t windowEnd = 0;  // positions past this one hold no units
    int32_t scaleBits = 0;
    double scaleUp = 0.0, scaleDown = 0.0;
    // exp(score - base) of each position of the window, as the tree's
    // units were made from it.
    double* approximate = nullptr;

    int64_t fallbackCount = 0;
    int64_t rebuildCount = 0;
};
