/*
 * Checks the conversions between seconds since 1970, calendar fields and text in both directions:
 * against the C runtime, against fixed tables and against each other. Calendar months and days
 * count from 0 while the text counts them from 1, so month 0, day 20 in one table is "Jan 21" in
 * another. The tables of rejected input load the output with a sentinel before the call, because a
 * failed conversion must leave it untouched. The label overloads are held to the same answers as
 * the character ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "TLabel.h"
#include "Time.h"

namespace {

using TOVbase::Time;

// The string is built from the returned length, not up to the terminator, so a wrong length shows
// in the callers' comparisons as missing or extra characters.
std::string asc(int64_t s) {
    char text[Time::textCapacity];
    int32_t n = Time::toAscString(s, text, sizeof text);
    return std::string(text, n);
}

// 32-bit seconds: the ends of the range, the days around 1970 and leap days,
// and a spread of others from a fixed generator.
std::vector<int32_t> sampledSeconds() {
    std::vector<int32_t> samples = {INT32_MIN,
                                    INT32_MIN + 1,
                                    -1,
                                    0,
                                    1,
                                    86399,
                                    86400,
                                    INT32_MAX - 1,
                                    INT32_MAX,
                                    951782400 /* 2000-02-29 */,
                                    951868800 /* 2000-03-01 */,
                                    1078012800 /* 2004-02-29 */,
                                    -2145916800 /* 1902-01-01 */};
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The increment is odd
    // and the multiplier is one more than a multiple of 4, so the period is the full 2^32 and the
    // 200000 draws do not repeat.
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        // States from 2^31 up turn negative here, so about half of the draws lie before 1970.
        samples.push_back(static_cast<int32_t>(state));
    }
    return samples;
}

// The calendar and the text form agree with the runtime's UTC conversion
// wherever the runtime converts (Windows's does not before 1970). The
// runtime's asctime pads the day with a blank where the text form has a 0,
// and ends with a line end.
TEST(TimeCalendar, AgreesWithTheRuntimeInUtc) {
    int compared = 0;
    const std::vector<int32_t> samples = sampledSeconds();
    for (int32_t s : samples) {
        std::time_t t = s;
        // The result points into storage the runtime reuses, so it has to be read before the next
        // gmtime or localtime call.
        const std::tm* utc = std::gmtime(&t);
        if (!utc) continue;
        ++compared;
        Time::Calendar c = Time::toCalendar(s);
        ASSERT_EQ(c.year, utc->tm_year + 1900) << s;
        ASSERT_EQ(c.month, utc->tm_mon) << s;
        // tm_mday starts at 1 and the calendar's day at 0, hence the subtraction; both months
        // already start at 0.
        ASSERT_EQ(c.day, utc->tm_mday - 1) << s;
        ASSERT_EQ(c.weekday, utc->tm_wday) << s;
        ASSERT_EQ(c.hour, utc->tm_hour) << s;
        ASSERT_EQ(c.minute, utc->tm_min) << s;
        ASSERT_EQ(c.second, utc->tm_sec) << s;
        // This takes the runtime's own structure, with its 1-based day and its year counted from
        // 1900, and must lead back to the second it came from.
        ASSERT_EQ(Time::calendarToSeconds(*utc), s) << s;
        std::string runtime = std::asctime(utc);
        ASSERT_EQ(runtime.size(), 25u);
        // Index 8 is the tens digit of the day: "Thu Jan  1" becomes "Thu Jan 01". The substr
        // below then drops the line end, the 25th character.
        if (runtime[8] == ' ') runtime[8] = '0';
        ASSERT_EQ(asc(s), runtime.substr(0, 24)) << s;
    }
    // Skipped samples would let the loop pass without comparing anything. A runtime that refuses
    // negative times still converts about half of the 200013 samples, well above the bound of
    // 80005.
    EXPECT_GT(compared, static_cast<int>(samples.size()) * 2 / 5);
}

// Every 32-bit time comes back from its text forms and its calendar.
TEST(TimeCalendar, TextFormsAndCalendarRoundTrip) {
    for (int32_t s : sampledSeconds()) {
        Time::Calendar c = Time::toCalendar(s);
        int64_t back = 0;
        ASSERT_TRUE(Time::fromCalendar(back, c.year, c.month, c.day, c.hour, c.minute, c.second)) << s;
        ASSERT_EQ(back, s);
        std::string text = asc(s);
        // Cleared again so that a parser returning true without storing a result cannot pass on
        // the value left by the step before.
        back = 0;
        ASSERT_TRUE(Time::parseAscString(text.data(), static_cast<int32_t>(text.size()), back)) << text;
        ASSERT_EQ(back, s) << text;
        char numeric[Time::textCapacity];
        int32_t n = Time::toNumericString(s, numeric, sizeof numeric);
        back = 0;
        // The numeric form separates the date with slashes, as in 2005/01/21. It can be read back
        // here because the parser goes by position and does not look at the separators.
        ASSERT_TRUE(Time::parseIsoLike(numeric, n, back)) << numeric;
        ASSERT_EQ(back, s) << numeric;
    }
}

TEST(TimeCalendar, KnownDates) {
    // Weekday 0 is Sunday, so day 0 of 1970 is a Thursday, 4. Negative times must round down to
    // the day before: -1 is day -1 plus 86399 seconds, 23:59:59 on a Wednesday. INT64_MAX leaves
    // 55807 seconds after whole days, which is 15:30:07.
    struct Case {
        int64_t s;
        int32_t year, month, day, weekday, hour, minute, second;
    } cases[] = {
        {0, 1970, 0, 0, 4, 0, 0, 0},
        {-1, 1969, 11, 30, 3, 23, 59, 59},
        {1106300078, 2005, 0, 20, 5, 9, 34, 38},
        {INT32_MIN, 1901, 11, 12, 5, 20, 45, 52},
        {INT32_MAX, 2038, 0, 18, 2, 3, 14, 7},
        {951782400, 2000, 1, 28, 2, 0, 0, 0},
        // Far outside the stored range: years beyond 9999 become 0, and the
        // date with them; the clock and the weekday still hold, to the ends
        // of 64 bits.
        {int64_t(400000) * 86400 * 365, 0, 0, 0, 3, 0, 0, 0},
        {INT64_MIN, 0, 0, 0, 0, 8, 29, 52},
        {INT64_MAX, 0, 0, 0, 0, 15, 30, 7},
    };
    for (const Case& c : cases) {
        Time::Calendar got = Time::toCalendar(c.s);
        EXPECT_EQ(got.year, c.year) << c.s;
        EXPECT_EQ(got.weekday, c.weekday) << c.s;
        EXPECT_EQ(got.hour, c.hour) << c.s;
        EXPECT_EQ(got.minute, c.minute) << c.s;
        EXPECT_EQ(got.second, c.second) << c.s;
        // Year 0 in the table marks a date outside the supported years, for which only the clock
        // and the weekday are compared.
        if (c.year == 0) continue;
        EXPECT_EQ(got.month, c.month) << c.s;
        EXPECT_EQ(got.day, c.day) << c.s;
    }
}

TEST(TimeCalendar, LeapYears) {
    // The century years are the telling ones: 1900 and 2100 divide by 100 but not by 400 and are
    // common years, while 1600, 2000, 2400 and 0 divide by 400 and are leap.
    struct Case {
        int32_t year;
        bool leap;
    } cases[] = {{2000, true}, {1900, false}, {2004, true}, {2001, false}, {2100, false},
                 {2400, true}, {1600, true},  {0, true},    {1970, false}, {1972, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Time::isLeapYear(c.year), c.leap) << c.year;
        int64_t s = 0;
        // 29 February exists exactly in leap years; 28 February always.
        EXPECT_EQ(Time::fromCalendar(s, c.year, 1, 28, 0, 0, 0), c.leap) << c.year;
        EXPECT_TRUE(Time::fromCalendar(s, c.year, 1, 27, 0, 0, 0)) << c.year;
        // Month 1, day 29 is 30 February, which must fail in leap years too.
        EXPECT_FALSE(Time::fromCalendar(s, c.year, 1, 29, 0, 0, 0)) << c.year;
    }
    int64_t s = 0;
    ASSERT_TRUE(Time::fromCalendar(s, 2004, 1, 28, 0, 0, 0));
    EXPECT_EQ(s, 1078012800);
    ASSERT_TRUE(Time::fromCalendar(s, 2004, 2, 0, 0, 0, 0));  // the day after
    EXPECT_EQ(s, 1078012800 + 86400);
    // In a common year 1 March follows 28 February directly, so the two results differ by a single
    // day; in 2004 the 29th lies between them.
    ASSERT_TRUE(Time::fromCalendar(s, 2005, 2, 0, 0, 0, 0));
    int64_t end = 0;
    ASSERT_TRUE(Time::fromCalendar(end, 2005, 1, 27, 0, 0, 0));
    EXPECT_EQ(s - end, 86400);
}

TEST(TimeCalendar, FromCalendarRejectsWhatDoesNotExist) {
    // Each row breaks one field and keeps the others valid, so a missing range check cannot hide
    // behind another. Months 3 and 10 with day 30 are 31 April and 31 November, which need the
    // length of the particular month.
    struct Case {
        int32_t year, month, day, hour, minute, second;
    } rejected[] = {
        {-1, 0, 0, 0, 0, 0},    {10000, 0, 0, 0, 0, 0}, {2005, -1, 0, 0, 0, 0}, {2005, 12, 0, 0, 0, 0},
        {2005, 0, -1, 0, 0, 0}, {2005, 0, 31, 0, 0, 0}, {2005, 3, 30, 0, 0, 0}, {2005, 10, 30, 0, 0, 0},
        {2005, 0, 0, 24, 0, 0}, {2005, 0, 0, -1, 0, 0}, {2005, 0, 0, 0, 60, 0}, {2005, 0, 0, 0, -1, 0},
        {2005, 0, 0, 0, 0, 60}, {2005, 0, 0, 0, 0, -1},
    };
    for (const Case& c : rejected) {
        // 42 stands for the caller's earlier value, which must survive the rejection.
        int64_t s = 42;
        EXPECT_FALSE(Time::fromCalendar(s, c.year, c.month, c.day, c.hour, c.minute, c.second))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
        EXPECT_EQ(s, 42);
    }
    int64_t s = 0;
    // The nearest valid neighbours of the rejected rows. Only acceptance is checked for these,
    // since years such as 0 and 9999 do not fit the 32-bit result.
    EXPECT_TRUE(Time::fromCalendar(s, 2005, 0, 30, 23, 59, 59));
    EXPECT_TRUE(Time::fromCalendar(s, 2005, 3, 29, 0, 0, 0));
    EXPECT_TRUE(Time::fromCalendar(s, 9999, 11, 30, 23, 59, 59));
    EXPECT_TRUE(Time::fromCalendar(s, 0, 0, 0, 0, 0, 0));
    // The 32-bit range wraps: one second after its end is its start.
    ASSERT_TRUE(Time::fromCalendar(s, 2038, 0, 18, 3, 14, 8));
    // The call above asks for 2147483648, one more than INT32_MAX, and still succeeds: wrapping is
    // not reported as a failure.
    EXPECT_EQ(s, INT32_MIN);
}

TEST(TimeText, TheFourForms) {
    using Form = int32_t (*)(int64_t, char*, int32_t);
    // The clock rows cover the turns of the 12-hour clock: hour 0 prints as 12 AM, hour 12 as 12
    // PM and hour 13 as 01 PM.
    struct Case {
        Form form;
        int64_t s;
        const char* expect;
    } cases[] = {
        {Time::toAscString, 0, "Thu Jan 01 00:00:00 1970"},
        {Time::toAscString, 1106300078, "Fri Jan 21 09:34:38 2005"},
        {Time::toAscString, (int64_t(1) << 32) + 1106300078, "Fri Jan 21 09:34:38 2005"},  // low 32 bits
        {Time::toClockString, 0, "Thu, 12:00:00 AM"},
        {Time::toClockString, 1106300078, "Fri, 09:34:38 AM"},
        {Time::toClockString, 1106309106, "Fri, 12:05:06 PM"},
        {Time::toClockString, 1106312706, "Fri, 01:05:06 PM"},
        {Time::toClockString, 86399, "Thu, 11:59:59 PM"},
        {Time::toNumericString, 0, "1970/01/01 00:00:00"},
        {Time::toNumericString, -1, "1969/12/31 23:59:59"},
        {Time::toNumericString, 1106300078, "2005/01/21 09:34:38"},
        {Time::toRfc1123String, 0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {Time::toRfc1123String, INT32_MIN, "Fri, 13 Dec 1901 20:45:52 GMT"},
    };
    for (const Case& c : cases) {
        char text[Time::textCapacity];
        // With the buffer full of '#', a form that omits the terminator cannot pass by finding a
        // zero byte already there.
        std::memset(text, '#', sizeof text);
        int32_t n = c.form(c.s, text, sizeof text);
        EXPECT_STREQ(text, c.expect);
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expect)));
    }
    // Five bytes hold four characters and the terminator. The text is cut to fit, and the return
    // value is the length written, not the length the full text would need.
    char small[5];
    EXPECT_EQ(Time::toAscString(0, small, sizeof small), 4);
    EXPECT_STREQ(small, "Thu ");
    // Without a buffer or without room nothing is written, and the length is 0.
    EXPECT_EQ(Time::toAscString(0, nullptr, 10), 0);
    EXPECT_EQ(Time::toAscString(0, small, 0), 0);
}

// The forms without a buffer return the same text in a new single-byte label.
TEST(TimeText, LabelFormsHoldTheSameText) {
    using Form = int32_t (*)(int64_t, char*, int32_t);
    using LabelForm = TLabelPtrRet (*)(int64_t);
    // The character and label overloads share their names; the type of the member being
    // initialised selects which one is stored.
    struct Pair {
        Form chars;
        LabelForm label;
    } forms[] = {{Time::toAscString, Time::toAscString},
                 {Time::toClockString, Time::toClockString},
                 {Time::toNumericString, Time::toNumericString},
                 {Time::toRfc1123String, Time::toRfc1123String}};
    testhost::CountingHooks hooks;
    // The last value does not fit in 32 bits, so both overloads must reduce it in the same way.
    for (int64_t s : {int64_t(0), int64_t(-1), int64_t(1106312706), int64_t(INT32_MIN), int64_t(INT32_MAX),
                      (int64_t(1) << 32) + 5}) {
        for (const Pair& form : forms) {
            char text[Time::textCapacity];
            const int32_t n = form.chars(s, text, sizeof text);
            TLabel label = form.label(s);
            EXPECT_EQ(label.encoding(), TLabel::narrowEncoding) << text;
            EXPECT_EQ(label.length(), n) << text;
            EXPECT_STREQ(label.cstr(true), text);
        }
    }
    EXPECT_STREQ(TLabel(Time::toAscString(0)).cstr(true), "Thu Jan 01 00:00:00 1970");
    // The next allocation is made to fail, and the label form must then hand back a label without
    // data.
    hooks.failNext(1);
    TLabel none = Time::toRfc1123String(0);
    EXPECT_EQ(none.data(), nullptr);
    // The labels made earlier have been destroyed by now and none holds no data, so nothing may
    // still be counted as live.
    EXPECT_EQ(hooks.live(), 0);
}

// The label forms of the parsers read what the character forms read, from
// single-byte and from UTF-16 labels alike.
void expectLabelsParse(bool (*parse)(TLabelArg, int64_t&), const char* text, bool ok, int64_t expect) {
    // Widens one char to one unit, so both labels have equal length and positions. This holds for
    // the plain ASCII texts passed in.
    const std::u16string wide(text, text + std::strlen(text));
    // No table expects -77, so finding it afterwards proves that a failed parse stored nothing.
    int64_t fromNarrow = -77, fromWide = -77;
    EXPECT_EQ(parse(TLabelArg(text), fromNarrow), ok) << text;
    EXPECT_EQ(fromNarrow, ok ? expect : -77) << text;
    EXPECT_EQ(parse(TLabelArg(wide.c_str()), fromWide), ok) << text;
    EXPECT_EQ(fromWide, ok ? expect : -77) << text;
}

TEST(TimeText, ParseAscString) {
    // Positions are fixed and differ in strictness: a non-digit counts as 0 in the year, a blank
    // is accepted only as the tens digit of the day, and the time takes digits alone. In "20x5"
    // the x gives 2005, so the weekday still matches.
    struct Case {
        const char* text;
        bool ok;
        int64_t s;
    } cases[] = {
        {"Fri Jan 21 09:34:38 2005", true, 1106300078},
        {"fri jan 21 09:34:38 2005", true, 1106300078},
        {"FRI JAN 21 09:34:38 2005", true, 1106300078},
        {"Fri Jan 21 09:34:38 2005\n", true, 1106300078},  // what follows is not read
        {"Fri-Jan-21T09.34.38/2005", true, 1106300078},    // nor are the separators
        {"Sat Jan  1 00:00:00 2000", true, 946684800},     // a blank tens digit of the day
        {"Thu Jan 01 00:00:00 1970", true, 0},
        {"Fri Dec 13 20:45:52 1901", true, INT32_MIN},
        {"Fri Jan 21 09:34:38 20x5", true, 1106300078},  // a year position that is no digit counts 0
        {"Sat Jan 21 09:34:38 2005", false, 0},          // not the weekday of the date
        {"Fri Jab 21 09:34:38 2005", false, 0},          // no such month
        {"Fri Jan 21 09:34:38 200", false, 0},           // 23 characters
        {"Fri Jan 21", false, 0},
        {"", false, 0},
        {"Fri Jan 00 09:34:38 2005", false, 0},
        {"Fri Jan 32 09:34:38 2005", false, 0},
        {"Tue Feb 29 00:00:00 2005", false, 0},
        {"Fri Jan 21 24:34:38 2005", false, 0},
        {"Fri Jan 21 09:60:38 2005", false, 0},
        {"Fri Jan 21 09:34:60 2005", false, 0},
        {"Fri Jan 21 0::34:38 2005", false, 0},  // a time position that is no digit
        {"Fri Jan 21 -9:34:38 2005", false, 0},
        {"Fri Jan 21 09:34: 8 2005", false, 0},
        {"Fri Jan 2  09:34:38 2005", false, 0},
        {"Fri Jan  x 09:34:38 2005", false, 0},
    };
    for (const Case& c : cases) {
        int64_t s = -77;
        EXPECT_EQ(Time::parseAscString(c.text, static_cast<int32_t>(std::strlen(c.text)), s), c.ok) << c.text;
        EXPECT_EQ(s, c.ok ? c.s : -77) << c.text;
        // The parameter type of the helper picks the label overload of the parser.
        expectLabelsParse(Time::parseAscString, c.text, c.ok, c.s);
    }
    // Only the given length is read, whatever follows it in memory.
    const char* full = "Fri Jan 21 09:34:38 2005";
    int64_t s = 0;
    // The whole text lies in memory, yet lengths 0 to 23 must fail, since the year's last digit is
    // at index 23.
    for (int32_t n = 0; n < 24; ++n) EXPECT_FALSE(Time::parseAscString(full, n, s)) << n;
    EXPECT_FALSE(Time::parseAscString(full, -1, s));
    EXPECT_FALSE(Time::parseAscString(nullptr, 24, s));
}

TEST(TimeText, ParseIsoLike) {
    // There is no weekday to check against the date here, so a misread digit goes unnoticed as
    // long as the date exists. Text months and days start at 1, so 00 falls below the calendar's 0
    // and is rejected.
    struct Case {
        const char* text;
        bool ok;
        int64_t s;
    } cases[] = {
        {"2005-01-21 09:34:38", true, 1106300078},
        {"2005/01/21T09:34:38Z", true, 1106300078},
        {"1970-01-01 00:00:00", true, 0},
        {"2004-02-29 00:00:00", true, 1078012800},
        {"2005-01-2x 09:34:38", true, 1106300078 - 86400},  // a non-digit counts as 0: day 20
        {"2005-02-29 00:00:00", false, 0},
        {"2005-13-01 00:00:00", false, 0},
        {"2005-00-01 00:00:00", false, 0},  // month 0 is no month
        {"2005-01-00 00:00:00", false, 0},
        {"2005-01-21 24:00:00", false, 0},
        {"2005-01-21 09:34:3", false, 0},  // 18 characters
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int64_t s = -77;
        EXPECT_EQ(Time::parseIsoLike(c.text, static_cast<int32_t>(std::strlen(c.text)), s), c.ok) << c.text;
        EXPECT_EQ(s, c.ok ? c.s : -77) << c.text;
        expectLabelsParse(Time::parseIsoLike, c.text, c.ok, c.s);
    }
    int64_t s = 0;
    EXPECT_FALSE(Time::parseIsoLike(nullptr, 19, s));
    // The text has its 19 characters, but the given length decides.
    EXPECT_FALSE(Time::parseIsoLike("2005-01-21 09:34:38", 18, s));
}

// A UTF-16 unit above 255 keeps its one position: where the parser does not
// look it changes nothing, where it looks it is neither a letter nor a digit.
TEST(TimeText, UnitsBeyondSingleBytesInLabels) {
    // Cutting units to their low byte would break these rows: U+3000 would become a terminator in
    // mid-text and U+0131 the digit 1. U+0665 is a digit in Unicode but not to the parser, so the
    // year reads as 2000.
    struct Case {
        const char16_t* text;
        bool ok;
        int64_t s;
    } cases[] = {
        {u"Fri\u2003Jan\u300021\u2014"
         u"09:34:38\u2003"
         u"2005",
         true, 1106300078},
        {u"Fri Jan 21 09:34:38 2005\u20ac\u20ac", true, 1106300078},
        // A year position that is no digit counts 0: 21 January 2000 was a Friday too.
        {u"Fri Jan 21 09:34:38 200\u0665", true, 948447278},
        {u"Fri J\u0101n 21 09:34:38 2005", false, 0},
        {u"Fr\u0131 Jan 21 09:34:38 2005", false, 0},
        {u"Fri Jan 2\u0661 09:34:38 2005", false, 0},
        {u"Fri Jan 21 09:34:3\u0668 2005", false, 0},
        {u"Fri Jan 21 09:34:38 200", false, 0},
        {u"", false, 0},
    };
    for (const Case& c : cases) {
        int64_t s = -77;
        // Copied into a string because the temporary label ends with this statement; it serves
        // only the failure messages.
        const std::string shown = TLabel(c.text).cstr(true);
        EXPECT_EQ(Time::parseAscString(TLabelArg(c.text), s), c.ok) << shown;
        EXPECT_EQ(s, c.ok ? c.s : -77) << shown;
    }
    int64_t s = -77;
    EXPECT_FALSE(Time::parseAscString(TLabelArg(), s));
    EXPECT_FALSE(Time::parseIsoLike(TLabelArg(), s));
    // Ten units, a date without a time, are short of the 19 needed.
    EXPECT_FALSE(Time::parseIsoLike(TLabelArg(u"2005\u201301\u2013"
                                              u"21"),
                                    s));
    // Still the initial value after three failed calls.
    EXPECT_EQ(s, -77);
    // The wide dashes and the wide blank sit at the separator positions 4, 7 and 10, which are not
    // examined.
    EXPECT_TRUE(Time::parseIsoLike(TLabelArg(u"2005\u201301\u201321\u300009:34:38"), s));
    EXPECT_EQ(s, 1106300078);
}

}  // namespace
