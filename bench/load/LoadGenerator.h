#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/Message.h"

namespace bench {

// The next call of one connection: its whole frame, a name for the figures,
// the pause before it (a clerk's think time), and whether it first opens a
// new connection (closing the one it had).
struct NextCall {
    std::string frame;
    std::string label;
    std::chrono::microseconds think{0};
    bool connect = false;
};

// What one connection does, asked for its next call each time the last one
// has been answered.
class Script {
public:
    virtual ~Script() = default;
    // False: this connection makes no more calls in this run.
    virtual bool Next(NextCall& call) = 0;
    // The answer to the last call; false counts it as a failure, with `why`.
    virtual bool Answer(const net::Response& response, std::string& why) = 0;
};

struct CallFigures {
    long calls = 0, failures = 0;
    std::vector<double> micros;  // each answered call, from sending (or connecting) to its answer
};

struct LoadResult {
    std::map<std::string, CallFigures> byLabel;
    long calls = 0, failures = 0;  // every label
    double seconds = 0;            // from the start to the last answer
    std::vector<std::string> firstFailures;  // the first few, for the report
    double Rate() const { return seconds > 0 ? static_cast<double>(calls - failures) / seconds : 0; }
    void Merge(LoadResult&& other);
};

// Connections to rec-server served by a few threads, each waiting on its own
// epoll set for the answers of many connections, one call in flight on each:
// no thread per client, so the clients' CPU time is a small share of the
// server's.
class LoadGenerator {
public:
    struct Endpoint {
        int port = 0;
        std::string bindAddress;  // a loopback address of its own (127.x.y.z), or empty
    };
    LoadGenerator(std::vector<Endpoint> endpoints, int threads);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // Runs scripts[i] on connection i until `seconds` have passed: no call
    // starts after that, and those in flight get up to `drain` to be
    // answered (counted as failures after). Connections stay open for the
    // next run. The threads run on the calling thread's CPUs.
    LoadResult Run(const std::vector<Script*>& scripts, double seconds,
                   std::chrono::seconds drain = std::chrono::seconds(30));

private:
    struct Conn;
    void Serve(std::size_t from, std::size_t to, const std::vector<Script*>& scripts,
               std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point drainEnd,
               LoadResult& out);

    std::vector<std::unique_ptr<Conn>> conns_;
    int threads_;
};

// Raises this process's descriptor limit to its hard limit (for a thousand
// connections); returns the limit now in force.
long RaiseDescriptorLimit();

}  // namespace bench
