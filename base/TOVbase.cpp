/*
 * Routes diagnostics to an optional handler, ends the process after leaving a record, wraps byte
 * buffers in streams and counts the users of the sockets library. exit formats its message for
 * exitWithText, which writes the log, tells the handler and ends through fatalEnd. Both test a
 * per-thread flag first, so a fault while recording goes straight to the end. The network count
 * and its running flag change together under one lock.
 */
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
        // Closed before the handler is called, so the record is in the file whatever the handler
        // does.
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
    // Formatting uses up args, so the fallback below needs a copy taken before the first attempt.
    va_copy(again, args);
    TLabel message;  // UTF-16
    const char* text = message.assignFormatV(format, args) >= 0 ? message.cstr(false) : nullptr;
    char cut[1024];
    // Also reached when the label yields no single-byte text; the stack buffer needs no allocation
    // of its own.
    if (!text) {
        if (format.encoding() == TLabel::wideEncoding)
            TLabel::formatChars(cut, sizeof cut, static_cast<const char16_t*>(format.data()), -1, true, &again);
        else
            TLabel::formatChars(cut, sizeof cut, static_cast<const char*>(format.data()), -1, true, &again);
        text = cut;
    }
    va_end(again);
    va_end(args);
    // text may point into message, which stays alive because exitWithText does not return.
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
        // Without ios::ate writing begins at byte 0: over an 8-byte copy, writing 4 bytes replaces
        // the first 4 and keeps the last 4.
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
        // After an earlier failed read the seek would do nothing, so the state is cleared first.
        // With 8 bytes held and length 16, gcount gives 8 and the rest of the buffer stays as it
        // was.
        stream->clear();
        stream->seekg(0);
        stream->read(static_cast<char*>(buffer), length);
        copied = static_cast<int32_t>(stream->gcount());
    }
    delete stream;
    stream = nullptr;
    return copied;
}

// Both are called with networkLock held, so a replacement must not call initNetwork: the mutex is
// not recursive.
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
            // The count alone does not decide: after a failed start-up there is nothing to stop.
            if (--networkStarts == 0 && networkRunning) {
                stopFunction();
                networkRunning = false;
            }
            return true;
        }
        // Counted before the attempt, so a failure counts too. If one start fails and the next
        // succeeds, the count is 2 and the second stop calls stopFunction.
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
    // Given back after a failure as well, because the failed start was counted.
    initNetwork(false);
    return ok;
}

}  // namespace TOVbase
