#pragma once
#include <memory>
#include <string>
#include <vector>

namespace benchpeer {

// Serves the unary echo with `workers` threads, each draining its own
// completion queue, until the process is stopped. Prints "listening on
// 127.0.0.1:PORT" once it accepts calls. Returns the exit status.
int ServeEcho(int workers);

// A client of the echo with a connection of its own (not shared with other
// clients of the same process), through gRPC's callback API.
class EchoClient {
public:
    explicit EchoClient(int port);
    ~EchoClient();
    EchoClient(const EchoClient&) = delete;
    EchoClient& operator=(const EchoClient&) = delete;
    // One call, waited for; false when it failed.
    bool Say(const std::string& payload);

private:
    friend class EchoLoad;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `clients` connections to the echo, each with one call in flight: when a
// call completes, its callback starts the next, on gRPC's own threads.
class EchoLoad {
public:
    EchoLoad(int port, int clients, std::string payload);
    ~EchoLoad();
    EchoLoad(const EchoLoad&) = delete;
    EchoLoad& operator=(const EchoLoad&) = delete;
    struct Window {
        long calls = 0, failures = 0;
        double seconds = 0;
        std::vector<double> micros;  // each call, started to completed
        double Rate() const { return seconds > 0 ? static_cast<double>(calls - failures) / seconds : 0; }
    };
    // Calls until `seconds` have passed, then waits for those in flight
    // (each has a deadline of 10 s).
    Window Run(double seconds);

private:
    struct Loop;
    std::vector<std::unique_ptr<EchoClient>> clients_;
    std::string payload_;
};

}  // namespace benchpeer
