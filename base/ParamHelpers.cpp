/*
 * Moves one stored value between its object form and a plain buffer or label by running the
 * value's own read, write, print or readText over a temporary in-memory stream. Each function
 * makes its stream, hands it to the value and releases it before returning, so no stream outlives
 * a call. The binary pair agrees on one layout, optional prefixes followed by the form, and
 * reports failures as negative codes. The text pair works on single-byte characters only.
 */
#include "ParamHelpers.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

#include "Creator.h"
#include "Memory.h"
#include "ParamIO.h"
#include "TOVbase.h"
#include "Types.h"

namespace TOVbase {

int32_t readParamBinary(TOVapi::Param*& out, const void* bytes, int32_t length, int32_t typeCode) {
    std::iostream* stream = makeInputStream(bytes, length);
    if (!stream) return noStream;
    int32_t start = 0;
    int32_t result = 0;
    if (typeCode == 0) {
        // The code read here replaces the typeCode argument, so creation and the read below work
        // the same for both layouts. A failed read leaves result negative and skips creation, with
        // out untouched.
        result = readBytes(*stream, 0, &typeCode, 4);
        start = 4;
    }
    if (result >= 0) {
        out = Types::createParam(typeCode);
        if (!out) {
            result = unknownType;
        } else {
            result = out->read(*stream, start, typeCode);
            if (result < 0) {
                delete out;
                out = nullptr;
            } else {
                // The value reports only its own bytes: a form of 12 bytes after a stored code
                // gives 16.
                result += start;
            }
        }
    }
    deleteStream(stream);
    return result;
}

int32_t writeParamBinary(const TOVapi::Param* value, uint8_t*& buffer, int32_t length, bool withType, bool withLength) {
    if (!value) return writeFailed;
    int32_t n = value->size();
    if (n < 0) return n;
    // Summed in 64 bits because the prefixes can pass the 32-bit limit: a size of 2147483644 plus
    // a type code is 2147483648 and is refused.
    int64_t wide = int64_t(n) + (withType ? 4 : 0) + (withLength ? 4 : 0);
    if (wide > INT32_MAX) return writeFailed;
    int32_t total = static_cast<int32_t>(wide);

    bool allocated = false;
    if (!buffer || length <= 0) {
        buffer = TOV_NEW uint8_t[static_cast<std::size_t>(total > 0 ? total : 1)]();
        if (!buffer) return writeFailed;
        allocated = true;
    } else if (length < total) {
        return endOfStream;
    }

    int32_t result = noStream;
    if (std::iostream* stream = makeOutputStream(buffer, total)) {
        int32_t position = 0;
        result = 0;
        if (withLength) {
            // The count leaves out its own 4 bytes: with n = 10 and both prefixes it holds 14, the
            // form starts at position 8 and the total is 18.
            int32_t following = n + (withType ? 4 : 0);
            result = writeBytes(*stream, position, &following, 4);
            position += 4;
        }
        if (result >= 0 && withType) {
            int32_t code = value->typeCode();
            result = writeBytes(*stream, position, &code, 4);
            position += 4;
        }
        if (result >= 0) result = value->write(*stream, position);
        // A value that writes other than its size said would leave a cut or
        // padded form in the buffer.
        if (result >= 0 && result != n) result = writeFailed;
        if (result >= 0) {
            copyOutAndDelete(stream, buffer, total);
            return total;
        }
        deleteStream(stream);
    }
    if (allocated) {
        delete[] buffer;
        buffer = nullptr;
    }
    return result;
}

int32_t writeParamText(const TOVapi::Param* value, TLabel& target, int32_t offset) {
    if (!value) return writeFailed;
    if (offset < 0) offset = 0;
    // Keeps offset + 256 from overflowing.
    if (offset > INT32_MAX - 256) return writeFailed;
    const int32_t need = offset + 256;
    bool usable =
        target.encoding() == TLabel::narrowEncoding && target.data() && target.isOwned() && target.capacity() >= need;
    if (!usable && !target.reserve(need, TLabel::narrowEncoding, false)) return writeFailed;
    char* text = static_cast<char*>(const_cast<void*>(target.data()));
    const int32_t capacity = target.capacity();

    // The text before the offset reaches it, so that the print is part of it.
    int32_t kept = 0;
    while (kept < offset && text[kept]) ++kept;
    // With offset 8 and the old text "abc", kept is 3 and positions 3 to 7 become blanks.
    std::memset(text + kept, ' ', static_cast<std::size_t>(offset - kept));

    std::iostream* stream = makeOutputStream(text, offset);
    if (!stream) {
        text[offset] = 0;
        return noStream;
    }
    stream->seekp(offset);
    value->print(*stream, 0, 0);
    std::streamoff end = stream->tellp();
    int64_t printed = stream->fail() || end < offset ? 0 : int64_t(end) - offset;
    // One character is held back for the NUL: capacity 266 and offset 10 leave room for 255
    // printed characters.
    int32_t stored = static_cast<int32_t>(std::min<int64_t>(printed, capacity - 1 - offset));
    copyOutAndDelete(stream, text, offset + stored);
    text[offset + stored] = 0;
    return stored;
}

bool readParamText(TOVapi::Param* value, TLabelArg text) {
    if (!value) return false;
    // The text as single-byte characters (units above 255 become "?"), with
    // its terminating NUL.
    TLabel narrow;
    narrow.convert(TLabel::narrowEncoding);
    narrow.assign(text);
    const int32_t length = narrow.length();
    const char* characters = narrow.cstr(true);
    std::iostream* input = makeInputStream(characters, length + 1);
    if (!input) return false;
    bool result = false;
    {
        // The inner block destroys the reader before the stream it was given is deleted.
        std::unique_ptr<Creator> creator(TOV_NEW Creator);
        if (creator) {
            creator->setInput(input, false, -1, 1);
            result = value->readText(creator.get());
        }
    }
    deleteStream(input);
    return result;
}

}  // namespace TOVbase
