// Labels as keys of the hash table: one text is one key in either encoding.
#include <gtest/gtest.h>

#include <string>

#include "TLabelKeys.h"

namespace {

using Traits = HashtableKeyTraits<TLabel>;

TEST(LabelKeys, EqualTextsAreOneKeyAcrossEncodings) {
    const struct Case {
        TLabel a, b;
        bool equal;
    } cases[] = {
        {TLabel("key"), TLabel(u"key"), true},
        {TLabel(""), TLabel(u""), true},
        {TLabel("\xE9t\xE9"), TLabel(u"\u00E9t\u00E9"), true},  // bytes compare unsigned
        {TLabel("Key"), TLabel(u"key"), false},                 // case counts
        {TLabel("ke"), TLabel(u"key"), false},
        {TLabel("?"), TLabel(u"\u0100"), false},  // no folding of characters above 255
        {TLabel(), TLabel(""), false},            // a label without text is a key of its own
        {TLabel(), TLabel(u""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        EXPECT_EQ(Traits::equals(&c.a, &c.b), c.equal);
        EXPECT_EQ(Traits::equals(&c.b, &c.a), c.equal);
        if (c.equal) {
            EXPECT_EQ(Traits::hash(&c.a), Traits::hash(&c.b));
        }
    }
}

// A table built on the traits finds a key by either form, and keys that the
// label's own hash would fold together land in distinct buckets.
TEST(LabelKeys, ATableFindsEitherFormAndSpreadsLookAlikeKeys) {
    const int n = 4096;
    std::vector<TLabel> keys(n);
    std::vector<int> values(n);
    Hashtable<TLabel, int> table(n);
    for (int i = 0; i < n; ++i) {
        keys[i].format("k%05d", i);
        values[i] = i;
        ASSERT_TRUE(table.insert(&keys[i], &values[i]));
    }
    int usedBuckets = 0;
    {
        std::vector<bool> used(table.capacity());
        for (int i = 0; i < n; ++i) used[table.bucketIndex(&keys[i])] = true;
        for (bool u : used) usedBuckets += u;
    }
    EXPECT_GT(usedBuckets, n / 2);
    for (int i = 0; i < n; i += 97) {
        TLabel narrow;
        narrow.reserve(8, TLabel::narrowEncoding, false);
        narrow.appendFormat("k%05d", i);
        TLabel wide;
        wide.reserve(8, TLabel::wideEncoding, false);
        wide.appendFormat("k%05d", i);
        for (const TLabel* asked : {&narrow, &wide}) {
            const int* found = table.get(asked);
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(*found, i);
        }
    }
    TLabel absent(u"k99999");
    EXPECT_EQ(table.get(&absent), nullptr);
    table.clear(false, false);
}

}  // namespace
