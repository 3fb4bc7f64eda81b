#pragma once
#include <memory>

#include "LoginPool.h"
#include "ServerSettings.h"
#include "SessionStore.h"
#include "core/connection/Connection.h"
#include "core/connection/ConnectionTable.h"
#include "core/dispatch/DispatchTable.h"
#include "net/Message.h"
#include "rtl/Variant.h"

namespace sql {
class Connection;
}

namespace srv {

// Who a connection is: Hello with a session token, checked here on the
// worker's database; Login and Hello with a password, checked on the login
// pool, which answers through the connection table's deliveries; Logout;
// and the recheck that stops serving a connection whose session has ended
// elsewhere. A Hello opens one of the registered modules. Status, which
// anyone may ask, is answered here too.
class SessionGate {
public:
    SessionGate(const ServerSettings& settings, const DispatchTable& modules, ConnectionTable& conns);
    ~SessionGate();

    // Starts the login pool's threads and connections. Throws rtl::Exception.
    void Start();
    void Stop();
    void Wait();
    SessionStore& Store() { return sessions_; }

    static bool IsPasswordHello(const rtl::VariantArray& params);
    // Login [version, operator, password], or Hello with a password: the
    // arguments are checked here, the password on the login pool. Nothing
    // after this touches `conn`: its answer may already be sent.
    void CheckPassword(Connection& conn, const net::Request& req, bool hello);
    // Hello with a session token.
    rtl::Variant Hello(Connection& conn, sql::Connection& db, const rtl::VariantArray& params);
    rtl::Variant Logout(Connection& conn, sql::Connection& db, const rtl::VariantArray& params);
    // Throws CallFailure(Unauthenticated) once the connection's session has ended.
    void Recheck(Connection& conn, sql::Connection& db);
    // Status [version]: the database's schema version (nil when it cannot
    // be read), whether it answers, seconds since Start. Nothing private.
    rtl::Variant Status(sql::Connection& db, const rtl::VariantArray& params) const;

private:
    const RegisteredModule& RequireModule(const std::string& name) const;
    // The login pool's answer for a connection, as the delivery it sends.
    Delivery Answer(const LoginOutcome& outcome, std::uint64_t connection, std::uint32_t requestId,
                    const std::string& peer, const std::string& operatorCode, const RegisteredModule* hello);

    const ServerSettings& settings_;
    const DispatchTable& modules_;
    ConnectionTable& conns_;
    SessionStore sessions_;
    std::unique_ptr<LoginPool> logins_;
    std::int64_t startedMs_ = 0;
};

}  // namespace srv
