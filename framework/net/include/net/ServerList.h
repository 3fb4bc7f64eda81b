#pragma once
#include <string>
#include <vector>

namespace net {

// One application server of a list.
struct ServerAddress {
    std::string host;
    int port = 0;
    // "host:port", "[v6]:port" for IPv6 literals.
    std::string Text() const;
};

// Reads "host[:port][,host[:port]...]" (blanks around entries ignored; an
// IPv6 literal with a port in brackets, "[::1]:7420"). Entries without a
// port take `defaultPort`. Throws rtl::ENetError with a Portuguese message
// naming the bad entry; an empty list is an error too.
std::vector<ServerAddress> ParseServerList(const std::string& text, int defaultPort);

// The list written back as "host:port,host:port".
std::string ServerListText(const std::vector<ServerAddress>& servers);

}  // namespace net
