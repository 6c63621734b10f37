#include "TOVbase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
