#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

// A bare TCP ping-pong: the echo reads `request` bytes and answers `response`
// bytes until the peer leaves. It runs in a child process (forked by the
// constructor, so it inherits the calling thread's CPUs), as rec-server
// does, so both sides of a comparison cross the same process boundary.
class EchoServer {
public:
    EchoServer(std::size_t request, std::size_t response);
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    int Port() const { return port_; }

private:
    int port_ = 0;
    pid_t child_ = -1;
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
