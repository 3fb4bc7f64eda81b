#pragma once

namespace support {

// A plain TCP connection to 127.0.0.1:port bound to another loopback source
// address (127.0.0.2, ...), for per-address limits; -1 when it fails.
int ConnectFromLoopback(const char* source, int port);
// A plain TCP connection to 127.0.0.1:port; -1 when it fails.
int ConnectLoopback(int port);

}  // namespace support
