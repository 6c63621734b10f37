// The text forms of the library's values read through the object reader:
// primitives, times and dates, identifiers and transforms with their
// component files; every other creator refused, and failing reads that leak
// nothing and leave the reader's names as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "CountingHooks.h"
#include "Creator.h"
#include "IdString.h"
#include "ParamHelpers.h"
#include "PrimParam.h"
#include "ReaderSupport.h"
#include "ScratchDir.h"
#include "TLabel.h"
#include "Time.h"
#include "TransformMatrix.h"
#include "Types.h"

using TOVbase::Creator;
using TOVbase::IdString;
using TOVbase::Time;
using TOVbase::TransformMatrix;
using namespace readertest;

namespace {

// A primitive of the registry's type name holding the value.
TOVapi::Param* makePrim(const std::string& type, double value) {
    // The name is matched by exact spelling, and a name not listed here falls through to a double,
    // so a misspelt type in a table yields a double instead of an error. The caller owns the
    // result. The value travels as a double because that holds each of the tables' start values
    // exactly.
    if (type == "bool") return new PrimParam<bool>(value != 0);
    if (type == "char") return new PrimParam<char>(static_cast<char>(value));
    if (type == "uchar") return new PrimParam<unsigned char>(static_cast<unsigned char>(value));
    if (type == "short") return new PrimParam<short>(static_cast<short>(value));
    if (type == "ushort") return new PrimParam<unsigned short>(static_cast<unsigned short>(value));
    if (type == "int") return new PrimParam<int>(static_cast<int>(value));
    if (type == "uint") return new PrimParam<unsigned int>(static_cast<unsigned int>(value));
    if (type == "float") return new PrimParam<float>(static_cast<float>(value));
    return new PrimParam<double>(value);
}

// Each row gets a fresh reader and a primitive preloaded with the old value, so a failing row
// shows what the read did to it. int and double print 0 after malformed text, while short, uint,
// uchar, float and bool keep what they held.
TEST(PrimitiveText, EachTypeReadsItsForms) {
    struct Case {
        const char* type;
        // Chosen to differ from the outcome where possible: the rows that turn a bool on start at
        // 0, the rows that turn it off start at 1.
        double old;
        const char* text;
        bool ok;
        const char* printed;  // after the read
        const char* report;   // "" for none
    };
    // Integers narrower than int wrap instead of failing: 300 as uchar is 300 - 256 = 44, 65536 as
    // ushort is 0, and -1 becomes 65535. A char prints as an unsigned 32-bit number, so -3 shows
    // as 4294967296 - 3 = 4294967293. int takes its lowest value but refuses 4294967295, which
    // uint accepts. Empty text fails without a report, unlike malformed text.
    const Case cases[] = {
        {"bool", 0, "ON", true, "1", ""},
        {"bool", 0, "True", true, "1", ""},
        {"bool", 0, "1", true, "1", ""},
        {"bool", 1, "Off", true, "0", ""},
        {"bool", 1, "FALSE", true, "0", ""},
        {"bool", 1, "0", true, "0", ""},
        {"bool", 1, "yes", false, "1", "Expected [true | on | 1 | false | off | 0], but got:  yes"},
        {"bool", 1, "", false, "1", ""},
        {"uchar", 9, "300", true, "44", ""},
        {"short", 9, "300", true, "300", ""},
        {"char", 9, "-3", true, "4294967293", ""},
        {"char", 9, "4294967293", true, "4294967293", ""},
        {"ushort", 9, "65536", true, "0", ""},
        {"ushort", 9, "-1", true, "65535", ""},
        {"uint", 9, "4294967295", true, "4294967295", ""},
        {"uint", 9, "-1", true, "4294967295", ""},
        {"int", 9, "-2147483648", true, "-2147483648", ""},
        {"int", 9, "12abc", false, "0", "Expected an integer, but got:  12abc"},
        {"int", 9, "4294967295", false, "0", "Expected an integer, but got:  4294967295"},
        {"short", 9, "12abc", false, "9", "Expected an integer, but got:  12abc"},
        {"uint", 9, "12abc", false, "9", "Expected an integer, but got:  12abc"},
        {"uchar", 9, "", false, "9", ""},
        {"double", 9, "1.5e3", true, "1500", ""},
        {"double", 9, "12abc", false, "0", "Expected a real number, but got:  12abc"},
        {"float", 9, "0.25", true, "0.25", ""},
        {"float", 9, "abc", false, "9", "Expected a real number, but got:  abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        LoggedReader logged;
        setText(logged.reader, c.text);
        std::unique_ptr<TOVapi::Param> value(makePrim(c.type, c.old));
        EXPECT_EQ(value->readText(&logged.reader), c.ok);
        // Checked for failing rows too, since the value left behind is part of the contract.
        EXPECT_EQ(printed(*value), c.printed);
        expectReport(logged.log.str(), c.report);
    }
}

// Counted in UTC: 12804 whole days of 86400 seconds give 1106265600, and 09:34:38 adds 34478.
// Other expected times in the tables below are offsets from this one.
const int64_t fri2005 = 1106300078;  // Fri Jan 21 09:34:38 2005

// A date must be one quoted token here, and a failed read must leave both the seconds and the
// milliseconds alone.
TEST(TimeText, QuotedDatesNowAndErrors) {
    struct Case {
        const char* text;
        bool ok;
        // Since -1 is taken as the mark for "now", a row cannot expect the real time one second
        // before 1970.
        int64_t seconds;  // -1: the clock's
        const char* report;
    };
    const char* expectedForm = "Expected \"now\" or a date of the format \"Fri Jan 21 09:34:38 2005\"";
    // Month and weekday names match in any case, but the weekday must fit the date: 21 January
    // 2005 was a Friday, so the row with Sat fails although its other fields are valid. "nowadays"
    // shows that "now" has to be the whole token, not a prefix.
    const Case cases[] = {
        {"\"Fri Jan 21 09:34:38 2005\"", true, fri2005, ""},
        {"\"fri JAN 21 09:34:38 2005\"", true, fri2005, ""},
        {"\"Thu Jan 01 00:00:00 1970\"", true, 0, ""},
        {"now", true, -1, ""},
        {"\"Sat Jan 21 09:34:38 2005\"", false, 77, "Invalid Time format:  Sat Jan 21 09:34:38 2005"},
        {"\"\"", false, 77, "Invalid Time format:  "},
        {"tomorrow", false, 77, expectedForm},
        {"nowadays", false, 77, expectedForm},
        {"Fri Jan 21 09:34:38 2005", false, 77, expectedForm},
        {"", false, 77, expectedForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoggedReader logged;
        setText(logged.reader, c.text);
        // Both parts are nonzero, so a successful read that forgot to clear the milliseconds would
        // show, as would a failing read that touched either part.
        Time time(77, 5);
        // The clock is read on both sides of the call, because the value "now" gives can only be
        // bounded, not predicted.
        const int64_t before = Time::now(false).getSeconds();
        EXPECT_EQ(time.readText(&logged.reader), c.ok);
        const int64_t after = Time::now(false).wholeSeconds();
        if (c.seconds == -1) {
            EXPECT_GE(time.getSeconds(), before);
            EXPECT_LE(time.getSeconds(), after);
        } else {
            EXPECT_EQ(time.getSeconds(), c.seconds);
            // A date text carries whole seconds, so success sets the milliseconds to 0; failure
            // keeps the 5 from the constructor.
            EXPECT_EQ(time.getMilliseconds(), c.ok ? 0 : 5);
        }
        expectReport(logged.log.str(), c.report);
    }
}

// The same text can be accepted or refused depending on the version given to the reader. Version 1
// takes only the quoted form with padded fields; version 3000 also takes the date as a run of bare
// tokens and accepts blanks for leading zeros.
TEST(TimeText, DateTokensInEachVersion) {
    struct Case {
        int32_t version;
        const char* text;
        bool ok;
        int64_t seconds;
        const char* next;  // the token after the date, or after the mark on failure
    };
    // The expected seconds follow from fri2005. 1 January is 20 days earlier: 1106300078 - 1728000
    // = 1104572078. The time 9:04:08 is 30 minutes and 30 seconds before 09:34:38, so 1830 less:
    // 1106298248 on the 21st and 1104570248 on the 1st. -2147483647 is one above the lowest 32-bit
    // value.
    const Case cases[] = {
        {1, "\"Fri Jan 21 09:34:38 2005\" rest", true, fri2005, "rest"},
        {1, "Fri Jan 21 09:34:38 2005", false, 0, "Fri"},
        {1, "\"Sat Jan  1  9: 4: 8 2005\" rest", false, 0, "Sat Jan  1  9: 4: 8 2005"},
        {3000, "\"Fri Jan 21 09:34:38 2005\" rest", true, fri2005, "rest"},
        {3000, "Fri Jan 21 09:34:38 2005 rest", true, fri2005, "rest"},
        {3000, "Sat Jan 1 09:34:38 2005 rest", true, 1104572078, "rest"},
        {3000, "Fri Jan 21 9:34:38 2005 rest", true, fri2005, "rest"},
        {3000, "Fri Jan 21 9: 4: 8 2005 rest", true, 1106298248, "rest"},
        {3000, "Sat Jan 1 9: 4: 8 2005 rest", true, 1104570248, "rest"},
        // Blanks in place of the leading zeros of hour, minute and second.
        {3000, "\"Sat Jan  1  9: 4: 8 2005\" rest", true, 1104570248, "rest"},
        {3000, "\"Fri Jan 21 09:34: 8 2005\" rest", true, fri2005 - 30, "rest"},
        // The earliest second that the text form names parses as itself.
        {3000, "\"Fri Dec 13 20:45:53 1901\" rest", true, -2147483647, "rest"},
        {3000, "\"fri dec 13 20:45:53 1901\"", true, -2147483647, "<none>"},
        {3000, "\"Sat Jan 21 09:34:38 2005\" rest", false, 0, "Sat Jan 21 09:34:38 2005"},
        {3000, "Fri Jan 21", false, 0, "Fri"},
        {3000, "Fri Jan 21 9: 4:", false, 0, "Fri"},
        {3000, "", false, 0, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.text);
        // Each row runs with reporting on and off: result, output and reader position must agree,
        // and only the log may differ.
        for (bool report : {true, false}) {
            LoggedReader logged;
            setText(logged.reader, c.text, 1, c.version);
            // A value that no row expects, so an output written on a failing parse is noticed. The
            // seconds column of failing rows is not used.
            int64_t seconds = 12345;
            EXPECT_EQ(Time::parseDateToken(&logged.reader, seconds, report), c.ok);
            EXPECT_EQ(seconds, c.ok ? c.seconds : 12345);
            // Shows where the reader stands. After a failure it must be back at the date's first
            // token, even if several bare tokens were already consumed: "Fri Jan 21 9: 4:" gives
            // "Fri" again. A quoted date comes back as one token without its quotes.
            EXPECT_EQ(nextToken(logged.reader), c.next);
            const bool reported = logged.log.str().find("Invalid date format:  ") != std::string::npos;
            EXPECT_EQ(reported, !c.ok && report) << logged.log.str();
        }
    }
}

// The hexadecimal form lets two identifiers be compared byte for byte and shows the bytes in a
// failure message. An empty identifier gives just "0x".
std::string hexOf(const IdString& id) {
    std::ostringstream out;
    id.printAs(out, false);
    return out.str();
}

TEST(IdentifierText, LiteralsSetAndGen) {
    struct Case {
        const char* text;
        bool ok;
        const char* hex;  // "gen": the generated one of the current second
        const char* report;
    };
    // The keywords are case-sensitive, so "Set" and "GEN" are refused, unlike month names in
    // dates. An odd count of hex digits is filled with a zero on the right: 0a1B3 becomes the
    // bytes 0A 1B 30. The literal "0" is valid and gives an identifier of no bytes. Text that ends
    // before a literal, as in "set" or "", fails without a report.
    const Case cases[] = {
        {"1-XU", true, "0xFF", ""},
        {"set 8-0410-6105-0Q3G-G", true, "0x0102030405060708", ""},
        {"4-tsnt-vtq", true, "0xDEADBEEF", ""},
        {"0x0a1B3", true, "0x0A1B30", ""},
        {"0", true, "0x", ""},
        {"gen", true, "gen", ""},
        {"set gen", true, "gen", ""},
        {"Set 1-XU", false, "0xAB", "Expected ID literal or gen"},
        {"GEN", false, "0xAB", "Expected ID literal or gen"},
        {"-1-XU", false, "0xAB", "Expected ID literal or gen"},
        {"set", false, "0xAB", ""},
        {"", false, "0xAB", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoggedReader logged;
        setText(logged.reader, c.text);
        // A single byte that no literal in the table produces, so a failing row proves that the
        // identifier kept its old content.
        const uint8_t old = 0xAB;
        IdString id(&old, 1);
        IdString expected;
        EXPECT_EQ(id.readText(&logged.reader), c.ok);
        if (std::string(c.hex) == "gen") {
            // The bytes depend on the second in which the read ran, so only their number can be
            // checked here; the next test compares the bytes themselves.
            EXPECT_EQ(id.length(), IdString::generatedLength);
        } else {
            EXPECT_EQ(hexOf(id), c.hex);
        }
        expectReport(logged.log.str(), c.report);
    }
}

TEST(IdentifierText, GenTwiceInOneSecondGivesTheSameBytes) {
    // The clock may pass a second between the two reads; a few tries find
    // a pair within one.
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        LoggedReader logged;
        setText(logged.reader, "gen gen");
        IdString first, second;
        const int64_t before = Time::now(false).getSeconds();
        ASSERT_TRUE(first.readText(&logged.reader));
        ASSERT_TRUE(second.readText(&logged.reader));
        const int64_t after = Time::now(false).getSeconds();
        // When the second has turned, the two reads may have used different seeds, so the attempt
        // is dropped without a verdict.
        if (before != after) continue;
        sameSecond = true;
        EXPECT_EQ(hexOf(first), hexOf(second));
        IdString fromSeed;
        // Ties the text form to the direct call: "gen" must give what generate gives for the
        // current second as a 32-bit seed.
        fromSeed.generate(static_cast<uint32_t>(before));
        EXPECT_EQ(hexOf(first), hexOf(fromSeed));
    }
    // Without this the test would pass having compared nothing, if each of the five attempts
    // crossed a second.
    EXPECT_TRUE(sameSecond);
}

// The 16 elements row by row.
std::vector<double> elementsOf(const TransformMatrix& m) {
    // get fills a plain array of 16; the copy into a vector gives element-wise comparison and
    // readable failure output.
    double out[16];
    m.get(out);
    return std::vector<double>(out, out + 16);
}

// The directory and parts.trn are made once for the suite and shared by its tests, which must not
// change that file. main.txt is rewritten by each openText.
class TransformText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = testhost::freshScratchDir("reader-transforms");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the file. First and the leading Scale in Planar use 9 so that a
        // pick of the wrong component or the wrong entry shows. Short has to stay last: its
        // Translation lacks a third number, and only the end of the file there makes the read fail
        // without a report.
        std::ofstream(dir + "/parts.trn", std::ios::binary) << "# transform components\n"
                                                               "Component First\n  Scale 9 9 9\n"
                                                               "Component OnlyScale\n  Scale 2 3 4\n"
                                                               "Component All\n  Scale 2 3 4\n"
                                                               "  Rotation 0 -1 0  1 0 0  0 0 1\n"
                                                               "  Translation 5 6 7\n"
                                                               "Component Twice\n  Scale 2 2 2 Scale 3 3 3\n"
                                                               "Component Planar\n  Scale 9 9 9 PlanarScale 2 3 4\n"
                                                               "Component Empty\n"
                                                               "Component BadNumber\n  Scale 2 x 4\n"
                                                               "Component Short\n  Translation 1 2\n";
    }
    // The text as the reader's source file beside the transform file, so
    // that components are found relative to it.
    static void openText(Creator& reader, const std::string& text) {
        std::ofstream(dir + "/main.txt", std::ios::binary | std::ios::trunc) << text;
        // A fatal assertion leaves only this helper, not the test that called it, so the caller
        // carries on with a reader that has no source.
        ASSERT_TRUE(reader.openSource("main.txt", dir.c_str()));
    }
    static std::string dir;
};
std::string TransformText::dir;

// Three forms are covered: 16 plain numbers, a component of a transform file, and either of them
// after "planar".
TEST_F(TransformText, MatricesPlanarAndComponents) {
    using V = std::vector<double>;
    const V identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const V old = {1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // translate(0.5, 0, 0)
    // Sixteen different values, so a transposed or shifted element cannot go unnoticed.
    const V counted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        const char* text;
        bool ok;
        V elements;
        const char* report;  // "" for none
    };
    // In "All" the scale multiplies the columns of the rotation: column one (0, 1, 0) by 2 and
    // column two (-1, 0, 0) by 3, which gives the rows 0 -3 0 and 2 0 0, with 5 6 7 in the last
    // column. In "Twice" the later scale replaces the earlier, giving 3 and not 6. Plain numbers
    // are stored as they are read, so "1 2 3" leaves three new elements before the old 0.5,
    // whereas a failing component leaves the whole matrix as it was.
    const Case cases[] = {
        {"1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1", true, {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, ""},
        {"planar 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", true, counted, ""},
        {"\"parts.trn\" \"OnlyScale\"", true, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, ""},
        // T R S: the scale first, then the quarter turn about Z, then the move.
        {"\"parts.trn\" \"All\"", true, {0, -3, 0, 5, 2, 0, 0, 6, 0, 0, 4, 7, 0, 0, 0, 1}, ""},
        {"\"parts.trn\" \"Twice\"", true, {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, ""},
        {"planar \"parts.trn\" \"Planar\"", true, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, ""},
        {"\"parts.trn\" \"Empty\"", true, identity, ""},
        {"abc", false, old, "Expected a TRN file or a matrix specification"},
        {"", false, old, "Expected a TRN file or a matrix specification"},
        {"planar", false, old, "Expected a TRN file or a matrix specification"},
        // The end of the data fails a read without a report of its own.
        {"1 2 3", false, {1, 2, 3, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, ""},
        {"\"parts.trn\"", false, old, ""},
        {"\"parts.trn\" Empty", false, old, "Expected quoted string, but got:  Empty"},
        {"\"absent.trn\" \"First\"", false, old, "Unable to open source file"},
        {"\"parts.trn\" \"Missing\"", false, old, "Unable to find Component Missing in TRN file parts.trn"},
        {"\"parts.trn\" \"BadNumber\"", false, old, "Expected a real number, but got:  x"},
        {"\"parts.trn\" \"Short\"", false, old, ""},
        // An empty quoted token reads as the number 0: this is a matrix.
        {"\"\" \"First\"",
         false,
         {0, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         "Expected a real number, but got:  First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoggedReader logged;
        openText(logged.reader, c.text);
        TransformMatrix m;
        // Makes the start differ from the identity, so that "Empty", which resets the matrix, can
        // be told from a read that did nothing.
        m.translate(0.5, 0, 0);
        EXPECT_EQ(m.readText(&logged.reader), c.ok);
        // Exact comparison works because the expected elements are small whole numbers or 0.5,
        // which a double holds without rounding.
        EXPECT_EQ(elementsOf(m), c.elements);
        expectReport(logged.log.str(), c.report);
    }
}

// Tries two creators of other classes and a null one on each type; the read must return false,
// change nothing and consume nothing.
TEST(ForeignCreators, EveryValueRefusesThemAndStays) {
    const char* types[] = {"bool", "char",  "uchar",  "short", "ushort",          "int",
                           "uint", "float", "double", "id",    "transformMatrix", "time"};
    ForeignCreator foreign;
    DerivedCreator derived;
    // Sixteen numbers would satisfy even a matrix, so a refusal cannot be put down to missing
    // text.
    setText(derived, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    for (const char* type : types) {
        SCOPED_TRACE(type);
        // Time is constructed directly because the registry does not make it unless a host factory
        // is registered.
        std::unique_ptr<TOVapi::Param> value(std::string(type) == "time" ? new Time(5, 6)
                                                                         : TOVbase::Types::createParamByName(type));
        ASSERT_TRUE(value);
        // The stored form is taken before the attempts and compared after each one, which works
        // alike for the different types.
        const std::string before = stored(*value);
        for (TOVapi::Creator* creator :
             {static_cast<TOVapi::Creator*>(&foreign), static_cast<TOVapi::Creator*>(&derived),
              static_cast<TOVapi::Creator*>(nullptr)}) {
            EXPECT_FALSE(value->readText(creator));
            EXPECT_EQ(stored(*value), before);
        }
        // The first number is still there, so the refused read took no token. Checking this
        // consumes it, hence the text is set again for the next type.
        EXPECT_EQ(nextToken(derived), "1");
        setText(derived, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    }
    int64_t seconds = 3;
    // The static parser follows the same rule as readText and leaves its output alone.
    EXPECT_FALSE(Time::parseDateToken(&foreign, seconds, true));
    EXPECT_EQ(seconds, 3);
}

// Failing reads through create, each twice: the first may make what lives
// for the process (constant names), the second must leave nothing behind.
TEST_F(TransformText, FailingReadsLeakNothingAndKeepTheNames) {
    struct Case {
        const char* type;
        const char* text;
    };
    // The rows mix text that is malformed with text that ends too early, since the two leave a
    // read by different paths, and "nosuch" fails before there is a value to read into.
    const Case cases[] = {
        {"bool", "yes"},
        {"int", "12abc"},
        {"uchar", "x"},
        {"double", "1e"},
        {"float", ""},
        {"string", "abc"},
        {"string", "\"abc"},
        {"id", "Set"},
        {"id", "set"},
        {"transformMatrix", "abc"},
        {"transformMatrix", "1 2 3"},
        {"transformMatrix", "\"parts.trn\""},
        {"transformMatrix", "\"absent.trn\" \"First\""},
        {"transformMatrix", "\"parts.trn\" \"Missing\""},
        {"transformMatrix", "\"parts.trn\" \"BadNumber\""},
        {"transformMatrix", "\"parts.trn\" \"Short\""},
        {"transformMatrix", "\"\" \"First\""},
        {"time", "\"Sat Jan 21 09:34:38 2005\""},
        {"time", "tomorrow"},
        {"time", ""},
        {"nosuch", "1"},
    };
    // Times are the host's to make.
    const auto timeFactory = [](int32_t code) -> TOVapi::Param* {
        // Answers for one type code and returns null for others, so it cannot take over the
        // creation of another type.
        return code == Time::storedTypeCode ? new Time : nullptr;
    };
    ASSERT_TRUE(TOVbase::Types::registerFactory(timeFactory, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        for (int round = 0; round < 2; ++round) {
            // Declared outside the inner block so that the reader is already destroyed when live()
            // is asked; otherwise the reader's own memory would count as left behind.
            testhost::CountingHooks hooks;
            {
                Creator reader;
                reader.setPathInReports(true);
                openText(reader, c.text);
                // Gives the reader one open level, so that the checks below can tell a clean
                // return to it from a level lost or left over.
                ASSERT_TRUE(reader.enter("top", "parray"));
                // The failed create must drop the name "value" again: depth stays 1 and the path
                // is "top/", with nothing of the inner level in it.
                EXPECT_EQ(reader.create("value", c.type), nullptr);
                EXPECT_EQ(reader.depth(), 1);
                EXPECT_EQ(unitsOf(reader.getPath()), u"top/");
                EXPECT_EQ(unitsOf(reader.nameAt(0)), u"top");
                EXPECT_EQ(unitsOf(reader.typeNameAt(0)), u"parray");
            }
            if (round == 1) {
                EXPECT_EQ(hooks.live(), 0);
            }
        }
    }
    // Called with the same factory and false to take back the registration made above, now that
    // the reads are done.
    TOVbase::Types::registerFactory(timeFactory, false);
    // Dates that fail go back to their mark, with and without a report.
    for (const char* text : {"Fri Jan 21", "\"Sat Jan 21 09:34:38 2005\"", "Fri Jan 21 9: 4:", ""}) {
        SCOPED_TRACE(text);
        for (int round = 0; round < 2; ++round) {
            testhost::CountingHooks hooks;
            {
                Creator reader;
                setText(reader, text, 1, 3000);
                int64_t seconds = 0;
                // The round also selects reporting: the first runs silently, the second reports,
                // so the count of live blocks is checked on the path that builds a message.
                EXPECT_FALSE(Time::parseDateToken(&reader, seconds, round == 1));
                // A mark left in place would keep the reader holding tokens for a return that
                // never comes.
                EXPECT_EQ(reader.markCount(), 0);
            }
            if (round == 1) {
                EXPECT_EQ(hooks.live(), 0);
            }
        }
    }
}

// Covers the shortcut that reads a value straight from a string, without a reader set up by the
// caller.
TEST(ParamText, ReadsTheTextAsSingleBytes) {
    struct Case {
        const char* type;
        std::u16string text;
        bool ok;
        std::string printed;
    };
    // The string row holds a backslash followed by t, not a tab; printing escapes that backslash,
    // so two appear in the output. An int that fails ends at 0, as in the reader's own table, and
    // the empty string row fails and prints as an empty quoted string.
    const Case cases[] = {
        {"int", u"42", true, "42"},
        {"double", u"1.5", true, "1.5"},
        {"bool", u"on", true, "1"},
        {"id", u"1-XU", true, "1-XU"},
        // No escapes in the single-byte text: the backslash stays.
        {"string", u"\"a\\tb\"", true, "\"a\\\\tb\""},
        // Units above 255 become "?" on the way in.
        {"string", u"\"a\u0410\"", true, "\"a?\""},
        {"transformMatrix", u"1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1", true,
         "\n   1  0  0  5  \n   0  1  0  0  \n   0  0  1  0  \n   0  0  0  1  "},
        {"int", u"seven", false, "0"},
        {"string", u"", false, "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<TOVapi::Param> value(TOVbase::Types::createParamByName(c.type));
        ASSERT_TRUE(value);
        EXPECT_EQ(TOVbase::readParamText(value.get(), c.text.c_str()), c.ok);
        EXPECT_EQ(printed(*value), c.printed);
    }
    // A missing value is refused with false instead of being dereferenced; this call passes narrow
    // text, the rows above 16-bit text.
    EXPECT_FALSE(TOVbase::readParamText(nullptr, "1"));
}

}  // namespace
