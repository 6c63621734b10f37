// A point in time with millisecond resolution: seconds since 1970-01-01
// 00:00:00 UTC with its own Gregorian calendar arithmetic, fixed text forms
// and an 8-byte stored form. It is a stored value like any other parameter.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>

#include "TLabel.h"
#include "TOVapi.h"

namespace TOVbase {

class Time : public TOVapi::Param {
public:
    static constexpr int32_t storedTypeCode = 75;
    // Room for every text form of this class with its NUL.
    static constexpr int32_t textCapacity = 32;

    // Sunday is 0; 1970-01-01 was a Thursday (4).
    static const char* const weekdayNames[7];
    static const char* const monthNames[12];

    // A UTC wall clock; month, day and weekday count from 0.
    struct Calendar {
        int32_t year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0;
    };

    explicit Time(int64_t seconds = 0, int64_t milliseconds = 0) { set(seconds, milliseconds); }
    Time(const Time&) = default;
    Time& operator=(const Time&) = default;
    void assign(const Time& other) { *this = other; }

    // Carries ms into 0 .. 999 and keeps the seconds as a sign-extended 32-bit
    // value, the range of the stored and text forms.
    void set(int64_t s, int64_t ms);
    void clear() { set(0, 0); }
    void add(int64_t s, int64_t ms) {
        // The amount's own carry first, and the seconds summed modulo 2^64:
        // only their low 32 bits are kept, and no sum may overflow.
        normalize(s, ms);
        set(static_cast<int64_t>(static_cast<uint64_t>(seconds) + static_cast<uint64_t>(s)), milliseconds + ms);
    }
    Time& operator+=(int64_t ms) {
        add(0, ms);
        return *this;
    }
    Time& operator-=(int64_t ms) {
        // Split first: the parts negate even for the most negative amount.
        int64_t s = 0;
        normalize(s, ms);
        add(-s, -ms);
        return *this;
    }
    Time& operator+=(const Time& other) {
        add(other.seconds, other.milliseconds);
        return *this;
    }
    Time& operator-=(const Time& other) {
        add(-other.seconds, -static_cast<int64_t>(other.milliseconds));
        return *this;
    }

    // Floor-divides ms by 1000 into s: -1 ms becomes s - 1 and 999 ms. The
    // seconds wrap modulo 2^64.
    static void normalize(int64_t& s, int64_t& ms);
    void split(int64_t& s, int32_t& ms) const {
        s = seconds;
        ms = milliseconds;
    }
    int64_t getSeconds() const { return seconds; }
    int32_t getMilliseconds() const { return milliseconds; }
    int32_t getTimezoneMinutes() const { return timezoneMinutes; }
    int32_t getDaylight() const { return daylight; }
    // The seconds, rounded up when there are milliseconds.
    int64_t wholeSeconds() const { return seconds + (milliseconds > 0 ? 1 : 0); }

    // -1, 0 or 1: by seconds, then milliseconds.
    int32_t compare(const Time& other) const;
    bool operator==(const Time& other) const { return compare(other) == 0; }
    bool operator!=(const Time& other) const { return compare(other) != 0; }
    bool operator<(const Time& other) const { return compare(other) < 0; }
    bool operator<=(const Time& other) const { return compare(other) <= 0; }
    bool operator>(const Time& other) const { return compare(other) > 0; }
    bool operator>=(const Time& other) const { return compare(other) >= 0; }

    // a - b in milliseconds; when the seconds lie more than 2000000 apart,
    // 2000000000 with the sign of the difference.
    static int32_t diffMs(const Time& a, const Time& b);

    // The clock now, in UTC (kept in its full 64 bits), or as local wall-clock
    // seconds for local true. The time-zone fields are filled only here.
    static Time now(bool local);
    // Whole seconds from now until this time.
    int64_t secondsUntil() const { return wholeSeconds() - now(false).wholeSeconds(); }

    // s moved by the local time zone's offset at s (local wall clock as
    // seconds); s itself when the runtime cannot convert s.
    static int64_t localOffset(int64_t s);
    // The time whose local wall clock reads what the UTC wall clock reads at s;
    // s itself when the runtime cannot convert it.
    static int64_t gmToLocalSeconds(int64_t s);
    // The wall clock of t as seconds since 1970-01-01 00:00:00 (Gregorian).
    static int64_t calendarToSeconds(const std::tm& t);
    static bool isLeapYear(int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }
    // The UTC wall clock of s (floor division for negative s); a year outside
    // 0 .. 9999 and a day outside 0 .. 99 become 0.
    static Calendar toCalendar(int64_t s);
    // False unless year 0 .. 9999, month 0 .. 11, a day of that month (from 0),
    // hour 0 .. 23, minute and second 0 .. 59. Then out is the time in 32-bit
    // seconds (modulo 2^32, sign-extended), the range of the stored form.
    static bool fromCalendar(int64_t& out, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second);

    // The text forms of the low 32 bits of s, made by the library's format
    // engine. Each writes at most capacity - 1 characters and a NUL and
    // returns the number written; the forms without a buffer return a new
    // single-byte label (without text when memory runs out).
    // "Thu Jan 01 00:00:00 1970"
    static int32_t toAscString(int64_t s, char* buffer, int32_t capacity);
    static TLabelPtrRet toAscString(int64_t s);
    // "Thu, 12:00:00 AM"
    static int32_t toClockString(int64_t s, char* buffer, int32_t capacity);
    static TLabelPtrRet toClockString(int64_t s);
    // "1970/01/01 00:00:00"
    static int32_t toNumericString(int64_t s, char* buffer, int32_t capacity);
    static TLabelPtrRet toNumericString(int64_t s);
    // "Thu, 01 Jan 1970 00:00:00 GMT"
    static int32_t toRfc1123String(int64_t s, char* buffer, int32_t capacity);
    static TLabelPtrRet toRfc1123String(int64_t s);

    // Reads the layout of toAscString by position from the first length
    // characters: weekday 0-2, month 4-6 (any case), day 8-9 (a blank tens
    // digit allowed), hh:mm:ss at 11-18, year 20-23 (a non-digit counts as 0).
    // The separators are not looked at. Fails on fewer than 24 characters, a
    // non-digit in a day or time position, a date that does not exist, or a
    // weekday (any case) that the date does not fall on.
    static bool parseAscString(const char* text, int32_t length, int64_t& seconds);
    // The same over a label of either encoding; a UTF-16 unit above 255 keeps
    // its one position and matches no letter or digit.
    static bool parseAscString(TLabelArg text, int64_t& seconds);
    // "yyyy?mm?dd?hh?mm?ss" by position (a non-digit counts as 0); fails on
    // fewer than 19 characters or a date that does not exist.
    static bool parseIsoLike(const char* text, int32_t length, int64_t& seconds);
    static bool parseIsoLike(TLabelArg text, int64_t& seconds);
    // A date read from the reader's token stream: a quoted string in the
    // layout of toAscString or, in stream version 3000 only, also five
    // unquoted tokens (weekday, month, day, time, year) that are joined into
    // that layout, a time written with blanks for its leading zeros ("9: 4: 8")
    // taken from the tokens it was cut into. In version 3000 a text that
    // still fails is accepted as 0 when it starts with
    // "Fri Dec 13 20:45:53 1901" in any case, and is otherwise tried once
    // more with blanks at positions 8, 11, 14 and 17 read as "0". Success
    // leaves the stream after the date; failure (and any creator other than
    // the library's reader) leaves it where it was, and with report on
    // says "Invalid date format:  <text>.".
    static bool parseDateToken(TOVapi::Creator* creator, int64_t& seconds, bool report);

    // ---- the parameter contract
    const TOVapi::TString& typeName() const override;  // "Time"
    Time* clone() const override;                      // null when memory runs out
    // Through the library's own object reader only (false for any other
    // creator): a quoted date in the layout of toAscString (0 milliseconds),
    // or the word now (the clock in UTC). Anything else is reported, false,
    // and the time stays.
    bool readText(TOVapi::Creator* creator) override;
    // The stored form: the low 32 bits of the seconds and the milliseconds, as
    // unsigned 32-bit little-endian values, at an absolute stream position.
    // Results are 8 or a negative code; a failed read leaves the time unchanged.
    int32_t read(std::istream& in, int32_t offset, int32_t storedType) override;
    // The seconds in the form of toAscString between double quotes.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override { return 8; }
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override { return storedTypeCode; }

private:
    int64_t seconds = 0;
    uint16_t milliseconds = 0;
    int16_t timezoneMinutes = 0;
    int16_t daylight = 0;
};

std::ostream& operator<<(std::ostream& out, const Time& time);

}  // namespace TOVbase
