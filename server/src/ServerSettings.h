#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "net/Message.h"
#include "sql/ConnectionSettings.h"

namespace srv {

// The CPUs this process may run on (its affinity mask), at least 1: more
// workers than that only take turns on them.
int UsableCpus();

struct ServerSettings {
    std::string listenHost = "127.0.0.1";  // loopback unless told otherwise
    int port = 0;                          // 0: an ephemeral port, printed at start
    int workers = UsableCpus();            // threads, each with one database connection
    int maxConnections = 1024;         // lowered at start to fit the descriptor limit
    int maxConnectionsPerAddress = 64;  // from one client address
    int handshakeTimeoutMs = 10'000;   // Login or Hello must have succeeded within this
    std::size_t maxHandshakeBytes = 64 * 1024;  // largest request before the handshake
    std::size_t maxOutputBytes = 8u << 20;  // answers queued for one client before it is read no further
    std::string tlsCertificateFile;  // PEM chain; with the key, connections use TLS 1.3
    std::string tlsKeyFile;
    int certificateCheckS = 86'400;  // how often the certificate's end is looked at
    bool allowPlain = false;  // plain TCP beside TLS, or without TLS beyond loopback
    int readTimeoutMs = 30'000;   // a message that has started must arrive whole within this
    int writeTimeoutMs = 30'000;  // a response must be taken by the client within this
    int idleTimeoutS = 4 * 3600;  // a connection with no call for this long is closed (0: never)
    // A worker that has answered a busy connection waits this long for its
    // next request before going back to the shared wait (0: never waits);
    // rounded up to the system's clock tick.
    int lingerMs = 1;
    int lingerMaxMs = 5;  // the longest one connection keeps a worker that way (at least lingerMs)
    int sessionTtlS = 12 * 3600;  // a login's token lives this long after its last use
    int sessionRecheckS = 30;     // an open connection's session is checked again this often
    // A session's last use (and its expiry) is written only when the one
    // recorded is older than this: a reconnect within it writes nothing.
    int sessionTouchS = 60;
    std::size_t maxClientCodes = 1000;  // codes in one client list
    bool logCalls = false;              // one line per call (method, time, outcome)
    net::MessageLimits limits;
    // Logins: password checks run on their own threads; failed logins per
    // operator and address, per address and per device make the next
    // attempts wait, doubling from loginDelayMs up to loginDelayMaxMs after
    // the free failures (LoginThrottle.h).
    int loginThreads = 2;
    int loginQueue = 64;               // attempts waiting or delayed, in all
    int loginDelayMs = 250;
    int loginDelayMaxMs = 8'000;
    int loginFreeFailures = 3;         // per operator and address, and per device
    int loginFreeFailuresAddress = 10; // per client address
    int loginFailureWindowS = 900;     // failures older than this are forgotten
    int loginOperatorBudget = 30;      // checks per operator and hour without a device token, all addresses
    int loginDeviceDays = 90;          // a device token lives this long after the login that gave it
    // Housekeeping: expired sessions, device tokens and idempotency records
    // are purged this often, at most purgeBatch rows of each table a pass.
    int purgeIntervalS = 60;
    int purgeBatch = 500;
    int maxTlsHandshakes = 256;  // unfinished at once; past it the oldest is closed
    bool allowCoreDumps = false;       // a core holds sessions and passwords
    sql::ConnectionSettings database;
};

// Command line first, then the environment (REC_SERVER_*), then a settings
// file (--settings FILE or REC_SERVER_SETTINGS; INI, keys as the long options
// without the dashes, in a [server] group). The database's settings are
// read as every program reads them (sql::DatabaseSettingsReader: --db-*,
// REC_DB_*, the database's settings file, which the [server] group may name
// as db-settings).
// Throws rtl::Exception with a clear message on an unknown option or a value
// out of range, in one line. `--help` and `--version` throw HelpRequested
// with what to print.
ServerSettings ParseServerSettings(const std::vector<std::string>& args);

struct HelpRequested {
    std::string text;
};

std::string UsageText();

}  // namespace srv
