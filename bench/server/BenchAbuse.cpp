// Abuse driver for the application server: what hostile clients cost it.
//   1. The server's peak memory (VmHWM) under 8 concurrent 16 MiB Login
//      frames whose arguments are nils, sent before any login: with the
//      server's defaults, and with the pre-handshake frame limit raised to
//      16 MiB so that the decoding bound itself is what holds. Goal: under
//      256 MiB above the server's start.
//   2. Another operator's login time while 32 threads send wrong passwords
//      (from another address, and from the same one), against the same
//      login with no flood; and a logged-in client's call time before and
//      during the flood. Goal: login under 0.5 s.
// Every loop is bounded in count and time; traffic stays on loopback.
// --check exits 1 when a goal is missed.
#include <QCoreApplication>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/Frame.h"
#include "net/Message.h"
#include "net/NetConnection.h"
#include "net/Protocol.h"
#include "net/ServerResult.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"
#include "support/ChildProcess.h"
#include "support/LoopbackSocket.h"
#include "support/ProcessStatus.h"
#include "support/SeededDatabase.h"
#include "support/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Gives up silently when the peer stops accepting, since a server may refuse a frame and close
// while it is still being sent.
void SendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads until the server closes or `timeout` passes (the answer itself is
// not needed).
void DrainUntilClosed(int fd, std::chrono::milliseconds timeout) {
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500,000 us. The
    // option limits each recv, while the deadline below limits the loop, so a server that trickles
    // bytes cannot hold it for long.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[65536];
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end && recv(fd, buf, sizeof buf, 0) > 0) {
    }
}

bool ServerHasOption(const std::string& name) {
    const auto help = support::RunProgram(support::BinPath("rec-server"), {"--help"});
    // The trailing space keeps a name from matching a longer option that starts with it; the help
    // text must therefore put a space after the name.
    return help.output.find("--" + name + " ") != std::string::npos;
}

struct MemoryFigure {
    // Resident size shortly after start, and the kernel's high-water mark of it once the clients
    // are done.
    long startKiB = 0, peakKiB = 0;
};

// [0, 1, "Login", [...]] of 16 MiB: one array of nils, or (nested) arrays of
// 65,535 nils each, every one under the element limit, so that only the
// memory bound refuses them.
std::string NilFrame(bool nested) {
    // Leaves 64 bytes below 16 MiB for the headers: the flat body is 10 + 4 + 16,777,152 =
    // 16,777,166 bytes, 50 under the limit of 16,777,216.
    const std::uint32_t total = (16u << 20) - 64;
    // The length is given explicitly because the text holds a zero byte, at which a plain C string
    // would end. The last byte opens an array whose 32-bit big-endian length be32 appends.
    std::string body = std::string("\x94\x00\x01\xa5Login\xdd", 10);
    const auto be32 = [&](std::uint32_t n) {
        for (int shift : {24, 16, 8, 0}) body += static_cast<char>(n >> shift);
    };
    if (!nested) {
        be32(total);
        body.append(total, '\xc0');
    } else {
        // Each inner array costs 3 header bytes plus 65,535 one-byte nils, 65,538 in all;
        // 16,777,152 / 65,538 gives 255 whole arrays, so the nested body is slightly smaller than
        // the flat one.
        const std::uint32_t inner = 65'535, each = inner + 3, count = total / each;
        be32(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            body += "\xdc\xff\xff";
            body.append(inner, '\xc0');
        }
    }
    return net::FrameOf(body);
}

// Starts a new server for each measurement, because the high-water mark never falls during a
// process's life and would carry over from an earlier run. Eight workers match the eight clients,
// so the frames can be handled at the same time.
MemoryFigure NilFrames(const support::SeededDatabase& db, std::vector<std::string> args, bool nested) {
    args.insert(args.end(), {"--workers", "8"});
    support::ServerProcess server(db.Path(), args);
    std::this_thread::sleep_for(200ms);
    MemoryFigure f;
    f.startKiB = support::StatusKiB(server.Pid(), "VmRSS");
    // Built once and shared read-only by the client threads, so building it does not stagger their
    // sends.
    const std::string frame = NilFrame(nested);
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            const int fd = support::ConnectFromLoopback("127.0.0.1", server.Port());
            if (fd < 0) return;
            SendAll(fd, frame);
            DrainUntilClosed(fd, 30s);
            close(fd);
        });
    for (auto& c : clients) c.join();
    // Read after the clients have finished but before the server object goes out of scope, while
    // the process still has a status to read.
    f.peakKiB = support::StatusKiB(server.Pid(), "VmHWM");
    return f;
}

struct FloodFigure {
    double loginNoFlood = 0, loginFlood = 0;     // worst of the tries, seconds
    std::string triesNoFlood, triesFlood;        // each try, for the record
    double callNoFlood = 0, callFlood = 0;       // median, seconds
    long wrongChecked = 0, wrongRefusedBusy = 0; // flood attempts answered
    bool loginFailed = false;
};

// Returns the elapsed time even when the login throws. The failed flag is only ever set, never
// cleared, so one failure marks the whole series.
double TimeLogin(int port, const support::SeededDatabase& db, bool& failed) {
    const auto t0 = Clock::now();
    try {
        net::Login("127.0.0.1", port, "maria", db.Password(), 20'000);
    } catch (const std::exception& e) {
        std::printf("    login failed: %s\n", e.what());
        failed = true;
    }
    return Seconds(Clock::now() - t0);
}

double MedianCall(net::TNetConnection& c, int count) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        net::ParseServerResult(c.AppServer().Call("GetVdBolAs", {"", ""}));
        t.push_back(Seconds(Clock::now() - t0));
        // The pause lies outside the timed span; it spreads the samples out without adding to
        // them.
        std::this_thread::sleep_for(10ms);
    }
    std::sort(t.begin(), t.end());
    // With an even count this takes the upper middle value: for 50 samples, index 25, the 26th
    // smallest. The count must be above zero.
    return t[t.size() / 2];
}

// Runs both phases against one server: first logins and calls with no flood, then the same again
// while the threads send wrong passwords. The open connection belongs to a different operator from
// the timed logins and is used from this thread only.
FloodFigure Flood(const support::SeededDatabase& db, const char* floodAddress, int threads) {
    support::ServerProcess server(db.Path());
    FloodFigure f;
    net::Session session = net::Login("127.0.0.1", server.Port(), "ana", db.Password());
    net::TNetConnection conn(nullptr, "benchAbuse");
    conn.SetServerName("REC22000.rdmRenegociacao");
    conn.SetSession(session);
    const int port = server.Port();
    conn.BeforeConnect = [port](net::TNetConnection& c) {
        c.SetHost("127.0.0.1");
        c.SetPort(port);
    };
    conn.Open();
    for (int i = 0; i < 5; ++i) {
        const double t = TimeLogin(port, db, f.loginFailed);
        // Keeps the worst try, since the goal is about the longest wait an operator meets, not the
        // typical one.
        f.loginNoFlood = std::max(f.loginNoFlood, t);
        // Cuts the text to five characters without rounding: 0.123987 is listed as 0.123.
        f.triesNoFlood += " " + std::to_string(t).substr(0, 5);
    }
    f.callNoFlood = MedianCall(conn, 50);

    std::atomic<bool> stop{false};
    std::atomic<long> checked{0}, busy{0};
    // Encoded once and only read by the threads, so the flood spends its time on connecting and
    // sending.
    const std::string wrong = net::FrameOf(
        net::EncodeRequest({1, net::kLoginMethod, {net::kProtocolVersion, "admin", "senha-errada"}}));
    std::vector<std::thread> flood;
    for (int i = 0; i < threads; ++i)
        flood.emplace_back([&] {
            // Each attempt uses a new connection. The count bounds the loop even if stop were
            // never set, and a failed connect ends the thread.
            for (int k = 0; k < 100'000 && !stop; ++k) {
                const int fd = support::ConnectFromLoopback(floodAddress, port);
                if (fd < 0) break;
                SendAll(fd, wrong);
                net::FrameBuffer frames(1 << 16);
                std::string_view body;
                char buf[4096];
                timeval tv{20, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                // Collects bytes until a whole frame is present. A closed connection or 20 seconds
                // of silence leaves the loop without one.
                while (frames.Next(body) != net::FrameBuffer::Status::Frame) {
                    const ssize_t n = recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    std::memcpy(frames.Reserve(static_cast<std::size_t>(n)), buf, static_cast<std::size_t>(n));
                    frames.Commit(static_cast<std::size_t>(n));
                }
                close(fd);
                try {
                    const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
                    // Separates attempts refused as unavailable from those answered otherwise; an
                    // answer that fails to decode is counted in neither.
                    if (r.error && r.error->code == static_cast<std::int64_t>(net::ErrorCode::Unavailable)) ++busy;
                    else ++checked;
                } catch (const rtl::EDecodeError&) {
                }
            }
        });
    // Gives the flood time to build up before anything is measured under it.
    std::this_thread::sleep_for(2s);
    f.callFlood = MedianCall(conn, 50);
    for (int i = 0; i < 5; ++i) {
        const double t = TimeLogin(port, db, f.loginFailed);
        f.loginFlood = std::max(f.loginFlood, t);
        f.triesFlood += " " + std::to_string(t).substr(0, 5);
        std::this_thread::sleep_for(300ms);
    }
    // Must come before the joins, or each thread would go on towards its 100,000 attempts. The
    // counters are read after the joins, when they no longer change.
    stop = true;
    for (auto& t : flood) t.join();
    f.wrongChecked = checked;
    f.wrongRefusedBusy = busy;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool check = false;
    int threads = 32;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (std::strcmp(argv[i], "--flood-threads") == 0 && i + 1 < argc) threads = std::atoi(argv[++i]);
    }
    bool ok = true;
    support::SeededDatabase db({"--accounts", "2000"});

    std::printf("1. server memory, 8 concurrent 16 MiB pre-login frames of nils (goal < 256 MiB above start)\n");
    struct Run {
        std::string name;
        std::vector<std::string> args;
        bool nested;
    };
    std::vector<Run> memoryRuns{{"defaults", {}, false}};
    // The raised-limit runs are added only if this server's help lists the option; otherwise just
    // the default run takes place.
    if (ServerHasOption("max-handshake-bytes")) {
        const std::vector<std::string> raised{"--max-handshake-bytes", "16777216"};
        memoryRuns.push_back({"limit raised, one array of nils", raised, false});
        memoryRuns.push_back({"limit raised, arrays of 65535 nils", raised, true});
    }
    for (const auto& [name, args, nested] : memoryRuns) {
        const MemoryFigure f = NilFrames(db, args, nested);
        const double mib = (f.peakKiB - f.startKiB) / 1024.0;
        std::printf("   %-38s start %6.1f MiB  peak %6.1f MiB  above start %6.1f MiB  %s\n", name.c_str(),
                    f.startKiB / 1024.0, f.peakKiB / 1024.0, mib, mib < 256 ? "ok" : "MISSED");
        ok = ok && mib < 256;
    }

    std::printf("2. another operator's login during a %d-thread wrong-password flood (goal < 0.5 s)\n", threads);
    // The first address differs from the good login's and the second equals it, which shows
    // whether the outcome depends on sharing an address with the flood.
    for (const char* from : {"127.0.0.2", "127.0.0.1"}) {
        const FloodFigure f = Flood(db, from, threads);
        // One failed login misses the goal whatever the times were, even if it happened before the
        // flood began.
        const bool met = !f.loginFailed && f.loginFlood < 0.5;
        std::printf("   flood from %s (good login from 127.0.0.1):\n", from);
        std::printf("     login: %.3f s without flood, %.3f s during it (worst of 5)  %s\n", f.loginNoFlood,
                    f.loginFlood, met ? "ok" : "MISSED");
        std::printf("     each try (s): without%s; during%s\n", f.triesNoFlood.c_str(), f.triesFlood.c_str());
        std::printf("     logged-in call: median %.2f ms before, %.2f ms during (ratio %.2f)\n", f.callNoFlood * 1e3,
                    f.callFlood * 1e3, f.callNoFlood > 0 ? f.callFlood / f.callNoFlood : 0.0);
        std::printf("     wrong passwords checked: %ld, refused unchecked (busy): %ld\n", f.wrongChecked,
                    f.wrongRefusedBusy);
        ok = ok && met;
    }
    // Without --check the exit code is 0 even if a goal was missed, so an ordinary run only
    // reports.
    return check && !ok ? 1 : 0;
}
