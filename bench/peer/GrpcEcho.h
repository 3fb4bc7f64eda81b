#pragma once
#include <memory>
#include <string>

namespace benchpeer {

// Serves the unary echo with `workers` threads, each draining its own
// completion queue, until the process is stopped. Prints "listening on
// 127.0.0.1:PORT" once it accepts calls. Returns the exit status.
int ServeEcho(int workers);

// A client of the echo with a connection of its own (not shared with other
// clients of the same process).
class EchoClient {
public:
    explicit EchoClient(int port);
    ~EchoClient();
    EchoClient(const EchoClient&) = delete;
    EchoClient& operator=(const EchoClient&) = delete;
    // One call; false when it failed.
    bool Say(const std::string& payload);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace benchpeer
