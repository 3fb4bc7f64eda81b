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
//   3. A 20 s wrong-password flood in maria's name from 50 addresses: her
//      login from a desktop with its device token (goal under 1 s), from an
//      address that never failed without one (under 10 s), another
//      operator's (under 0.5 s), and the passwords the flood got checked
//      (at most the hourly budget, 30).
//   4. Resident memory above start while 1,024 TLS handshakes are left
//      half-open from 32 addresses, and a TLS login meanwhile. Goal: under
//      64 MiB, the login served.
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
#include <memory>
#include <optional>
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
#include "support/HalfOpenTls.h"
#include "support/LoopbackSocket.h"
#include "support/ProcessStatus.h"
#include "support/SelfSignedCertificate.h"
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

// One request on a fresh connection from `source`, and its answer (an
// empty response when none came within 20 s).
net::Response ExchangeFrom(const char* source, int port, const std::string& frame) {
    const int fd = support::ConnectFromLoopback(source, port);
    if (fd < 0) return {};
    SendAll(fd, frame);
    net::FrameBuffer frames(1 << 16);
    std::string_view body;
    char buf[4096];
    timeval tv{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool whole = false;
    while (!(whole = frames.Next(body) == net::FrameBuffer::Status::Frame)) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        std::memcpy(frames.Reserve(static_cast<std::size_t>(n)), buf, static_cast<std::size_t>(n));
        frames.Commit(static_cast<std::size_t>(n));
    }
    close(fd);
    if (!whole) return {};
    try {
        return net::DecodeResponse(body, net::MessageLimits::ForClient());
    } catch (const rtl::EDecodeError&) {
        return {};
    }
}

std::int64_t CodeOf(const net::Response& r) { return r.error ? r.error->code : 0; }

std::string LoginFrame(const std::string& op, const std::string& password,
                       std::optional<std::string> device = std::nullopt) {
    rtl::VariantArray params{net::kProtocolVersion, op, password};
    if (device) params.emplace_back(*device);
    return net::FrameOf(net::EncodeRequest({1, net::kLoginMethod, params}));
}

// Threads sending wrong passwords for `op`, each from the address `from`
// gives it, one login after another until stopped: how many were checked,
// how many refused unchecked.
class WrongPasswordFlood {
public:
    WrongPasswordFlood(int port, const std::string& op, int threads, std::string (*from)(int thread)) {
        const std::string wrong = LoginFrame(op, "senha-errada");
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this, port, wrong, address = from(i)] {
                for (int k = 0; k < 100'000 && !stop_; ++k) {
                    const net::Response r = ExchangeFrom(address.c_str(), port, wrong);
                    if (CodeOf(r) == static_cast<std::int64_t>(net::ErrorCode::Unauthenticated)) ++checked_;
                    else if (CodeOf(r) == static_cast<std::int64_t>(net::ErrorCode::Throttled)) ++refused_;
                    else if (!r.error) std::this_thread::sleep_for(10ms);  // no answer
                }
            });
    }
    ~WrongPasswordFlood() { Stop(); }
    void Stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    long Checked() const { return checked_; }
    long Refused() const { return refused_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> checked_{0}, refused_{0};
    std::vector<std::thread> threads_;
};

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

FloodFigure Flood(const support::SeededDatabase& db, std::string (*floodAddress)(int), int threads) {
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
        f.loginNoFlood = std::max(f.loginNoFlood, t);
        f.triesNoFlood += " " + std::to_string(t).substr(0, 5);
    }
    f.callNoFlood = MedianCall(conn, 50);

    WrongPasswordFlood flood(port, "admin", threads, floodAddress);
    std::this_thread::sleep_for(2s);
    f.callFlood = MedianCall(conn, 50);
    for (int i = 0; i < 5; ++i) {
        const double t = TimeLogin(port, db, f.loginFailed);
        f.loginFlood = std::max(f.loginFlood, t);
        f.triesFlood += " " + std::to_string(t).substr(0, 5);
        std::this_thread::sleep_for(300ms);
    }
    flood.Stop();
    f.wrongChecked = flood.Checked();
    f.wrongRefusedBusy = flood.Refused();
    return f;
}

struct LockoutFigure {
    double device = 0, newcomer = 0, other = 0, otherBefore = 0;  // worst of the tries, seconds
    std::string tries;
    bool deviceRefused = false, newcomerRefused = false, otherRefused = false;
    long checked = 0, throttled = 0;
};

// Seconds a login took; `refused` set when it did not get in.
double TimeExchange(const char* source, int port, const std::string& frame, bool& refused, std::string* device) {
    const auto t0 = Clock::now();
    const net::Response r = ExchangeFrom(source, port, frame);
    const double t = Seconds(Clock::now() - t0);
    if (r.error || !r.result.IsArray()) {
        refused = true;
        std::printf("    login refused: %s\n", r.error ? r.error->message.c_str() : "no answer");
    } else if (device && r.result.ArrayLength() == 4) {
        *device = r.result[3].AsText();
    }
    return t;
}

LockoutFigure Lockout(const support::SeededDatabase& db) {
    support::ServerProcess server(db.Path());
    const int port = server.Port();
    LockoutFigure f;
    std::string device;
    bool refused = false;
    TimeExchange("127.0.0.1", port, LoginFrame("maria", db.Password(), ""), refused, &device);
    for (int i = 0; i < 3; ++i)
        f.otherBefore = std::max(f.otherBefore, TimeExchange("127.0.0.1", port, LoginFrame("joao", db.Password()),
                                                             f.otherRefused, nullptr));

    WrongPasswordFlood flood(port, "maria", 50, [](int a) { return "127.0.10." + std::to_string(1 + a); });
    const auto started = Clock::now();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_until(started + (5 + 5 * i) * 1s);
        const double d = TimeExchange("127.0.0.1", port, LoginFrame("maria", db.Password(), device), f.deviceRefused,
                                      &device);
        const std::string fresh = "127.0.11." + std::to_string(1 + i);
        const double n = TimeExchange(fresh.c_str(), port, LoginFrame("maria", db.Password(), ""), f.newcomerRefused,
                                      nullptr);
        const double o = TimeExchange("127.0.0.1", port, LoginFrame("joao", db.Password()), f.otherRefused, nullptr);
        f.device = std::max(f.device, d);
        f.newcomer = std::max(f.newcomer, n);
        f.other = std::max(f.other, o);
        f.tries += " " + std::to_string(d).substr(0, 5) + "/" + std::to_string(n).substr(0, 5) + "/" +
                   std::to_string(o).substr(0, 5);
    }
    std::this_thread::sleep_until(started + 20s);
    flood.Stop();
    f.checked = flood.Checked();
    f.throttled = flood.Refused();
    return f;
}

struct HalfOpenFigure {
    long startKiB = 0, peakKiB = 0;
    bool loginServed = false;
};

HalfOpenFigure HalfOpen(const support::SeededDatabase& db) {
    const std::string cert = (db.Folder() / "abuse-cert.pem").string(), key = (db.Folder() / "abuse-key.pem").string();
    support::WriteSelfSignedCertificate(cert, key, "bench_abuse");
    ::setenv("REC_NET_TLS_CA_FILE", cert.c_str(), 1);
    support::ServerProcess server(db.Path(), {"--tls-cert", cert, "--tls-key", key});
    HalfOpenFigure f;
    net::Login("127.0.0.1", server.Port(), "ana", db.Password());  // the first login's memory is in the start
    f.startKiB = f.peakKiB = support::StatusKiB(server.Pid(), "VmRSS");
    std::vector<std::unique_ptr<support::HalfOpenTls>> open;
    for (int i = 0; i < 1024; ++i) {
        open.push_back(std::make_unique<support::HalfOpenTls>("127.0.12." + std::to_string(1 + i / 32), server.Port()));
        if (i % 32 == 31) f.peakKiB = std::max(f.peakKiB, support::StatusKiB(server.Pid(), "VmRSS"));
    }
    std::this_thread::sleep_for(500ms);
    // Resident memory, not the high-water mark: a password check takes 64 MiB for a moment.
    f.peakKiB = std::max(f.peakKiB, support::StatusKiB(server.Pid(), "VmRSS"));
    try {
        f.loginServed = !net::Login("127.0.0.1", server.Port(), "maria", db.Password(), 10'000).token.empty();
    } catch (const std::exception& e) {
        std::printf("    TLS login failed: %s\n", e.what());
    }
    ::unsetenv("REC_NET_TLS_CA_FILE");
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
    std::string (*const floodFrom[])(int) = {[](int) { return std::string("127.0.0.2"); },
                                             [](int) { return std::string("127.0.0.1"); }};
    for (const auto from : floodFrom) {
        const FloodFigure f = Flood(db, from, threads);
        const bool met = !f.loginFailed && f.loginFlood < 0.5;
        std::printf("   flood from %s (good login from 127.0.0.1):\n", from(0).c_str());
        std::printf("     login: %.3f s without flood, %.3f s during it (worst of 5)  %s\n", f.loginNoFlood,
                    f.loginFlood, met ? "ok" : "MISSED");
        std::printf("     each try (s): without%s; during%s\n", f.triesNoFlood.c_str(), f.triesFlood.c_str());
        std::printf("     logged-in call: median %.2f ms before, %.2f ms during (ratio %.2f)\n", f.callNoFlood * 1e3,
                    f.callFlood * 1e3, f.callNoFlood > 0 ? f.callFlood / f.callNoFlood : 0.0);
        std::printf("     wrong passwords checked: %ld, refused unchecked (busy): %ld\n", f.wrongChecked,
                    f.wrongRefusedBusy);
        ok = ok && met;
    }

    std::printf("3. maria's logins during a 20 s wrong-password flood in her name from 50 addresses\n");
    {
        const LockoutFigure f = Lockout(db);
        const bool device = !f.deviceRefused && f.device < 1.0;
        const bool newcomer = !f.newcomerRefused && f.newcomer < 10.0;
        const bool other = !f.otherRefused && f.other < 0.5;
        const bool budget = f.checked <= 30;
        std::printf("   with her device token: %.3f s (worst of 3, goal < 1 s)  %s\n", f.device, device ? "ok" : "MISSED");
        std::printf("   from a new address, no token: %.3f s (worst of 3, goal < 10 s)  %s\n", f.newcomer,
                    newcomer ? "ok" : "MISSED");
        std::printf("   another operator: %.3f s during, %.3f s before (worst of 3, goal < 0.5 s)  %s\n", f.other,
                    f.otherBefore, other ? "ok" : "MISSED");
        std::printf("   each try, device/new/other (s):%s\n", f.tries.c_str());
        std::printf("   passwords the flood got checked: %ld (goal <= 30, the budget of an hour), refused unchecked: "
                    "%ld  %s\n",
                    f.checked, f.throttled, budget ? "ok" : "MISSED");
        ok = ok && device && newcomer && other && budget;
    }

    std::printf("4. server memory, 1,024 half-open TLS handshakes from 32 addresses (goal < 64 MiB above start)\n");
    {
        const HalfOpenFigure f = HalfOpen(db);
        const double mib = (f.peakKiB - f.startKiB) / 1024.0;
        const bool met = mib < 64 && f.loginServed;
        std::printf("   start %6.1f MiB  peak resident %6.1f MiB  above start %6.1f MiB; a TLS login %s  %s\n",
                    f.startKiB / 1024.0, f.peakKiB / 1024.0, mib, f.loginServed ? "served" : "NOT served",
                    met ? "ok" : "MISSED");
        ok = ok && met;
    }
    return check && !ok ? 1 : 0;
}
