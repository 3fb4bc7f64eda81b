#pragma once
#include <string>

namespace bench {

// One call after the handshake over TLS against the same call over plain
// TCP, to the same server in the same run, interleaved, the client on
// `clientCpu` and the server on `serverCpu`. Prints the figures; returns
// TLS over plain (goal: at most 1.15).
double TlsRoundTrip(const std::string& work, const std::string& dbPath, const std::string& password, bool quick,
                    int clientCpu, int serverCpu);

}  // namespace bench
