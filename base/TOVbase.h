// Process-wide diagnostics of the base library, its one way of ending the
// process when an invariant is broken, and the reference-counted start-up of
// the sockets library.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>

#include "StringRef.h"
#include "TLabel.h"

namespace TOVbase {

class MessageHandler {
public:
    // A finished message: text is shown as it is.
    virtual bool message(int32_t level, bool flag, const StringRef* module, const StringRef* text) = 0;
    // A message still to be formatted from format and args.
    virtual bool messageV(int32_t level, bool flag, const StringRef* module, const StringRef* format, va_list args) = 0;

protected:
    ~MessageHandler() = default;
};

// Nothing in the program installs a handler, so diagnostics are dropped unless
// an embedder sets one.
extern MessageHandler* messageHandler;

// Hands a message still to be formatted to the handler's messageV; false
// without a handler.
bool message(int32_t level, bool flag, StringRef module, StringRef format, ...);
bool messageV(int32_t level, bool flag, StringRef module, StringRef format, va_list args);
// Hands a finished text to the handler's message. Texts that can hold
// characters from outside (file contents, names) go this way, never as a
// format, so that a "%" in them is shown and not interpreted.
bool messageText(int32_t level, bool flag, StringRef module, StringRef text);

// The status with which a broken invariant ends the process. Never 0: a host
// or a test harness must not read a fatal end as success.
constexpr int fatalExitStatus = 3;

// Ends the process (exit handlers run) with fatalExitStatus. Every fatal path
// of the library ends here, after whatever it records first.
[[noreturn]] void fatalEnd();

// The log in the current directory to which every fatal end with a message
// appends its record.
constexpr const char exitLogName[] = "TOVbase.exit.log";

// Appends one record to the exit log (when it opens):
//   "TOVbase::exit(): " thread-id " " local-time " " text LF LF
// with the calling thread's id in decimal and the local time as
// "Fri Jan 21 09:34:38 2005" (seconds rounded up), hands the text to the
// message handler as a finished message (level 7, module "TOVbase"), and
// ends through fatalEnd. text is single-byte and already formatted.
[[noreturn]] void exitWithText(const char* text);

// Formats the message from format and the further arguments with the
// library's format engine into a UTF-16 label and ends as exitWithText does,
// with the message's single-byte form (UTF-16 units of 255 and above as
// \xhhhh\). When memory runs out the message is formatted, cut if need be,
// into a fixed buffer instead, so that the record still says why the process
// ended. Every caller passes code 0; the process nevertheless ends with
// fatalExitStatus, so that a fatal end never reads as success.
[[noreturn]] void exit(int32_t code, TLabelArg format, ...);

// In-memory binary streams over copies of byte buffers, through which a
// caller moves one stored value into or out of a plain buffer.
// A new read/write stream holding a copy of the length bytes, positioned at 0;
// null for a negative length, null bytes with a length, or when memory runs out.
std::iostream* makeInputStream(const void* bytes, int32_t length);
// A new read/write stream that starts with a copy of the buffer's first length
// bytes, positioned at 0; what is written reaches the buffer only through
// copyOutAndDelete. Null as for makeInputStream.
std::iostream* makeOutputStream(const void* buffer, int32_t length);
// Deletes a stream made here; null is ignored.
void deleteStream(std::iostream* stream);
// When there is a stream: copies its first bytes (from position 0, at most
// length and at most what it holds) into the buffer, deletes it and sets the
// pointer to null. Returns the number of bytes copied.
int32_t copyOutAndDelete(std::iostream*& stream, void* buffer, int32_t length);

// The sockets library, started by the first start and cleaned up by the stop
// that brings the count of starts back to 0.
class NetworkInterface {
public:
    // start true: takes one start, starting the sockets library when it does
    // not run; true when it runs. A failed start-up is reported to the message
    // handler and answered false: only what needs the network fails, the
    // process goes on. The start still counts, so that each start is paired
    // with its stop; a later start tries again.
    // start false: gives one start back (a stop without a start is ignored);
    // true.
    static bool initNetwork(bool start);

    // This host's socket address as Platform::lookUpHostAddress gives it,
    // under a start of its own; false when the network cannot be started or
    // the look-up fails.
    static bool lookUpHostAddress(uint8_t (&record)[128]);

    // The calls that start and stop the sockets library; replaceable so that
    // a test can make the start-up fail.
    using StartFunction = int32_t (*)();
    using StopFunction = void (*)();
    static StartFunction startFunction;
    static StopFunction stopFunction;
};

}  // namespace TOVbase
