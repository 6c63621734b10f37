// The call log of the test host's recording objects: one text per call, the
// operation's name and its arguments, in the order the calls came. Several
// objects may write into one shared log (each with a name of its own) so
// that a test sees the order of calls across them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "StringRef.h"

namespace testhost {

std::string toText(bool value);
std::string toText(int32_t value);
std::string toText(uint32_t value);
std::string toText(int64_t value);
std::string toText(uint64_t value);
std::string toText(double value);
std::string toText(const char* text);
std::string toText(const std::string& text);
// The referenced text, UTF-16 as UTF-8; "null" for a null text.
std::string toText(StringRef text);
std::string toText(std::nullptr_t);
std::string pointerText(const void* pointer);
template <class T>
std::string toText(T* pointer) {
    return pointerText(static_cast<const void*>(pointer));
}

class CallLog {
public:
    std::vector<std::string> calls;

    // The text that a call of `name` with these arguments leaves: name(a, b).
    template <class... Args>
    static std::string entry(const std::string& name, const Args&... args) {
        std::string text = name + "(";
        const char* separator = "";
        ((text += separator, text += toText(args), separator = ", "), ...);
        (void)separator;
        return text + ")";
    }

    void clear() { calls.clear(); }
    // How many calls have exactly this text.
    std::size_t count(const std::string& text) const;
    // The calls whose text starts with the prefix, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const;
};

// The base of every recording object: it writes into its own log unless it
// was given a shared one, and prefixes its name ("name.") when it has one.
class Recorder {
public:
    explicit Recorder(CallLog* shared = nullptr, std::string name = std::string())
        : log(shared ? *shared : ownLog), prefix(name.empty() ? name : name + ".") {}
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The calls this object made, in its log (shared or own).
    const std::vector<std::string>& calls() const { return log.calls; }
    CallLog& callLog() { return log; }
    // The text this object records for a call, to compare with calls().
    template <class... Args>
    std::string entry(const std::string& name, const Args&... args) const {
        return prefix + CallLog::entry(name, args...);
    }

    // Run after every call is recorded, with its entry: lets a test act as
    // a host would from inside a call (read the caller back, and so on).
    std::function<void(const std::string& entry)> afterCall;

protected:
    // The name as given (a literal or a string), so that the entry's text
    // is made only inside the spared part.
    template <class Name, class... Args>
    void record(const Name& name, const Args&... args) {
        std::string last;
        {
            CountingHooks::Sparing spare;
            log.calls.push_back(entry(name, args...));
            if (afterCall) last = log.calls.back();
        }
        // A copy: the reaction may record further calls.
        if (afterCall) afterCall(last);
    }

private:
    CallLog ownLog;
    CallLog& log;
    std::string prefix;
};

// UTF-16 to UTF-8, for logs and comparisons.
std::string utf8(const std::u16string& text);

}  // namespace testhost
