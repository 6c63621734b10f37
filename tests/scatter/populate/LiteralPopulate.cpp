/*
 * Computes a populate the slow, direct way, as a reference for the library's. literalPopulate
 * first has literalChoice seed the generator and mark the proxies to fill, then walks the proxies
 * in index order, drawing a template and a transform for each marked one and calling setContent on
 * the hosts. Results can match bit for bit only if draws come in the same order and sums are
 * formed in the same order, so neither may be rearranged, even where the mathematics would allow
 * it.
 */
#include "LiteralPopulate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ElementaryFunctions.h"
#include "HostObjects.h"
#include "NormalTable.h"
#include "RandomStep.h"
#include "TLabel.h"
#include "TransformMatrix.h"

namespace populate_test {

#if defined(_WIN32)
void RuntimeRand::srand(uint32_t seed) { std::srand(seed); }
int32_t RuntimeRand::rand() { return std::rand(); }
#endif

namespace {

const double pi = 3.141592653589793;

// Takes exactly one rand() per call, so the calls to step can be counted to follow the generator.
double step(LiteralRandom& random, double min, double max, double by) {
    return randomStepValue(random.rand(), min, max, by);
}

// A missing host object gives 0, which the callers treat as the guide standing on the proxy. A
// coordinate that is NaN makes the distance NaN.
double literalDistance(TOVscatter::Guide* guide, TOVscatter::Proxy* proxy) {
    GuideHostObject* g = guide->getHostObject();
    ProxyHostObject* p = proxy->getHostObject();
    if (!g || !p) return 0.0;
    double gx, gy, gz, px, py, pz;
    g->getPosition(&gx, &gy, &gz);
    p->getPosition(&px, &py, &pz);
    return std::sqrt((px - gx) * (px - gx) + (py - gy) * (py - gy) + (pz - gz) * (pz - gz));
}

struct Record {
    int32_t index;
    double key1, key2;
};

// Descending order: 5 comes before 3, and NaN comes after the numbers. Two NaNs count as equal;
// without the NaN cases the comparison would not be a valid order for the sort.
int32_t compareKey(double a, double b) {
    if (a > b) return -1;
    if (b > a) return 1;
    if (std::isnan(a) && !std::isnan(b)) return 1;
    if (!std::isnan(a) && std::isnan(b)) return -1;
    return 0;
}

int32_t compareRecords(const Record& a, const Record& b) {
    const int32_t c = compareKey(a.key1, b.key1);
    return c != 0 ? c : compareKey(a.key2, b.key2);
}

// The keys are indexed by proxy, not by place in the list. The sort is stable, so full ties keep
// the ascending proxy order in which the lists were filled.
void sortByScore(std::vector<int32_t>& indices, const std::vector<double>& key1, const std::vector<double>* key2) {
    std::vector<Record> records;
    for (int32_t i : indices) records.push_back(Record{i, key1[i], key2 ? (*key2)[i] : 0.0});
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return compareRecords(a, b) < 0; });
    for (size_t k = 0; k < records.size(); ++k) indices[k] = records[k].index;
}

// The list must be sorted by falling score: the exponents are then at most 0 for finite scores, so
// exp cannot overflow. Scores 3 and 2 give weights 1 and about 0.37. Filled proxies are skipped
// and their places in out stay untouched.
double expWeights(const std::vector<int32_t>& indices, const uint8_t* flags, const std::vector<double>& scores,
                  std::vector<double>& out) {
    double sum = 0.0, ref = 0.0;
    for (int32_t i : indices) {
        if (flags[i] == 0) continue;
        if (ref == 0.0) ref = scores[i];
        out[i] = TOVbase::exp(scores[i] - ref);
        sum += out[i];
    }
    return sum;
}

// Sets flags to 0 for proxies to fill and 1 for the rest, and returns how many stay empty. With no
// proxies it returns before any draw.
int32_t chooseProxies(const Populator::Scene& scene, LiteralRandom& random, uint8_t* flags) {
    const int32_t n = scene.proxyCount;
    if (n <= 0) return 0;
    for (int32_t i = 0; i < n; ++i) flags[i] = 1;

    // Scoring.
    std::vector<TOVscatter::Guide*> guides;
    std::vector<bool> repulsor;
    for (int32_t i = 0; i < scene.attractorCount; ++i) {
        guides.push_back(scene.attractors[i]);
        repulsor.push_back(false);
    }
    for (int32_t i = 0; i < scene.repulsorCount; ++i) {
        guides.push_back(scene.repulsors[i]);
        repulsor.push_back(true);
    }
    const size_t g = guides.size();
    std::vector<std::vector<double>> table(g, std::vector<double>(n));
    for (size_t k = 0; k < g; ++k)
        for (int32_t p = 0; p < n; ++p) table[k][p] = literalDistance(guides[k], scene.proxies[p]);
    std::vector<double> weight(n, 0.0), primary(n, 0.0);
    std::vector<int32_t> attracted, neutral, repelled;
    for (int32_t p = 0; p < n; ++p) {
        if (g == 0) {
            neutral.push_back(p);
            continue;
        }
        for (size_t k = 0; k < g; ++k) {
            const double s = repulsor[k] ? -guides[k]->getStrength() : guides[k]->getStrength();
            // The strength enters as log2(|s| + 1) with its sign put back: 0 gives 0, 3 gives 2,
            // and a repulsor of 3 gives -2. An attractor with a negative strength therefore
            // repels.
            double v = TOVbase::log(std::fabs(s) + 1) / TOVbase::log(2.0);
            if (s < 0) v = -v;
            const double d = table[k][p];
            // On the spot the logarithm of the distance would run to minus infinity, so such
            // guides count in primary instead. Elsewhere a positive v raises the weight below
            // distance 1 and lowers it beyond.
            if (d < 0.000001)
                primary[p] += v;
            else
                weight[p] = weight[p] - TOVbase::log(d) * v;
        }
        // Only guides on the spot move a proxy out of the neutral group. A primary of NaN fails
        // both tests and lands there too.
        if (primary[p] > 0.000001)
            attracted.push_back(p);
        else if (primary[p] < -0.000001)
            repelled.push_back(p);
        else
            neutral.push_back(p);
    }
    sortByScore(attracted, primary, &weight);
    sortByScore(neutral, weight, nullptr);
    sortByScore(repelled, primary, &weight);

    // The number to fill.
    const double x = n * scene.percentSum;
    // The fraction becomes a chance of one more: 10 proxies at 0.35 give 3.5, so 3 are filled, or
    // 4 when u is below 0.5. The draw is made even for a whole number, which keeps the later draws
    // in place.
    int32_t k = static_cast<int32_t>(x);
    const double u = step(random, 0, 1, 0);
    if (x - k > u) ++k;
    k = std::min(k, n);

    int32_t chosen = 0;
    // Attracted proxies go first and repelled ones last, both in sorted order without draws. Only
    // the neutral picks between them use the generator, one draw each.
    for (int32_t i : attracted) {
        if (chosen >= k) break;
        flags[i] = 0;
        ++chosen;
    }
    for (size_t pick = 0; pick < neutral.size() && chosen < k; ++pick) {
        // There are at most as many picks as neutral proxies, so one is still free here and the
        // result is not -1.
        const int32_t picked = literalNeutralPick(neutral, flags, weight, random.rand());
        flags[picked] = 0;
        ++chosen;
    }
    for (int32_t i : repelled) {
        if (chosen >= k) break;
        flags[i] = 0;
        ++chosen;
    }
    return n - chosen;
}

// Returns radians, for one draw on either path. A strength of 0 or NaN gives an even spread over
// the full turn. Otherwise the standard deviation is 45 degrees over |s|, so 4.5 degrees for
// strength 10, and drawing u between the two cdf values keeps the result within half a turn. A
// negative strength turns it by pi, to face away.
double focusDeviation(LiteralRandom& random, TOVscatter::Focus* focus) {
    const double s = focus->getStrength();
    if (!(std::fabs(s) > 0.000001)) return step(random, -pi, pi, 0);
    const double sd = (pi / 4) / std::fabs(s);
    const double lo = normalCdf(0, sd, -pi);
    const double hi = normalCdf(0, sd, pi);
    const double u = step(random, lo, hi, 0);
    double d = normalInverse(0, sd, u);
    if (s < 0) d = d > 0 ? d - pi : d + pi;
    return d;
}

void randomTransform(const Populator::Scene& scene, LiteralRandom& random, TOVscatter::Proxy* proxy,
                     TOVbase::TransformMatrix& matrix, double& scale) {
    scale = 1.0;
    bool enabled = true;
    matrix.identity();
    if (scene.focusCount > 0) {
        std::vector<double> weights;
        double sum = 0.0;
        for (int32_t i = 0; i < scene.focusCount; ++i) {
            const double d = literalDistance(scene.focuses[i], proxy);
            // On the spot the weight is a plain 1, which avoids dividing by zero. Strength 10 at
            // distance 5 gives 10 / 25 = 0.4.
            weights.push_back(d < 0.000001 ? 1.0 : std::fabs(scene.focuses[i]->getStrength()) / (d * d));
            sum += weights.back();
        }
        double r = step(random, 0, sum, 0);
        // The last focus stands in when rounding or a NaN lets r pass each weight.
        TOVscatter::Focus* focus = scene.focuses[scene.focusCount - 1];
        for (int32_t i = 0; i < scene.focusCount; ++i) {
            if (weights[i] >= r) {
                focus = scene.focuses[i];
                break;
            }
            r -= weights[i];
        }
        ProxyHostObject* p = proxy->getHostObject();
        GuideHostObject* f = focus->getHostObject();
        if (p && f) {
            const double rot = p->getRotation() * pi / 180;
            double fx, fy, fz, px, py, pz;
            f->getPosition(&fx, &fy, &fz);
            p->getPosition(&px, &py, &pz);
            const double a = TOVbase::atan2(fy - py, fx - px) - rot;
            // Subtracting pi / 2 makes the +Y axis the one that faces the focus: with the focus
            // straight along +Y, no rotation and no deviation, the angle is 0.
            const double angle = (focusDeviation(random, focus) + a - pi / 2) * 180 / pi;
            // The library's guard: nothing that is no finite number turns or moves.
            if (std::isfinite(angle)) matrix.rotateZ(angle);
        }
    }
    for (int32_t k = 0; k < scene.stepCount; ++k) {
        const RuleSet::TransformEntry& entry = *scene.steps[k];
        // value1 is a percentage: with 70, a draw of 80 switches the following entries off until
        // the next entry of type 1. Entries switched off take no draw.
        if (entry.type == 1) {
            const double u = step(random, 0, 100, 0);
            enabled = !(u > entry.value1);
        } else if (enabled) {
            const double v = step(random, entry.value1, entry.value2, entry.value3);
            // Only this entry is dropped; its draw has been taken, so the entries after it see the
            // same values.
            if (!std::isfinite(v)) continue;
            if (entry.type == 2) {
                scale = scale * v;
                matrix.scale(v, v, v);
            } else if (entry.type == 3) {
                matrix.rotateZ(v);
            } else if (entry.type == 4) {
                matrix.translate(v, 0, 0);
            } else if (entry.type == 5) {
                matrix.translate(0, v, 0);
            } else if (entry.type == 6) {
                matrix.translate(0, 0, v);
            }
        }
    }
}

}  // namespace

// A roulette over the free proxies: with weights 1 and 0.37, an r of 1.2 passes the first, leaves
// 0.2 and picks the second. If rounding or a NaN carries r past the end, the last free proxy is
// taken; -1 means none was free.
int32_t literalNeutralPick(const std::vector<int32_t>& neutral, const uint8_t* flags, const std::vector<double>& weight,
                           int32_t drawn) {
    std::vector<double> expWeight(weight.size(), 0.0);
    const double sum = expWeights(neutral, flags, weight, expWeight);
    double r = randomStepValue(drawn, 0, sum, 0);
    int32_t last = -1;
    for (int32_t i : neutral) {
        if (flags[i] == 0) continue;
        if (expWeight[i] >= r) return i;
        r -= expWeight[i];
    }
    for (int32_t i : neutral)
        if (flags[i] != 0) last = i;
    return last;
}

int32_t literalChoice(const Populator::Scene& scene, uint32_t seed, LiteralRandom& random, uint8_t* flags) {
    random.srand(seed ^ 0xCCFFEEu);
    return chooseProxies(scene, random, flags);
}

int32_t literalPopulate(const Populator::Scene& scene, uint32_t seed, LiteralRandom& random) {
    const int32_t n = scene.proxyCount;
    if (n <= 0) return 0;
    const uint32_t s0 = seed ^ 0xCCFFEEu;
    // Two seed chains, a for the template and b for the transform, each continued by a draw made
    // after its use. Reseeding from them keeps the number of transform draws from shifting the
    // template choices.
    uint32_t a = s0, b = s0;
    std::vector<uint8_t> flags(n);
    const int32_t e = literalChoice(scene, seed, random, flags.data());

    const int32_t t = scene.templateCount;
    std::vector<double> weight(scene.shares, scene.shares + t);
    const int32_t m = n - e;
    double total = 0.0, by = 0.0;
    if (m > 0) {
        // Rescales the shares from the whole scene to the filled part: 10 proxies, shares 0.3 and
        // 0.2 and 5 filled give 0.6 and 0.4. Each fill then uses up 1 / 5 of its template's weight
        // and of the total.
        for (double& w : weight) w *= static_cast<double>(n) / static_cast<double>(m);
        total = 1.0;
        by = 1.0 / m;
    }
    TOVbase::TransformMatrix matrix;
    double scale = 1.0;
    const TLabelArg label("Populating");
    for (int32_t i = 0; i < n; ++i) {
        TOVscatter::Template* content = nullptr;
        if (flags[i] == 0) {
            random.srand(a);
            double r = step(random, 0, total, 0);
            a = static_cast<uint32_t>(random.rand());
            int32_t j = 0;
            // Stops at the last template, which takes whatever r the rounding leaves.
            while (j < t - 1 && r > weight[j]) {
                r -= weight[j];
                ++j;
            }
            if (t > 0) {
                content = scene.templates[j];
                weight[j] -= by;
                total -= by;
                random.srand(b);
                randomTransform(scene, random, scene.proxies[i], matrix, scale);
                b = static_cast<uint32_t>(random.rand());
            }
        }
        // Empty proxies are told too, with null content. Their matrix and scale are those of the
        // last filled proxy, as nothing resets them in between.
        if (ProxyHostObject* host = scene.proxies[i]->getHostObject()) host->setContent(content, matrix.data(), scale);
        if (scene.progress && *scene.progress) (*scene.progress)->progress(1, n, i, label);
    }
    return e;
}

}  // namespace populate_test
