// The string family of the whole program. A label holds single-byte text
// (encoding 1) or UTF-16 code units (encoding 2), in a buffer of its own or
// as a borrowed view of someone else's text, and is the host's string
// interface, so that buffers move between the host and the plug-in without
// copies. The three derived forms are how labels travel by value; their
// names say who owns the text.
//
// Every buffer of the family comes from the allocate hook with "NO_FILE" and
// line 0 and goes back through the release hook the same way, so a buffer
// handed across the host interface may be released by either side.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>

#include "StringRef.h"
#include "TOVapi.h"

// The second 16-bit character type of the overloads ending in 16: the same
// UTF-16 units as char16_t under a distinct type, for callers whose texts are
// arrays of unsigned 16-bit integers.
using Unit16 = uint16_t;
static_assert(sizeof(Unit16) == sizeof(char16_t), "both 16-bit character types share one layout");

class TLabelArg;
class TLabelPtrArg;
class TLabelPtrRet;

class TLabel : public TOVapi::TString {
public:
    static constexpr int32_t narrowEncoding = 1;
    static constexpr int32_t wideEncoding = 2;
    // The type code of a label's stored form.
    static constexpr int32_t labelTypeCode = 11;

    // No text, UTF-16, owned: a label assigned to without a named encoding
    // therefore holds UTF-16 text.
    TLabel();
    TLabel(const char* text);
    TLabel(const char16_t* text);
    TLabel(const TOVapi::TString& source);
    TLabel(const TLabel& source);
    TLabel(StringRef source);
    TLabel(TLabelArg source);
    TLabel(TLabelPtrArg&& source);
    TLabel(TLabelPtrRet&& source);
    // Stores the four fields as given.
    TLabel(int32_t encoding, void* text, uint32_t capacity, bool owned);
    ~TLabel() override;

    // Copies in the source's encoding, as the constructors do.
    TLabel& operator=(const TLabel& source);
    TLabel& operator=(const TOVapi::TString& source);
    // Steal or copy: a source that owns its buffer hands it over (and keeps
    // its pointer with the owned flag cleared); any other source is copied.
    TLabel& operator=(TLabelArg source);
    TLabel& operator=(TLabelPtrArg&& source);
    TLabel& operator=(TLabelPtrRet&& source);
    TLabel& operator=(StringRef source);
    TLabel& operator=(const char* text);
    TLabel& operator=(const char16_t* text);

    // ---- the parameter contract and the host string interface, in slot order
    const TOVapi::TString& typeName() const override;  // "TLabel"
    TLabel* clone() const override;                    // null when memory runs out
    bool readText(TOVapi::Creator* creator) override;
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;
    int32_t compareWith(StringRef other, bool ignoreCase, int32_t n, int32_t offset,
                        int32_t otherOffset) const override;
    void* release() override;
    char* takeNarrow() override;
    char16_t* takeWide() override;
    const void* data() const override;
    const char* cstr(bool nonNull) override;
    const char16_t* wstr(bool nonNull) override;
    char* narrowBuffer() override;
    char16_t* wideBuffer() override;
    char* newNarrowCopy() const override;
    char16_t* newWideCopy() const override;
    int32_t length() const override;
    bool isOwned() const override;
    void setOwned(bool owned) override;
    void assignRef(StringRef text) override;
    void assignFromString(TOVapi::TString* source) override;
    void viewString(const TOVapi::TString* source) override;
    void assignNarrow(const char* text) override;
    void adoptNarrow(char* buffer) override;
    void assignWide(const char16_t* text) override;
    void adoptWide(char16_t* buffer) override;
    void convert(int32_t encoding) override;
    int32_t encoding() const override;

    // ---- the label's own virtual operations, in slot order after those above
    virtual Unit16* takeWide16();
    virtual const Unit16* wstr16(bool nonNull);
    virtual Unit16* wideBuffer16();
    // The UTF-16 text, or null when the label holds no UTF-16 text.
    virtual const Unit16* data16() const;
    virtual Unit16* newWideCopy16() const;
    // Releases an owned buffer; then no text, capacity 0, owned, encoding kept.
    virtual void free();
    virtual void assignWide16(const Unit16* text);
    // At most count units (count < 0: up to the terminator).
    virtual void assignWide16(const Unit16* text, int32_t count);
    // A new owned buffer of capacity characters in the encoding (0: the
    // current one), holding the old text (cut to fit) when keepText is set.
    // False, and nothing changed, when the buffer cannot be had.
    virtual bool reserve(int32_t capacity, int32_t encoding, bool keepText);

    // ---- state
    int32_t capacity() const { return static_cast<int32_t>(capacity_); }
    int32_t bytesPerChar() const;
    int32_t byteSize() const;
    // 1 when every character fits one byte, else 2.
    int32_t bytesNeeded() const;
    // The character as an unsigned value; 0 without text or outside 0..length.
    uint32_t charAt(int32_t index) const;
    // A single-byte character compares as a signed 8-bit value.
    bool charEquals(int32_t index, int32_t value) const;
    // Writes only inside the text (0 <= index < length) of a buffer whose
    // capacity is known; values the encoding cannot hold become '?'.
    void setChar(int32_t index, uint32_t value);
    TLabel& toUpper();
    // The number from character *pos (from the start when pos is null);
    // *pos, when given, moves past it. Without text: 0 and *pos = -1.
    double toDouble(int32_t* pos) const;
    // As a 32-bit long on every target: values beyond the range are clamped.
    int32_t toLong(int32_t base, int32_t* pos) const;
    // The UTC time as "%d %b %Y %H:%M:%S", times before 1970 included.
    void setTime(int32_t seconds, int32_t encoding);
    // The text and the size code under which the format engine reads it
    // (-1 single-byte, +1 UTF-16).
    void printfParts(const void** text, int32_t* sizeCode) const;

    // ---- ownership
    // Stores the four fields, first freeing the current buffer when the
    // pointer differs.
    void attach(int32_t encoding, void* text, uint32_t capacity, bool owned);
    TLabel& clear();
    // Nulls the text without releasing it, for a caller that took the buffer.
    void forget();
    // Become a borrowed view. A view of another label keeps its capacity.
    TLabel& refer(const char* text);
    TLabel& refer(const char16_t* text);
    TLabel& refer(const TOVapi::TString& source);
    TLabel& refer(const TLabel& source);
    TLabel& refer(StringRef source);
    TLabel& view(TLabelArg source, int32_t offset);
    // Takes the carrier's buffer as owned, with the given capacity (-1: the
    // carrier's).
    void adopt(TLabelPtrArg carrier, int32_t capacity = -1);
    // Takes the source's buffer when it owns one, else copies it.
    void takeFrom(TLabel& source);
    void takeFrom(TOVapi::TString* source);

    // ---- assignment. Every operation that writes text returns the index of
    // the new terminator (the new write position), or -1 when nothing was
    // changed: a size beyond the 32-bit range, a buffer that could not be
    // had, or an encoding other than 1 and 2.
    //
    // Take the source's encoding; a source without text empties the label.
    int32_t setNarrow(const char* text);
    int32_t setWide(const char16_t* text);
    int32_t setString(const TOVapi::TString& source);
    int32_t setLabel(const TLabel& source);
    int32_t setRef(StringRef source);
    // Keep this label's encoding, converting the source; a source without
    // text gives the empty text.
    int32_t assign(TLabelArg source);
    int32_t assignFormatV(TLabelArg format, va_list args);
    int32_t format(const char* format, ...);
    int32_t format(const char16_t* format, ...);
    // Replace the text from *pos (null: 0; negative: 0) on; *pos becomes
    // the index of the new terminator.
    int32_t writeAt(int32_t* pos, TLabelArg source);
    int32_t writeFormatAtV(int32_t* pos, TLabelArg format, va_list args);
    int32_t writeFormatAt(int32_t* pos, const char* format, ...);
    int32_t writeFormatAt(int32_t* pos, const char16_t* format, ...);
    // Characters start to end - 1 of the source (start <= 0: from the first;
    // end < 0 or end before start: to the terminator; start beyond the
    // source: nothing).
    int32_t assignRange(TLabelArg source, int32_t start, int32_t end);
    int32_t writeRangeAt(int32_t* pos, TLabelArg source, int32_t start, int32_t end);
    // These return the new length.
    int32_t append(TLabelArg source);
    int32_t appendFormatV(TLabelArg format, va_list args);
    int32_t appendFormat(const char* format, ...);
    int32_t appendFormat(const char16_t* format, ...);
    int32_t prepend(TLabelArg source);
    int32_t prependFormatV(TLabelArg format, va_list args);
    int32_t prependFormat(const char* format, ...);
    int32_t prependFormat(const char16_t* format, ...);
    // The core of all of the above: writes the source (copied and converted,
    // or interpreted as a format consuming *args) from *pos on, in place
    // when it fits and otherwise into a grown buffer.
    int32_t formatInto(int32_t targetEncoding, int32_t* pos, int32_t sourceEncoding, const void* source, int32_t start,
                       int32_t end, bool interpret, va_list* args);

    // ---- reservation and conversion
    bool reserveNarrow(int32_t capacity, bool keepText);
    bool reserveWide(int32_t capacity, bool keepText);
    void toEncoding(int32_t encoding) { convert(encoding); }
    void toNarrow() { convert(narrowEncoding); }
    void toWide() { convert(wideEncoding); }
    // Writes the text converted to the named encoding at dest + *pos within
    // capacity, and advances *pos past it even where it did not fit; true
    // when it fitted.
    bool exportNarrow(char* dest, int32_t capacity, int32_t* pos) const;
    bool exportWide(char16_t* dest, int32_t capacity, int32_t* pos) const;

    // ---- character helpers (counts in characters, the terminator included)
    // A new buffer of max(length + 1, *capacity) holding a copy (a null text
    // is the empty text); *capacity is raised to length + 1.
    static char* duplicateNarrow(const char* text, int32_t* capacity);
    static char16_t* duplicateWide(const char16_t* text, int32_t* capacity);
    // At most capacity - 1 characters, always terminated; characters copied
    // + 1, or the capacity when cut; nothing written for a capacity <= 0.
    static int32_t copyChars(char* dest, int32_t capacity, const char* source);
    static int32_t copyWideChars(char16_t* dest, int32_t capacity, const char16_t* source);
    // Write while there is room, always terminate inside the capacity, count
    // the full need into *needed; true when it fitted.
    static bool widenChars(const char* source, char16_t* dest, int32_t capacity, int32_t* needed);
    // Units of 255 and above become the seven characters \xhhhh\ .
    static bool narrowChars(const char16_t* source, char* dest, int32_t capacity, int32_t* needed);
    static int32_t widenCharsInto(char16_t* dest, int32_t capacity, const char* source);
    static int32_t narrowCharsInto(char* dest, int32_t capacity, const char16_t* source);
    static char16_t* newWideChars(const char* source, int32_t* capacity);
    static char* newNarrowChars(const char16_t* source, int32_t* capacity);
    // The copy or conversion for a pair of encodings: characters written + 1,
    // or the capacity when cut; 0 for an encoding other than 1 and 2.
    static int32_t copyCharsAs(void* dest, int32_t destEncoding, int32_t capacity, const void* source,
                               int32_t sourceEncoding);
    // The same with the full need in *count; true when it fitted.
    static bool convertChars(const void* source, int32_t sourceEncoding, void* dest, int32_t destEncoding,
                             int32_t capacity, int32_t* count);

    // ---- comparison. Results have the sign of strcmp: negative when the
    // first text sorts first; the primitives return -1, 0 or 1. n counts the
    // characters compared (n < 0: up to the terminators; n = 0: always
    // equal). A null text equals only null and sorts before every text, the
    // empty one included. Characters compare by value across the encodings,
    // bytes as unsigned values; ignoring case folds only 'A' to 'Z', so that
    // no result depends on the locale.
    static int32_t compareNarrow(const char* a, const char* b, bool ignoreCase, int32_t n);
    static int32_t compareWide(const char16_t* a, const char16_t* b, bool ignoreCase, int32_t n);
    static int32_t compareNarrowWide(const char* a, const char16_t* b, bool ignoreCase, int32_t n);
    static int32_t compareWideNarrow(const char16_t* a, const char* b, bool ignoreCase, int32_t n);
    // The primitive for the pair of encodings; 0 for an encoding other than 1 and 2.
    static int32_t compareChars(const void* a, int32_t encodingA, const void* b, int32_t encodingB, bool ignoreCase,
                                int32_t n);
    // a from character offsetA against b from offsetB (negative offsets count
    // as 0, offsets past the end as the end).
    static int32_t compare(TLabelArg a, TLabelArg b, bool ignoreCase = false, int32_t n = -1, int32_t offsetA = 0,
                           int32_t offsetB = 0);
    // The relational operators (below the family) compare whole texts,
    // case-sensitive.
    // qsort callbacks: over arrays of labels, and over arrays of label pointers.
    static int sortCompare(const void* a, const void* b);
    static int sortCompareIgnoreCase(const void* a, const void* b);
    static int sortComparePointers(const void* a, const void* b);
    static int sortComparePointersIgnoreCase(const void* a, const void* b);
    // The order of numbered names: the texts before their trailing numbers
    // first, then the shorter of those, then the smaller number ("Item 2"
    // before "Item 10", "Item" before "Item 1").
    static int32_t compareNumbered(TLabelArg a, TLabelArg b, bool ignoreCase);
    // Two paths, separated by '/' or, as Windows paths, by '\' with case
    // ignored: 0 when equal; 2 in magnitude when the shorter is the other's
    // parent directory, 3 when it is a further ancestor and ancestors are
    // asked for; otherwise 1. Negative when a is the shorter of a parent or
    // ancestor pair, or sorts first.
    static int32_t comparePaths(TLabelArg a, TLabelArg b, bool windowsPaths, bool ancestors);

    // ---- hash. Each character is XORed in at a byte position that turns
    // with its index, bytes as unsigned values, so that a text whose
    // characters are all below 256 hashes alike in both encodings, as such
    // texts compare equal. 0 without text.
    uint32_t hash() const;
    static uint32_t hashChars(const void* text, int32_t encoding);

    // ---- search. A label without text finds nothing.
    // The index of the first occurrence of the needle at or after start, or
    // -1; an empty needle is found at start. Characters match by value, so a
    // needle unit above 255 never occurs in single-byte text.
    int32_t find(int32_t start, TLabelArg needle) const;
    // False without text or when the prefix is longer; an empty prefix matches.
    bool startsWith(TLabelArg prefix, bool ignoreCase = false) const;
    bool endsWith(TLabelArg suffix, bool ignoreCase = false) const;
    // The decimal number that ends the text, clamped to 32 bits, or -1. With
    // a prefix, the text must be the prefix (giving 1) or the prefix, one
    // blank and the digits. *digitsStart, when given, receives the index of
    // the first digit.
    int32_t trailingNumber(int32_t* digitsStart, TLabelArg* prefix, bool ignoreCase) const;
    // Cuts a trailing number off (the character before it stays) and returns
    // it; -1, and nothing changed, without one.
    int32_t stripTrailingNumber();
    // Skips blanks and tabs from *pos, becomes the following word of the
    // source, skips the blanks and tabs after it and leaves *pos there.
    void nextToken(TLabelArg source, int32_t* pos);
    // A view of the text from index; the empty UTF-16 text outside 0..length-1.
    TLabelArg charView(int32_t index) const;
    // Removes every occurrence of the escape text, a doubled one leaving one
    // copy.
    void unescape(TLabelArg escape);
    // Inserts texts[0] before every occurrence of each of the texts (of
    // texts[1..] only, with furtherOnly), at most once at one position.
    // Returns the new length, or -1 when nothing changed for want of memory.
    int32_t escape(const TLabelArg* texts, int32_t count, bool furtherOnly);

    // ---- stored and text forms. The stored form is the byte length B (four
    // bytes, least significant first) and then either B single-byte
    // characters, or 0xFF, a width W and B - 2 bytes of W-byte characters.
    // Texts holding a character of 0xFE or above take the wide form, so that
    // what is written reads back as written. At most maxStoredLength bytes
    // follow the length.
    static constexpr int32_t maxStoredLength = 0xFFFFFF;
    // Writes six labels to "TLabe.test.tmp" in the current directory, reads
    // them back and removes the file, reporting each step; true when all
    // read back equal.
    static bool selfTest(std::ostream& report);

    // ---- paths and files. Paths are Windows paths: the backslash separates
    // (natively too, where it becomes '/'). A path in UTF-16 is used as it
    // is on Windows and as UTF-8 natively; a single-byte path is in the
    // system code page on Windows and UTF-8 natively. A path without text
    // gives false (or -1, or no text) and reaches no system call.
    // Opens for reading (mode | in), writing (mode | out) or both (mode as
    // given), others not denied reading or writing; whether it opened.
    static bool openStream(std::ifstream& stream, TLabelArg path, int32_t mode);
    static bool openStream(std::ofstream& stream, TLabelArg path, int32_t mode);
    static bool openStream(std::fstream& stream, TLabelArg path, int32_t mode);
    static bool removeFile(TLabelArg path);
    static bool renameFile(TLabelArg from, TLabelArg to);
    static bool changeDirectory(TLabelArg path);
    static bool makeDirectory(TLabelArg path);
    // Sets the size of an existing file; false for a negative size.
    static bool resizeFile(TLabelArg path, int32_t size);
    // Removes the directory and everything in it; a link, junction or
    // symbolic link is removed itself, never followed.
    static bool removeTree(TLabelArg directory);
    // The current directory in UTF-16; no text when it cannot be had.
    static TLabelPtrRet getCwd();
    // Drive and share roots keep or get their trailing backslash, every
    // other path loses one.
    static void normalizeDirectory(TLabel& path);
    static bool isDirectory(TLabelArg path);
    static bool exists(TLabelArg path);
    // *size the file size, *time the modification time (which 1), the
    // status time (which 2, the creation time on Windows) or the later of
    // the two, in seconds; each clamped to 32 bits, and both -1 on failure.
    static void statFile(TLabelArg path, int32_t* time, int32_t* size, int32_t which);
    static int32_t fileTime(TLabelArg path, int32_t which);
    static int32_t fileSize(TLabelArg path);
    // Appends the separator (unless the text is empty or ends with it) and
    // the part; returns the new length.
    int32_t appendPath(TLabelArg part, TLabelArg separator);
    // n = 0: drops a separator that ends the text (keep: nothing). n > 0:
    // cuts before the n-th separator from the end (after it with keep); the
    // text becomes empty when there is none.
    void cutAtSeparator(TLabelArg separator, int32_t n, bool keep);
    // A view of the text after the (n + 1)-th separator from the end, a
    // separator that ends the text not counted (from it with
    // includeSeparator); the whole text when there are exactly n, the empty
    // UTF-16 text when there are fewer.
    TLabelArg afterSeparatorFromEnd(TLabelArg separator, int32_t n, bool includeSeparator) const;
    // The same counted from the start, a separator that starts the text not
    // counted; the empty UTF-16 text when there are fewer than n + 1.
    TLabelArg afterSeparatorFromStart(TLabelArg separator, int32_t n, bool includeSeparator) const;
    // Starts with two backslashes, or with a drive letter, ':' and '\'.
    bool isAbsolutePath() const;

    // ---- the format engine
    // A directive is %[flags][width][.precision][sizes]conversion:
    //   flags      '-' left, '0' zeros (also with '-'), '+' and ' ' signs, '#'
    //              alternate form; for s and S, '#' makes the string a format
    //              that consumes further arguments
    //   width      digits, or '*' taking an int (negative: no padding)
    //   precision  '.' with digits or '*'; a lone '.' gives none
    //   sizes      H 8-bit unsigned, h 16-bit, l 32-bit on every target,
    //              L or ll 64-bit, Z 64-bit; t and T then a t-option ('d'
    //              single-byte, or [f]N: the format encoding N levels up);
    //              T with s reads a host string (a TOVapi::TString*)
    //   conversion d i u o x X p (integers), e E f F g G (the runtime's
    //              snprintf), c C, s S (strings, expanded as nested levels;
    //              no padding), n (an int32_t* receives a count), %% a '%'
    // Anything else is written as it stands. Arguments are read as the
    // directives say: int for sizes up to 32 bits, long long, double and
    // pointers. Only the program's own texts are formats: outside text is
    // passed as a %s argument.
    // Copies (interpret false) or formats (interpret true, consuming *args)
    // a text of up to formatLength characters (-1: to its terminator) into
    // out, converting between the encodings. Never writes past room; returns
    // characters written + 1 when the output and its terminator fitted,
    // else -(characters needed + 1) with the output cut and terminated.
    static int32_t formatChars(char* out, int32_t room, const char* format, int32_t formatLength, bool interpret,
                               va_list* args);
    static int32_t formatChars(char* out, int32_t room, const char16_t* format, int32_t formatLength, bool interpret,
                               va_list* args);
    static int32_t formatChars(char16_t* out, int32_t room, const char* format, int32_t formatLength, bool interpret,
                               va_list* args);
    static int32_t formatChars(char16_t* out, int32_t room, const char16_t* format, int32_t formatLength,
                               bool interpret, va_list* args);
    static int32_t formatPrintf(char* out, int32_t room, const char* format, ...);
    static int32_t formatPrintf(char* out, int32_t room, const char16_t* format, ...);
    static int32_t formatPrintf(char16_t* out, int32_t room, const char* format, ...);
    static int32_t formatPrintf(char16_t* out, int32_t room, const char16_t* format, ...);

protected:
    friend class TLabelArg;
    friend class TLabelPtrArg;
    friend class TLabelPtrRet;

    void* text_ = nullptr;   // char* for encoding 1, char16_t* for encoding 2; null: no text
    uint32_t capacity_ = 0;  // characters, terminator included; 0: not recorded
    uint8_t encoding_ = wideEncoding;
    uint8_t owned_ = 1;

private:
    // The binary form, inside the scope that write opens.
    int32_t writeForm(std::ostream& out, int32_t offset) const;
    // The engine behind formatChars. When guardEnd > guardStart, a string
    // argument that lies inside [guardStart, guardEnd) sets *aliased.
    static int32_t formatEngine(int32_t outEncoding, void* out, int32_t room, int32_t formatEncoding,
                                const void* format, int32_t formatLength, bool interpret, va_list* args,
                                const void* guardStart, const void* guardEnd, bool* aliased);
    // Where one write lands: the target encoding, the write position, the
    // old text's length, the capacity usable in place (0: none) and, once
    // grown, the new buffer and its capacity.
    struct Placement {
        int32_t encoding = 0;
        bool hasOldText = false;
        int64_t oldLength = 0;
        int64_t position = 0;
        int64_t capacity = 0;
        void* buffer = nullptr;
        int64_t grown = 0;
    };
    int32_t place(int32_t targetEncoding, int64_t position, bool atEnd, int32_t sourceEncoding, const void* source,
                  int32_t start, int32_t end, bool interpret, va_list* args);
    int32_t placeFormat(Placement& at, int32_t sourceEncoding, const void* source, int64_t count, va_list* args);
    void* openInPlace(Placement& at);
    void* openGrown(Placement& at, int64_t need);
    int32_t closePlacement(const Placement& at, int64_t need);
    int32_t prependConverted(int32_t sourceEncoding, const void* source);
    void stealOrCopy(TLabel& source);
    void becomeView(int32_t encoding, const void* text, uint32_t capacity);
    bool inOwnBuffer(const void* pointer) const;
};

// A borrowed view of a text, passed by value. Building one never copies; if
// the callee converts it, the view owns the converted buffer and releases
// that, never the caller's text.
class TLabelArg : public TLabel {
public:
    TLabelArg();  // no text, UTF-16, owned
    TLabelArg(const char* text) : TLabel(narrowEncoding, const_cast<char*>(text), 0, false) {}
    TLabelArg(const char16_t* text) : TLabel(wideEncoding, const_cast<char16_t*>(text), 0, false) {}
    TLabelArg(const TLabel& label) : TLabel(label.encoding_, label.text_, 0, false) {}
    TLabelArg(const TLabelArg& other) : TLabel(other.encoding_, other.text_, 0, false) {}
    TLabelArg(StringRef ref) : TLabel(ref.encoding, const_cast<void*>(ref.text), 0, false) {}
    TLabelArg(const TOVapi::TString& host) : TLabel(host.encoding(), const_cast<void*>(host.data()), 0, false) {}
    TLabelArg& operator=(const TLabelArg&) = delete;
};

// Carries a freshly allocated buffer into a callee that adopts it; a carrier
// that nobody adopts releases its buffer.
class TLabelPtrArg : public TLabel {
public:
    explicit TLabelPtrArg(char* buffer) : TLabel(narrowEncoding, buffer, 0, true) {}
    explicit TLabelPtrArg(char16_t* buffer) : TLabel(wideEncoding, buffer, 0, true) {}
    // Takes the source's buffer when it owns one (the source is left
    // without text), else carries an owned copy.
    explicit TLabelPtrArg(TLabel& source);
    explicit TLabelPtrArg(TOVapi::TString& source);
    TLabelPtrArg(TLabelPtrArg&& other);
    TLabelPtrArg(const TLabelPtrArg&) = delete;
    TLabelPtrArg& operator=(const TLabelPtrArg&) = delete;
};

// A new string returned by value; the receiving label takes its buffer.
class TLabelPtrRet : public TLabel {
public:
    TLabelPtrRet() {}
    TLabelPtrRet(TLabelPtrRet&& other);
    TLabelPtrRet(const TLabelPtrRet&) = delete;
    TLabelPtrRet& operator=(const TLabelPtrRet&) = delete;
    // Moves the label's owned buffer in, or copies borrowed text.
    TLabelPtrRet& take(TLabel& source);
};

// Whole texts, case-sensitive, through compare. Both sides are views, so
// that a label, a text or a host string may stand on either side.
bool operator==(TLabelArg a, TLabelArg b);
bool operator!=(TLabelArg a, TLabelArg b);
bool operator<(TLabelArg a, TLabelArg b);
bool operator<=(TLabelArg a, TLabelArg b);
bool operator>(TLabelArg a, TLabelArg b);
bool operator>=(TLabelArg a, TLabelArg b);

// The raw text of any host string: single-byte text as it is, UTF-16 units
// below 255 as their bytes and the others as \xhhhh\ (four lower-case
// hexadecimal digits); nothing for a string without text.
std::ostream& operator<<(std::ostream& out, const TOVapi::TString& text);
// One whitespace-delimited word, however long, as single-byte text; the
// label is unchanged when there is no word.
std::istream& operator>>(std::istream& in, TLabel& label);
