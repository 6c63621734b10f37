/*
 * Takes the place of the process-wide handler from construction to destruction and keeps each
 * message as owned strings. Recorders must go in the reverse order of their making, since each
 * puts back the handler it found.
 */
#include "MessageRecorder.h"

#include <cstdio>

namespace testhost {

std::string textOf(const StringRef* ref) {
    std::string out;
    if (!ref || !ref->text) return out;
    if (const char* narrow = ref->narrowText()) return narrow;
    // Each unit is cut to its low byte, so U+0141 becomes "A" (0x41).
    for (const char16_t* p = ref->wideText(); p && *p; ++p) out += static_cast<char>(*p);
    return out;
}

MessageRecorder::MessageRecorder() : previous(TOVbase::messageHandler) { TOVbase::messageHandler = this; }

MessageRecorder::~MessageRecorder() { TOVbase::messageHandler = previous; }

bool MessageRecorder::message(int32_t level, bool flag, const StringRef* module, const StringRef* text) {
    messages.push_back({level, flag, false, textOf(module), textOf(text)});
    if (echo) std::fprintf(stderr, "message %d finished %s: %s\n", level, textOf(module).c_str(), textOf(text).c_str());
    return answer;
}

// The arguments are never read: a format "%d left" is recorded as "%d left".
bool MessageRecorder::messageV(int32_t level, bool flag, const StringRef* module, const StringRef* format, va_list) {
    messages.push_back({level, flag, true, textOf(module), textOf(format)});
    if (echo) std::fprintf(stderr, "message %d format %s: %s\n", level, textOf(module).c_str(), textOf(format).c_str());
    return answer;
}

}  // namespace testhost
