// Generated files and generated writes: after a rewrite every written key
// reads back its values and every other entry, comment and blank line is
// the same text, character for character; a refused write leaves the file
// byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "IniFileSupport.h"

namespace {

using inifile_test::chars;
using inifile_test::decode;
using inifile_test::encode;
using inifile_test::label;
using inifile_test::ScratchFile;
using TOVbase::IniFile;

// A piece of the file that a rewrite keeps or replaces as a whole: an entry, a comment, a blank
// line or the version mark. Joining the texts of all units gives the file.
struct Unit {
    std::u32string text;
    bool entry = false;
    std::u32string key;  // as read
    int version = 1;     // in force where the unit starts
};

struct Generated {
    std::vector<Unit> units;
    int endVersion = 1;
    int encoding = 1;
};

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}
    // n must be above zero. Taking the remainder directly, instead of using a standard
    // distribution, makes a seed give the same file with every library, so a reported seed can be
    // run again.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    template <class T>
    const T& pickOf(const std::vector<T>& from) {
        return from[static_cast<size_t>(pick(static_cast<int>(from.size())))];
    }

    // Builds 1 to 10 units while tracking the version in force. Picks 0 to 3 fall to the default
    // and give entries, so at least about half of the units are entries.
    Generated file() {
        Generated g;
        int version = 1;
        const int count = 1 + pick(10);
        for (int i = 0; i < count; ++i) {
            Unit u;
            u.version = version;
            const std::u32string eol = pick(2) ? U"\r\n" : U"\n";
            switch (pick(8)) {
                case 4:
                    u.text = U"# a comment, with \"quotes\" and \\" + eol;
                    break;
                case 5:
                    u.text = U"#< a block\n  over lines >#" + eol;
                    break;
                case 6:
                    u.text = pick(2) ? eol : U"  \t" + eol;
                    break;
                case 7:
                    // The mark is written at most once; after that this pick gives an entry. The
                    // unit holding the mark keeps version 1, since the change takes effect behind
                    // it.
                    if (version == 1) {
                        u.text = U"#!v2" + eol;
                        version = 2;
                        break;
                    }
                    [[fallthrough]];
                default:
                    entry(u, version, eol);
            }
            g.units.push_back(u);
        }
        // One file in three loses its last line end, to cover rewrites of a file that stops in
        // mid-line. A last unit that was just a line end becomes empty.
        if (pick(3) == 0) {
            std::u32string& last = g.units.back().text;
            while (!last.empty() && (last.back() == U'\n' || last.back() == U'\r')) last.pop_back();
        }
        g.endVersion = version;
        bool narrow = true;
        for (const Unit& u : g.units)
            for (char32_t c : u.text) narrow = narrow && c < 256;
        // Encoding 1 holds one byte per character, so a file with a character above 255 is moved
        // on to 2.
        g.encoding = 1 + pick(5);
        if (!narrow && g.encoding == 1) g.encoding = 2;
        return g;
    }

    // Fills u with a key, blanks, a value and sometimes a trailing comment. Each key is held as it
    // stands in the file and as it reads back, because quotes around it are not part of the key.
    // With six keys to choose from, a file often has the same key twice.
    void entry(Unit& u, int version, const std::u32string& eol) {
        struct Key {
            std::u32string text, key;
        };
        static const std::vector<Key> keys = {{U"k1", U"k1"},
                                              {U"k2", U"k2"},
                                              {U"k3", U"k3"},
                                              {U"\u043A\u043B", U"\u043A\u043B"},
                                              {U"\"my key\"", U"my key"},
                                              {U"\"h#k\"", U"h#k"}};
        static const std::vector<std::u32string> values = {
            U"v1", U"x y", U"\u0101z", U"", U"\"  a # b \"", U"\"l1\nl2\"", U"\"l1\r\nl2\"", U"e", U"n",
        };
        static const std::vector<std::u32string> escaped = {U"\"t\\tb\\\"q\"", U"u\\x41\\"};
        const Key& key = pickOf(keys);
        u.entry = true;
        u.key = key.key;
        static const std::vector<std::u32string> blanks = {U" ", U"\t", U"  \t "};
        // Escapes are used in a third of the entries under version 2 and not at all under version
        // 1.
        const std::u32string value = version == 2 && pick(3) == 0 ? pickOf(escaped) : pickOf(values);
        u.text = key.text + pickOf(blanks) + value + (pick(4) == 0 ? U" # note" : U"") + eol;
    }

    // Distinct keys, some in the file and some new, with awkward values.
    std::vector<std::pair<std::u32string, std::vector<std::u32string>>> writes() {
        std::vector<std::u32string> pool = {U"k1",  U"k2", U"k3",      U"\u043A\u043B", U"my key",
                                            U"h#k", U"n1", U"new key", U"\u0444"};
        static const std::vector<std::u32string> awkward = {
            U" lead",      U"trail ", U"#hash", U"q\"uote", U"back\\slash", U"cr\rx", U"lf\nx",
            U"\u0101wide", U"",       U"plain", U"a b",     U"e\"",         U"\t"};
        std::vector<std::pair<std::u32string, std::vector<std::u32string>>> out;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>(pick(static_cast<int>(pool.size())));
            std::vector<std::u32string> values;
            for (int j = 1 + pick(2); j > 0; --j) values.push_back(pickOf(awkward));
            out.emplace_back(pool[at], values);
            // A key that was picked leaves the pool, so one set of writes never names a key twice.
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return out;
    }

private:
    std::mt19937 rng_;
};

bool writeOne(IniFile& file, const std::u32string& key, const std::vector<std::u32string>& values) {
    std::vector<TLabel> labels;
    for (const std::u32string& v : values) labels.push_back(label(v));
    return file.writeKey(label(key), labels.data(), static_cast<int32_t>(labels.size()));
}

TEST(IniFileProperty, RewritesKeepEverythingElseAsItWas) {
    const uint32_t rounds = 400;
    ScratchFile scratch("property");
    int refused = 0;
    for (uint32_t seed = 1; seed <= rounds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator gen(seed);
        const Generated g = gen.file();
        const auto writes = gen.writes();
        std::u32string text;
        for (const Unit& u : g.units) text += u.text;
        const std::string before = encode(text, g.encoding);
        scratch.write(before);

        // The version in force where each key goes decides whether its values
        // can be written at all.
        bool refusable = false;
        for (const auto& [key, values] : writes) {
            // A key goes where its first entry stands and takes the version in force there; a key
            // not in the file goes to the end and takes the end version.
            int version = g.endVersion;
            for (const Unit& u : g.units) {
                if (u.entry && u.key == key) {
                    version = u.version;
                    break;
                }
            }
            for (const std::u32string& v : values)
                if (version == 1 && (v.find(U'"') != v.npos || v.find(U'\r') != v.npos)) refusable = true;
        }

        std::vector<TLabel> keys;
        std::vector<std::vector<TLabel>> valueLabels;
        for (const auto& [key, values] : writes) {
            keys.push_back(label(key));
            valueLabels.emplace_back();
            for (const std::u32string& v : values) valueLabels.back().push_back(label(v));
        }
        // The pointers are collected after all labels are in place, because adding to an inner
        // vector can move its labels and leave an earlier pointer dangling.
        std::vector<TLabel*> valueArrays;
        std::vector<int32_t> counts;
        for (std::vector<TLabel>& v : valueLabels) {
            valueArrays.push_back(v.data());
            counts.push_back(static_cast<int32_t>(v.size()));
        }
        IniFile file = scratch.file();
        const bool written =
            file.writeKeyValues(keys.data(), static_cast<int32_t>(keys.size()), valueArrays.data(), counts.data());
        ASSERT_EQ(written, !refusable) << std::string(before.begin(), before.end());
        if (!written) {
            ++refused;
            EXPECT_EQ(scratch.read(), before);
            continue;
        }

        // Each key's new lines as a rewrite writes them alone, in a file of the
        // same version.
        auto newLines = [&](const std::u32string& key, const std::vector<std::u32string>& values, int version) {
            // The extra file starts empty or with the version mark alone, so what follows the mark
            // after the write is the text of this key. It is compared as characters, so it does
            // not matter that the main file may have another encoding.
            const std::u32string prefix = version == 2 ? U"#!v2\n" : U"";
            scratch.write(encode(prefix, 1), "alone.ini");
            IniFile alone = scratch.file("alone.ini");
            EXPECT_TRUE(writeOne(alone, key, values));
            return decode(scratch.read("alone.ini")).substr(prefix.size());
        };
        std::u32string expected;
        std::vector<bool> placed(writes.size());
        for (const Unit& u : g.units) {
            // Finds the write that names this entry's key; w stays at writes.size() for units that
            // no write touches, and their text is carried over unchanged.
            size_t w = 0;
            while (w < writes.size() && !(u.entry && writes[w].first == u.key)) ++w;
            if (w == writes.size()) {
                expected += u.text;
            } else if (!placed[w]) {
                // The first entry of a written key makes room for the new lines. Later entries of
                // that key add nothing, so the rewrite is expected to drop them: k1 a, k2 b, k1 c
                // with a write to k1 leaves two entries.
                placed[w] = true;
                expected += newLines(writes[w].first, writes[w].second, u.version);
            }
        }
        // A missing line end is completed before new keys are appended, and also when none are. A
        // file with no text gets none.
        if (!expected.empty() && expected.back() != U'\n') expected += U"\r\n";
        // Keys that were not in the file follow at the end, in the order in which they were
        // passed.
        for (size_t w = 0; w < writes.size(); ++w)
            if (!placed[w]) expected += newLines(writes[w].first, writes[w].second, g.endVersion);
        EXPECT_EQ(decode(scratch.read()), expected) << std::string(before.begin(), before.end());

        for (const auto& [key, values] : writes) {
            std::vector<std::u32string> want;
            // Empty values do not read back, so writing an empty one and plain returns just plain,
            // and a key with nothing but empty values returns none.
            for (const std::u32string& v : values)
                if (!v.empty()) want.push_back(v);
            int32_t n = 0;
            // The count comes back through n and the array belongs to the caller, who frees it
            // with delete[] once the characters are copied out.
            TLabel* got = file.retrieveAllMatchingKeys(label(key), n);
            std::vector<std::u32string> have;
            for (int32_t i = 0; i < n; ++i) have.push_back(chars(got[i]));
            delete[] got;
            EXPECT_EQ(have, want);
        }
    }
    // Both outcomes were met.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, static_cast<int>(rounds));
}

}  // namespace
