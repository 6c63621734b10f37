// Process-wide diagnostics of the base library and its one way of ending the
// process when an invariant is broken.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "StringRef.h"

namespace TOVbase {

class MessageHandler {
public:
    virtual bool message(int32_t level, bool flag, const StringRef* module, const StringRef* text) = 0;
    virtual bool messageV(int32_t level, bool flag, const StringRef* module, const StringRef* format, va_list args) = 0;

protected:
    ~MessageHandler() = default;
};

// Nothing in the program installs a handler, so diagnostics are dropped unless
// an embedder sets one.
extern MessageHandler* messageHandler;

bool message(int32_t level, bool flag, StringRef module, StringRef format, ...);
bool messageV(int32_t level, bool flag, StringRef module, StringRef format, va_list args);

// The status with which a broken invariant ends the process. Never 0: a host
// or a test harness must not read a fatal end as success.
constexpr int fatalExitStatus = 3;

// Ends the process (exit handlers run) with fatalExitStatus. Every fatal path
// of the library ends here, after whatever it records first.
[[noreturn]] void fatalEnd();

}  // namespace TOVbase
