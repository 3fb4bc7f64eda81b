#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// A loopback listener whose first connection a child process, forked by the
// constructor (so it inherits the calling thread's CPUs), serves with
// `serve` until the peer leaves; rec-server is a process of its own too, so
// both sides of a comparison cross the same process boundary.
class ForkedEcho {
public:
    ForkedEcho(const char* what, const std::function<void(int fd)>& serve);
    // The child takes every connection (on the listener, which `serve`
    // accepts from itself) until the parent is gone.
    struct Listener {};
    ForkedEcho(const char* what, Listener, const std::function<void(int listener)>& serve);
    ~ForkedEcho();
    ForkedEcho(const ForkedEcho&) = delete;
    ForkedEcho& operator=(const ForkedEcho&) = delete;
    int Port() const { return port_; }

private:
    int port_ = 0;
    pid_t child_ = -1;
    int listenerFd_ = -1;
};

// A socket connected to `port` on loopback, with TCP_NODELAY as the echoes.
int ConnectLoopback(int port, const char* what);

// A bare TCP ping-pong: the echo reads `request` bytes and answers
// `response` bytes.
class EchoServer : public ForkedEcho {
public:
    EchoServer(std::size_t request, std::size_t response);
};

class BareClient {
public:
    BareClient(int port, std::size_t request, std::size_t response);
    ~BareClient();
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;
    void RoundTrip();

private:
    int fd_ = -1;
    std::vector<char> out_, in_;
};

// A bare reconnect: the echo takes connection after connection, reads
// `request` bytes from each, answers `response` bytes and closes it once the
// client has; the client connects, writes, reads and closes, once per Cycle.
class ReconnectEcho : public ForkedEcho {
public:
    ReconnectEcho(std::size_t request, std::size_t response);
};
class BareReconnect {
public:
    BareReconnect(int port, std::size_t request, std::size_t response);
    void Cycle();

private:
    int port_;
    std::vector<char> out_, in_;
};

// `path` opened read-only as rec-server's connections are opened (no mutex
// per call, the file mapped, the page cache sized alike), so that a bare
// query reads the pages the same way. Throws std::runtime_error.
sqlite3* OpenLikeTheServer(const std::string& path);

// A renegotiation's key, as GetContasRenegociacao takes it.
struct RenegKey {
    std::string client, seq, branch, entry;
};
std::vector<RenegKey> SampleKeys(const std::string& dbPath, std::size_t n);

// The two account queries GetContasRenegociacao runs, straight through
// sqlite3, in one read transaction, reading every column.
class BareContasQueries {
public:
    explicit BareContasQueries(const std::string& path);
    ~BareContasQueries();
    BareContasQueries(const BareContasQueries&) = delete;
    BareContasQueries& operator=(const BareContasQueries&) = delete;
    std::size_t Run(const RenegKey& k);  // rows read

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* replaced_ = nullptr;
    sqlite3_stmt* generated_ = nullptr;
};

}  // namespace bench
