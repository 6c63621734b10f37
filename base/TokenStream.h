// The base library's text format: characters in one of five encodings, cut
// into words, rest-of-line texts, blank-delimited texts and double-quoted
// strings, with "#" comments and comment commands between them, typed reads
// of strings, numbers and expected words, error reports with their file,
// line and surrounding text, and the output side that writes characters in
// the same five encodings. The object reader and the key/value file are
// token streams themselves, and the host's copy of the base library shares
// this layout: fields and virtual operations stay in the order below.
//
// Encodings: 1 single byte, 2 UTF-16 little-endian, 3 UTF-16 big-endian,
// 4 UTF-32 little-endian, 5 UTF-32 big-endian. Characters are code units as
// read: surrogates are not combined, UTF-32 values are not validated.
//
// Read modes (what ends an unquoted token) and skip modes (what is skipped
// before one); 0 means the default mode:
//   1 word             ends at NUL, blank, tab, CR, LF, "#", double quote;
//                      skips NUL, blanks, tabs, line ends and comments
//   2 rest of line     ends at NUL, CR, LF, "#", double quote; skips NUL,
//                      line ends and comments, stops at a blank
//   3 blank-delimited  ends at NUL, blank, tab, double quote; skips NUL,
//                      blanks and tabs, stops at CR, LF and "#"
//   4                  reads as 2; skips as 2 but stops once the first LF
//                      is consumed
// In version 1000 "#" is an ordinary character.
//
// Versions: 1 (after every new input) and 2000 without escapes, 2 and 1000
// with backslash escapes, 3000 without escapes but with raw strings between
// doubled quotes. The comment command #!v2 (or #!v1) sets the version from
// the text on.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "TLabel.h"

namespace TOVbase {

class TokenStream {
public:
    // A saved position. Records pushed without a record of their own come
    // from the allocate hook; a caller may pass its own record instead and
    // restore from it in any order.
    struct Mark {
        int64_t outputPosition = -1;  // -1 without output
        int32_t line = 0;
        int32_t version = 1;
        int64_t blockStart = 0;
        int64_t offsetInBlock = 0;
        Mark* next = nullptr;
        // Restored with the version, so that returning to a mark undoes a
        // #!quote+ or #!quote- read past.
        int32_t quoteDepth = 0;
    };

    // The text pieces of one report, in the order they are written. Each
    // stage of a report adds its pieces in front of those already there.
    class ReportPieces {
    public:
        // Adds a copy of the text in front; false when memory runs out.
        bool prepend(TLabelArg text);
        // Adds the formatted text in front (the library's format engine).
        bool prependFormat(const char* format, ...);
        int32_t count() const { return static_cast<int32_t>(pieces_.size()); }
        // Piece 0 is the first written.
        const TLabel& at(int32_t index) const { return pieces_[pieces_.size() - 1 - static_cast<size_t>(index)]; }

    private:
        std::vector<TLabel> pieces_;  // last piece first
    };

    static constexpr int32_t blockSize = 1024;
    // Report levels that are counted.
    static constexpr int32_t warningLevel = 2;
    static constexpr int32_t errorLevel = 3;
    // How deeply comment commands may nest inside the quoted command words
    // of enclosing commands before the comment fails.
    static constexpr int32_t maxCommentNesting = 32;

    // No input, no output, version 1, default mode 1, reporting on, line -1.
    TokenStream();
    TokenStream(const TokenStream&) = delete;
    TokenStream& operator=(const TokenStream&) = delete;

    // ---- virtual operations, in slot order
    // Sets output, input and error log to none, closing and deleting what the
    // stream owns.
    virtual ~TokenStream();
    // Closes (when it is a file) and deletes an owned previous output, clears
    // the destination's name and directory, and takes the new output, its
    // ownership and its encoding. False when the previous output had failed
    // or its last flush or close failed, so that a cut file never reads as
    // written; true otherwise.
    virtual bool setOutput(std::ostream* output, bool owns, int32_t encoding);
    // Adds pieces in front of a report's context; nothing here.
    virtual void addReportContext(ReportPieces& pieces);
    // Drops the marks, closes and deletes an owned previous input, and starts
    // over at position 0 with version 1, default mode 1 and line firstLine.
    // A new input also resets the quote depth and both report counters, and
    // a negative first line becomes 1. The input is any seekable byte
    // stream. Always true.
    virtual bool setInput(std::istream* input, bool owns, int32_t firstLine, int32_t encoding);

    // ---- input
    // Opens the file (directory and name joined by a backslash) and sniffs
    // its byte-order mark; false, with a report, when it does not open.
    bool openSource(TLabelArg name, TLabelArg directory);
    // setInput with the encoding that the stream's first bytes name:
    // FF FE 00 00 is 4, FF FE 2, FE FF 3, 00 00 FE FF 5 (the mark skipped),
    // anything else 1 from the first byte. Always true.
    bool setSniffedInput(std::istream* input, bool owns, int32_t firstLine);
    // An owned copy of the label's text, single-byte or UTF-16 little-endian
    // as the label holds it, first line 1; false for an empty label.
    bool setInputText(TLabelArg text);
    // The next character; false and 0xFFFFFFFF (-1) at the end of the data.
    bool getChar(uint32_t* c);
    // Moves back n characters (forward for negative n), the line following
    // the LFs passed over. An installed capture loses the last n captured
    // characters (at most all of them; it never grows here); a copy-through
    // output moves with the input.
    void unget(int32_t n = 1);
    // Reads through the next LF; false at the end of the data.
    bool skipLine();
    bool hasMoreInput();

    // ---- marks. Marks pushed by a typed read are dropped or returned to
    // before it returns; a caller pushing its own must pair them.
    // Saves the position in the record, or in a new record on the stack;
    // false when a new record cannot be had.
    bool pushMark(Mark* record = nullptr);
    // Restores from the record, or from the newest stacked mark, which is
    // then dropped (nothing happens with an empty stack). The capture is not
    // restored.
    void resetToMark(Mark* record = nullptr);
    void dropMark();
    void clearMarks();
    int32_t markCount() const;

    // ---- tokens
    // Whether the character ends an unquoted token in the read mode (double
    // quote not included).
    bool isSeparator(int32_t mode, uint32_t c) const;
    // Skips what the skip mode skips, comments included; with a label given,
    // the skipped text is captured into it. True when a token is next or, in
    // skip mode 4, when the line end was consumed.
    bool skipSeparators(int32_t mode, TLabel* captured = nullptr);
    // Reads one token from the current position into out, growing out when
    // the token is longer than its capacity. True with *length counting the
    // characters and the NUL stored after them; false with *length 0 for a
    // token that cannot be read, or, when out could not grow, the length the
    // token needs with its NUL (out then starts with a NUL). With expected
    // text, the token must match it character by character.
    bool readToken(int32_t readMode, TLabel* out, int32_t* length, bool quotedOnly, TLabelArg expected);
    bool getToken(TLabel* out, int32_t skipMode = 0, int32_t readMode = 0);
    // The typed reads never consume the token on failure with report false;
    // with report true, a failed number stays consumed.
    bool getQuotedString(TLabel* out, bool report, int32_t skipMode = 0, int32_t readMode = 0);
    // Numbers in the library's own locale-independent reading, the same on
    // every target: decimal and hexadecimal forms with exponents, inf, -inf
    // and nan. Integers must fit their type; others fail as malformed.
    bool getReal(double* out, bool report, int32_t skipMode = 0, int32_t readMode = 0);
    bool getInt(int32_t* out, bool report, int32_t skipMode = 0, int32_t readMode = 0);
    bool getInt64(int64_t* out, bool report, int32_t skipMode = 0, int32_t readMode = 0);
    bool expect(TLabelArg word, bool report, int32_t skipMode = 0, int32_t readMode = 0);

    // ---- accessors
    int32_t getLine() const;  // 0 without input
    int32_t getDefaultMode() const { return defaultMode_; }
    void setDefaultMode(int32_t mode) { defaultMode_ = mode; }
    int32_t getVersion() const { return version_; }
    // 1, 2, 1000, 2000 and 3000; other values are ignored.
    void setVersion(int32_t version);
    int32_t tokenCharWidth() const;
    uint32_t maxCharCode() const { return maxCharCode_; }
    int32_t maxCharBytes() const;
    int32_t getInputEncoding() const { return inputEncoding_; }
    TLabelArg getSourceName() const { return TLabelArg(sourceName_); }
    TLabelArg getSourceDir() const { return TLabelArg(sourceDirectory_); }
    // Every token of the file on standard output as "TOKEN:  -|" token "|-".
    static void dumpTokens(TLabelArg fileName);

    // ---- comments
    // Reads a comment whose "#" was just read.
    bool skipComment();
    // Reads a comment command whose "#!" was just read. False for a version
    // other than 1 and 2, for a word that begins but cannot be read, and
    // for commands nested deeper than maxCommentNesting inside the quoted
    // words of enclosing commands; a missing word only warns.
    bool readCommentCommand();

    // ---- reports
    // printf-style through the library's format engine ("%Ts" takes a host
    // string). Nothing happens while reporting is off.
    void report(int32_t level, const char* format, ...);
    void reportv(int32_t level, TLabelArg format, va_list args);
    void reportList(int32_t level, ReportPieces& pieces, TLabelArg format, va_list args);
    // Returns the previous setting.
    bool setReporting(bool on);
    bool getReporting() const { return reporting_; }
    // errorCount for 3, warningCount for 2, 0 otherwise.
    uint32_t getCount(int32_t level) const;
    // The log stays the caller's. Clears the forwarding.
    void setErrorLog(std::ostream* log);
    // Reports append to the file of that name, opened for each report.
    void setErrorLogName(TLabelArg fileName);
    void setReportForward(TokenStream* target) { reportForward_ = target; }
    // From the start of the line before the current one (at most about half
    // of maxLength back) to at most three lines on, fewer than maxLength
    // characters, ending in an LF. The position, capture and copy-through
    // output are left as they were.
    void getContext(TLabel* out, int32_t maxLength);

    // ---- output
    // Encoding 0 means 2. Writes the byte-order mark (FF FE for 2, FE FF for
    // 3, none for the others); false, with a report, when it does not open.
    bool openDestination(TLabelArg name, TLabelArg directory, int32_t encoding);
    // One character in the output encoding (1: above 255 as "?"; 2 and 3:
    // above 65534 as "?"). False without output or once the output failed.
    bool putChar(uint32_t c);
    bool putString(TLabelArg text);
    // Flushes the output; false without output or when it has failed.
    bool flushOutput();
    bool getCopyThrough() const { return copyThrough_; }
    void setCopyThrough(bool on) { copyThrough_ = on; }
    int32_t getOutputEncoding() const { return outputEncoding_; }
    TLabelArg getDestinationName() const { return TLabelArg(destinationName_); }
    TLabelArg getDestinationDir() const { return TLabelArg(destinationDirectory_); }

protected:
    std::istream* input_ = nullptr;
    bool ownsInput_ = false;
    int32_t inputEncoding_ = 1;
    uint32_t maxCharCode_ = 0;
    TLabel sourceName_;
    TLabel sourceDirectory_;
    int32_t line_ = -1;
    int32_t version_ = 1;
    int32_t defaultMode_ = 1;
    uint8_t* block_ = nullptr;  // blockSize bytes, owned
    int64_t offsetInBlock_ = 0;
    int64_t blockStart_ = 0;
    int64_t loadedBlockStart_ = -1;
    int64_t validBytes_ = 0;
    uint32_t errorCount_ = 0;
    uint32_t warningCount_ = 0;
    bool copyThrough_ = false;
    std::ostream* output_ = nullptr;
    bool ownsOutput_ = false;
    int32_t outputEncoding_ = 1;
    TLabel destinationName_;
    TLabel destinationDirectory_;
    TLabel* capture_ = nullptr;
    uint32_t captureLength_ = 0;
    int32_t quoteDepth_ = 0;
    TokenStream* reportForward_ = nullptr;
    std::ostream* errorLog_ = nullptr;
    TLabel errorLogName_;
    bool ownsErrorLog_ = false;
    bool reporting_ = true;
    Mark* marks_ = nullptr;
    // How many comment commands enclose the current read, and whether one of
    // them went too deep: then every enclosing comment fails too.
    int32_t commentNesting_ = 0;
    bool nestingFailed_ = false;
    // The byte at which the characters start, after a byte-order mark.
    int64_t dataStart_ = 0;

private:
    struct Reader;
    friend struct Reader;
};

}  // namespace TOVbase
