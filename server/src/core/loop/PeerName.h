#pragma once
#include <sys/socket.h>

#include <string>

namespace srv {

// "HOST:PORT", or "[HOST]:PORT" for IPv6; "?" for another family.
std::string PeerName(const sockaddr_storage& addr);
// The host part of such a name: what per-address limits count.
std::string AddressOf(const std::string& peer);

}  // namespace srv
