// Load driver for the application server. Prints each figure with the
// baseline it is compared to, measured in the same run:
//   1. a late-bound call round trip against a bare TCP ping-pong of the same size;
//   2. GetContasRenegociacao end to end on a 1,000,000-account database against
//      a bare round trip plus the same indexed queries in-process;
//   3. throughput of 64 concurrent clients with 1, 2, 4 and 8 workers;
//   4. GetRenegociacao for one fixed day in histories of 10k, 100k and 1M rows.
// Every loop is bounded in count and time; traffic stays on loopback.
#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "TlsRoundTrip.h"
#include "support/ChildProcess.h"
#include "net/Message.h"
#include "net/NetConnection.h"
#include "net/ServerResult.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Setup {
    std::string binDir;
    std::string work;  // reused between runs: large seeds take time
    std::string passwordFile;
    std::string password;
    double seconds = 2.0;  // per throughput point
    bool quick = false;
};

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes a copy because nth_element reorders it; only the middle position is put in place, which is
// cheaper than a full sort. An even count gives the upper middle value: {1, 2, 3, 4} yields 3. An
// empty list yields 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Does not return. std::exit skips the destructors of the callers' local objects.
void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_server: %s\n", what.c_str());
    std::exit(1);
}

// Returns the database in the work directory, seeding it only if the file is absent. The name is
// the only cache key: changing the account count under the same name would return the old data.
std::string EnsureSeeded(const Setup& s, const std::string& name, std::size_t accounts) {
    const std::string path = s.work + "/" + name;
    if (fs::exists(path)) return path;
    std::printf("# semeando %s (%zu contas)...\n", path.c_str(), accounts);
    std::fflush(stdout);
    const support::RunResult seeded = support::RunProgram(
        s.binDir + "/rec-seed",
        {"--path", path + ".tmp", "--password-file", s.passwordFile, "--accounts", std::to_string(accounts),
         "--seed", "3", "--force"},
        {"REC_DB_ENGINE=sqlite"}, std::chrono::seconds(1800));
    if (seeded.exitCode != 0) Fail("rec-seed falhou:\n" + seeded.output);
    // Seeding goes to a temporary name and the rename comes last, so an interrupted run cannot
    // leave a partial file that the existence check would accept.
    fs::rename(path + ".tmp", path);
    return path;
}

// --- bare TCP ping-pong ----------------------------------------------------

void ReadExactly(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, buf + got, n - got, 0);
        // Zero means that the peer closed and a negative value an error; both throw. In the echo's
        // child this is the way out of its endless loop.
        if (r <= 0) throw rtl::ENetError("eco encerrado");
        got += static_cast<std::size_t>(r);
    }
}

void WriteAll(int fd, const char* buf, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n) {
        // Without MSG_NOSIGNAL, writing after the peer has left would raise SIGPIPE and end the
        // process instead of reaching the throw below.
        const ssize_t r = send(fd, buf + sent, n - sent, MSG_NOSIGNAL);
        if (r <= 0) throw rtl::ENetError("eco encerrado");
        sent += static_cast<std::size_t>(r);
    }
}

// Reads `request` bytes and answers `response` bytes, until the peer leaves.
// It runs in a child process, as rec-server does, so both sides of the
// comparison cross the same process boundary.
class EchoServer {
public:
    EchoServer(std::size_t request, std::size_t response) : request_(request), response_(response) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port field is still zero here, so the kernel assigns a free port, which getsockname
        // reports below.
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_, 4);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Forking after listen means the parent can connect at once: the kernel queues the
        // connection until the child accepts it.
        child_ = fork();
        if (child_ == 0) {
            const int fd = accept(listen_, nullptr, nullptr);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::vector<char> in(request_), out(response_, 'y');
            try {
                for (;;) {
                    ReadExactly(fd, in.data(), in.size());
                    WriteAll(fd, out.data(), out.size());
                }
            } catch (const std::exception&) {
            }
            // The child must end here, or it would return from the constructor and carry on as a
            // second copy of the driver. _exit also skips the exit handlers and stdio buffers
            // inherited from the parent, so buffered output is not printed twice.
            _exit(0);
        }
        // Closes the parent's copy only; the child holds its own from the fork.
        close(listen_);
    }
    // Blocks until the child exits, which follows from the client closing its socket. A client
    // must therefore be declared after its echo, or in an inner scope, so that it is destroyed
    // first.
    ~EchoServer() { waitpid(child_, nullptr, 0); }
    int Port() const { return port_; }

private:
    std::size_t request_, response_;
    int listen_ = -1, port_ = 0;
    pid_t child_ = -1;
};

class BareClient {
public:
    // The sizes must equal the echo's. If the echo expected more bytes than are sent here, both
    // sides would wait in recv.
    BareClient(int port, std::size_t request, std::size_t response) : out_(request, 'x'), in_(response) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("eco: connect");
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~BareClient() { close(fd_); }
    void RoundTrip() {
        WriteAll(fd_, out_.data(), out_.size());
        ReadExactly(fd_, in_.data(), in_.size());
    }

private:
    int fd_ = -1;
    std::vector<char> out_, in_;
};

// --- server side -------------------------------------------------------------

std::unique_ptr<net::TNetConnection> Open(int port, const net::Session& session) {
    auto c = std::make_unique<net::TNetConnection>(nullptr, "netBench");
    c->SetServerName("REC22000.rdmRenegociacao");
    c->SetSession(session);
    c->SetHost("127.0.0.1");
    c->SetPort(port);
    // Host, port, server name and session are all set before the connection is opened.
    c->Open();
    return c;
}

// Ends the whole run when the server reports an error, so a failed call cannot enter the samples
// as a fast one.
rtl::Variant Payload(net::TNetConnection& c, const std::string& method, const rtl::VariantArray& args) {
    net::ServerResult r = net::ParseServerResult(c.AppServer().Call(method, args));
    if (!r.ok) Fail(method + ": " + r.message);
    return r.payload;
}

// The 4 bytes added to the encoded message stand for the frame's prefix. These sizes let the bare
// echo carry as many bytes as the real call.
std::size_t FrameSize(const net::Request& r) { return 4 + net::EncodeRequest(r).size(); }
std::size_t FrameSize(const rtl::Variant& result) {
    net::Response r;
    r.id = 1;
    r.result = result;
    return 4 + net::EncodeResponse(r).size();
}

struct Key {
    std::string client, seq, branch, entry;
};

// Picks up to n random rows; a smaller table gives fewer, so callers index modulo the size of the
// result. An empty result ends the run, which also keeps that modulo from dividing by zero.
std::vector<Key> SampleKeys(const std::string& dbPath, std::size_t n) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF FROM HISTRENEGOFIN "
                       "ORDER BY random() LIMIT ?",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(n));
    std::vector<Key> keys;
    // Copies the text at once, because the next sqlite3_step invalidates SQLite's pointer.
    auto col = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    while (sqlite3_step(st) == SQLITE_ROW) keys.push_back({col(0), col(1), col(2), col(3)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (keys.empty()) Fail("sem renegociações em " + dbPath);
    return keys;
}

// The two account queries the server runs, straight through sqlite3, inside
// one read transaction each time, reading every column.
class BareQueries {
public:
    explicit BareQueries(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        Prepare(&replaced_,
                "SELECT A.DTATUAVENREC, A.NRSEQVENREC, A.NRPARCELAREC, A.DSCONTAREC, A.VRATUAREC "
                "FROM HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = "
                "L.NRLANCTONF AND A.NRSEQVENREC = L.NRSEQVENREC WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ? "
                "ORDER BY A.DTATUAVENREC, A.NRSEQVENREC, A.CDFILIALNF, A.NRLANCTONF");
        Prepare(&generated_,
                "SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC, "
                "CDFILIBOLREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? ORDER BY DTATUAVENREC, "
                "NRSEQVENREC");
    }
    // Finalizes both statements before closing, since SQLite will not close a connection with live
    // statements.
    ~BareQueries() {
        sqlite3_finalize(replaced_);
        sqlite3_finalize(generated_);
        sqlite3_close(db_);
    }
    // The surrounding transaction gives the two queries a single snapshot. The key must stay alive
    // throughout, because its strings are bound without copying.
    std::size_t Run(const Key& k) {
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        std::size_t rows = Step(replaced_, k.client, k.seq) + Step(generated_, k.branch, k.entry);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        return rows;
    }

private:
    void Prepare(sqlite3_stmt** st, const char* text) {
        if (sqlite3_prepare_v2(db_, text, -1, st, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
    }
    std::size_t Step(sqlite3_stmt* st, const std::string& a, const std::string& b) {
        sqlite3_bind_text(st, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        std::size_t rows = 0;
        // Adding each column's length to a volatile keeps the compiler from dropping the reads.
        // For numeric columns, asking for the length also makes SQLite convert the value to text.
        volatile std::size_t sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) sink = sink + static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            ++rows;
        }
        // A statement must be reset before it can be bound again for the next key; this also ends
        // its read before COMMIT.
        sqlite3_reset(st);
        return rows;
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* replaced_ = nullptr;
    sqlite3_stmt* generated_ = nullptr;
};

double BareRoundTripMedian(std::size_t request, std::size_t response, int count) {
    EchoServer echo(request, response);
    std::vector<double> samples;
    {
        // The inner scope closes the client before the echo is destroyed, so the child sees the
        // end of the stream and the wait for it can finish.
        BareClient bare(echo.Port(), request, response);
        // These 500 round trips are not sampled; they let the connection and both processes settle
        // first.
        for (int i = 0; i < 500; ++i) bare.RoundTrip();
        for (int i = 0; i < count; ++i) {
            const auto t = Clock::now();
            bare.RoundTrip();
            samples.push_back(Micros(Clock::now() - t));
        }
    }
    return Median(samples);
}

// 1 -------------------------------------------------------------------------
void RoundTrip(const Setup& s, const std::string& smallDb) {
    bench::ServerProcess server(smallDb, 1, s.work + "/server-rtt.log");
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", s.password);
    auto conn = Open(server.Port(), session);
    // One 48-character argument. The response size below is computed as if the method returned its
    // argument list, so the bare echo is given matching sizes.
    const rtl::VariantArray args{rtl::Variant(std::string(48, 'x'))};
    const std::size_t request = FrameSize(net::Request{1, "Ping", args});
    const std::size_t response = FrameSize(rtl::Variant(args));
    EchoServer echo(request, response);
    BareClient bare(echo.Port(), request, response);
    // Warms both paths equally before sampling starts.
    for (int i = 0; i < 1000; ++i) {
        conn->AppServer().Call("Ping", args);
        bare.RoundTrip();
    }
    std::vector<double> call, raw;
    // The two kinds of call alternate in blocks of 2000, so a slow drift in machine speed affects
    // both medians alike. A full run takes 10 x 2000 = 20,000 samples of each, a quick one 8,000.
    const int rounds = s.quick ? 4 : 10, perRound = 2000;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            conn->AppServer().Call("Ping", args);
            call.push_back(Micros(Clock::now() - t));
        }
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            bare.RoundTrip();
            raw.push_back(Micros(Clock::now() - t));
        }
    }
    // The ratio compares medians, so a few stalled calls hardly move it: 26 us against 20 us would
    // print 1.30, just at the goal.
    const double mc = Median(call), mr = Median(raw);
    std::printf("round_trip: call %.1f us, bare ping-pong %.1f us (%zu/%zu bytes), call_per_bare %.2f (goal <= 1.3)\n",
                mc, mr, request, response, mc / mr);
}

// 2 -------------------------------------------------------------------------
void ContasEndToEnd(const Setup& s, const std::string& largeDb) {
    // One set of keys serves both the server calls and the direct queries, so both sides read the
    // same rows.
    const std::vector<Key> keys = SampleKeys(largeDb, 2000);
    bench::ServerProcess server(largeDb, 1, s.work + "/server-contas.log");
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", s.password);
    auto conn = Open(server.Port(), session);
    const int calls = s.quick ? 2000 : 6000;
    std::size_t requestBytes = 0, responseBytes = 0;
    // This pass also adds up the frame sizes, which later set the size of the bare round trip.
    for (std::size_t i = 0; i < keys.size(); ++i) {  // warm the caches with every key once
        const Key& k = keys[i];
        const rtl::VariantArray args{k.client, k.seq, k.branch, k.entry};
        const rtl::Variant result = conn->AppServer().Call("GetContasRenegociacao", args);
        requestBytes += FrameSize(net::Request{1, "GetContasRenegociacao", args});
        responseBytes += FrameSize(result);
    }
    std::vector<double> e2e;
    // Goes round the keys in order: with 2000 keys, 6000 calls use each key three times. Parsing
    // the result and checking its status are part of the timed span.
    for (int i = 0; i < calls; ++i) {
        const Key& k = keys[static_cast<std::size_t>(i) % keys.size()];
        const auto t = Clock::now();
        Payload(*conn, "GetContasRenegociacao", {k.client, k.seq, k.branch, k.entry});
        e2e.push_back(Micros(Clock::now() - t));
    }
    BareQueries bare(largeDb);
    std::vector<double> query;
    std::size_t rows = 0;
    // An untimed pass over the keys warms this connection's own cache, as the server's was warmed,
    // and counts the rows for the printed average.
    for (const Key& k : keys) rows += bare.Run(k);
    for (int i = 0; i < calls; ++i) {
        const Key& k = keys[static_cast<std::size_t>(i) % keys.size()];
        const auto t = Clock::now();
        bare.Run(k);
        query.push_back(Micros(Clock::now() - t));
    }
    // Whole-number averages: 2000 requests totalling 181,000 bytes give 90. The bare echo needs
    // one fixed size, so the spread between keys is not reproduced.
    const std::size_t req = requestBytes / keys.size(), resp = responseBytes / keys.size();
    const double rtt = BareRoundTripMedian(req, resp, calls);
    // The end-to-end median is divided by the sum of the two parts: 20 us on the wire plus 40 us
    // of queries make 60, so 90 us end to end prints 1.50.
    const double me = Median(e2e), mq = Median(query);
    std::printf("get_contas: end to end %.1f us; bare round trip %.1f us (%zu/%zu bytes) + bare queries %.1f us "
                "(%.1f rows); e2e_per_bare %.2f (goal <= 1.5)\n",
                me, rtt, req, resp, mq, static_cast<double>(rows) / static_cast<double>(keys.size()), me / (rtt + mq));
}

// 3 -------------------------------------------------------------------------
void Throughput(const Setup& s, const std::string& largeDb) {
    const std::vector<Key> keys = SampleKeys(largeDb, 4000);
    constexpr int kClients = 64;
    double base = 0;
    // One worker must come first, because its rate is the base that the later ones are divided by.
    for (int workers : {1, 2, 4, 8}) {
        bench::ServerProcess server(largeDb, workers, s.work + "/server-tput.log");
        const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", s.password);
        std::vector<std::unique_ptr<net::TNetConnection>> conns;
        // All connections are opened before the clock starts and share one login, so neither
        // logins nor connecting count towards the rate.
        for (int i = 0; i < kClients; ++i) conns.push_back(Open(server.Port(), session));
        // Threads spin on go until all of them exist, so the early ones do not run alone. stop
        // ends them together.
        std::atomic<bool> go{false}, stop{false};
        std::atomic<long> total{0}, failures{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kClients; ++i)
            threads.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                long n = 0;
                // Starting points lie 61 keys apart so that clients do not ask for the same key in
                // step: with 4000 keys, client 63 starts at 3843 and no two start together.
                std::size_t at = static_cast<std::size_t>(i) * 61;
                // Bounded by time and by count.
                while (!stop && n < 2'000'000) {
                    const Key& k = keys[at++ % keys.size()];
                    try {
                        if (!net::ParseServerResult(conns[static_cast<std::size_t>(i)]->AppServer().Call(
                                                        "GetContasRenegociacao", {k.client, k.seq, k.branch, k.entry}))
                                 .ok)
                            ++failures;
                    } catch (const std::exception&) {
                        ++failures;
                    }
                    // Failed calls are counted too, so the rate covers attempts; the printed line
                    // adds the number of failures when there are any.
                    ++n;
                }
                total += n;
            });
        const auto start = Clock::now();
        go = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(s.seconds));
        stop = true;
        for (auto& t : threads) t.join();
        // Measured after the joins, because calls under way when stop is set still finish and are
        // counted. If the last ends at 2.01 s, the total is divided by 2.01, not by 2.
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        const double rate = static_cast<double>(total) / secs;
        if (workers == 1) base = rate;
        std::printf("throughput: %d clients, %d workers: %.0f calls/s, scaling_vs_1_worker %.2f%s\n", kClients,
                    workers, rate, rate / base,
                    failures ? (" (" + std::to_string(failures.load()) + " failed)").c_str() : "");
        std::fflush(stdout);
    }
}

// 4 -------------------------------------------------------------------------
// A copy of the small database whose company 01 has `rows` history rows,
// 200 of them on 2030-06-15 and the rest spread over 2000..2024.
std::string HistoryDb(const Setup& s, const std::string& smallDb, std::size_t rows) {
    const std::string path = s.work + "/history-" + std::to_string(rows) + ".db";
    if (fs::exists(path)) return path;
    // Works on a temporary copy and replaces one left by an interrupted run. The final name
    // appears only when the database is complete.
    fs::copy_file(smallDb, path + ".tmp", fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    sqlite3_open(std::string(path + ".tmp").c_str(), &db);
    // The journal mode has to change outside a transaction, so it precedes BEGIN. A single
    // transaction around the inserts avoids a commit, and its disk sync, for each row.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN", nullptr, nullptr, nullptr);
    std::vector<std::string> clients;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT CDCLIENTE FROM CLIENTE", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) clients.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = '01'", -1, &st, nullptr);
    sqlite3_step(st);
    const auto existing = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR, "
                       "DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES (?, ?, '01', ?, 'admin', ?, '9999', ?)",
                       -1, &st, nullptr);
    // Adds only what is missing: asked for 10,000 with 300 already there, it inserts 9,700. If
    // there are enough rows it inserts none. The target day gets its 200 rows only if at least
    // that many are added.
    const std::size_t extra = rows > existing ? rows - existing : 0;
    char date[32];
    for (std::size_t i = 0; i < extra; ++i) {
        const bool target = i < 200;
        if (target) {
            // Gives the target rows distinct minutes: row 0 falls at 00:00 and row 199 at 03:19,
            // all on the same day.
            std::snprintf(date, sizeof date, "2030-06-15 %02zu:%02zu:00", (i / 60) % 24, i % 60);
        } else {
            // Day 10957 after 1970-01-01 is 2000-01-01. Row 200 becomes 2000-07-19 00:03:20, and
            // the largest offset, 8999, falls in August 2024, so no filler row can land on the
            // target day in 2030.
            const std::int64_t day = 10957 + static_cast<std::int64_t>(i % 9000);  // from 2000-01-01
            const std::time_t t = static_cast<std::time_t>(day) * 86400 + static_cast<std::time_t>(i % 86400);
            std::tm tm{};
            gmtime_r(&t, &tm);
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
        }
        // The row number makes each sequence unique, even when the modulo below returns to the
        // same client. The same text also serves as the entry number.
        const std::string seq = "S" + std::to_string(i);
        const std::string& client = clients[i % clients.size()];
        const std::string desc = "Renegociação sintética de carga número " + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy each value, so the bindings do not depend on the date
        // buffer or on strings that last for one iteration.
        sqlite3_bind_text(st, 1, client.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, seq.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, seq.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The order matters: WAL can only be switched on after the commit. ANALYZE stores table
    // statistics for the query planner, taken here from the finished data.
    sqlite3_exec(db, "COMMIT; ANALYZE; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::rename(path + ".tmp", path);
    return path;
}

// Asks for the same day in databases that differ in history size, so the work of returning rows
// stays equal and a rising time shows the cost of the history itself.
void HistorySizes(const Setup& s, const std::string& smallDb) {
    const rtl::TDateTime day = rtl::TDateTime::FromDate(2030, 6, 15);
    double first = 0;
    for (std::size_t rows : {std::size_t{10'000}, std::size_t{100'000}, std::size_t{1'000'000}}) {
        const std::string path = HistoryDb(s, smallDb, rows);
        bench::ServerProcess server(path, 1, s.work + "/server-hist.log");
        const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", s.password);
        auto conn = Open(server.Port(), session);
        std::vector<double> samples;
        std::size_t returned = 0;
        for (int i = 0; i < (s.quick ? 100 : 400); ++i) {
            const auto t = Clock::now();
            const rtl::Variant p = Payload(*conn, "GetRenegociacao", {day, day, "", "01"});
            samples.push_back(Micros(Clock::now() - t));
            // Keeps the packet size of the last answer for the printed line.
            returned = p.AsBinary().Size();
        }
        const double m = Median(samples);
        // The smallest history runs first and becomes the divisor: 300 us there and 330 us at a
        // million rows would print 1.00 and 1.10.
        if (first == 0) first = m;
        std::printf("get_renegociacao: history %zu rows, one day (200 rows, %zu packet bytes): %.1f us, "
                    "per_10k_history %.2f\n",
                    rows, returned, m, m / first);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    new QCoreApplication(argc, argv);  // never destroyed, as in rec-server
    Setup s;
    const char* bin = std::getenv("REC_BIN_DIR");
    // Without the variable, the other programs are looked for in the directory this one was
    // started from.
    s.binDir = bin ? bin : fs::path(argv[0]).parent_path().string();
    const char* work = std::getenv("REC_BENCH_DIR");
    s.work = work ? work : "/tmp/rec-bench";
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") s.quick = true, s.seconds = 1.0;
        else only.push_back(a);
    }
    // Naming no part on the command line selects them all; otherwise a part runs only if its exact
    // name was given.
    auto wanted = [&](const char* part) { return only.empty() || std::find(only.begin(), only.end(), part) != only.end(); };
    fs::create_directories(s.work);
    s.passwordFile = s.work + "/operator-password";
    // The password is kept between runs because the cached databases were seeded with it. Deleting
    // this file but not the databases would make later logins fail.
    if (!fs::exists(s.passwordFile)) {
        std::random_device rd;
        std::string pw;
        // The modulus must equal the length of the alphabet: 25 letters, with l left out, and 8
        // digits make 33.
        for (int i = 0; i < 24; ++i) pw += "abcdefghijkmnopqrstuvwxyz23456789"[rd() % 33];
        std::ofstream(s.passwordFile) << pw << "\n";
        fs::permissions(s.passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Extraction stops at white space, so the newline written after the password is not read into
    // it.
    std::ifstream(s.passwordFile) >> s.password;

    try {
        // Prepared whichever parts were chosen; the million-account database below is seeded only
        // for the two parts that use it, as that takes much longer.
        const std::string smallDb = EnsureSeeded(s, "accounts-20k.db", 20'000);
        if (wanted("round_trip")) RoundTrip(s, smallDb);
        if (wanted("tls_round_trip")) bench::TlsRoundTrip(s.work, smallDb, s.password, s.quick);
        if (wanted("get_contas") || wanted("throughput")) {
            const std::string largeDb = EnsureSeeded(s, "accounts-1m.db", 1'000'000);
            if (wanted("get_contas")) ContasEndToEnd(s, largeDb);
            if (wanted("throughput")) Throughput(s, largeDb);
        }
        if (wanted("history")) HistorySizes(s, smallDb);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    return 0;
}
