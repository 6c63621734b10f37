// Pins the C runtime's local time zone for a test and puts the old one back
// afterwards. The zone is given in the POSIX form with explicit rules
// ("CET-1CEST,M3.5.0,M10.5.0/3"); under the Windows runtime, which knows only
// the short form, the rules after the first comma are dropped and it applies
// its own (United States) daylight-saving rules.
#pragma once

#include <string>

namespace testhost {

class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const std::string& zone);
    ~PinnedTimeZone();
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

private:
    bool hadZone;
    std::string oldZone;
};

}  // namespace testhost
