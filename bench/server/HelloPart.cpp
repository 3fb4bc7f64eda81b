// A desktop coming back: a new connection presenting its session (Hello),
// against the bare reconnect of the same sizes, and what the reconnects
// write to the database.
#include <arpa/inet.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Bare.h"
#include "BenchProcess.h"
#include "Calls.h"
#include "Parts.h"
#include "net/Frame.h"
#include "net/Message.h"

namespace bench {
namespace {

constexpr const char* kModule = "REC22000.rdmRenegociacao";
// What the goal allows over the bare reconnect, in microseconds.
constexpr double kHelloAllowanceUs = 10;

bool ReadAll(int fd, char* buf, std::size_t n) {
    for (std::size_t got = 0; got < n;) {
        const ssize_t r = recv(fd, buf + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Connects, sends the Hello, reads its whole answer and closes; the
// answer's frame size in `answerBytes`.
void HelloCycle(int port, const std::string& frame, std::size_t& answerBytes) {
    const int fd = ConnectLoopback(port, "rec-server");
    bool ok = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    char header[net::kFrameHeaderBytes];
    std::string body;
    if (ok) ok = ReadAll(fd, header, sizeof header);
    if (ok) {
        std::uint32_t n = 0;
        std::memcpy(&n, header, sizeof n);
        body.resize(ntohl(n));
        ok = ReadAll(fd, body.data(), body.size());
    }
    close(fd);
    if (!ok) throw std::runtime_error("Hello: conexão encerrada pelo servidor");
    const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
    std::string why;
    if (!CallSucceeded(r, why)) throw std::runtime_error("Hello: " + why);
    answerBytes = sizeof header + body.size();
}

// How many times another connection has committed to the file since the
// last look (SQLite's data_version moves once per look after any).
class Commits {
public:
    explicit Commits(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open_v2 " + path);
        version_ = Version();
    }
    ~Commits() { sqlite3_close(db_); }
    bool Since() {
        const std::int64_t now = Version();
        const bool moved = now != version_;
        version_ = now;
        return moved;
    }

private:
    std::int64_t Version() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st, nullptr);
        const std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    sqlite3* db_ = nullptr;
    std::int64_t version_ = 0;
};

struct HelloFigures {
    double hello = 0, bare = 0;
    bool wrote = false;
};

HelloFigures HelloPerBare(Context& c, const std::string& db, int clientCpu, int serverCpu, const char* label) {
    ServerProcess server(db, 1, c.cache->Folder() + "/server-hello.log", {serverCpu});
    const ScopedPin client({clientCpu});
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
    const std::string frame = HelloFrame(1, kModule, session);
    std::size_t answer = 0;
    HelloCycle(server.Port(), frame, answer);
    std::unique_ptr<ReconnectEcho> echo;
    {
        const ScopedPin atServer({serverCpu});
        echo = std::make_unique<ReconnectEcho>(frame.size(), answer);
    }
    BareReconnect bare(echo->Port(), frame.size(), answer);
    for (int i = 0; i < 200; ++i) {
        HelloCycle(server.Port(), frame, answer);
        bare.Cycle();
    }
    // Reconnects within the session's touch interval write nothing: the
    // look starts after the login's own writes.
    Commits commits(db);
    std::vector<double> hello, raw;
    const int rounds = c.quick ? 6 : 20, perRound = 200;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            HelloCycle(server.Port(), frame, answer);
            hello.push_back(Micros(Clock::now() - t));
        }
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            bare.Cycle();
            raw.push_back(Micros(Clock::now() - t));
        }
    }
    HelloFigures f{Median(hello), Median(raw), commits.Since()};
    std::printf("hello %s (client CPU %d, server CPU %d): connect + Hello + close %.1f us (p99 %.1f), bare connect + "
                "ping-pong + close %.1f us (p99 %.1f), %zu/%zu bytes; %.1f us over the floor, the goal allows %.1f; "
                "%d reconnects, %s\n",
                label, clientCpu, serverCpu, f.hello, Percentile(hello, 0.99), f.bare, Percentile(raw, 0.99),
                frame.size(), answer, f.hello - f.bare, kHelloAllowanceUs, rounds * perRound,
                f.wrote ? "the database was written" : "nothing written to the database");
    return f;
}

}  // namespace

void HelloReconnect(Context& c) {
    const std::string db = c.cache->Accounts(10'000);
    // On one CPU, as the round trips: across two the wake-ups vary by more
    // than the allowance.
    const HelloFigures one = HelloPerBare(c, db, c.cpuA, c.cpuA, "one CPU");
    c.goals.AtMost("hello one_cpu us_over_bare", one.hello - one.bare, kHelloAllowanceUs, " us");
    c.goals.AtMost("hello one_cpu database_writes", one.wrote ? 1 : 0, 0);
    const HelloFigures two = HelloPerBare(c, db, c.cpuA, c.cpuB, "two CPUs");
    std::printf("hello two_cpus us_over_bare: %.1f (for information)\n", two.hello - two.bare);
    c.goals.AtMost("hello two_cpus database_writes", two.wrote ? 1 : 0, 0);
}

}  // namespace bench
