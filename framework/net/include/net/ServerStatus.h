#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace net {

// What an application server says of itself to anyone (the Status call):
// nothing private, no login needed.
struct ServerStatus {
    std::optional<int> schemaVersion;  // of its database; none when it could not be read
    bool databaseAnswers = false;
    std::int64_t uptimeSeconds = 0;
};

// Asks the server at host:port, over TLS when this process has TLS
// settings (ClientTls), checked as every connection is. Throws
// rtl::ENetError when it cannot be reached or answers wrongly. `timeoutMs`
// 0 takes the default call timeout.
ServerStatus AskServerStatus(const std::string& host, int port, int timeoutMs = 0);

}  // namespace net
