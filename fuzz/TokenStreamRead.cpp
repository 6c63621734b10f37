// The token stream on arbitrary text. The first bytes choose the encoding
// (or the byte-order-mark sniffing), the version, the default mode, the
// outputs and a script of operations; the rest is the data. After every step
// the marks balance with the script's pushes and drops, and the line is the
// first line plus the LFs between the data's start and the position.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TOVbase.h"
#include "TokenStream.h"

namespace {

// Runs a short script of operations over a token stream and checks the stream against a model
// built from the raw bytes. Before the first step the data is decoded once, independently of the
// stream, into a table of LF counts. Each step then runs one operation, turns the stream's byte
// position into an index in that table and aborts when the line or the mark count differs. The
// subclass opens up that position: the current block's start plus the offset inside it.
struct Stream : TOVbase::TokenStream {
    int64_t position() const { return blockStart_ + offsetInBlock_; }
    int64_t dataStart() const { return dataStart_; }
};

int32_t widthOf(int32_t encoding) { return encoding == 1 ? 1 : encoding <= 3 ? 2 : 4; }

// Needs widthOf(encoding) readable bytes at b. The bytes 0A 00 give 10 under encoding 2 and 2560
// under encoding 3. Widening before the shifts keeps a high top byte out of the sign bit of an
// int.
uint32_t decode(const uint8_t* b, int32_t encoding) {
    switch (encoding) {
        case 1:
            return b[0];
        case 2:
            return b[0] | uint32_t{b[1]} << 8;
        case 3:
            return uint32_t{b[0]} << 8 | b[1];
        case 4:
            return b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        default:
            return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 16)) return 0;
    static const int32_t versions[] = {1, 2, 1000, 2000, 3000};
    const int32_t choice = data[0] % 6;  // 0: sniffed
    const int32_t version = versions[data[1] % 5];
    const int32_t defaultMode = data[2] % 5 == 0 ? 7 : data[2] % 5;
    const bool logToStream = data[2] & 0x10;
    const bool copyThrough = data[2] & 0x20;
    const bool withCapture = data[2] & 0x40;
    const size_t scriptLength = std::min<size_t>(data[3] % 48, size - 4);
    const uint8_t* script = data + 4;
    const uint8_t* text = script + scriptLength;
    const size_t textSize = size - 4 - scriptLength;

    Stream s;
    std::iostream* input = TOVbase::makeInputStream(text, static_cast<int32_t>(textSize));
    if (!input) return 0;
    if (choice == 0)
        s.setSniffedInput(input, true, 1);
    else
        s.setInput(input, true, 1, choice);
    s.setVersion(version);
    s.setDefaultMode(defaultMode);
    std::ostringstream log;
    if (logToStream) s.setErrorLog(&log);
    std::stringstream output;
    if (copyThrough) {
        // The version took data[1] modulo 5, so the quotient picks the output encoding, 1 to 5: 13
        // gives version 2000 and encoding 3.
        s.setOutput(&output, false, 1 + data[1] / 5 % 5);
        s.setCopyThrough(true);
    }

    // The LFs before each character, for the line check.
    const int32_t encoding = s.getInputEncoding();
    const int64_t start = s.dataStart();
    const int32_t width = widthOf(encoding);
    // Entry k counts the LFs in the first k characters, so "a\nb" gives 0, 0, 1, 1. A trailing
    // partial character adds no entry.
    std::vector<int32_t> lineEndsBefore{0};
    for (size_t at = static_cast<size_t>(start); at + static_cast<size_t>(width) <= textSize; at += width)
        lineEndsBefore.push_back(lineEndsBefore.back() + (decode(text + at, encoding) == '\n'));

    int32_t pushed = 0;
    TLabel token, captured;
    for (int32_t step = 0; step < 400 && scriptLength > 0; ++step) {
        // The script repeats until the loop ends. One byte gives both the operation and its
        // arguments, so they are not independent: 65 is operation 5 with skip mode 0, read mode 1
        // and no report.
        const uint8_t op = script[step % scriptLength];
        const int32_t skipMode = op >> 4 & 3, readMode = op >> 6;
        const bool report = op & 0x10;
        switch (op % 15) {
            case 0:
                s.getToken(&token, skipMode, readMode);
                break;
            case 1:
                s.getQuotedString(&token, report, skipMode, readMode);
                break;
            case 2: {
                double real;
                s.getReal(&real, report, skipMode, readMode);
                break;
            }
            case 3: {
                int32_t value;
                s.getInt(&value, report, skipMode, readMode);
                break;
            }
            case 4: {
                int64_t value;
                s.getInt64(&value, report, skipMode, readMode);
                break;
            }
            case 5:
                s.expect(op & 0x20 ? "word" : "#!v2", report, skipMode, readMode);
                break;
            case 6:
                if (s.pushMark()) ++pushed;
                break;
            case 7:
                // A reset uses up its mark just as a drop does. With no mark left the call is
                // still made, and the count must stay at zero.
                if (pushed > 0) --pushed;
                s.resetToMark();
                break;
            case 8:
                if (pushed > 0) --pushed;
                s.dropMark();
                break;
            case 9:
                // The signed byte gives counts of either sign: 24 asks for 3, 144 for -14.
                s.unget(static_cast<int8_t>(op) / 8);
                break;
            case 10:
                s.skipLine();
                break;
            case 11:
                s.getContext(&token, 1 + op);
                break;
            case 12:
                s.report(2 + (op & 1), "step %d", static_cast<int>(step));
                break;
            case 13:
                s.skipSeparators(skipMode, withCapture ? &captured : nullptr);
                break;
            default: {
                uint32_t c;
                s.getChar(&c);
                break;
            }
        }
        if (s.markCount() != pushed) std::abort();
        const int64_t position = s.position();
        // A position at or before the data's start counts no characters, and one past the last
        // whole character takes the last entry, so the look-up stays inside the table.
        int64_t chars = position <= start ? 0 : (position - start) / width;
        if (chars >= static_cast<int64_t>(lineEndsBefore.size()))
            chars = static_cast<int64_t>(lineEndsBefore.size()) - 1;
        if (s.getLine() != 1 + lineEndsBefore[static_cast<size_t>(chars)]) std::abort();
        // Stops only at the end of a script pass, so operations left in the pass also run with the
        // input used up.
        if (!s.hasMoreInput() && step % scriptLength == scriptLength - 1) break;
    }
    // The output is declared after the stream and so is destroyed before it; detaching it leaves
    // no pointer to a dead object.
    s.setOutput(nullptr, false, 1);
    return 0;
}
