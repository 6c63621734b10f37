#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SeedText.h"

namespace {

// Every form the seed dialog may hold when OK is pressed: what the dialog
// shows for a seed (signed), what a user types (unsigned), and what must not
// become a seed, which leaves the seed as it was.
TEST(SeedTextTest, SignedAndUnsignedFormsReadAsTheSame32Bits) {
    struct Case {
        const char16_t* text;
        bool read;
        uint32_t seed;  // when read
    };
    const Case cases[] = {
        {u"0", true, 0},
        {u"42", true, 42},
        {u"2147483647", true, 2147483647u},
        {u"2147483648", true, 2147483648u},
        {u"3000000000", true, 3000000000u},
        {u"-1294967296", true, 3000000000u},
        {u"4294967295", true, 4294967295u},
        {u"-1", true, 4294967295u},
        {u"-2147483648", true, 2147483648u},
        {u"+17", true, 17},
        {u"-0", true, 0},
        {u"000000000000000000042", true, 42},
        {u"  12 ", true, 12},
        {u"\t7", true, 7},
        {u"", true, 0},
        {u"   ", true, 0},
        {u"4294967296", false, 0},
        {u"99999999999999999999", false, 0},
        {u"-2147483649", false, 0},
        {u"-4294967295", false, 0},
        {u"12a", false, 0},
        {u"1 2", false, 0},
        {u"-", false, 0},
        {u"+", false, 0},
        {u"--1", false, 0},
        {u"0x10", false, 0},
        {u"1.5", false, 0},
        {u"\uFF11", false, 0},  // a full-width digit is no digit here
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        uint32_t seed = 0xC0FFEEu;
        EXPECT_EQ(SeedText::parse(c.text, -1, &seed), c.read);
        EXPECT_EQ(seed, c.read ? c.seed : 0xC0FFEEu) << "a refused text leaves the seed";
        // The same with the length given, and the text in a block of exactly its size.
        std::u16string exact(text);
        uint32_t counted = 0xC0FFEEu;
        EXPECT_EQ(SeedText::parse(exact.data(), static_cast<int32_t>(exact.size()), &counted), c.read);
        EXPECT_EQ(counted, seed);
    }
}

TEST(SeedTextTest, TheGivenLengthEndsTheText) {
    uint32_t seed = 5;
    EXPECT_TRUE(SeedText::parse(u"123456", 3, &seed));
    EXPECT_EQ(seed, 123u);
    EXPECT_TRUE(SeedText::parse(u"9x", 1, &seed)) << "what follows the length is not read";
    EXPECT_EQ(seed, 9u);
    EXPECT_TRUE(SeedText::parse(nullptr, 4, &seed)) << "no text is an empty box";
    EXPECT_EQ(seed, 0u);
    EXPECT_FALSE(SeedText::parse(u"1", -1, nullptr));
}

}  // namespace
