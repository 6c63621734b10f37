// The host-address look-up: the same sockets calls on both platforms, only
// the headers differ.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>

#include "Platform.h"

namespace TOVbase::Platform {

// Resolves the machine's own name and copies the raw socket address of the first IPv4 or IPv6
// result that is not loopback, or of the first loopback one if there is nothing else. The record
// is zeroed first, so a failure leaves it all zeros. On Windows, Winsock must already be started.
bool lookUpHostAddress(uint8_t (&record)[hostAddressSize]) {
    std::memset(record, 0, sizeof record);
    // The extra zeroed byte is never offered to gethostname, so a name cut short still ends in a
    // terminator.
    char name[1026] = {};
    if (gethostname(name, 1025) != 0) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = found; a && !chosen; a = a->ai_next) {
        if (!a->ai_addr) continue;
        bool loopback = false;
        if (a->ai_family == AF_INET) {
            loopback = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        } else if (a->ai_family == AF_INET6) {
            loopback = IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        } else {
            continue;
        }
        if (!loopback) chosen = a;
    }
    if (!chosen) {
        for (const addrinfo* a = found; a && !chosen; a = a->ai_next)
            if (a->ai_addr && (a->ai_family == AF_INET || a->ai_family == AF_INET6)) chosen = a;
    }
    bool ok = chosen != nullptr;
    if (ok) {
        std::size_t n = chosen->ai_addrlen < sizeof record ? chosen->ai_addrlen : sizeof record;
        std::memcpy(record, chosen->ai_addr, n);
    }
    // The chosen entry points into this list, so it is freed only after the copy.
    freeaddrinfo(found);
    return ok;
}

}  // namespace TOVbase::Platform
