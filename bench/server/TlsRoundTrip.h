#pragma once
#include <string>

namespace bench {

// One call after the handshake over TLS against the same call over plain
// TCP, to the same server in the same run, interleaved. Prints the figures
// and PASS or FAIL against the goal (TLS at most 1.15x plain); returns
// whether it passed.
bool TlsRoundTrip(const std::string& work, const std::string& dbPath, const std::string& password, bool quick);

}  // namespace bench
