// A message handler for the tests: installs itself as the process-wide
// handler, records every message it receives, and puts back the handler it
// found when it goes out of scope.
#pragma once

#include <string>
#include <vector>

#include "TOVbase.h"

namespace testhost {

struct RecordedMessage {
    int32_t level = 0;
    bool flag = false;
    bool formatted = false;  // came through messageV: text is the format, not yet formatted
    std::string module;
    std::string text;  // UTF-16 texts are kept as their low bytes
};

class MessageRecorder : public TOVbase::MessageHandler {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    bool message(int32_t level, bool flag, const StringRef* module, const StringRef* text) override;
    bool messageV(int32_t level, bool flag, const StringRef* module, const StringRef* format, va_list args) override;

    std::vector<RecordedMessage> messages;
    // What message and messageV answer.
    bool answer = true;
    // Also writes each message to stderr as "message <level> <finished|format> <module>: <text>",
    // where a death test's matcher can see it.
    bool echo = false;

private:
    TOVbase::MessageHandler* previous;
};

// The text of a StringRef as single-byte text (UTF-16 as its low bytes); "" for null.
std::string textOf(const StringRef* ref);

}  // namespace testhost
