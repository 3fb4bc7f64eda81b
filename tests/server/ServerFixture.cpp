/*
 * Sets up and reaches what the server tests run against: one database seeded by rec-seed per
 * process, child servers over it, client connections and raw sockets. Seed fills a TestDatabase
 * whose env goes to child processes and whose settings serve DirectDb in this process, so both
 * sides see the same data. The Raw functions share a map from descriptor to TLS session: with TLS
 * on, RawSecure fills it, and the send and receive calls look a descriptor up there to choose
 * between OpenSSL and the bare socket. A gtest environment closes the direct connection and clears
 * the temporary folder after the last test.
 */
#include "ServerFixture.h"
#include "support/UncheckedTlsClient.h"

#include "support/LoopbackSocket.h"

#include "support/ChildProcess.h"

#include <openssl/ssl.h>

#include <QCoreApplication>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "net/Frame.h"
#include "net/Message.h"
#include "support/SelfSignedCertificate.h"

namespace servertest {
namespace {

// Declared ahead because Seed records the folder here, while the definition stands near the end
// beside the teardown that removes it.
std::string& SuiteDir();

// An unset variable and an empty one look the same to callers; both give "".
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Falls back to the current directory, so the tests can be started from the folder that holds
// rec-seed.
std::string BinDir() {
    std::string d = Env("REC_BIN_DIR");
    return d.empty() ? "." : d;
}

// Returns null in two ways that callers must tell apart: with skipReason set when the Firebird
// variables are absent, and with skipReason empty but a test failure recorded when rec-seed itself
// fails.
std::unique_ptr<TestDatabase> Seed(std::string& skipReason) {
    auto db = std::make_unique<TestDatabase>();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/rec-server-test.XXXXXX";
    db->dir = mkdtemp(tmpl);
    // Recorded before anything can return early, so the folder is cleaned up even when seeding is
    // skipped.
    SuiteDir() = db->dir;
    // A random password per run: nothing fixed is built into the tests.
    db->password = "pw-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007);
    db->passwordFile = db->dir + "/operator-password";
    db->tlsCert = db->dir + "/server-cert.pem";
    db->tlsKey = db->dir + "/server-key.pem";
    support::WriteSelfSignedCertificate(db->tlsCert, db->tlsKey, "rec-server de teste");
    // Set in this process's own environment, and before any client connects, because the clients
    // that need to trust the certificate run here.
    if (TlsRequested()) ::setenv("REC_NET_TLS_CA_FILE", db->tlsCert.c_str(), 1);
    {
        // The stream is a temporary: it is flushed and closed at the end of the statement, so
        // rec-seed finds the whole password when it opens the file.
        std::ofstream(db->passwordFile) << db->password << "\n";
    }
    std::vector<std::string> seedArgs{BinDir() + "/rec-seed", "--password-file", db->passwordFile, "--accounts",
                                      "6000", "--seed", "7"};
    if (FirebirdRequested()) {
        if (Env("REC_FB_HOST").empty()) {
            skipReason = "REC_FB_* não definidos: servidor Firebird ausente";
            return nullptr;
        }
        // The process id keeps test processes that run at the same time on one Firebird server out
        // of each other's database.
        const std::string path = Env("REC_FB_DIR") + "/server-test-" + std::to_string(getpid()) + ".fdb";
        // env and settings describe the same database twice, once for child processes and once for
        // DirectDb. A change to one must be made to the other, or the tests would check a
        // different database from the one the server writes.
        db->env = {"REC_DB_ENGINE=firebird", "REC_DB_PATH=" + path, "REC_DB_HOST=" + Env("REC_FB_HOST"),
                   "REC_DB_PORT=" + Env("REC_FB_PORT"), "REC_DB_USER=" + Env("REC_FB_USER"),
                   "REC_DB_PASSWORD=" + Env("REC_FB_PASSWORD")};
        db->settings.engine = sql::Engine::Firebird;
        db->settings.path = QString::fromStdString(path);
        db->settings.host = QString::fromStdString(Env("REC_FB_HOST"));
        db->settings.port = std::atoi(Env("REC_FB_PORT").c_str());
        db->settings.user = QString::fromStdString(Env("REC_FB_USER"));
        db->settings.password = QString::fromStdString(Env("REC_FB_PASSWORD"));
        seedArgs.insert(seedArgs.end(), {"--engine", "firebird", "--path", path, "--force"});
    } else {
        const std::string path = db->dir + "/demo.db";
        db->env = {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + path};
        db->settings.engine = sql::Engine::SQLite;
        db->settings.path = QString::fromStdString(path);
        seedArgs.insert(seedArgs.end(), {"--engine", "sqlite", "--path", path});
    }
    db->settings.dialect = sql::Dialect::InterBase;
    // The list was built with the program in front; RunProgram takes it apart from its arguments,
    // so it is copied out before the erase.
    const std::string program = seedArgs.front();
    seedArgs.erase(seedArgs.begin());
    const support::RunResult seeded = support::RunProgram(program, seedArgs, db->env);
    if (seeded.exitCode != 0) {
        ADD_FAILURE() << "rec-seed falhou:\n" << seeded.output;
        return nullptr;
    }
    return db;
}

}  // namespace

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, hence the
// statics. The object is deliberately left to the end of the process, and an application made
// elsewhere is kept.
void EnsureQtApp() {
    static int argc = 1;
    static char name[] = "test_server";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

bool TlsRequested() { return Env("REC_SERVER_TEST_TLS") == "1"; }

bool FirebirdRequested() { return Env("REC_SERVER_TEST_ENGINE") == "firebird"; }

// GTEST_SKIP returns from this function only. The caller's SetUp goes on after the call, though
// gtest then leaves out the test body, so db must not be relied on in the rest of SetUp.
void UseSharedDatabase(const TestDatabase*& db) {
    EnsureQtApp();
    std::string why;
    db = &SharedDatabase(why);
    if (!why.empty()) GTEST_SKIP() << why;
}

// The static's initialiser runs Seed on the first call alone, so a failed seeding is not tried
// again. After a failure the caller gets an empty TestDatabase, which can be told by its empty
// dir. reason is declared before db because Seed writes into it.
const TestDatabase& SharedDatabase(std::string& skipReason) {
    static std::string reason;
    static std::unique_ptr<TestDatabase> db = Seed(reason);
    skipReason = reason;
    static TestDatabase none;
    return db ? *db : none;
}

// With TLS on, {"--workers", "4"} comes back with --tls-cert and --tls-key and their paths added
// at the end; with TLS off the arguments come back as they were.
std::vector<std::string> WithSuiteTls(const TestDatabase& db, std::vector<std::string> args) {
    // A case that sets TLS up itself, or asks for plain TCP, keeps its own.
    if (TlsRequested() && std::find(args.begin(), args.end(), "--tls-cert") == args.end() &&
        std::find(args.begin(), args.end(), "--allow-plain") == args.end())
        args.insert(args.end(), {"--tls-cert", db.tlsCert, "--tls-key", db.tlsKey});
    return args;
}

namespace {
// TLS sessions of raw connections, by descriptor.
std::mutex& RawTlsLock() {
    static std::mutex m;
    return m;
}
// Never destroyed: a closed descriptor's session is freed when the descriptor
// comes back, and the rest stay reachable until the process ends.
std::map<int, SSL*>& RawTls() {
    static auto* sessions = new std::map<int, SSL*>;
    return *sessions;
}
// Null means the descriptor speaks plain TCP, and callers branch on that.
SSL* RawTlsOf(int fd) {
    std::lock_guard g(RawTlsLock());
    auto it = RawTls().find(fd);
    return it == RawTls().end() ? nullptr : it->second;
}
}  // namespace

ServerProcess::ServerProcess(const TestDatabase& db, std::vector<std::string> extraArgs)
    : support::ServerProcess(WithSuiteTls(db, std::move(extraArgs)), db.env, NextLogPath(db)) {}

// Numbers logs from 1 across all servers of the process, so a server started later does not write
// over an earlier one's log: server-1.log, server-2.log.
std::string ServerProcess::NextLogPath(const TestDatabase& db) {
    static int counter = 0;
    return db.dir + "/server-" + std::to_string(++counter) + ".log";
}

// Logs in first, over a call of its own, and gives the connection the resulting session before
// Open.
std::unique_ptr<net::TNetConnection> Connect(int port, const std::string& operatorCode, const std::string& password,
                                             int callTimeoutMs) {
    net::Session session = net::Login("127.0.0.1", port, operatorCode, password);
    auto conn = std::make_unique<net::TNetConnection>(nullptr, "netTeste");
    conn->SetServerName("REC22000.rdmRenegociacao");
    conn->SetSession(session);
    conn->SetCallTimeoutMs(callTimeoutMs);
    // port is captured by value because the callback is kept in the connection, which outlives
    // this call.
    conn->BeforeConnect = [port](net::TNetConnection& c) {
        c.SetHost("127.0.0.1");
        c.SetPort(port);
    };
    conn->Open();
    return conn;
}

// The system hands out closed descriptor numbers again. Were the old session left in the map,
// RawSend would encrypt onto a new plain socket. SSL_free does not close the descriptor, since
// SSL_set_fd leaves its ownership with the caller.
int RawConnectPlain(int port) {
    const int fd = support::ConnectLoopback(port);
    // A descriptor that comes back is plain until RawSecure says otherwise.
    std::lock_guard g(RawTlsLock());
    if (auto old = RawTls().find(fd); old != RawTls().end()) {
        SSL_free(old->second);
        RawTls().erase(old);
    }
    return fd;
}

// A negative descriptor is passed through, so a failed connect reaches RawConnect's caller as it
// is. After a failed handshake the descriptor is already closed here and must not be closed again.
int RawSecure(int fd) {
    if (fd < 0 || !TlsRequested()) return fd;
    SSL_CTX* ctx = support::UncheckedTlsClient();
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // Bounds each wait of the blocking handshake to ten seconds, so a server that never answers
    // cannot hang the test.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (SSL_connect(ssl) != 1) {
        SSL_free(ssl);
        close(fd);
        return -1;
    }
    // Zero means no timeout: later reads are limited by poll and their own deadlines.
    timeval none{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    std::lock_guard g(RawTlsLock());
    if (auto old = RawTls().find(fd); old != RawTls().end()) SSL_free(old->second);  // a reused descriptor
    RawTls()[fd] = ssl;
    return fd;
}

std::string RequestFrame(const std::string& method, const rtl::VariantArray& params, std::uint32_t id) {
    return net::FrameOf(net::EncodeRequest({id, method, params}));
}

int RawConnect(int port) { return RawSecure(RawConnectPlain(port)); }

// Either call may take only part of the bytes, so both loops go on from what was sent. Empty input
// sends nothing and returns true.
bool RawSend(int fd, const std::string& bytes) {
    if (SSL* ssl = RawTlsOf(fd)) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const int n = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns the first frame only and drops bytes read beyond it, so answers that may arrive together
// need RawReceiveFrames. A frame with an empty body cannot be told from a timeout or a close.
std::string RawReceiveFrame(int fd, int timeoutMs) {
    SSL* ssl = RawTlsOf(fd);
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Bytes needed in all: 4 until the length prefix is in, then 4 plus the big-endian length. A
    // prefix of 00 00 01 2C gives 300, so 304. The cast to unsigned char keeps bytes from 0x80 up
    // from being sign-extended into the length.
    auto need = [&]() -> std::size_t {
        if (data.size() < 4) return 4;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
        return 4 + n;
    };
    while (data.size() < need()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative value from poll, which would take it as waiting without end.
        if (left.count() <= 0) return {};
        // OpenSSL may hold decrypted bytes that it has already taken off the socket. poll cannot
        // see those and would wait for data that is here.
        if (!ssl || SSL_pending(ssl) == 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        }
        char buf[65536];
        const ssize_t n = ssl ? SSL_read(ssl, buf, sizeof buf) : recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            // No application data could be handed over yet; the loop waits again under the same
            // deadline.
            if (ssl && SSL_get_error(ssl, static_cast<int>(n)) == SSL_ERROR_WANT_READ) continue;
            return {};
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data.substr(4, need() - 4);
}

// Zero and negative results do not separate a close from silence: a plain close gives 0 like a
// timeout, while a TLS close gives -1.
long RawReceiveSome(int fd, char* into, std::size_t room, int timeoutMs) {
    SSL* ssl = RawTlsOf(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        if (!ssl || SSL_pending(ssl) == 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return 0;
        }
        if (!ssl) return recv(fd, into, room, 0);
        const int n = SSL_read(ssl, into, static_cast<int>(room));
        if (n > 0) return n;
        if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ) return -1;
    }
}

// timeoutMs covers the whole collection, so each read gets only what is left of it. A timeout or
// close midway returns the frames complete so far.
std::vector<std::string> RawReceiveFrames(int fd, std::size_t count, int timeoutMs) {
    std::vector<std::string> bodies;
    net::FrameBuffer frames(1u << 30);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bodies.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::size_t room = 0;
        char* into = frames.Room(room);
        const long n = RawReceiveSome(fd, into, room, static_cast<int>(left.count()));
        if (n <= 0) break;
        // One read may bring several frames or part of one, so the buffer is emptied of whole
        // frames before the next read. With count 2 and three frames in one read, two are
        // returned.
        frames.Commit(static_cast<std::size_t>(n));
        std::string_view body;
        while (bodies.size() < count && frames.Next(body) == net::FrameBuffer::Status::Frame) bodies.emplace_back(body);
    }
    return bodies;
}

// Reads the socket directly even under TLS, throwing away whatever arrives until the stream ends,
// so the connection is of no use for reading afterwards. A reset counts as closed too. The 100 ms
// slices let the deadline be checked between waits.
bool RawClosedByPeer(int fd, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
    return false;
}

void RawHalfClose(int fd) {
    // Has to come before the shutdown below, after which nothing more can be written. The server's
    // own close_notify is not waited for.
    if (SSL* ssl = RawTlsOf(fd)) SSL_shutdown(ssl);
    ::shutdown(fd, SHUT_WR);
}

void RawHangUp(int fd) {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
}

namespace {
std::unique_ptr<sql::Connection>& DirectConnection() {
    static std::unique_ptr<sql::Connection> conn;
    return conn;
}

std::string& SuiteDir() {
    static std::string dir;
    return dir;
}

// Closes the direct connection while QtSql is still alive: left to static
// destruction it would outlive QtSql's own registry. The temporary folder
// (database, server logs) is kept when something failed, for a look.
class CloseDirectDb : public ::testing::Environment {
public:
    void TearDown() override {
        // Goes first because the SQLite file this connection has open lies in the folder removed
        // below.
        DirectConnection().reset();
        if (!SuiteDir().empty() && !::testing::UnitTest::GetInstance()->Failed()) {
            std::error_code ignored;
            std::filesystem::remove_all(SuiteDir(), ignored);
        }
    }
};
// Registered during static initialisation, so it is in place before the tests run. gtest owns the
// object and deletes it.
const auto* const kCloseDirectDb = ::testing::AddGlobalTestEnvironment(new CloseDirectDb);
}  // namespace

// One connection serves the whole process: the settings of the first call stand, and db is not
// looked at again until teardown closes it. QtSql ties a connection to the thread that made it, so
// call this from one thread.
sql::Connection& DirectDb(const TestDatabase& db) {
    EnsureQtApp();
    auto& conn = DirectConnection();
    if (!conn) conn = std::make_unique<sql::Connection>(db.settings, "server-test-direct");
    return *conn;
}

}  // namespace servertest
