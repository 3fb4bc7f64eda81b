#pragma once
#include <string>

namespace bench {

// Medians of one call after the handshake over TLS and over plain TCP, to
// the same server, and of a bare TLS ping-pong and a bare TCP one with the
// same library, in microseconds.
struct TlsFigures {
    double tlsCall = 0, plainCall = 0, bareTls = 0, barePlain = 0;
    double CallTlsPerPlain() const { return tlsCall / plainCall; }
    // What TLS adds to a call over what it adds to the bare ping-pong.
    double OverLibrary() const { return CallTlsPerPlain() / (bareTls / barePlain); }
};

// The four in the same run, interleaved, the client on `clientCpu` and the
// servers and echoes on `serverCpu`. Prints the figures.
TlsFigures TlsRoundTrip(const std::string& work, const std::string& dbPath, const std::string& password, bool quick,
                        int clientCpu, int serverCpu);

}  // namespace bench
