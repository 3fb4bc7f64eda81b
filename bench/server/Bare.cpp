#include "Bare.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "sql/ConnectionSettings.h"
#include "support/LoopbackSocket.h"

namespace bench {
namespace {

// A single recv may return part of a message, so this loops: with n = 100 and a first read of 60,
// the next asks for 40 bytes at offset 60. End of stream and errors both give false, which ends
// the echo's loop.
bool ReadExactly(int fd, char* buf, std::size_t n) {
    for (std::size_t got = 0; got < n;) {
        const ssize_t r = recv(fd, buf + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const char* buf, std::size_t n) {
    for (std::size_t sent = 0; sent < n;) {
        // MSG_NOSIGNAL turns a write to a departed peer into an error return; without it SIGPIPE
        // would end the process.
        const ssize_t r = send(fd, buf + sent, n - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

// Disables Nagle's algorithm, which could hold a small write back until earlier data is
// acknowledged and so inflate the round trip.
void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A listener on a port of loopback chosen by the system; the port in `port`.
int LoopbackListener(const char* what, int& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 64) != 0) {
        close(listener);
        throw std::runtime_error(std::string(what) + ": bind/listen");
    }
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return listener;
}

}  // namespace

ForkedEcho::ForkedEcho(const char* what, const std::function<void(int fd)>& serve)
    : ForkedEcho(what, Listener{}, [&serve](int listener) {
          const int fd = accept(listener, nullptr, nullptr);
          NoDelay(fd);
          serve(fd);
      }) {
    // The one connection is the child's.
    close(listenerFd_);
    listenerFd_ = -1;
}

ForkedEcho::ForkedEcho(const char* what, Listener, const std::function<void(int listener)>& serve) {
    const int listener = LoopbackListener(what, port_);
    child_ = fork();
    if (child_ == 0) {
        serve(listener);
        _exit(0);
    }
    if (child_ < 0) {
        close(listener);
        throw std::runtime_error(std::string(what) + ": fork");
    }
    listenerFd_ = listener;
}

ForkedEcho::~ForkedEcho() {
    // An echo that takes every connection stops at its listener's shutdown.
    if (listenerFd_ >= 0) {
        shutdown(listenerFd_, SHUT_RDWR);
        close(listenerFd_);
    }
    waitpid(child_, nullptr, 0);
}

int ConnectLoopback(int port, const char* what) {
    const int fd = support::ConnectLoopback(port);
    if (fd < 0) throw std::runtime_error(std::string(what) + ": connect");
    NoDelay(fd);
    return fd;
}

EchoServer::EchoServer(std::size_t request, std::size_t response)
    : ForkedEcho("eco", [request, response](int fd) {
          std::vector<char> in(request), out(response, 'y');
          while (ReadExactly(fd, in.data(), in.size()) && WriteAll(fd, out.data(), out.size())) {
          }
      }) {}

BareClient::BareClient(int port, std::size_t request, std::size_t response)
    : fd_(ConnectLoopback(port, "eco")), out_(request, 'x'), in_(response) {}

BareClient::~BareClient() { close(fd_); }

void BareClient::RoundTrip() {
    if (!WriteAll(fd_, out_.data(), out_.size()) || !ReadExactly(fd_, in_.data(), in_.size()))
        throw std::runtime_error("eco encerrado");
}

ReconnectEcho::ReconnectEcho(std::size_t request, std::size_t response)
    : ForkedEcho("eco de conexões", Listener{}, [request, response](int listener) {
          std::vector<char> in(request), out(response, 'y');
          for (;;) {
              const int fd = accept(listener, nullptr, nullptr);
              if (fd < 0) return;  // the listener was shut down
              NoDelay(fd);
              if (ReadExactly(fd, in.data(), in.size()) && WriteAll(fd, out.data(), out.size())) {
                  char rest;
                  while (recv(fd, &rest, 1, 0) > 0) {
                  }
              }
              close(fd);
          }
      }) {}

BareReconnect::BareReconnect(int port, std::size_t request, std::size_t response)
    : port_(port), out_(request, 'x'), in_(response) {}

void BareReconnect::Cycle() {
    const int fd = ConnectLoopback(port_, "eco de conexões");
    const bool ok = WriteAll(fd, out_.data(), out_.size()) && ReadExactly(fd, in_.data(), in_.size());
    close(fd);
    if (!ok) throw std::runtime_error("eco de conexões encerrado");
}

std::vector<RenegKey> SampleKeys(const std::string& dbPath, std::size_t n) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Evenly over the whole table, and the same keys every run, so runs
    // compare: random keys move a figure by more than some goals' margins.
    sqlite3_prepare_v2(db, "SELECT MAX(rowid) FROM HISTRENEGOFIN", -1, &st, nullptr);
    const sqlite3_int64 last = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "SELECT CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF FROM HISTRENEGOFIN "
                       "WHERE rowid % ? = 0 ORDER BY rowid LIMIT ?",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, std::max<sqlite3_int64>(1, last / static_cast<sqlite3_int64>(n)));
    sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(n));
    std::vector<RenegKey> keys;
    auto col = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    while (sqlite3_step(st) == SQLITE_ROW) keys.push_back({col(0), col(1), col(2), col(3)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (keys.empty()) throw std::runtime_error("sem renegociações em " + dbPath);
    return keys;
}

sqlite3* OpenLikeTheServer(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("sqlite3_open_v2 " + path);
    }
    const sql::ConnectionSettings defaults;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    const std::string pragmas =
        "PRAGMA mmap_size=" + std::to_string(static_cast<long long>(defaults.mmapMb) * 1024 * 1024) +
        "; PRAGMA cache_size=-" + std::to_string(sql::SQLiteCacheKb(defaults, error ? 0 : bytes));
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    return db;
}

BareContasQueries::BareContasQueries(const std::string& path) : db_(OpenLikeTheServer(path)) {
    auto prepare = [&](sqlite3_stmt** st, const char* text) {
        if (sqlite3_prepare_v2(db_, text, -1, st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    };
    prepare(&replaced_,
            "SELECT A.DTATUAVENREC, A.NRSEQVENREC, A.NRPARCELAREC, A.DSCONTAREC, A.VRATUAREC "
            "FROM HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = "
            "L.NRLANCTONF AND A.NRSEQVENREC = L.NRSEQVENREC WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ? "
            "ORDER BY A.DTATUAVENREC, A.NRSEQVENREC, A.CDFILIALNF, A.NRLANCTONF");
    prepare(&generated_,
            "SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC, "
            "CDFILIBOLREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? ORDER BY DTATUAVENREC, "
            "NRSEQVENREC");
}

BareContasQueries::~BareContasQueries() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // statements.
    sqlite3_finalize(replaced_);
    sqlite3_finalize(generated_);
    sqlite3_close(db_);
}

std::size_t BareContasQueries::Run(const RenegKey& k) {
    auto step = [](sqlite3_stmt* st, const std::string& a, const std::string& b) {
        // SQLITE_STATIC makes SQLite keep the caller's pointer without copying, so both strings
        // must outlive the stepping loop; the key passed to Run does.
        sqlite3_bind_text(st, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        std::size_t rows = 0;
        // The volatile sum forces the column reads to happen although their values are not used.
        volatile std::size_t sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sink = sink + static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            ++rows;
        }
        sqlite3_reset(st);
        return rows;
    };
    // The explicit transaction makes both queries read the same snapshot and pay for one read
    // transaction between them.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    const std::size_t rows = step(replaced_, k.client, k.seq) + step(generated_, k.branch, k.entry);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return rows;
}

}  // namespace bench
