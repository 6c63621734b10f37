// The format engine: copies a text into an output of fixed room, converting
// between single-byte and UTF-16 characters, and expands the program's own
// printf-like directives when asked to. It never writes past its room but
// counts everything, so that a caller can grow to the exact need and run it
// again. A string argument is expanded as a nested level of the same output,
// which may itself interpret directives ('#').
//
// Only the program's own formats are ever interpreted: %#s turns its
// argument into a format and %n writes through a pointer, so outside text is
// passed as a %s argument, never as a format.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "TLabel.h"

namespace {

enum Flag : int {
    flagAlternate = 1,
    flagZero = 2,
    flagLeft = 4,
    flagBlank = 8,
    flagPlus = 16,
    flagUpper = 32,
};

// Size codes of the letters Z, t and T.
constexpr int sizeZ = 1000;
constexpr int sizeT = 1001;
constexpr int sizeHost = 1002;

// What a t-option names.
enum class TOption { byDefault, narrow, wide };

// One engine call. Positions count characters from the start of the
// outermost output, also beyond the room.
struct Level {
    const Level* parent;
    int64_t start;     // where this level's output begins
    int64_t position;  // where it stood when it last descended (or at a %n)
    int encoding;      // of its format text
};

// A block of bytes; the short ones, most of what the engine copies, by
// fixed-width moves that overlap rather than a call.
inline void copyBytes(void* to, const void* from, std::size_t n) {
    char* d = static_cast<char*>(to);
    const char* f = static_cast<const char*>(from);
    if (n >= 16) {
        std::memcpy(d, f, n);
    } else if (n >= 8) {
        std::memcpy(d, f, 8);
        std::memcpy(d + n - 8, f + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, f, 4);
        std::memcpy(d + n - 4, f + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(d, f, 2);
        std::memcpy(d + n - 2, f + n - 2, 2);
    } else if (n == 1) {
        *d = *f;
    }
}

template <class O>
struct Sink {
    O* out;
    int64_t room;  // characters, terminator included
    int64_t pos = 0;
    uintptr_t guardStart = 0;
    uintptr_t guardEnd = 0;
    bool aliased = false;

    void put(uint32_t c) {
        if (pos < room - 1) out[pos] = static_cast<O>(c);
        ++pos;
    }
    void fill(uint32_t c, int64_t n) {
        if (n <= 0) return;
        int64_t stop = std::min(pos + n, room - 1);
        for (int64_t i = pos; i < stop; ++i) out[i] = static_cast<O>(c);
        pos += n;
    }
    // n characters of a text in either encoding, as far as they fit, in one
    // block: single-byte output holds '?' for UTF-16 units above 255.
    template <class F>
    void copy(const F* text, int64_t n) {
        if (n <= 0) return;
        const int64_t stop = std::min(pos + n, room - 1);
        if (stop > pos) {
            O* to = out + pos;
            const int64_t k = stop - pos;
            if constexpr (sizeof(F) == sizeof(O)) {
                copyBytes(to, text, static_cast<std::size_t>(k) * sizeof(O));
            } else if constexpr (sizeof(O) == 1) {
                for (int64_t i = 0; i < k; ++i) to[i] = static_cast<O>(text[i] > 255 ? '?' : text[i]);
            } else {
                for (int64_t i = 0; i < k; ++i) to[i] = static_cast<O>(static_cast<unsigned char>(text[i]));
            }
        }
        pos += n;
    }
    void watch(const void* text) {
        uintptr_t p = reinterpret_cast<uintptr_t>(text);
        if (p >= guardStart && p < guardEnd) aliased = true;
    }
};

// A character as it lands in output of type O: single-byte output holds
// '?' for units above 255.
template <class O>
uint32_t landed(uint32_t c) {
    if constexpr (sizeof(O) == 1) return c > 255 ? '?' : c;
    return c;
}

uint32_t unitOf(char c) { return static_cast<unsigned char>(c); }
uint32_t unitOf(char16_t c) { return c; }

// Arguments are read with the type each directive implies; without a list
// every argument reads as zero.
struct Arguments {
    va_list* list;
    int nextInt() { return list ? va_arg(*list, int) : 0; }
    long long nextLongLong() { return list ? va_arg(*list, long long) : 0; }
    double nextDouble() { return list ? va_arg(*list, double) : 0.0; }
    void* nextPointer() { return list ? va_arg(*list, void*) : nullptr; }
};

// Codes outside the known range are brought into it.
int sizeInRange(int code) {
    if (code < -2) return -2;
    if (code > 2 && code < sizeZ) return 2;
    if (code > sizeHost) return 0;
    return code;
}

enum class IntegerKind { signedDecimal, unsignedDecimal, octal, hexadecimal, pointer };

// The digits of m in a base known at compile time (its divisions become
// multiplications), written backwards ending before end; their count.
template <unsigned Base>
int digitsOf(uint64_t m, const char* digitSet, char* end) {
    int n = 0;
    for (; m != 0; m /= Base) *--end = digitSet[m % Base], ++n;
    return n;
}

template <class O>
void putText(Sink<O>& sink, const char* text) {
    for (; *text; ++text) sink.put(static_cast<unsigned char>(*text));
}

template <class O>
void formatInteger(Sink<O>& sink, uint64_t value, IntegerKind kind, int flags, int64_t width, int64_t precision) {
    const char* digitSet = (flags & flagUpper) ? "0123456789ABCDEF" : "0123456789abcdef";
    char prefix[3];
    int prefixLength = 0;
    uint64_t magnitude = value;
    unsigned base = 10;  // 8, 10 or 16
    switch (kind) {
        case IntegerKind::signedDecimal:
            // The magnitude of the most negative value only exists unsigned.
            if (static_cast<int64_t>(value) < 0) {
                prefix[prefixLength++] = '-';
                magnitude = 0 - value;
            } else if (flags & flagPlus) {
                prefix[prefixLength++] = '+';
            } else if (flags & flagBlank) {
                prefix[prefixLength++] = ' ';
            }
            break;
        case IntegerKind::unsignedDecimal:
            break;
        case IntegerKind::octal:
            base = 8;
            break;
        case IntegerKind::hexadecimal:
            base = 16;
            break;
        case IntegerKind::pointer:
            if (value == 0) {
                int64_t pad = width >= 6 ? width - 5 : 0;
                if (!(flags & flagLeft)) sink.fill(' ', pad);
                putText(sink, "(nil)");
                if (flags & flagLeft) sink.fill(' ', pad);
                return;
            }
            if (flags & flagPlus)
                prefix[prefixLength++] = '+';
            else if (flags & flagBlank)
                prefix[prefixLength++] = ' ';
            base = 16;
            digitSet = "0123456789abcdef";
            flags = (flags | flagAlternate) & ~flagUpper;
            precision = 1;
            break;
    }
    // The digits from the end of the room backwards, the most significant first.
    char digits[24];
    int digitCount = 0;
    if (base == 10)
        digitCount = digitsOf<10>(magnitude, digitSet, digits + sizeof digits);
    else if (base == 16)
        digitCount = digitsOf<16>(magnitude, digitSet, digits + sizeof digits);
    else
        digitCount = digitsOf<8>(magnitude, digitSet, digits + sizeof digits);
    if (kind == IntegerKind::octal && (flags & flagAlternate) && !(magnitude == 0 && precision >= 1)) {
        prefix[prefixLength++] = '0';
        --precision;
    }
    if ((kind == IntegerKind::hexadecimal || kind == IntegerKind::pointer) && (flags & flagAlternate) &&
        magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = (flags & flagUpper) ? 'X' : 'x';
    }
    int64_t zeros = precision > digitCount ? precision - digitCount : 0;
    int64_t body = prefixLength + zeros + digitCount;
    int64_t pad = width > body ? width - body : 0;
    // Zero padding wins over left alignment.
    if (flags & flagZero) {
        zeros += pad;
        pad = 0;
    }
    if (!(flags & flagLeft)) sink.fill(' ', pad);
    for (int i = 0; i < prefixLength; ++i) sink.put(static_cast<unsigned char>(prefix[i]));
    sink.fill('0', zeros);
    sink.copy(digits + sizeof digits - digitCount, digitCount);
    if (flags & flagLeft) sink.fill(' ', pad);
}

// The most characters a real-number directive writes, padding included; a
// longer text is not written at all.
constexpr int realRoom = 511;

// The digits of a non-negative finite value as C's e, f or g conversion
// writes them in the "C" locale, '#' included, from the standard library's
// own conversion: the same text whatever locale the process has set, on
// every target. The length, or -1 when it does not fit.
int realDigits(char* out, int room, double value, uint32_t conversion, int precision, bool alternate) {
    const uint32_t kind = conversion | 0x20;  // lower case
    char* const end = out + room;
    std::to_chars_result r{out, std::errc()};
    if (kind == 'f') {
        r = std::to_chars(out, end, value, std::chars_format::fixed, precision);
    } else if (kind == 'e') {
        r = std::to_chars(out, end, value, std::chars_format::scientific, precision);
    } else if (!alternate) {
        r = std::to_chars(out, end, value, std::chars_format::general, precision);
    } else {
        // g with '#' keeps its trailing zeros: it is the e or the f form that
        // the exponent X of the value rounded to P digits selects (f with
        // P - 1 - X digits when P > X >= -4).
        const int p = precision == 0 ? 1 : precision;
        r = std::to_chars(out, end, value, std::chars_format::scientific, p - 1);
        if (r.ec != std::errc()) return -1;
        const char* e = std::find(out, r.ptr, 'e');
        int x = 0;
        std::from_chars(e + 1 + (e[1] == '+'), r.ptr, x);
        if (x < p && x >= -4) r = std::to_chars(out, end, value, std::chars_format::fixed, p - 1 - x);
    }
    if (r.ec != std::errc()) return -1;
    int n = static_cast<int>(r.ptr - out);
    if (alternate && std::find(out, out + n, '.') == out + n) {
        // '#' always shows the decimal point, before any exponent.
        if (n + 1 > room) return -1;
        char* e = std::find(out, out + n, 'e');
        std::memmove(e + 1, e, static_cast<std::size_t>(out + n - e));
        *e = '.';
        ++n;
    }
    return n;
}

template <class O>
void formatReal(Sink<O>& sink, double value, uint32_t conversion, int flags, bool hasWidth, int64_t width,
                bool hasPrecision, int64_t precision) {
    const bool upper = conversion == 'E' || conversion == 'F' || conversion == 'G';
    // The sign of a NaN is one runtime shows and another does not: it is
    // dropped, so that every target writes the same text.
    const bool negative = !std::isnan(value) && std::signbit(value);
    char sign = 0;
    if (negative)
        sign = '-';
    else if (flags & flagPlus)
        sign = '+';
    else if (flags & flagBlank)
        sign = ' ';

    char body[realRoom + 1];
    int n = 0;
    const bool finite = std::isfinite(value);
    if (!finite) {
        std::memcpy(body, std::isnan(value) ? "nan" : "inf", 3);
        n = 3;
    } else {
        // Wider than the room can never be written.
        const int digits =
            hasPrecision && precision >= 0 ? static_cast<int>(std::min<int64_t>(precision, realRoom)) : 6;
        n = realDigits(body, realRoom, std::fabs(value), conversion, digits, (flags & flagAlternate) != 0);
        if (n < 0) return;
    }
    if (upper)
        for (int i = 0; i < n; ++i)
            if (body[i] >= 'a' && body[i] <= 'z') body[i] = static_cast<char>(body[i] - 'a' + 'A');

    const int64_t length = n + (sign ? 1 : 0);
    const int64_t pad = hasWidth && width > length ? width - length : 0;
    if (length + pad > realRoom) return;
    // Left alignment wins over zeros, and an infinity or NaN is padded with blanks.
    const bool left = (flags & flagLeft) != 0;
    const bool zeros = !left && finite && (flags & flagZero);
    if (!left && !zeros) sink.fill(' ', pad);
    if (sign) sink.put(static_cast<unsigned char>(sign));
    if (zeros) sink.fill('0', pad);
    sink.copy(body, n);
    if (left) sink.fill(' ', pad);
}

template <class F, class O>
void runLevel(Sink<O>& sink, Level& level, int64_t maxChars, const F* text, int64_t formatLength, bool interpret,
              Arguments& args);

// The characters before the terminator, looking at no more than limit.
inline int64_t runLength(const char* text, int64_t limit) {
    if (limit <= 0) return 0;
    if (limit == INT64_MAX) return static_cast<int64_t>(std::strlen(text));
    const void* end = std::memchr(text, 0, static_cast<std::size_t>(limit));
    return end ? static_cast<const char*>(end) - text : limit;
}
inline int64_t runLength(const char16_t* text, int64_t limit) {
    int64_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

// Expands a string argument as a nested level at the current position.
template <class O>
void nestString(Sink<O>& sink, Level& level, int64_t maxChars, const void* text, int encoding, bool hasPrecision,
                int64_t precision, bool interpret, Arguments& args) {
    if (!text) return;
    sink.watch(text);
    int64_t nestedMax = hasPrecision ? precision : -1;
    if (maxChars >= 0) {
        int64_t left = std::max<int64_t>(maxChars - (sink.pos - level.start), 0);
        nestedMax = nestedMax < 0 ? left : std::min(nestedMax, left);
    }
    level.position = sink.pos;
    if (!interpret) {
        // A text copied as it stands needs no level of its own.
        const int64_t limit = nestedMax >= 0 ? nestedMax : INT64_MAX;
        if (encoding == TLabel::narrowEncoding) {
            const char* narrow = static_cast<const char*>(text);
            sink.copy(narrow, runLength(narrow, limit));
        } else {
            const char16_t* wide = static_cast<const char16_t*>(text);
            sink.copy(wide, runLength(wide, limit));
        }
        return;
    }
    Level nested{&level, sink.pos, sink.pos, encoding};
    if (encoding == TLabel::narrowEncoding)
        runLevel(sink, nested, nestedMax, static_cast<const char*>(text), -1, interpret, args);
    else
        runLevel(sink, nested, nestedMax, static_cast<const char16_t*>(text), -1, interpret, args);
}

// A format text, read one character at a time: past its length (when it has
// one) it reads as the terminator.
template <class F>
struct FormatText {
    const F* text;
    int64_t length;  // -1: up to the terminator
    uint32_t at(int64_t i) const {
        if (length >= 0 && i >= length) return 0;
        return unitOf(text[i]);
    }
};

// One directive as parsed, its '*' arguments already read.
struct Directive {
    int flags = 0;
    bool hasWidth = false;
    int64_t width = 0;
    bool hasPrecision = false;
    int64_t precision = 0;
    int size = 0;
    TOption tOption = TOption::byDefault;
    uint32_t conversion = 0;  // 0: the format ended inside the directive
};

int64_t addDigit(int64_t value, uint32_t c) { return std::min<int64_t>(value * 10 + (c - '0'), INT_MAX); }

// Parses the directive whose '%' stands just before i: flags, width,
// precision, size letters, the t-option and the conversion. Returns the
// index after the conversion, or the index of the terminator when the
// format ends inside the directive (conversion 0).
template <class F>
int64_t parseDirective(const FormatText<F>& format, int64_t i, const Level& level, Arguments& args, Directive& d) {
    uint32_t c = format.at(i);
    for (;; c = format.at(++i)) {
        if (c == ' ')
            d.flags |= flagBlank;
        else if (c == '#')
            d.flags |= flagAlternate;
        else if (c == '+')
            d.flags |= flagPlus;
        else if (c == '-')
            d.flags |= flagLeft;
        else if (c == '0')
            d.flags |= flagZero;
        else
            break;
    }
    if (c == '*') {
        d.hasWidth = true;
        d.width = args.nextInt();
        c = format.at(++i);
    } else {
        for (; c >= '0' && c <= '9'; c = format.at(++i)) {
            d.hasWidth = true;
            d.width = addDigit(d.width, c);
        }
    }
    if (c == '.') {
        c = format.at(++i);
        if (c == '*') {
            d.precision = args.nextInt();
            // A negative precision from the list counts as none.
            d.hasPrecision = d.precision >= 0;
            c = format.at(++i);
        } else {
            for (; c >= '0' && c <= '9'; c = format.at(++i)) {
                d.hasPrecision = true;
                d.precision = addDigit(d.precision, c);
            }
        }
    }
    for (;; c = format.at(++i)) {
        if (c == 'H')
            d.size -= 2;
        else if (c == 'h')
            d.size -= 1;
        else if (c == 'l')
            d.size += 1;
        else if (c == 'L')
            d.size += 2;
        else
            break;
    }
    if (c == 'Z') {
        d.size = sizeZ;
        c = format.at(++i);
    } else if (c == 't' || c == 'T') {
        d.size = c == 't' ? sizeT : sizeHost;
        c = format.at(++i);
        if (c == 'd') {
            d.tOption = TOption::narrow;
            c = format.at(++i);
        } else {
            // 'f' and a count of levels up: the encoding of that level's format.
            if (c == 'f') c = format.at(++i);
            int64_t steps = 0;
            for (; c >= '0' && c <= '9'; c = format.at(++i)) steps = addDigit(steps, c);
            const Level* named = &level;
            for (int64_t k = 0; k < steps && named; ++k) named = named->parent;
            if (named) d.tOption = named->encoding == TLabel::wideEncoding ? TOption::wide : TOption::narrow;
        }
    }
    d.conversion = c;
    return c == 0 ? i : i + 1;
}

// d i u o x X p: the value is read in the width the size gives.
template <class O>
void convertInteger(Sink<O>& sink, Directive d, Arguments& args) {
    if (d.hasPrecision)
        d.flags &= ~flagZero;
    else
        d.precision = 1;
    const uint32_t conversion = d.conversion;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    uint64_t value = 0;
    if (conversion == 'p') {
        value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(args.nextPointer()));
    } else {
        switch (sizeInRange(d.size)) {
            case -2:
                value = static_cast<uint8_t>(args.nextInt());
                break;
            case -1: {
                int v = args.nextInt();
                value = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(v)))
                                 : static_cast<uint16_t>(v);
                break;
            }
            case 2:
            case sizeZ:
                value = static_cast<uint64_t>(args.nextLongLong());
                break;
            default: {
                int v = args.nextInt();
                value = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
                break;
            }
        }
    }
    IntegerKind kind = IntegerKind::pointer;
    if (isSigned)
        kind = IntegerKind::signedDecimal;
    else if (conversion == 'u')
        kind = IntegerKind::unsignedDecimal;
    else if (conversion == 'o')
        kind = IntegerKind::octal;
    else if (conversion != 'p')
        kind = IntegerKind::hexadecimal;
    if (conversion == 'X') d.flags |= flagUpper;
    formatInteger(sink, value, kind, d.flags, d.hasWidth ? d.width : 0, d.precision);
}

// e E f F g G.
template <class O>
void convertReal(Sink<O>& sink, const Directive& d, Arguments& args) {
    formatReal(sink, args.nextDouble(), d.conversion, d.flags, d.hasWidth, d.width, d.hasPrecision, d.precision);
}

// Whether a character or string directive reads UTF-16: the size letters
// decide, then the t-option, then the conversion's case.
bool readsWide(const Directive& d, bool hostSizeTakesOption) {
    const int code = sizeInRange(d.size);
    if (code == -2 || code == -1) return false;
    if (code == 1 || code == 2) return true;
    if ((code == sizeT || (hostSizeTakesOption && code == sizeHost)) && d.tOption != TOption::byDefault)
        return d.tOption == TOption::wide;
    return d.conversion == 'C' || d.conversion == 'S';
}

// c C: one character, no padding.
template <class O>
void convertChar(Sink<O>& sink, const Directive& d, Arguments& args) {
    const bool wide = readsWide(d, true);
    int v = args.nextInt();
    sink.put(landed<O>(wide ? static_cast<uint16_t>(v) : static_cast<uint8_t>(v)));
}

// s S: a text of either encoding, or a host string for T, as a nested level.
template <class O>
void convertString(Sink<O>& sink, Level& level, int64_t maxChars, const Directive& d, Arguments& args) {
    const void* text = nullptr;
    int encoding = TLabel::narrowEncoding;
    if (sizeInRange(d.size) == sizeHost) {
        // A host string is not a TLabel: only its interface is read.
        const TOVapi::TString* host = static_cast<const TOVapi::TString*>(args.nextPointer());
        if (!host) return;
        text = host->data();
        encoding = host->encoding();
        if (encoding != TLabel::narrowEncoding && encoding != TLabel::wideEncoding) return;
    } else {
        const bool wide = readsWide(d, false);
        text = args.nextPointer();
        encoding = wide ? TLabel::wideEncoding : TLabel::narrowEncoding;
    }
    nestString(sink, level, maxChars, text, encoding, d.hasPrecision, d.precision, (d.flags & flagAlternate) != 0,
               args);
}

// n: the count of characters between two levels' marks. The precision names
// the level whose position is read (levels up), the width the level whose
// start counts (levels up; without a width the outermost, or this one with
// '0').
template <class O>
void convertCount(Sink<O>& sink, Level& level, const Directive& d, Arguments& args) {
    int32_t* target = static_cast<int32_t*>(args.nextPointer());
    level.position = sink.pos;
    int64_t up = d.hasPrecision ? d.precision : 0;
    if (d.hasWidth && d.width >= 0 && d.width < up) up = d.width;
    const Level* read = &level;
    for (int64_t k = 0; k < up && read; ++k) read = read->parent;
    const Level* base = &level;
    if (d.hasWidth) {
        if (d.width < 0) base = nullptr;
        for (int64_t k = 0; k < d.width && base; ++k) base = base->parent;
    } else if (!(d.flags & flagZero)) {
        while (base->parent) base = base->parent;
    }
    int64_t value = (read && base) ? read->position - base->start : -1;
    if (target) *target = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// One level of output: the format text copied, or interpreted with its
// directives expanded. Ends at the terminator, at the format's length, or
// when the level has written maxChars characters (-1: no limit).
template <class F, class O>
void runLevel(Sink<O>& sink, Level& level, int64_t maxChars, const F* text, int64_t formatLength, bool interpret,
              Arguments& args) {
    const FormatText<F> format{text, formatLength};
    auto full = [&] { return maxChars >= 0 && sink.pos - level.start >= maxChars; };
    // Directive text that is not a directive is written as it stands.
    auto literal = [&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to && !full(); ++k) sink.put(landed<O>(format.at(k)));
    };

    if (!interpret) {
        // A plain copy: only the terminator, the length and maxChars end it.
        int64_t limit = formatLength >= 0 ? formatLength : INT64_MAX;
        if (maxChars >= 0) limit = std::min(limit, maxChars - (sink.pos - level.start));
        sink.copy(text, runLength(text, limit));
        return;
    }
    int64_t i = 0;
    while (!full()) {
        uint32_t c = format.at(i);
        if (c == 0) return;
        if (c != '%') {
            // Plain text up to the next directive, in one block.
            int64_t run = 1;
            if (formatLength < 0) {
                while (text[i + run] && unitOf(text[i + run]) != '%') ++run;
            } else {
                while ((c = format.at(i + run)) != 0 && c != '%') ++run;
            }
            if (maxChars >= 0) run = std::min(run, maxChars - (sink.pos - level.start));
            sink.copy(text + i, run);
            i += run;
            continue;
        }
        const int64_t directiveStart = i;
        if (format.at(i + 1) == '%') {
            sink.put('%');
            i += 2;
            continue;
        }
        Directive d;
        i = parseDirective(format, i + 1, level, args, d);
        switch (d.conversion) {
            case 0:
                // The format ends inside the directive: what was read stands.
                literal(directiveStart, i);
                return;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'p':
                convertInteger(sink, d, args);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                convertReal(sink, d, args);
                break;
            case 'c':
            case 'C':
                convertChar(sink, d, args);
                break;
            case 's':
            case 'S':
                convertString(sink, level, maxChars, d, args);
                break;
            case 'n':
                convertCount(sink, level, d, args);
                break;
            default:
                literal(directiveStart, i);
                break;
        }
    }
}

template <class F, class O>
int32_t runOutermost(O* out, int32_t room, const F* format, int32_t formatLength, bool interpret, va_list* list,
                     const void* guardStart, const void* guardEnd, bool* aliased) {
    Sink<O> sink{out, room > 0 && out ? room : 0};
    sink.guardStart = reinterpret_cast<uintptr_t>(guardStart);
    sink.guardEnd = reinterpret_cast<uintptr_t>(guardEnd);
    int encoding = sizeof(F) == 1 ? TLabel::narrowEncoding : TLabel::wideEncoding;
    Level level{nullptr, 0, 0, encoding};
    Arguments args{list};
    if (format) runLevel(sink, level, -1, format, formatLength, interpret, args);
    if (sink.room > 0) out[std::min(sink.pos, sink.room - 1)] = 0;
    if (aliased && sink.aliased) *aliased = true;
    // A count beyond the 32-bit range reports the largest need there is.
    if (sink.pos >= INT32_MAX) return INT32_MIN;
    int32_t result = static_cast<int32_t>(sink.pos) + 1;
    return result <= sink.room ? result : -result;
}

}  // namespace

int32_t TLabel::formatEngine(int32_t outEncoding, void* out, int32_t room, int32_t formatEncoding, const void* format,
                             int32_t formatLength, bool interpret, va_list* args, const void* guardStart,
                             const void* guardEnd, bool* aliased) {
    if (outEncoding == narrowEncoding) {
        char* o = static_cast<char*>(out);
        if (formatEncoding == wideEncoding)
            return runOutermost(o, room, static_cast<const char16_t*>(format), formatLength, interpret, args,
                                guardStart, guardEnd, aliased);
        return runOutermost(o, room, static_cast<const char*>(format), formatLength, interpret, args, guardStart,
                            guardEnd, aliased);
    }
    char16_t* o = static_cast<char16_t*>(out);
    if (formatEncoding == wideEncoding)
        return runOutermost(o, room, static_cast<const char16_t*>(format), formatLength, interpret, args, guardStart,
                            guardEnd, aliased);
    return runOutermost(o, room, static_cast<const char*>(format), formatLength, interpret, args, guardStart, guardEnd,
                        aliased);
}

int32_t TLabel::formatChars(char* out, int32_t room, const char* format, int32_t formatLength, bool interpret,
                            va_list* args) {
    return runOutermost(out, room, format, formatLength, interpret, args, nullptr, nullptr, nullptr);
}
int32_t TLabel::formatChars(char* out, int32_t room, const char16_t* format, int32_t formatLength, bool interpret,
                            va_list* args) {
    return runOutermost(out, room, format, formatLength, interpret, args, nullptr, nullptr, nullptr);
}
int32_t TLabel::formatChars(char16_t* out, int32_t room, const char* format, int32_t formatLength, bool interpret,
                            va_list* args) {
    return runOutermost(out, room, format, formatLength, interpret, args, nullptr, nullptr, nullptr);
}
int32_t TLabel::formatChars(char16_t* out, int32_t room, const char16_t* format, int32_t formatLength, bool interpret,
                            va_list* args) {
    return runOutermost(out, room, format, formatLength, interpret, args, nullptr, nullptr, nullptr);
}

int32_t TLabel::formatPrintf(char* out, int32_t room, const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = formatChars(out, room, format, -1, true, &list);
    va_end(list);
    return result;
}
int32_t TLabel::formatPrintf(char* out, int32_t room, const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = formatChars(out, room, format, -1, true, &list);
    va_end(list);
    return result;
}
int32_t TLabel::formatPrintf(char16_t* out, int32_t room, const char* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = formatChars(out, room, format, -1, true, &list);
    va_end(list);
    return result;
}
int32_t TLabel::formatPrintf(char16_t* out, int32_t room, const char16_t* format, ...) {
    va_list list;
    va_start(list, format);
    int32_t result = formatChars(out, room, format, -1, true, &list);
    va_end(list);
    return result;
}
