// Comparison, hashing and search. Texts of the two encodings meet without
// conversion: a byte and a UTF-16 unit compare by value, the byte taken as
// unsigned. Case is folded for 'A' to 'Z' only, on both targets alike.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "TLabel.h"
#include "TextUnits.h"

namespace {

using namespace TOVbase::TextUnits;

// The cast through unsigned char matters where char is signed: byte 0xE9 must give 233, the value
// of the UTF-16 unit 0x00E9. A direct widening would give 0xFFFFFFE9, which equals no unit and
// would sort after all of them.
uint32_t valueOf(char c) { return static_cast<unsigned char>(c); }
uint32_t valueOf(char16_t c) { return c; }
// Folds towards lower case, which also decides where the characters between 'Z' and 'a' sort: '_'
// (95) comes before a folded 'A' (97), but after a plain 'A' (65).
uint32_t fold(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

template <class A, class B>
int32_t compareUnits(const A* a, const B* b, bool ignoreCase, int32_t n) {
    // Tested before the null check, so a comparison of zero characters is equal even when one side
    // is null.
    if (n == 0) return 0;
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    // The 64-bit index keeps counting correctly when n is negative and the text is very long.
    for (int64_t i = 0; n < 0 || i < n; ++i) {
        uint32_t ca = valueOf(a[i]);
        uint32_t cb = valueOf(b[i]);
        if (ignoreCase) {
            ca = fold(ca);
            cb = fold(cb);
        }
        // Also settles texts of different length: the shorter one supplies its terminator, 0,
        // which is below every other unit, so "ab" sorts before "abc" and nothing after the
        // terminator is read.
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both units are equal here, so testing one is enough to see that both texts have ended.
        if (ca == 0) break;
    }
    return 0;
}

bool isBlank(uint32_t c) { return c == ' ' || c == '\t'; }
bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Whether a needle in wide text can occur in single-byte text at all.
bool fitsBytes(const void* text, int32_t encoding, int64_t n) {
    if (encoding != TLabel::wideEncoding) return true;
    const char16_t* p = static_cast<const char16_t*>(text);
    for (int64_t i = 0; i < n; ++i)
        if (p[i] > 255) return false;
    return true;
}

// Neither the index nor ownership is checked here: the caller must have a writable buffer of its
// own with room at the index. A value of 0 writes the terminator in either encoding.
void putUnit(void* text, int32_t encoding, int64_t index, uint32_t value) {
    if (encoding == TLabel::wideEncoding)
        static_cast<char16_t*>(text)[index] = static_cast<char16_t>(value);
    else
        static_cast<char*>(text)[index] = value > 255 ? '?' : static_cast<char>(value);
}

// Anything but encoding 1 is taken as UTF-16 and the index is not checked, so the caller validates
// both first.
TLabelArg viewAt(const void* text, int32_t encoding, int64_t index) {
    if (encoding == TLabel::narrowEncoding) return TLabelArg(static_cast<const char*>(text) + index);
    return TLabelArg(static_cast<const char16_t*>(text) + index);
}

}  // namespace

// ---------------------------------------------------------------- primitives

int32_t TLabel::compareNarrow(const char* a, const char* b, bool ignoreCase, int32_t n) {
    return compareUnits(a, b, ignoreCase, n);
}
int32_t TLabel::compareWide(const char16_t* a, const char16_t* b, bool ignoreCase, int32_t n) {
    return compareUnits(a, b, ignoreCase, n);
}
int32_t TLabel::compareNarrowWide(const char* a, const char16_t* b, bool ignoreCase, int32_t n) {
    return compareUnits(a, b, ignoreCase, n);
}
int32_t TLabel::compareWideNarrow(const char16_t* a, const char* b, bool ignoreCase, int32_t n) {
    // Swapping the sides and negating is exact because the result is only ever -1, 0 or 1, null
    // texts included.
    return -compareNarrowWide(b, a, ignoreCase, n);
}

int32_t TLabel::compareChars(const void* a, int32_t encodingA, const void* b, int32_t encodingB, bool ignoreCase,
                             int32_t n) {
    // An unknown encoding yields 0, the same as equality. Callers that take 0 for a match, such as
    // find, unescape and escape, therefore check the encodings beforehand.
    if (!validEncoding(encodingA) || !validEncoding(encodingB)) return 0;
    if (encodingA == narrowEncoding) {
        if (encodingB == narrowEncoding)
            return compareNarrow(static_cast<const char*>(a), static_cast<const char*>(b), ignoreCase, n);
        return compareNarrowWide(static_cast<const char*>(a), static_cast<const char16_t*>(b), ignoreCase, n);
    }
    if (encodingB == narrowEncoding)
        return compareWideNarrow(static_cast<const char16_t*>(a), static_cast<const char*>(b), ignoreCase, n);
    return compareWide(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b), ignoreCase, n);
}

// ---------------------------------------------------------------- labels

int32_t TLabel::compare(TLabelArg a, TLabelArg b, bool ignoreCase, int32_t n, int32_t offsetA, int32_t offsetB) {
    // Returns before the offsets are applied, so neither text is measured for a comparison of no
    // characters.
    if (n == 0) return 0;
    const void* ta = a.text_;
    const void* tb = b.text_;
    // Offsets stop at the terminator: nothing past a text is ever read.
    if (ta && offsetA > 0) ta = advanceChars(ta, a.encoding_, boundedLength(ta, a.encoding_, offsetA));
    // An offset past the end lands on the terminator: "abc" from offset 10 compares as the empty
    // text. A null text stays null and keeps its place before the empty one.
    if (tb && offsetB > 0) tb = advanceChars(tb, b.encoding_, boundedLength(tb, b.encoding_, offsetB));
    return compareChars(ta, a.encoding_, tb, b.encoding_, ignoreCase, n);
}

int32_t TLabel::compareWith(StringRef other, bool ignoreCase, int32_t n, int32_t offset, int32_t otherOffset) const {
    // Both sides become borrowed views, so a host call compares without copying either text.
    return compare(*this, TLabelArg(other), ignoreCase, n, offset, otherOffset);
}

// Null and empty are different texts to all six operators: a label without text is not equal to
// "", but less than it.
bool operator==(TLabelArg a, TLabelArg b) { return TLabel::compare(a, b) == 0; }
bool operator!=(TLabelArg a, TLabelArg b) { return TLabel::compare(a, b) != 0; }
bool operator<(TLabelArg a, TLabelArg b) { return TLabel::compare(a, b) < 0; }
bool operator<=(TLabelArg a, TLabelArg b) { return TLabel::compare(a, b) <= 0; }
bool operator>(TLabelArg a, TLabelArg b) { return TLabel::compare(a, b) > 0; }
bool operator>=(TLabelArg a, TLabelArg b) { return TLabel::compare(a, b) >= 0; }

// The array elements are the labels themselves, so each argument points directly at a TLabel.
int TLabel::sortCompare(const void* a, const void* b) {
    return compare(*static_cast<const TLabel*>(a), *static_cast<const TLabel*>(b), false);
}
int TLabel::sortCompareIgnoreCase(const void* a, const void* b) {
    return compare(*static_cast<const TLabel*>(a), *static_cast<const TLabel*>(b), true);
}
// The array elements are pointers to labels, so each argument is a pointer to a pointer and takes
// one more dereference. No entry of the array may be null.
int TLabel::sortComparePointers(const void* a, const void* b) {
    return compare(**static_cast<const TLabel* const*>(a), **static_cast<const TLabel* const*>(b), false);
}
int TLabel::sortComparePointersIgnoreCase(const void* a, const void* b) {
    return compare(**static_cast<const TLabel* const*>(a), **static_cast<const TLabel* const*>(b), true);
}

// For "Item 2" and "Item 10" both parts are 5 characters long and equal, so 2 against 10 decides.
// For "Item" and "Item 1" the parts are 4 and 5, and the shorter sorts first. A result of 0 does
// not mean identical texts: "Item 02" and "Item 2" tie, as do numbers clamped to the same maximum.
int32_t TLabel::compareNumbered(TLabelArg a, TLabelArg b, bool ignoreCase) {
    int32_t partA = 0;
    int32_t partB = 0;
    int32_t numberA = a.trailingNumber(&partA, nullptr, ignoreCase);
    int32_t numberB = b.trailingNumber(&partB, nullptr, ignoreCase);
    // trailingNumber leaves its output alone when it fails, so the part would still be 0; without
    // a number the whole text is the part.
    if (numberA < 0) partA = a.length();
    if (numberB < 0) partB = b.length();
    // Only the shorter part's length is compared. For "12" and "7" that is 0 characters, which
    // counts as equal, and the numbers decide.
    int32_t r = compare(a, b, ignoreCase, std::min(partA, partB), 0, 0);
    if (r != 0) return r;
    if (partA != partB) return partA < partB ? -1 : 1;
    if (numberA != numberB) return numberA < numberB ? -1 : 1;
    return 0;
}

int32_t TLabel::comparePaths(TLabelArg a, TLabelArg b, bool windowsPaths, bool ancestors) {
    if (!a.text_ || !b.text_) return (a.text_ ? 1 : 0) - (b.text_ ? 1 : 0);
    const uint32_t separator = windowsPaths ? '\\' : '/';
    // The lengths are 64-bit so that the index arithmetic below cannot overflow.
    const int64_t la = a.length();
    const int64_t lb = b.length();
    auto at = [&](const TLabel& t, int64_t i) {
        uint32_t c = unitAt(t.text_, t.encoding_, i);
        return windowsPaths ? fold(c) : c;
    };
    int64_t i = 0;
    while (i < la && i < lb && at(a, i) == at(b, i)) ++i;
    // The first differing unit decides, after folding for Windows paths; neither path can then be
    // an ancestor of the other.
    if (i < la && i < lb) return at(a, i) < at(b, i) ? -1 : 1;
    if (la == lb) return 0;
    // One is a prefix of the other: it is an ancestor when the longer path
    // goes on with a separator there, or the shorter ends with one.
    const bool aShorter = la < lb;
    const TLabel& shorter = aShorter ? a : b;
    const TLabel& longer = aShorter ? b : a;
    const int64_t s = aShorter ? la : lb;
    const int64_t l = aShorter ? lb : la;
    const int sign = aShorter ? -1 : 1;
    // Without a separator at the cut, a common beginning means nothing: "/usr" is no ancestor of
    // "/usrlocal". The first test covers roots such as "/", whose own last character is the
    // separator. Reading the longer path at s is within bounds because the lengths differ.
    const bool boundary = (s > 0 && at(shorter, s - 1) == separator) || at(longer, s) == separator;
    if (!boundary) return sign;
    int64_t from = s;
    while (from < l && at(longer, from) == separator) ++from;
    // What remains between from and to is the path below the shorter one, without outer
    // separators. For "/usr" and "/usr/local/" it is "local", units 5 to 9.
    int64_t to = l;
    while (to > from && at(longer, to - 1) == separator) --to;
    // Only separators beyond the shorter path: the same directory.
    if (from == to) return 0;
    bool deeper = false;
    // A separator left inside the remainder means more than one level. "/usr" against "/usr/local"
    // gives -2; against "/usr/local/bin" it gives -3 with ancestors and -1 without.
    for (int64_t k = from; k < to; ++k)
        if (at(longer, k) == separator) deeper = true;
    if (!deeper) return 2 * sign;
    return (ancestors ? 3 : 1) * sign;
}

// ---------------------------------------------------------------- hash

uint32_t TLabel::hashChars(const void* text, int32_t encoding) {
    // Null and empty texts both hash to 0 although they compare as different. The hash is also
    // case-sensitive, so it cannot serve a table whose keys are compared ignoring case.
    if (!text) return 0;
    uint32_t h = 0;
    if (encoding == narrowEncoding) {
        const unsigned char* p = static_cast<const unsigned char*>(text);
        // "abcd" gives 0x64636261; a fifth character 'e' wraps round to the lowest byte and makes
        // it 0x64636204.
        for (int64_t i = 0; p[i]; ++i) h ^= static_cast<uint32_t>(p[i]) << (8 * (i & 3));
    } else if (encoding == wideEncoding) {
        // Unit i's low byte lands at 8 * (i mod 4), its high byte one byte
        // further round: the unit rotated left.
        const char16_t* p = static_cast<const char16_t*>(text);
        for (int64_t i = 0; p[i]; ++i) {
            uint32_t u = p[i];
            unsigned shift = 8 * static_cast<unsigned>(i & 3);
            // Shift 0 is handled apart because shifting a 32-bit value right by 32 is undefined.
            // Unit 0x0141 at index 3 gives 0x41000001: its high byte wraps round to the bottom.
            h ^= shift ? (u << shift) | (u >> (32 - shift)) : u;
        }
    }
    return h;
}

uint32_t TLabel::hash() const { return hashChars(text_, encoding_); }

// ---------------------------------------------------------------- search

int32_t TLabel::find(int32_t start, TLabelArg needle) const {
    if (!text_ || !validEncoding(encoding_)) return -1;
    const int64_t n = lengthOf(text_, encoding_);
    const int64_t from = std::max(start, 0);
    // A start equal to the length is allowed, so that an empty needle can be found at the very
    // end.
    if (from > n) return -1;
    const void* pattern = needle.text_;
    int32_t patternEncoding = needle.encoding_;
    // A needle without text is treated like the empty one and is found at the start position.
    if (!pattern || !validEncoding(patternEncoding)) return static_cast<int32_t>(from);
    const int64_t m = lengthOf(pattern, patternEncoding);
    if (m == 0) return static_cast<int32_t>(from);
    if (m > n - from) return -1;
    // Avoids a scan that cannot succeed, since a byte never equals a unit above 255.
    if (encoding_ == narrowEncoding && !fitsBytes(pattern, patternEncoding, m)) return -1;
    std::size_t found = std::string_view::npos;
    if (encoding_ == narrowEncoding && patternEncoding == narrowEncoding) {
        std::string_view hay(static_cast<const char*>(text_), static_cast<std::size_t>(n));
        found = hay.find(std::string_view(static_cast<const char*>(pattern), static_cast<std::size_t>(m)),
                         static_cast<std::size_t>(from));
    } else if (encoding_ == wideEncoding && patternEncoding == wideEncoding) {
        std::u16string_view hay(static_cast<const char16_t*>(text_), static_cast<std::size_t>(n));
        found = hay.find(std::u16string_view(static_cast<const char16_t*>(pattern), static_cast<std::size_t>(m)),
                         static_cast<std::size_t>(from));
    } else {
        // For mixed encodings, the first unit is checked before the full comparison, which keeps
        // the scan cheap at positions that cannot match.
        const uint32_t first = unitAt(pattern, patternEncoding, 0);
        for (int64_t i = from; i + m <= n; ++i) {
            if (unitAt(text_, encoding_, i) != first) continue;
            if (compareChars(advanceChars(text_, encoding_, i), encoding_, pattern, patternEncoding, false,
                             static_cast<int32_t>(m)) == 0)
                return static_cast<int32_t>(i);
        }
    }
    // The mixed scan returns its hits directly, so when it finds nothing it arrives here with
    // found still at npos.
    return found == std::string_view::npos ? -1 : static_cast<int32_t>(found);
}

bool TLabel::startsWith(TLabelArg prefix, bool ignoreCase) const {
    if (!text_) return false;
    const int64_t m = prefix.length();
    // Looks at no more than m characters of the text, so a long text is not measured just to test
    // a short prefix.
    if (boundedLength(text_, encoding_, m) < m) return false;
    if (m == 0) return true;
    return compareChars(text_, encoding_, prefix.text_, prefix.encoding_, ignoreCase, static_cast<int32_t>(m)) == 0;
}

bool TLabel::endsWith(TLabelArg suffix, bool ignoreCase) const {
    if (!text_) return false;
    const int64_t m = suffix.length();
    const int64_t n = length();
    // Must come before the comparison below, where n - m would otherwise be negative and point in
    // front of the text.
    if (m > n) return false;
    if (m == 0) return true;
    return compareChars(advanceChars(text_, encoding_, n - m), encoding_, suffix.text_, suffix.encoding_, ignoreCase,
                        static_cast<int32_t>(m)) == 0;
}

// "Track 07" gives 7 with the digits at 6. With the prefix "Copy", "Copy" gives 1, "Copy 3" gives
// 3, and "Copy 3 4" gives -1 because its last digits start at 7 instead of 5.
int32_t TLabel::trailingNumber(int32_t* digitsStart, TLabelArg* prefix, bool ignoreCase) const {
    const int64_t n = length();
    int64_t required = -1;
    if (prefix) {
        if (!startsWith(*prefix, ignoreCase)) return -1;
        const int64_t p = prefix->length();
        // Returns without setting *digitsStart, as there are no digits to point at; a caller that
        // passes a prefix must not rely on it here.
        if (p == n) return 1;
        if (unitAt(text_, encoding_, p) != ' ') return -1;
        required = p + 1;
    }
    if (n == 0) return -1;
    int64_t d = n;
    while (d > 0 && isDigit(unitAt(text_, encoding_, d - 1))) --d;
    // Rejects a text that does not end in digits and, with a prefix, one with anything else
    // between the blank and the digits.
    if (d == n || (required >= 0 && d != required)) return -1;
    if (digitsStart) *digitsStart = static_cast<int32_t>(d);
    int64_t value = 0;
    for (int64_t i = d; i < n; ++i) {
        value = value * 10 + (unitAt(text_, encoding_, i) - '0');
        // Checking after each digit keeps the 64-bit value far from overflow, however many digits
        // follow.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

int32_t TLabel::stripTrailingNumber() {
    int32_t digits = 0;
    const int32_t number = trailingNumber(&digits, nullptr, false);
    if (number < 0) return -1;
    // Ownership is requested before the write below, because a borrowed text belongs to someone
    // else. If the label still does not own its text afterwards, it gives up with -1.
    setOwned(true);
    if (!owned_ || !text_) return -1;
    // Cuts by placing a terminator on the first digit: "Item 10" becomes "Item ", with its blank,
    // and 10 is returned.
    putUnit(text_, encoding_, digits, 0);
    return number;
}

// From position 0, "  set x" gives the word "set" (characters 2 to 4) and leaves *pos at 6, on the
// 'x'. At the end of the source the label becomes empty and *pos is the length. Line breaks are
// not separators and stay part of a word.
void TLabel::nextToken(TLabelArg source, int32_t* pos) {
    const int64_t n = source.length();
    int64_t p = pos ? std::clamp<int64_t>(*pos, 0, n) : 0;
    // Every position is taken before the assignment, which may replace the
    // very text that the source views.
    auto at = [&](int64_t i) { return unitAt(source.text_, source.encoding_, i); };
    while (p < n && isBlank(at(p))) ++p;
    const int64_t start = p;
    while (p < n && !isBlank(at(p))) ++p;
    const int64_t end = p;
    while (p < n && isBlank(at(p))) ++p;
    assignRange(source, static_cast<int32_t>(start), static_cast<int32_t>(end));
    if (pos) *pos = static_cast<int32_t>(p);
}

// The view points into this label's buffer, so it must not be used after the label changes or
// releases its text.
TLabelArg TLabel::charView(int32_t index) const {
    if (!text_ || !validEncoding(encoding_) || index < 0 ||
        boundedLength(text_, encoding_, int64_t{index} + 1) <= index)
        return TLabelArg(emptyWide);
    return viewAt(text_, encoding_, index);
}

void TLabel::unescape(TLabelArg escape) {
    if (!text_ || !validEncoding(encoding_) || !escape.text_ || !validEncoding(escape.encoding_)) return;
    const int64_t m = escape.length();
    if (m == 0) return;
    // No occurrence can exist: leave a borrowed text borrowed.
    if (encoding_ == narrowEncoding && !fitsBytes(escape.text_, escape.encoding_, m)) return;
    if (find(0, escape) < 0) return;
    // Requested only once an occurrence is known. The length and all pointers are taken after this
    // step, since the text may now lie in another buffer.
    setOwned(true);
    if (!owned_) return;
    const int64_t n = length();
    auto matchesAt = [&](int64_t i) {
        return i + m <= n && compareChars(advanceChars(text_, encoding_, i), encoding_, escape.text_, escape.encoding_,
                                          false, static_cast<int32_t>(m)) == 0;
    };
    // The text is compacted in place. The write index w never passes the read index r, so no
    // character is overwritten before it has been read.
    int64_t w = 0;
    for (int64_t r = 0; r < n;) {
        if (matchesAt(r)) {
            // With "%" as the escape text, "50%% of%" becomes "50% of". Pairs are taken from the
            // left, so "%%%" leaves a single "%".
            if (matchesAt(r + m)) {
                for (int64_t k = 0; k < m; ++k) putUnit(text_, encoding_, w++, unitAt(text_, encoding_, r + k));
                r += 2 * m;
            } else {
                r += m;
            }
        } else {
            putUnit(text_, encoding_, w++, unitAt(text_, encoding_, r++));
        }
    }
    putUnit(text_, encoding_, w, 0);
}

// With the texts "^" and "&", "a&b^" becomes "a^&b^^"; with furtherOnly the "^" itself is not
// escaped and the result is "a^&b^".
int32_t TLabel::escape(const TLabelArg* texts, int32_t count, bool furtherOnly) {
    if (!text_ || !validEncoding(encoding_) || !texts || count < 1) return length();
    const TLabelArg& insert = texts[0];
    const int64_t insertLength = insert.length();
    if (insertLength == 0 || !validEncoding(insert.encoding_)) return length();
    const int64_t n = length();
    // The length of the first listed text that occurs at i, or 0.
    auto matchAt = [&](int64_t i) -> int64_t {
        // The first text in list order wins, not the longest, so a text should be listed before
        // any shorter one that it begins with.
        for (int32_t t = furtherOnly ? 1 : 0; t < count; ++t) {
            const TLabelArg& x = texts[t];
            if (!x.text_ || !validEncoding(x.encoding_)) continue;
            const int64_t m = x.length();
            if (m == 0 || i + m > n) continue;
            if (compareChars(advanceChars(text_, encoding_, i), encoding_, x.text_, x.encoding_, false,
                             static_cast<int32_t>(m)) == 0)
                return m;
        }
        return 0;
    };
    // The first pass only adds up the growth. It steps exactly as the writing pass does, over a
    // whole match at a time, so the size it finds is the size that is written.
    int64_t added = 0;
    for (int64_t i = 0; i < n;) {
        const int64_t m = matchAt(i);
        if (m > 0) {
            added += insertLength;
            i += m;
        } else {
            ++i;
        }
    }
    if (added == 0) return static_cast<int32_t>(n);
    // For "a&b^" this is 4 + 2 + 1 = 7, the last one for the terminator.
    const int64_t size = n + added + 1;
    if (size > INT32_MAX) return -1;
    // The result is built in a separate label, so a failed reservation leaves the text as it was,
    // and the old characters stay readable throughout the second pass.
    TLabel built(encoding_, nullptr, 0, true);
    if (!built.reserve(static_cast<int32_t>(size), encoding_, false)) return -1;
    void* out = built.text_;
    int64_t w = 0;
    for (int64_t i = 0; i < n;) {
        const int64_t m = matchAt(i);
        if (m > 0) {
            for (int64_t k = 0; k < insertLength; ++k)
                putUnit(out, encoding_, w++, unitAt(insert.text_, insert.encoding_, k));
            for (int64_t k = 0; k < m; ++k) putUnit(out, encoding_, w++, unitAt(text_, encoding_, i + k));
            i += m;
        } else {
            putUnit(out, encoding_, w++, unitAt(text_, encoding_, i++));
        }
    }
    putUnit(out, encoding_, w, 0);
    // Hands the finished buffer over only now, after the last read from the old text.
    takeFrom(built);
    return static_cast<int32_t>(w);
}
