/*
 * Swaps the TZ variable and has the C runtime reread it, then restores the old value, or its
 * absence.
 */
#include "TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace testhost {

namespace {
void setZone(const std::string* zone) {
#ifdef _WIN32
    std::string assignment = "TZ=";
    // Without a comma, find gives npos and the whole zone is kept.
    if (zone) assignment += zone->substr(0, zone->find(','));
    _putenv(assignment.c_str());  // "TZ=" alone removes it
    _tzset();
#else
    if (zone)
        setenv("TZ", zone->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}
}  // namespace

PinnedTimeZone::PinnedTimeZone(const std::string& zone) {
    const char* old = std::getenv("TZ");
    hadZone = old != nullptr;
    // Copied, since changing TZ may invalidate getenv's string.
    if (old) oldZone = old;
    setZone(&zone);
}

PinnedTimeZone::~PinnedTimeZone() { setZone(hadZone ? &oldZone : nullptr); }

}  // namespace testhost
