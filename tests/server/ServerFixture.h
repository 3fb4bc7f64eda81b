#pragma once
#include "support/ServerProcess.h"
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "net/NetConnection.h"
#include "net/Session.h"
#include "rtl/Variant.h"
#include "sql/Connection.h"
#include "sql/ConnectionSettings.h"

namespace servertest {

// Creates the process-wide QCoreApplication QtSql needs, once.
void EnsureQtApp();

// The database the suite runs against: a seeded SQLite file in a temporary
// folder, or, with REC_SERVER_TEST_ENGINE=firebird, a database seeded on the
// Firebird server that REC_FB_* describe.
struct TestDatabase {
    std::string dir;                // temporary folder of this suite
    sql::ConnectionSettings settings;
    std::vector<std::string> env;   // REC_DB_* for child processes
    std::string password;           // every demo operator's
    std::string passwordFile;
    std::string tlsCert, tlsKey;    // the suite's server certificate (self-signed) and key
};

// With REC_SERVER_TEST_TLS=1 the whole suite runs over TLS: every server
// gets the suite's certificate and this process trusts it
// (REC_NET_TLS_CA_FILE), raw connections included.
bool TlsRequested();
// `args` for a rec-server of this suite: with its certificate when the suite
// runs over TLS (unless the args set TLS or plain TCP up themselves).
std::vector<std::string> WithSuiteTls(const TestDatabase& db, std::vector<std::string> args);

// Seeds once per process; later calls return the same database. Sets
// `skipReason` when the engine asked for is not available here.
const TestDatabase& SharedDatabase(std::string& skipReason);
bool FirebirdRequested();
// For a case's SetUp: `db` is the shared database, with the application
// object QtSql needs made; the case is skipped where that database is not
// available.
void UseSharedDatabase(const TestDatabase*& db);

// rec-server as a real child process on 127.0.0.1, port 0, over the suite's
// database; its log goes to the suite's folder.
class ServerProcess : public support::ServerProcess {
public:
    explicit ServerProcess(const TestDatabase& db, std::vector<std::string> extraArgs = {});

private:
    static std::string NextLogPath(const TestDatabase& db);
};

// A connection to the renegotiation module, logged in as `operatorCode`.
std::unique_ptr<net::TNetConnection> Connect(int port, const std::string& operatorCode, const std::string& password,
                                             int callTimeoutMs = 20'000);

// A whole request frame as a client sends it, for raw sockets.
std::string RequestFrame(const std::string& method, const rtl::VariantArray& params, std::uint32_t id = 1);

// Raw frames for protocol abuse, over TLS when the suite runs over TLS.
int RawConnect(int port);
// TCP only, never TLS: a connection that stays silent, or is turned away.
int RawConnectPlain(int port);
// Starts TLS on a connected socket when the suite runs over TLS; -1 when
// that fails (the socket is closed then).
int RawSecure(int fd);
// False when the peer stopped taking bytes (an error or a send timeout).
bool RawSend(int fd, const std::string& bytes);
// One response frame's body, or empty when the server closed without one.
// Waits at most `timeoutMs`.
std::string RawReceiveFrame(int fd, int timeoutMs = 5000);
// Up to `count` response frames' bodies, as many as came within
// `timeoutMs` in all (answers that arrive together are split).
std::vector<std::string> RawReceiveFrames(int fd, std::size_t count, int timeoutMs = 10'000);
// Some received bytes (decrypted over TLS) into `into`, at most `room`;
// <= 0 when the server closed or sent nothing within `timeoutMs`.
long RawReceiveSome(int fd, char* into, std::size_t room, int timeoutMs = 5000);
// True when the server closed the socket within `timeoutMs`.
bool RawClosedByPeer(int fd, int timeoutMs = 5000);
// Ends the client's sending side and keeps reading open: over TLS its
// close_notify first, then the TCP half-close.
void RawHalfClose(int fd);
// Closes with a reset instead of an orderly end, as a client that hangs up.
void RawHangUp(int fd);

// Direct reads for checking what the server answered.
sql::Connection& DirectDb(const TestDatabase& db);

}  // namespace servertest
