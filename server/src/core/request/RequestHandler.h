#pragma once
#include <string_view>

#include "ServerSettings.h"
#include "core/connection/Connection.h"
#include "core/dispatch/DispatchTable.h"
#include "core/logging/CallLog.h"
#include "core/loop/EventLoop.h"
#include "core/session/SessionGate.h"
#include "net/Message.h"

namespace sql {
class Connection;
}

namespace srv {

// One request, start to answer: decoded within the limits; the handshake
// calls and Status go to the session gate, Ping is answered here, and every other call
// goes to the connection's module through the dispatch table. Failures
// become the response's error; the database's own text stays in the log.
class RequestHandler {
public:
    // What the worker running the request owns.
    struct Worker {
        sql::Connection& db;
        ModuleSet& modules;
    };

    RequestHandler(const ServerSettings& settings, const EventLoop& loop, SessionGate& gate,
                   const DispatchTable& modules);

    // Fills `resp` with the answer, or returns false when the request went
    // to the login pool, which answers with a delivery.
    bool Handle(Connection& conn, const Worker& worker, std::string_view body, net::Response& resp);
    // One line per call from now on, or none; safe beside calls.
    void LogCalls(bool on) { calls_.Switch(on); }

private:
    enum class Kind { Login, Hello, Logout, Ping, Status, Other };
    // False when the request could not be decoded (`resp` then says why).
    bool Decode(Connection& conn, std::string_view body, net::Request& req, Kind& kind, net::Response& resp);
    bool Route(Connection& conn, const Worker& worker, Kind kind, net::Request& req, net::Response& resp);
    bool Unidentified(Connection& conn, const Worker& worker, Kind kind, net::Request& req, net::Response& resp);

    const ServerSettings& settings_;
    const EventLoop& loop_;
    SessionGate& gate_;
    const DispatchTable& modules_;
    CallLog calls_;
};

}  // namespace srv
