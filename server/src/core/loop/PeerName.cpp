/*
 * Formats a socket address as text and cuts such text back to its host part; neither function
 * keeps state.
 */
#include "core/loop/PeerName.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace srv {

std::string PeerName(const sockaddr_storage& addr) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
    }
    if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
    }
    return "?";
}

std::string AddressOf(const std::string& peer) {
    // The last colon is the one before the port, so "[::1]:5000" gives "[::1]", brackets kept, and
    // "?" comes back whole.
    const auto colon = peer.rfind(':');
    return colon == std::string::npos ? peer : peer.substr(0, colon);
}

}  // namespace srv
