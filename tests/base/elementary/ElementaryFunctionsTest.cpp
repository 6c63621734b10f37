// The library's own sine, cosine, arc tangent, exponential and logarithm:
// special values and hard cases bit for bit, and large sets of arguments
// whose results must be the same bits on every target. The results of each
// set are summed up in a digest committed beside this file, made natively;
// natively every result is also held against the C runtime's, within one
// unit in the last place (under wine the Windows runtime's differences are
// only counted). Every argument is computed at run time, so that
// no call is folded by the compiler.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ElementaryFunctions.h"
#include "RuntimeRandom.h"

namespace {

using TOVbase::RuntimeRandom;

uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }
double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

// Distance in units in the last place, on the ordered line of doubles; two
// NaNs are 0 apart, a NaN and a number far.
int64_t ulpsApart(double a, double b) {
    if (a != a || b != b) return (a != a && b != b) ? 0 : INT64_MAX;
    if (a == b) return 0;
    auto ordered = [](double v) {
        int64_t i = std::bit_cast<int64_t>(v);
        return i < 0 ? INT64_MIN - i : i;
    };
    const int64_t x = ordered(a), y = ordered(b);
    return x > y ? x - y : y - x;
}

// Arguments from the library's generator, 15 bits a draw.
struct Arguments {
    RuntimeRandom random;
    explicit Arguments(uint32_t seed) : random(seed) {}
    uint64_t bits() {
        uint64_t b = 0;
        for (int i = 0; i < 5; ++i) b = (b << 15) ^ static_cast<uint64_t>(random.next());
        return b;
    }
    // Any finite double, every exponent equally likely.
    double anyFinite() {
        for (;;) {
            const double v = fromBits(bits());
            if (v - v == 0.0) return v;
        }
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) {
        const double u = static_cast<double>(bits() >> 11) * 0x1p-53;
        return lo + (hi - lo) * u;
    }
};

struct Case {
    double x, y;  // y only for atan2
};

struct Set {
    std::string name;
    std::function<double(double, double)> own;
    std::function<double(double, double)> runtime;
    std::vector<Case> cases;
};

std::vector<Set> sets() {
    auto sinOwn = [](double x, double) { return TOVbase::sin(x); };
    auto sinRuntime = [](double x, double) { return std::sin(x); };
    auto cosOwn = [](double x, double) { return TOVbase::cos(x); };
    auto cosRuntime = [](double x, double) { return std::cos(x); };
    std::vector<Case> halfDegrees;
    for (int d = -1440; d <= 1440; ++d) halfDegrees.push_back({d * 0.5 * 0.017453292519943295, 0.0});

    constexpr int count = 1000000;
    std::vector<Case> angles, exps, logs, pairs;
    Arguments a(20140101u);
    for (int i = 0; i < count; ++i) {
        // Half of them angles of up to four turns, half any double.
        angles.push_back({i % 2 ? a.anyFinite() : a.uniform(-1440.0, 1440.0) * 0.017453292519943295, 0.0});
        const int k = i % 4;
        exps.push_back({k < 2 ? a.uniform(-746.0, 710.0) : k == 2 ? a.uniform(-1.0, 1.0) : a.anyFinite(), 0.0});
        logs.push_back({i % 2 ? std::fabs(a.anyFinite()) : a.uniform(0.5, 2.0), 0.0});
        if (k < 2)
            pairs.push_back({a.uniform(-10.0, 10.0), a.uniform(-10.0, 10.0)});
        else if (k == 2)
            pairs.push_back({a.anyFinite(), a.anyFinite()});
        else
            pairs.push_back({a.uniform(-1.0, 1.0), a.anyFinite()});
    }
    return {
        {"sin of half degrees", sinOwn, sinRuntime, halfDegrees},
        {"cos of half degrees", cosOwn, cosRuntime, halfDegrees},
        {"sin of random arguments", sinOwn, sinRuntime, angles},
        {"cos of random arguments", cosOwn, cosRuntime, angles},
        {"atan2 of random arguments", [](double y, double x) { return TOVbase::atan2(y, x); },
         [](double y, double x) { return std::atan2(y, x); }, pairs},
        {"exp of random arguments", [](double x, double) { return TOVbase::exp(x); },
         [](double x, double) { return std::exp(x); }, exps},
        {"log of random arguments", [](double x, double) { return TOVbase::log(x); },
         [](double x, double) { return std::log(x); }, logs},
    };
}

// FNV-1a over the results' bytes, little-endian.
uint64_t digestOf(const std::vector<double>& results) {
    uint64_t h = 14695981039346656037u;
    for (double r : results) {
        const uint64_t b = bitsOf(r);
        for (int i = 0; i < 8; ++i) {
            h ^= (b >> (8 * i)) & 0xff;
            h *= 1099511628211u;
        }
    }
    return h;
}

const std::string digestFile = std::string(TOV_TEST_SOURCE_DIR) + "/tests/base/elementary/digests.txt";

std::map<std::string, uint64_t> committedDigests() {
    std::map<std::string, uint64_t> out;
    std::ifstream in(digestFile);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.rfind(':');
        if (colon == std::string::npos) continue;
        out[line.substr(0, colon)] = std::stoull(line.substr(colon + 1), nullptr, 16);
    }
    return out;
}

// Same bits on every target: each set's digest is the committed one. With
// TOV_WRITE_DIGESTS set (natively) the digests are written instead.
// Natively each result is also within one unit of the C runtime's; how many
// differ at all is reported.
TEST(ElementaryFunctions, LargeSetsGiveTheCommittedBitsAndStayWithinAUnitOfTheRuntime) {
    const std::map<std::string, uint64_t> committed = committedDigests();
    const char* write = std::getenv("TOV_WRITE_DIGESTS");
    std::ostringstream written;
    for (const Set& set : sets()) {
        SCOPED_TRACE(set.name);
        std::vector<double> results;
        results.reserve(set.cases.size());
        for (const Case& c : set.cases) results.push_back(set.own(c.x, c.y));
        const uint64_t digest = digestOf(results);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        written << set.name << ":" << hex << "\n";
        if (!write) {
            auto it = committed.find(set.name);
            ASSERT_NE(it, committed.end())
                << "no digest in " << digestFile << "; run natively with TOV_WRITE_DIGESTS=1";
            EXPECT_EQ(it->second, digest) << "the results differ from those the digest was made from";
        }
        int64_t differing = 0, worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < set.cases.size(); ++i) {
            const int64_t apart = ulpsApart(results[i], set.runtime(set.cases[i].x, set.cases[i].y));
            differing += apart != 0;
            if (apart > worst) worst = apart, worstAt = i;
        }
#if defined(_WIN32)
        // The Windows runtime's results are only reported: its last bits are
        // what the library's own functions are there to avoid.
        const char* runtimeName = "the Windows runtime";
        (void)worstAt;
#else
        const char* runtimeName = "the C runtime";
        EXPECT_LE(worst, 1) << "at " << set.cases[worstAt].x << ", " << set.cases[worstAt].y;
#endif
        std::cout << "[ figures  ] " << set.name << ": " << differing << " of " << set.cases.size() << " differ from "
                  << runtimeName << ", by at most " << worst << " units\n";
    }
    if (write) {
        std::ofstream out(digestFile, std::ios::trunc);
        out << written.str();
        EXPECT_TRUE(out.good());
    }
}

// Special values as the C standard gives them, and hard cases whose exact
// results were worked out at high precision.
TEST(ElementaryFunctions, SpecialValuesAndHardCases) {
    volatile double zero = 0.0;  // keeps every argument a run-time value
    const double inf = std::numeric_limits<double>::infinity() + zero;
    const double nan = std::numeric_limits<double>::quiet_NaN() + zero;
    const double negZero = -zero;
    const double tiny = 0x1p-1074 + zero, smallNormal = 0x1p-1022 + zero;
    enum Function { Sin, Cos, Atan2, Exp, Log };
    const struct {
        const char* name;
        Function f;
        double x, y;
        uint64_t expected;  // bits; a NaN is any NaN
    } cases[] = {
        {"sin +0", Sin, zero, 0, bitsOf(0.0)},
        {"sin -0", Sin, negZero, 0, bitsOf(-0.0)},
        {"sin inf", Sin, inf, 0, bitsOf(nan)},
        {"sin -inf", Sin, -inf, 0, bitsOf(nan)},
        {"sin nan", Sin, nan, 0, bitsOf(nan)},
        {"sin of the smallest subnormal", Sin, -tiny, 0, bitsOf(-0x1p-1074)},
        {"sin 2^-27", Sin, 0x1p-27 + zero, 0, bitsOf(0x1p-27)},
        {"sin pi/2", Sin, 0x1.921fb54442d18p+0 + zero, 0, bitsOf(1.0)},
        {"sin pi", Sin, 0x1.921fb54442d18p+1 + zero, 0, bitsOf(0x1.1a62633145c07p-53)},
        {"sin 1", Sin, 1.0 + zero, 0, 0x3feaed548f090ceeu},
        {"sin 1e22", Sin, 1e22 + zero, 0, bitsOf(-0x1.b453ab76bf397p-1)},
        {"sin of the largest double", Sin, 0x1.fffffffffffffp+1023 + zero, 0, bitsOf(0x1.452fc98b34e97p-8)},
        {"cos +0", Cos, zero, 0, bitsOf(1.0)},
        {"cos -0", Cos, negZero, 0, bitsOf(1.0)},
        {"cos inf", Cos, inf, 0, bitsOf(nan)},
        {"cos nan", Cos, nan, 0, bitsOf(nan)},
        {"cos pi/2", Cos, 0x1.921fb54442d18p+0 + zero, 0, bitsOf(0x1.1a62633145c07p-54)},
        {"cos 90 degrees", Cos, 90.0 * (0.017453292519943295 + zero), 0, 0x3c91a62633145c07u},
        {"cos pi", Cos, 0x1.921fb54442d18p+1 + zero, 0, bitsOf(-1.0)},
        // The double nearest to a multiple of pi/2 of all: the reduction
        // keeps 60 leading zero bits and still has the result right, where
        // the GNU runtime is 8 units off.
        {"cos nearest a multiple of pi/2", Cos, 0x1.6ac5b262ca1ffp+849 + zero, 0, bitsOf(-0x1.14ae72e6ba22fp-61)},
        {"sin nearest a multiple of pi/2", Sin, 0x1.6ac5b262ca1ffp+849 + zero, 0, bitsOf(1.0)},
        {"atan2 +0, +0", Atan2, zero, zero, bitsOf(0.0)},
        {"atan2 -0, +0", Atan2, negZero, zero, bitsOf(-0.0)},
        {"atan2 +0, -0", Atan2, zero, negZero, bitsOf(0x1.921fb54442d18p+1)},
        {"atan2 -0, -0", Atan2, negZero, negZero, bitsOf(-0x1.921fb54442d18p+1)},
        {"atan2 -0, -1", Atan2, negZero, -1.0 + zero, bitsOf(-0x1.921fb54442d18p+1)},
        {"atan2 1, 0", Atan2, 1.0 + zero, zero, bitsOf(0x1.921fb54442d18p+0)},
        {"atan2 -1, -0", Atan2, -1.0 + zero, negZero, bitsOf(-0x1.921fb54442d18p+0)},
        {"atan2 inf, inf", Atan2, inf, inf, bitsOf(0x1.921fb54442d18p-1)},
        {"atan2 inf, -inf", Atan2, inf, -inf, bitsOf(0x1.2d97c7f3321d2p+1)},
        {"atan2 -inf, -inf", Atan2, -inf, -inf, bitsOf(-0x1.2d97c7f3321d2p+1)},
        {"atan2 1, inf", Atan2, 1.0 + zero, inf, bitsOf(0.0)},
        {"atan2 -1, inf", Atan2, -1.0 + zero, inf, bitsOf(-0.0)},
        {"atan2 1, -inf", Atan2, 1.0 + zero, -inf, bitsOf(0x1.921fb54442d18p+1)},
        {"atan2 -inf, 1", Atan2, -inf, 1.0 + zero, bitsOf(-0x1.921fb54442d18p+0)},
        {"atan2 nan, 1", Atan2, nan, 1.0 + zero, bitsOf(nan)},
        {"atan2 1, nan", Atan2, 1.0 + zero, nan, bitsOf(nan)},
        {"atan2 1, 1", Atan2, 1.0 + zero, 1.0 + zero, bitsOf(0x1.921fb54442d18p-1)},
        {"atan2 of a subnormal quotient", Atan2, tiny, 4.0 + zero, bitsOf(0.0)},
        {"atan2 of the largest and smallest", Atan2, 0x1.fffffffffffffp+1023 + zero, tiny,
         bitsOf(0x1.921fb54442d18p+0)},
        {"exp 0", Exp, zero, 0, bitsOf(1.0)},
        {"exp -0", Exp, negZero, 0, bitsOf(1.0)},
        {"exp inf", Exp, inf, 0, bitsOf(inf)},
        {"exp -inf", Exp, -inf, 0, bitsOf(0.0)},
        {"exp nan", Exp, nan, 0, bitsOf(nan)},
        {"exp 1", Exp, 1.0 + zero, 0, bitsOf(0x1.5bf0a8b145769p+1)},
        {"exp just below overflow", Exp, 0x1.62e42fefa39efp+9 + zero, 0, bitsOf(0x1.fffffffffff2ap+1023)},
        {"exp just above overflow", Exp, 0x1.62e42fefa39f0p+9 + zero, 0, bitsOf(inf)},
        {"exp to the smallest subnormal", Exp, -0x1.74910d52d3051p+9 + zero, 0, bitsOf(0x1p-1074)},
        {"exp below the smallest subnormal", Exp, -0x1.74910d52d3052p+9 + zero, 0, bitsOf(0.0)},
        {"exp of the smallest normal", Exp, smallNormal, 0, bitsOf(1.0)},
        {"log 1", Log, 1.0 + zero, 0, bitsOf(0.0)},
        {"log +0", Log, zero, 0, bitsOf(-inf)},
        {"log -0", Log, negZero, 0, bitsOf(-inf)},
        {"log -1", Log, -1.0 + zero, 0, bitsOf(nan)},
        {"log -inf", Log, -inf, 0, bitsOf(nan)},
        {"log inf", Log, inf, 0, bitsOf(inf)},
        {"log nan", Log, nan, 0, bitsOf(nan)},
        {"log 2", Log, 2.0 + zero, 0, bitsOf(0x1.62e42fefa39efp-1)},
        {"log of the smallest subnormal", Log, tiny, 0, bitsOf(-0x1.74385446d71c3p+9)},
        {"log of the largest double", Log, 0x1.fffffffffffffp+1023 + zero, 0, bitsOf(0x1.62e42fefa39efp+9)},
        {"log just below 1", Log, 0x1.fffffffffffffp-1 + zero, 0, bitsOf(-0x1p-53)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double r = 0.0;
        switch (c.f) {
            case Sin:
                r = TOVbase::sin(c.x);
                break;
            case Cos:
                r = TOVbase::cos(c.x);
                break;
            case Atan2:
                r = TOVbase::atan2(c.x, c.y);
                break;
            case Exp:
                r = TOVbase::exp(c.x);
                break;
            case Log:
                r = TOVbase::log(c.x);
                break;
        }
        const double expected = fromBits(c.expected);
        if (expected != expected)
            EXPECT_TRUE(r != r) << r;
        else
            EXPECT_EQ(bitsOf(r), c.expected) << std::hexfloat << r << " for " << expected;
    }
}

}  // namespace
