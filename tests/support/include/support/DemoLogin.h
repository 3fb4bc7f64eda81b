#pragma once
#include <string>

#include "host/HostOptions.h"
#include "support/DemoBackend.h"

namespace support {

// What the host's login window would hold to log `operatorCode` in at the
// demo server listening on `port` of this machine.
host::LoginDetails DemoLogin(const DemoBackend& backend, int port, const std::string& operatorCode);

}  // namespace support
