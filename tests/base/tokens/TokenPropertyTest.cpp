/*
 * Writes generated data through one TokenStream, reads it back through a second and compares, for
 * each of the encodings 1 to 5. One test works on single characters, the other on lists of words,
 * quoted strings, integers and reals with blanks, line ends and comments between them. What to
 * expect comes from small models: heldAs tells what an encoding makes of a character, while quote
 * and textOf spell an item as text. The generator is seeded anew in each round and shared by the
 * helpers, so an added or removed draw changes the data that follows it.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <fstream>

#include "RuntimeRandom.h"
#include "ScratchDir.h"
#include "TokenSupport.h"

namespace {

using TOVbase::RuntimeRandom;
using TOVbase::TokenStream;

// A character from every range an encoding may or may not hold.
uint32_t drawChar(RuntimeRandom& random) {
    const int32_t kind = random.next() % 6;
    const uint32_t r = static_cast<uint32_t>(random.next()) << 15 | static_cast<uint32_t>(random.next());
    switch (kind) {
        case 0:
            return 32 + r % 95;
        case 1:
            return r % 256;
        case 2:
            return r % 0x10000;
        case 3:
            // 0xFFF0 to 0xFFFF lies across the 65534 limit of heldAs, so characters just inside
            // and just outside it come up often.
            return 0xFFF0 + r % 16;
        case 4:
            return 0x10000 + r % 0x100000;
        default:
            // This case sets no upper bound of its own, so codes beyond 0x10FFFF, the last Unicode
            // code point, can be drawn as well.
            return r << 2 | static_cast<uint32_t>(random.next() & 3);
    }
}

// The character a reader must return for a written c. Encoding 1 holds codes up to 255, encodings
// 2 and 3 up to 65534, and what does not fit becomes '?'; 4 and 5 keep the code. So 0x10400 comes
// back as '?' in encoding 2 and unchanged in encoding 5.
uint32_t heldAs(uint32_t c, int32_t encoding) {
    if (encoding == 1) return c > 255 ? '?' : c;
    if (encoding <= 3) return c > 65534 ? '?' : c;
    return c;
}

// Opens what was written: sniffed where the file has a mark, and with the
// encoding named for the UTF-32 forms, which are written without one.
bool openWritten(TokenStream& s, const std::string& dir, const std::string& name, int32_t encoding) {
    if (encoding <= 3) return s.openSource(name.c_str(), dir.c_str());
    // Only a failed open deletes the stream here. Otherwise it is handed to setInput and not
    // touched again, so the TokenStream has to take it over.
    auto* in = new std::ifstream(dir + "/" + name, std::ios::binary);
    if (!*in) {
        delete in;
        return false;
    }
    return s.setInput(in, true, 1, encoding);
}

class WriterToReader : public ::testing::TestWithParam<int32_t> {};

TEST_P(WriterToReader, CharactersReadBackOneForOne) {
    const int32_t encoding = GetParam();
    const std::string dir = testhost::scratchDir("tokens-property", false);
    const std::string name = "chars" + std::to_string(encoding) + ".txt";
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        RuntimeRandom random(seed);
        // A first character that no byte-order mark begins with: a leading
        // NUL after FF FE would read as the UTF-32 mark.
        std::u32string chars = U"S";
        const int32_t count = 1 + random.next() % 3000;
        for (int32_t i = 0; i < count; ++i) chars += static_cast<char32_t>(drawChar(random));
        {
            // The result of detaching the output is checked too, and the block ends the writer
            // before the file is opened for reading.
            TokenStream writer;
            ASSERT_TRUE(writer.openDestination(name.c_str(), dir.c_str(), encoding));
            for (char32_t c : chars) ASSERT_TRUE(writer.putChar(c));
            ASSERT_TRUE(writer.setOutput(nullptr, false, 1));
        }
        TokenStream reader;
        ASSERT_TRUE(openWritten(reader, dir, name, encoding));
        ASSERT_EQ(reader.getInputEncoding(), encoding);
        // Counts LF characters as they come back. A lone CR is among the characters drawn but must
        // not advance the line number, which starts at 1.
        int32_t lineEnds = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t c = 0;
            ASSERT_TRUE(reader.getChar(&c)) << "seed " << seed << " at " << i;
            ASSERT_EQ(c, heldAs(chars[i], encoding)) << "seed " << seed << " at " << i;
            lineEnds += c == '\n';
        }
        uint32_t c;
        EXPECT_FALSE(reader.getChar(&c));
        EXPECT_EQ(reader.getLine(), 1 + lineEnds);
    }
}

INSTANTIATE_TEST_SUITE_P(TokenStream, WriterToReader, ::testing::Values(1, 2, 3, 4, 5));

// One generated token; kind tells which of the other members carries its value.
struct Item {
    enum Kind { word, quoted, integer, real } kind;
    std::u32string text;  // words and quoted strings
    int32_t integerValue = 0;
    double realValue = 0;
};

std::u32string ascii(const char* text) {
    std::u32string out;
    // Going through unsigned char keeps a negative char from being sign-extended into a huge code.
    for (; *text; ++text) out += static_cast<char32_t>(static_cast<unsigned char>(*text));
    return out;
}

// A quoted string as version 2 reads it: every awkward character escaped.
std::u32string quote(const std::u32string& text, RuntimeRandom& random) {
    std::u32string out = U"\"";
    for (char32_t c : text) {
        switch (c) {
            case '"':
                out += U"\\\"";
                break;
            case '\\':
                out += U"\\\\";
                break;
            case '\n':
                out += U"\\n";
                break;
            case '\r':
                out += U"\\r";
                break;
            case '\t':
                out += U"\\t";
                break;
            default:
                if (c < 32 || c == 127 || random.next() % 8 == 0) {
                    char code[16];
                    std::snprintf(code, sizeof code, random.next() % 2 ? "\\x%X\\" : "\\0%o\\",
                                  static_cast<unsigned>(c));
                    out += ascii(code);
                } else {
                    out += c;
                }
        }
    }
    return out + U"\"";
}

Item drawItem(RuntimeRandom& random, int32_t encoding) {
    Item item{static_cast<Item::Kind>(random.next() % 4), U""};
    // Keeps drawn string characters within what the encoding holds. The limit also applies to
    // encodings 4 and 5, because expectedUnits stores each character in a single 16-bit unit.
    const uint32_t largest = encoding == 1 ? 255 : 65534;
    switch (item.kind) {
        case Item::word: {
            // Holds no blank, quote, '#' or backslash, so a word can be written without escapes
            // and still reads back as one token.
            static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+:/";
            const int32_t n = 1 + random.next() % 12;
            for (int32_t i = 0; i < n; ++i) item.text += static_cast<char32_t>(letters[random.next() % 67]);
            break;
        }
        case Item::quoted: {
            const int32_t n = random.next() % 20;
            static const char32_t awkward[] = {'"', '\\', '#', '\n', '\r', '\t', ' ', 0, 1, 127, 'e', 'n'};
            for (int32_t i = 0; i < n; ++i) {
                const int32_t pick = random.next() % 3;
                char32_t c = pick == 0   ? awkward[random.next() % 12]
                             : pick == 1 ? static_cast<char32_t>(32 + random.next() % 95)
                                         : static_cast<char32_t>(1 + drawChar(random) % largest);
                item.text += c;
            }
            break;
        }
        case Item::integer: {
            const uint32_t bits = static_cast<uint32_t>(random.next()) << 17 ^
                                  static_cast<uint32_t>(random.next()) << 2 ^ static_cast<uint32_t>(random.next());
            // A random shift varies the number of digits; without it small values would hardly
            // come up.
            const int32_t shift = random.next() % 32;
            item.integerValue = static_cast<int32_t>(bits >> shift);
            if (random.next() % 2) item.integerValue = -item.integerValue;
            if (random.next() % 16 == 0) item.integerValue = random.next() % 2 ? INT32_MAX : INT32_MIN;
            break;
        }
        case Item::real: {
            uint64_t bits = 0;
            // Five draws fill the 64 bits with an arbitrary pattern, so subnormals, infinities and
            // both zeros are possible.
            for (int i = 0; i < 5; ++i) bits = bits << 15 | static_cast<uint64_t>(random.next());
            std::memcpy(&item.realValue, &bits, sizeof bits);
            // A NaN is replaced because its text does not carry the exact bits, which the test
            // compares.
            if (item.realValue != item.realValue) item.realValue = 1.0 / 3;
            break;
        }
    }
    return item;
}

std::u32string textOf(const Item& item, RuntimeRandom& random) {
    char number[40];
    switch (item.kind) {
        case Item::word:
            return item.text;
        case Item::quoted:
            return quote(item.text, random);
        case Item::integer:
            std::snprintf(number, sizeof number, "%d", static_cast<int>(item.integerValue));
            break;
        case Item::real: {
            // Seventeen significant digits are enough to get every double back exactly, and
            // to_chars ignores the locale. One byte of the buffer is held back for the NUL, which
            // to_chars does not write.
            auto r = std::to_chars(number, number + sizeof number - 1, item.realValue, std::chars_format::general, 17);
            *r.ptr = 0;
            break;
        }
    }
    return ascii(number);
}

std::u16string expectedUnits(const std::u32string& text, int32_t encoding) {
    std::u16string out;
    for (char32_t c : text) out += static_cast<char16_t>(heldAs(c, encoding));
    return out;
}

class TokensToReader : public ::testing::TestWithParam<int32_t> {};

TEST_P(TokensToReader, GeneratedTokenListsReadBackAsWritten) {
    const int32_t encoding = GetParam();
    const std::string dir = testhost::scratchDir("tokens-property", false);
    const std::string name = "tokens" + std::to_string(encoding) + ".txt";
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        RuntimeRandom random(seed * 7919);
        std::vector<Item> items;
        const int32_t count = 1 + random.next() % 200;
        for (int32_t i = 0; i < count; ++i) items.push_back(drawItem(random, encoding));
        {
            TokenStream writer;
            ASSERT_TRUE(writer.openDestination(name.c_str(), dir.c_str(), encoding));
            // quote() writes version 2 escapes and setVersion is not called on the reader, so this
            // first line has to announce the version.
            ASSERT_TRUE(writer.putString("#!v2\n"));
            static const char* const separators[] = {" ", "\n", "\t", "  # note\n", " #< block ># ", "\r\n"};
            for (const Item& item : items) {
                // textOf draws random numbers for quoted strings, so it must run once per item;
                // the range-for evaluates it a single time.
                for (char32_t c : textOf(item, random)) ASSERT_TRUE(writer.putChar(c));
                ASSERT_TRUE(writer.putString(separators[random.next() % 6]));
            }
            ASSERT_TRUE(writer.setOutput(nullptr, false, 1));
        }
        TokenStream reader;
        ASSERT_TRUE(openWritten(reader, dir, name, encoding));
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            TLabel token;
            switch (item.kind) {
                case Item::word:
                    ASSERT_TRUE(reader.getToken(&token)) << "seed " << seed << " item " << i;
                    EXPECT_EQ(tokentest::unitsOf(token), expectedUnits(item.text, encoding)) << "seed " << seed;
                    break;
                case Item::quoted:
                    ASSERT_TRUE(reader.getQuotedString(&token, true)) << "seed " << seed << " item " << i;
                    // A NUL ends the label's text where the token stored it.
                    EXPECT_EQ(tokentest::unitsOf(token),
                              expectedUnits(item.text.substr(0, item.text.find(U'\0')), encoding))
                        << "seed " << seed << " item " << i;
                    break;
                case Item::integer: {
                    int32_t value = 0;
                    ASSERT_TRUE(reader.getInt(&value, true)) << "seed " << seed << " item " << i;
                    EXPECT_EQ(value, item.integerValue);
                    break;
                }
                case Item::real: {
                    double value = 0;
                    ASSERT_TRUE(reader.getReal(&value, true)) << "seed " << seed << " item " << i;
                    // Comparing the bytes tells -0.0 from 0.0, which == would take as equal.
                    EXPECT_EQ(std::memcmp(&value, &item.realValue, sizeof value), 0)
                        << "seed " << seed << " item " << i << " " << value << " vs " << item.realValue;
                    break;
                }
            }
        }
        TLabel rest;
        // The last item is followed by a separator too, so only separators are left: no token may
        // come out, nothing may have been reported, and the typed reads may not leave a mark
        // behind.
        EXPECT_FALSE(reader.getToken(&rest));
        EXPECT_EQ(reader.getCount(3), 0u);
        EXPECT_EQ(reader.markCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(TokenStream, TokensToReader, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
