#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "net/NetConnection.h"
#include "net/Session.h"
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
};

// Seeds once per process; later calls return the same database. Sets
// `skipReason` when the engine asked for is not available here.
const TestDatabase& SharedDatabase(std::string& skipReason);
bool FirebirdRequested();

// rec-server as a real child process on 127.0.0.1, port 0.
class ServerProcess {
public:
    ServerProcess(const TestDatabase& db, std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // SIGTERM and wait; returns the exit status (or -1 when it had to be killed).
    int Terminate();
    void Kill();
    void Pause();   // SIGSTOP
    void Resume();  // SIGCONT
    std::string Log() const;  // what it wrote on stderr

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

// A connection to the renegotiation module, logged in as `operatorCode`.
std::unique_ptr<net::TNetConnection> Connect(int port, const std::string& operatorCode, const std::string& password,
                                             int callTimeoutMs = 20'000);

// Raw frames over a plain socket, for protocol abuse.
int RawConnect(int port);
void RawSend(int fd, const std::string& bytes);
// One response frame's body, or empty when the server closed without one.
// Waits at most `timeoutMs`.
std::string RawReceiveFrame(int fd, int timeoutMs = 5000);
// True when the server closed the socket within `timeoutMs`.
bool RawClosedByPeer(int fd, int timeoutMs = 5000);

// Direct reads for checking what the server answered.
sql::Connection& DirectDb(const TestDatabase& db);

}  // namespace servertest
