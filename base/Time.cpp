/*
 * Converts a time held as 32-bit seconds from 1970 plus milliseconds to and from calendar fields,
 * fixed-layout texts and an 8-byte binary record. The text writers cut their argument to 32 bits
 * and go through toCalendar; the parsers read digits by position and go through fromCalendar,
 * which checks the ranges. Months and days count from 0 between these functions, and the texts add
 * 1 to the day and to a numeric month. Conversions that depend on the time zone use the C
 * runtime's shared state and hold one monitor while they do.
 */
#include "Time.h"

#include <initializer_list>
#include <istream>
#include <ostream>

#include "Creator.h"
#include "Memory.h"
#include "ParamIO.h"
#include "Platform.h"
#include "Synch.h"

namespace TOVbase {

// Indexed by Calendar::weekday, where 0 is Sunday. Printing and parsing share both tables, so a
// changed name changes what is accepted as well as what is written.
const char* const Time::weekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const Time::monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Days before each month in a year of 365 days; fromCalendar corrects for the leap day itself.
const int32_t firstDayOfMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division rounds toward zero, so an inexact quotient with differing signs is one too
    // high: -1 / 86400 gives 0, but the second before 1970 belongs to day -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Keeps the low 32 bits and reads them as signed, so larger values wrap: 4294967295 becomes -1.
int32_t low32(int64_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s)); }

int32_t monthLength(int32_t year, int32_t month) {
    static const int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && Time::isLeapYear(year) ? 29 : lengths[month];
}

// Covers ASCII letters alone, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const char* text, const char* name) {
    // Reads three characters without looking for a terminator; the caller must have checked the
    // length.
    for (int i = 0; i < 3; ++i)
        if (lower(text[i]) != lower(name[i])) return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two digit positions; false when one is not a digit.
bool twoDigits(const char* p, int32_t& value) {
    if (!isDigit(p[0]) || !isDigit(p[1])) return false;
    value = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// n positions, a non-digit counting as 0.
int32_t lenientDigits(const char* p, int n) {
    int32_t value = 0;
    // A blank keeps its decimal place: " 9" gives 9 and "2 05" gives 2005.
    for (int i = 0; i < n; ++i) value = value * 10 + (isDigit(p[i]) ? p[i] - '0' : 0);
    return value;
}

// The characters that the format engine wrote: its result is the count + 1
// when everything fitted, else negative with the text cut to the capacity.
int32_t written(int32_t result, int32_t capacity) { return result > 0 ? result - 1 : capacity - 1; }

using TextForm = int32_t (*)(int64_t, char*, int32_t);

// Runs one of the buffer-based writers on a local buffer and copies the result into a label. The
// TextForm parameter also picks the right overload where a writer's name is passed.
TLabelPtrRet labelOf(TextForm form, int64_t s) {
    char text[Time::textCapacity];
    form(s, text, sizeof text);
    TLabelPtrRet label;
    label.setNarrow(text);
    return label;
}

// The first n characters of a label as bytes, for the parsers that read by
// position: a UTF-16 unit above 255 becomes '?', which keeps its position and
// is neither a letter nor a digit.
int32_t leadingBytes(const TLabel& text, char* out, int32_t n) {
    const void* data = text.data();
    if (!data) return 0;
    const bool wide = text.encoding() == TLabel::wideEncoding;
    int32_t i = 0;
    for (; i < n; ++i) {
        uint32_t c = wide ? static_cast<const char16_t*>(data)[i]
                          : static_cast<unsigned char>(static_cast<const char*>(data)[i]);
        // Stopping at the terminator keeps the loop inside a short text. out gets no terminator,
        // so the parsers depend on the returned count.
        if (c == 0) break;
        out[i] = c > 0xFF ? '?' : static_cast<char>(c);
    }
    return i;
}

}  // namespace

void Time::normalize(int64_t& s, int64_t& ms) {
    // The remainder on its own: carry x 1000 need not fit in 64 bits.
    int64_t rest = ms % 1000;
    // Gives 0 to 999 for negative input too: s = 10 with ms = -1500 has remainder -500, which
    // becomes 500, and a carry of -2, so the result is 8 s and 500 ms.
    if (rest < 0) rest += 1000;
    // Added as unsigned values, because a signed sum past 64 bits would be undefined.
    s = static_cast<int64_t>(static_cast<uint64_t>(s) + static_cast<uint64_t>(floorDiv(ms, 1000)));
    ms = rest;
}

void Time::set(int64_t s, int64_t ms) {
    // Must come before the narrowing below: afterwards ms is at most 999 and fits in 16 bits, and
    // the carry is already in s.
    normalize(s, ms);
    seconds = low32(s);
    milliseconds = static_cast<uint16_t>(ms);
}

int32_t Time::compare(const Time& other) const {
    if (seconds != other.seconds) return seconds < other.seconds ? -1 : 1;
    if (milliseconds != other.milliseconds) return milliseconds < other.milliseconds ? -1 : 1;
    return 0;
}

int32_t Time::diffMs(const Time& a, const Time& b) {
    int64_t d = a.seconds - b.seconds;
    // Larger gaps are replaced by a fixed bound before the multiplication. At 2000000 seconds the
    // product is 2000000000, which still fits in 32 bits with the milliseconds added.
    if (d > 2000000) return 2000000000;
    if (d < -2000000) return -2000000000;
    return static_cast<int32_t>(d * 1000 + (int64_t(a.milliseconds) - int64_t(b.milliseconds)));
}

Time Time::now(bool local) {
    // The clock query reads the runtime's time-zone state, which the
    // conversions below change: under their monitor.
    Synch::lockOrder(Synch::timeConversionOrder, 1);
    Platform::WallClock clock = Platform::readWallClock();
    Synch::unlockOrder(Synch::timeConversionOrder, 1);
    Time t;
    if (local) {
        // Local time is stored as shifted seconds, so that toCalendar, which knows no zones, shows
        // the local wall clock. localOffset takes the monitor itself, after the release above.
        t.set(localOffset(clock.seconds), clock.milliseconds);
    } else {
        t.seconds = clock.seconds;
        t.milliseconds = clock.milliseconds;
    }
    t.timezoneMinutes = clock.timezoneMinutes;
    t.daylight = clock.daylight;
    return t;
}

// The runtime's conversions return one shared buffer: each result is turned
// into seconds before the next conversion, all under the monitor that guards
// that buffer. A conversion that fails (Windows's before 1970) leaves s.
int64_t Time::localOffset(int64_t s) {
    std::time_t t = static_cast<std::time_t>(s);
    int64_t result = s;
    Synch::lockOrder(Synch::timeConversionOrder, 1);
    if (const std::tm* local = std::localtime(&t)) {
        int64_t localSeconds = calendarToSeconds(*local);
        // The offset is the difference between the two wall clocks for the same instant. In a zone
        // one hour ahead, s = 0 reads 01:00 locally and 00:00 in UTC, so 3600 is added.
        if (const std::tm* utc = std::gmtime(&t)) result = s + (localSeconds - calendarToSeconds(*utc));
    }
    Synch::unlockOrder(Synch::timeConversionOrder, 1);
    return result;
}

// Reads the wall clock that s shows in UTC as local time and returns the instant at which local
// clocks show it, the opposite direction to localOffset. In a zone one hour ahead without daylight
// saving, 3600 shows 01:00 and gives 0. When a conversion fails s comes back unchanged.
int64_t Time::gmToLocalSeconds(int64_t s) {
    std::time_t t = static_cast<std::time_t>(s);
    int64_t result = s;
    Synch::lockOrder(Synch::timeConversionOrder, 1);
    if (const std::tm* utc = std::gmtime(&t)) {
        // Copied out of the shared buffer, which later calls may overwrite. A second copy goes to
        // mktime because that call rewrites its argument, while the check below needs the original
        // fields.
        const std::tm wall = *utc;
        std::tm composing = wall;
        composing.tm_isdst = -1;  // daylight saving as the runtime knows it
        std::time_t composed = std::mktime(&composing);
        // In a zone one hour ahead, s = 3599 shows 00:59:59 on 1 January 1970, and -1 is then the
        // true answer.
        if (composed != static_cast<std::time_t>(-1)) {
            result = composed;
        } else if (const std::tm* back = std::localtime(&composed)) {
            // -1 is also the failure: it is the answer only when its local
            // wall clock is the one asked for.
            if (back->tm_year == wall.tm_year && back->tm_yday == wall.tm_yday && back->tm_hour == wall.tm_hour &&
                back->tm_min == wall.tm_min && back->tm_sec == wall.tm_sec)
                result = composed;
        }
    }
    Synch::unlockOrder(Synch::timeConversionOrder, 1);
    return result;
}

// Plain arithmetic on the fields, with no zone or daylight saving applied. The date comes from
// tm_year and tm_yday; tm_mon and tm_mday are not read, so tm_yday must be filled in.
int64_t Time::calendarToSeconds(const std::tm& t) {
    // Leap years in 1 .. y, counted with floor division so that years before
    // the common era count too.
    auto leaps = [](int64_t y) { return floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400); };
    int64_t year = int64_t(t.tm_year) + 1900;
    // Leap days are counted up to the year before, since tm_yday already includes this year's. For
    // 1 March 2000 that is 365 x 30 + 484 - 477 + 60 = 11017 days.
    int64_t days = 365 * (year - 1970) + leaps(year - 1) - leaps(1969) + t.tm_yday;
    return ((days * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec;
}

// Splits seconds into calendar fields with month and day counted from 0. Negative input works,
// because day and remainder are both rounded downwards: -1 is day -1 at 23:59:59.
Time::Calendar Time::toCalendar(int64_t s) {
    int64_t days = floorDiv(s, 86400);
    // The remainder on its own: days x 86400 need not fit in 64 bits.
    int64_t rest = s % 86400;
    if (rest < 0) rest += 86400;
    Calendar c;
    c.hour = static_cast<int32_t>(rest / 3600);
    c.minute = static_cast<int32_t>(rest / 60 % 60);
    c.second = static_cast<int32_t>(rest % 60);
    // Day 0, 1 January 1970, was a Thursday, index 4. Day -1 gives 3, Wednesday.
    c.weekday = static_cast<int32_t>(days + 4 - floorDiv(days + 4, 7) * 7);
    // Days to a civil date in eras of 400 years, the year starting in March.
    int64_t z = days + 719468;
    int64_t era = floorDiv(z, 146097);
    int64_t dayOfEra = z - era * 146097;
    // The divisions take out leap days before dividing by 365. Day 1460 is a 29 February: 1460 /
    // 365 would already say year 4, while (1460 - 1) / 365 gives 3. For dayOfEra 135080 the result
    // is 369, and dayOfYear below is 306.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March have 153 days together, so this integer formula yields the month
    // without a table. dayOfYear 306 gives shifted month 10 and day 0, which is 1 January.
    int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5;
    int64_t month = shiftedMonth < 10 ? shiftedMonth + 2 : shiftedMonth - 10;
    // January and February end the shifted year but belong to the next civil one: 369 + 4 x 400 +
    // 1 = 1970.
    int64_t year = yearOfEra + era * 400 + (month < 2 ? 1 : 0);
    c.month = static_cast<int32_t>(month);
    c.day = day >= 0 && day <= 99 ? static_cast<int32_t>(day) : 0;
    // A year outside 0 to 9999 becomes 0, which keeps the year in the texts at four digits.
    c.year = year >= 0 && year <= 9999 ? static_cast<int32_t>(year) : 0;
    if (c.weekday < 0 || c.weekday > 6) c.weekday = 0;
    if (c.month < 0 || c.month > 11) c.month = 0;
    return c;
}

// The reverse of toCalendar, again with month and day counted from 0. out is written only on
// success. Second 60 is refused, so a leap second cannot be given.
bool Time::fromCalendar(int64_t& out, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second) {
    if (year < 0 || year > 9999 || month < 0 || month > 11) return false;
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second > 59) return false;
    // Has to follow the month check, because monthLength uses month as an array index.
    if (day < 0 || day >= monthLength(year, month)) return false;
    // Days since the start of year 0, all in 32-bit unsigned arithmetic: the
    // result is the 32-bit seconds value whatever the year.
    uint32_t y = static_cast<uint32_t>(year);
    // The leap terms include the year's own leap day, which January and February have not reached
    // yet; the next line takes it off again.
    uint32_t days = y * 365 + y / 4 - y / 100 + y / 400 + uint32_t(firstDayOfMonth[month]) + uint32_t(day);
    if (month < 2 && isLeapYear(year)) days -= 1;
    // For 1 January 1970 days is 719527, whose seconds modulo 2^32 are 2037590656, so the
    // subtraction gives 0. Dates beyond the signed 32-bit range wrap: 03:14:08 on 19 January 2038
    // gives -2147483648.
    uint32_t s = ((days * 24 + uint32_t(hour)) * 60 + uint32_t(minute)) * 60 + uint32_t(second) - 2037590656u;
    out = static_cast<int32_t>(s);
    return true;
}

// Like the three writers after it, returns the number of characters without the terminator. A text
// that does not fit is cut to capacity - 1 characters; without a usable buffer nothing is written
// and the result is 0.
int32_t Time::toAscString(int64_t s, char* buffer, int32_t capacity) {
    if (!buffer || capacity < 1) return 0;
    Calendar c = toCalendar(low32(s));
    return written(TLabel::formatPrintf(buffer, capacity, "%s %s %02d %02d:%02d:%02d %04d", weekdayNames[c.weekday],
                                        monthNames[c.month], c.day + 1, c.hour, c.minute, c.second, c.year),
                   capacity);
}

int32_t Time::toClockString(int64_t s, char* buffer, int32_t capacity) {
    if (!buffer || capacity < 1) return 0;
    Calendar c = toCalendar(low32(s));
    // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 01 PM.
    int32_t hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    return written(TLabel::formatPrintf(buffer, capacity, "%s, %02d:%02d:%02d %s", weekdayNames[c.weekday], hour12,
                                        c.minute, c.second, c.hour < 12 ? "AM" : "PM"),
                   capacity);
}

// The fields run from year to second at fixed width, in the positions that parseIsoLike reads.
int32_t Time::toNumericString(int64_t s, char* buffer, int32_t capacity) {
    if (!buffer || capacity < 1) return 0;
    Calendar c = toCalendar(low32(s));
    return written(TLabel::formatPrintf(buffer, capacity, "%04d/%02d/%02d %02d:%02d:%02d", c.year, c.month + 1,
                                        c.day + 1, c.hour, c.minute, c.second),
                   capacity);
}

// No zone conversion takes place: the text says GMT whatever s holds, so the caller must pass UTC
// seconds.
int32_t Time::toRfc1123String(int64_t s, char* buffer, int32_t capacity) {
    if (!buffer || capacity < 1) return 0;
    Calendar c = toCalendar(low32(s));
    return written(
        TLabel::formatPrintf(buffer, capacity, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekdayNames[c.weekday],
                             c.day + 1, monthNames[c.month], c.year, c.hour, c.minute, c.second),
        capacity);
}

// Reads the layout of toAscString by position: weekday at 0, month at 4, day at 8, clock at 11,
// year at 20. The characters between the fields are not compared. seconds is changed only when
// every check has passed.
bool Time::parseAscString(const char* text, int32_t length, int64_t& seconds) {
    if (!text || length < 24) return false;
    int32_t month = 0;
    while (month < 12 && !sameName(text + 4, monthNames[month])) ++month;
    if (month == 12) return false;
    int32_t day = 0, hour = 0, minute = 0, second = 0;
    // A day below 10 may be padded with a blank, as in "Jan  5".
    if (text[8] == ' ') {
        if (!isDigit(text[9])) return false;
        day = text[9] - '0';
    } else if (!twoDigits(text + 8, day)) {
        return false;
    }
    if (!twoDigits(text + 11, hour) || !twoDigits(text + 14, minute) || !twoDigits(text + 17, second)) return false;
    int32_t year = lenientDigits(text + 20, 4);
    int64_t result = 0;
    if (!fromCalendar(result, year, month, day - 1, hour, minute, second)) return false;
    // The weekday must agree with the date: 21 January 2005 is accepted with "Fri" and refused
    // with another name.
    if (!sameName(text, weekdayNames[toCalendar(result).weekday])) return false;
    seconds = result;
    return true;
}

bool Time::parseIsoLike(const char* text, int32_t length, int64_t& seconds) {
    if (!text || length < 19) return false;
    // Separators are ignored and a non-digit counts as 0. Blank month or day fields become -1 and
    // are refused by fromCalendar, while a blank clock field passes as 0.
    return fromCalendar(seconds, lenientDigits(text, 4), lenientDigits(text + 5, 2) - 1, lenientDigits(text + 8, 2) - 1,
                        lenientDigits(text + 11, 2), lenientDigits(text + 14, 2), lenientDigits(text + 17, 2));
}

TLabelPtrRet Time::toAscString(int64_t s) { return labelOf(toAscString, s); }
TLabelPtrRet Time::toClockString(int64_t s) { return labelOf(toClockString, s); }
TLabelPtrRet Time::toNumericString(int64_t s) { return labelOf(toNumericString, s); }
TLabelPtrRet Time::toRfc1123String(int64_t s) { return labelOf(toRfc1123String, s); }

bool Time::parseAscString(TLabelArg text, int64_t& seconds) {
    // The parser needs exactly these 24 characters: anything after them is ignored, and a shorter
    // label fails its length check.
    char head[24];
    return parseAscString(head, leadingBytes(text, head, sizeof head), seconds);
}

bool Time::parseIsoLike(TLabelArg text, int64_t& seconds) {
    char head[19];
    return parseIsoLike(head, leadingBytes(text, head, sizeof head), seconds);
}

const TOVapi::TString& Time::typeName() const {
    static const TLabelArg name("Time");
    return name;
}

// The caller owns the copy.
Time* Time::clone() const { return TOV_NEW Time(*this); }

// Accepts a quoted date or the word now. A quoted text that does not parse is an error at once,
// with no attempt at the word. A date sets seconds and milliseconds alone, whereas now replaces
// the whole object, zone fields included.
bool Time::readText(TOVapi::Creator* creator) {
    Creator* reader = Creator::checkedCast(creator);
    if (!reader) return false;
    TLabel text;
    if (reader->getQuotedString(&text, false)) {
        int64_t s = 0;
        if (parseAscString(text, s)) {
            set(s, 0);
            return true;
        }
        reader->report(TokenStream::errorLevel, "Invalid Time format:  %Ts",
                       static_cast<const TOVapi::TString*>(&text));
        return false;
    }
    if (reader->expect("now", false)) {
        *this = now(false);
        return true;
    }
    reader->report(TokenStream::errorLevel, "Expected \"now\" or a date of the format \"Fri Jan 21 09:34:38 2005\"");
    return false;
}

namespace {
// The five tokens of a version-3000 date joined into the layout of
// toAscString; false when the input ends first.
bool joinDateTokens(TokenStream& in, TLabel* text) {
    TLabel weekday, month, day, clock, year, more;
    if (!in.getToken(&weekday) || !in.getToken(&month) || !in.getToken(&day) || !in.getToken(&clock)) return false;
    // Restores the two-character day field, so that "5" takes the width that the position-based
    // parser expects.
    if (day.length() == 1) day.prepend(" ");
    if (clock.length() >= 2 && clock.charEquals(1, ':')) clock.prepend("0");
    // A clock printed with blanks for its zeros was cut at them: "09:" "4:"
    // "8" is 09:04:08.
    for (int32_t shorter : {4, 7}) {
        // A clock of 4 characters has reached the minutes and one of 7 the seconds. "09:34:"
        // passes the first test and gets "0" and the next token at the second.
        if (clock.length() >= shorter) continue;
        if (!in.getToken(&more)) return false;
        clock.append("0");
        clock.append(more);
    }
    if (!in.getToken(&year)) return false;
    // The output is touched only after all tokens have been read.
    text->clear();
    text->convert(TLabel::wideEncoding);
    for (const TLabel* part : {&weekday, &month, &day, &clock, &year}) {
        if (text->length() > 0) text->append(" ");
        text->append(*part);
    }
    return true;
}
}  // namespace

// Reads a date token and stores it in seconds. On failure the input goes back to the mark, so the
// caller can try another reading from the same place, and seconds keeps its value.
bool Time::parseDateToken(TOVapi::Creator* creator, int64_t& seconds, bool report) {
    Creator* reader = Creator::checkedCast(creator);
    if (!reader) return false;
    TokenStream::Mark mark;
    reader->pushMark(&mark);
    // This version alone also takes unquoted dates and has the blanks in a failed date repaired
    // below.
    const bool loose = reader->getVersion() == 3000;
    TLabel text;
    bool ok = false;
    int64_t value = 0;
    if (reader->getQuotedString(&text, false) || (loose && joinDateTokens(*reader, &text))) {
        ok = parseAscString(text, value);
        if (!ok && loose) {
            if (text.length() >= 24 && TLabel::compare(text, "Fri Dec 13 20:45:53 1901", true, 24) == 0) {
                value = 0;
                ok = true;
            } else {
                bool blank = false;
                // The tens digits of day, hour, minute and second: "Fri Jan 21  9: 4: 8 2005"
                // becomes "Fri Jan 21 09:04:08 2005".
                for (int32_t position : {8, 11, 14, 17})
                    if (position < text.length() && text.charEquals(position, ' ')) {
                        text.setChar(position, '0');
                        blank = true;
                    }
                // Parsed again only if a blank was replaced; the unchanged text would fail the
                // same way.
                ok = blank && parseAscString(text, value);
            }
        }
    }
    if (ok) {
        seconds = value;
        return true;
    }
    reader->resetToMark(&mark);
    if (report)
        reader->report(TokenStream::errorLevel, "Invalid date format:  %Ts.",
                       static_cast<const TOVapi::TString*>(&text));
    return false;
}

// Both fields in one transfer: seconds, then milliseconds.
int32_t Time::read(std::istream& in, int32_t offset, int32_t) {
    uint32_t fields[2] = {};
    int32_t result = readBytes(in, offset, fields, sizeof fields, 4);
    // Returns before clear, so a failed read leaves the old value in place.
    if (result < 0) return result;
    clear();
    add(static_cast<int32_t>(fields[0]), fields[1]);
    return 8;
}

int32_t Time::write(std::ostream& out, int32_t offset) const {
    // Milliseconds are widened to 32 bits, which makes the record 8 bytes in the order that read
    // expects. The zone fields are not stored.
    const uint32_t fields[2] = {static_cast<uint32_t>(seconds), milliseconds};
    int32_t result = writeBytes(out, offset, fields, sizeof fields, 4);
    return result < 0 ? result : 8;
}

std::ostream& Time::print(std::ostream& out, int32_t, int32_t) const {
    char text[textCapacity];
    toAscString(seconds, text, sizeof text);
    // The quotes make the output a form that readText accepts. Milliseconds are not printed, so
    // reading it back gives whole seconds.
    return out << '"' << text << '"';
}

std::ostream& operator<<(std::ostream& out, const Time& time) { return time.print(out, 0, 0); }

}  // namespace TOVbase
