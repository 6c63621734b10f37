#include "TOVbase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "Memory.h"
#include "Monitor.h"
#include "Platform.h"
#include "Time.h"

namespace TOVbase {

MessageHandler* messageHandler = nullptr;

bool messageV(int32_t level, bool flag, StringRef module, StringRef format, va_list args) {
    if (!messageHandler) return false;
    return messageHandler->messageV(level, flag, &module, &format, args);
}

bool message(int32_t level, bool flag, StringRef module, StringRef format, ...) {
    if (!messageHandler) return false;
    va_list args;
    va_start(args, format);
    bool result = messageV(level, flag, module, format, args);
    va_end(args);
    return result;
}

bool messageText(int32_t level, bool flag, StringRef module, StringRef text) {
    if (!messageHandler) return false;
    return messageHandler->message(level, flag, &module, &text);
}

void fatalEnd() { std::exit(fatalExitStatus); }

namespace {
// Set while this thread writes its record: a fault on the way there must not
// start a second record.
thread_local bool ending = false;
}  // namespace

void exitWithText(const char* text) {
    if (ending) fatalEnd();
    ending = true;
    if (!text) text = "";
    if (std::FILE* log = std::fopen(exitLogName, "ab")) {
        char when[Time::textCapacity];
        Time::toAscString(Time::now(true).wholeSeconds(), when, sizeof when);
        // The text goes in as an argument: it may hold a "%".
        std::fprintf(log, "TOVbase::exit(): %lu %s %s\n\n", static_cast<unsigned long>(getCurrentThreadId()), when,
                     text);
        std::fclose(log);
    }
    messageText(7, false, "TOVbase", text);
    fatalEnd();
}

void exit(int32_t, TLabelArg format, ...) {
    if (ending) fatalEnd();
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    TLabel message;  // UTF-16
    const char* text = message.assignFormatV(format, args) >= 0 ? message.cstr(false) : nullptr;
    char cut[1024];
    if (!text) {
        if (format.encoding() == TLabel::wideEncoding)
            TLabel::formatChars(cut, sizeof cut, static_cast<const char16_t*>(format.data()), -1, true, &again);
        else
            TLabel::formatChars(cut, sizeof cut, static_cast<const char*>(format.data()), -1, true, &again);
        text = cut;
    }
    va_end(again);
    va_end(args);
    exitWithText(text);
}

namespace {
std::iostream* makeStream(const void* bytes, int32_t length) {
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    // The standard library's string throws when memory runs out; here that
    // is the null result.
    try {
        std::string content;
        if (length > 0) content.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return TOV_NEW std::stringstream(std::move(content), std::ios::in | std::ios::out | std::ios::binary);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

std::iostream* makeInputStream(const void* bytes, int32_t length) { return makeStream(bytes, length); }

std::iostream* makeOutputStream(const void* buffer, int32_t length) { return makeStream(buffer, length); }

void deleteStream(std::iostream* stream) { delete stream; }

int32_t copyOutAndDelete(std::iostream*& stream, void* buffer, int32_t length) {
    if (!stream) return 0;
    int32_t copied = 0;
    if (buffer && length > 0) {
        stream->clear();
        stream->seekg(0);
        stream->read(static_cast<char*>(buffer), length);
        copied = static_cast<int32_t>(stream->gcount());
    }
    delete stream;
    stream = nullptr;
    return copied;
}

NetworkInterface::StartFunction NetworkInterface::startFunction = Platform::startNetwork;
NetworkInterface::StopFunction NetworkInterface::stopFunction = Platform::stopNetwork;

namespace {
std::mutex networkLock;
uint32_t networkStarts = 0;   // starts not yet given back
bool networkRunning = false;  // the sockets library started successfully
}  // namespace

bool NetworkInterface::initNetwork(bool start) {
    int32_t failure = 0;
    {
        std::lock_guard<std::mutex> hold(networkLock);
        if (!start) {
            if (networkStarts == 0) return true;
            if (--networkStarts == 0 && networkRunning) {
                stopFunction();
                networkRunning = false;
            }
            return true;
        }
        ++networkStarts;
        if (networkRunning) return true;
        failure = startFunction();
        if (failure == 0) {
            networkRunning = true;
            return true;
        }
    }
    // Reported outside the lock: the handler may do anything, even start the
    // network itself.
    char text[128];
    std::snprintf(text, sizeof text, "%s%s%d",
                  "NetworkInterface::initNetwork:  ERROR:  ", "WSAStartup failed with error ",
                  static_cast<int>(failure));
    messageText(7, false, "TOVbase", text);
    return false;
}

bool NetworkInterface::lookUpHostAddress(uint8_t (&record)[128]) {
    static_assert(Platform::hostAddressSize == 128);
    std::memset(record, 0, sizeof record);
    bool ok = initNetwork(true) && Platform::lookUpHostAddress(record);
    initNetwork(false);
    return ok;
}

}  // namespace TOVbase

// ---------------------------------------------------------------- parameter helpers
//
// One stored value moved through a plain buffer or a label, over the
// in-memory streams above.

#include <algorithm>
#include <istream>
#include <ostream>

#include "ParamIO.h"
#include "TLabel.h"
#include "Types.h"

namespace TOVbase {

int32_t readParamBinary(TOVapi::Param*& out, const void* bytes, int32_t length, int32_t typeCode) {
    std::iostream* stream = makeInputStream(bytes, length);
    if (!stream) return noStream;
    int32_t start = 0;
    int32_t result = 0;
    if (typeCode == 0) {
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
    int32_t stored = static_cast<int32_t>(std::min<int64_t>(printed, capacity - 1 - offset));
    copyOutAndDelete(stream, text, offset + stored);
    text[offset + stored] = 0;
    return stored;
}

}  // namespace TOVbase
