#include "TOVbase.h"

#include <cstdlib>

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

void fatalEnd() { std::exit(fatalExitStatus); }

}  // namespace TOVbase
