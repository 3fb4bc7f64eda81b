#pragma once
#include <string>

namespace bench {

// One call after the handshake over TLS against the same call over plain
// TCP, to the same server, and a bare TLS ping-pong against a bare TCP one
// with the same library, all in the same run, interleaved, the client on
// `clientCpu` and the servers on `serverCpu`. Prints the figures; returns
// what TLS adds to a call over what it adds to the bare ping-pong, so the
// figure is ours and not the library's.
double TlsRoundTrip(const std::string& work, const std::string& dbPath, const std::string& password, bool quick,
                    int clientCpu, int serverCpu);

}  // namespace bench
