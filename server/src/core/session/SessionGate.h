#pragma once
#include <memory>

#include "DeviceTokens.h"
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
    // Login [version, operator, password] or [version, operator, password,
    // device token] (empty: none yet), or Hello with a password: the
    // arguments and the device token are checked here, on the worker's
    // database, the password on the login pool. Nothing after this touches
    // `conn`: its answer may already be sent.
    void CheckPassword(Connection& conn, sql::Connection& db, const net::Request& req, bool hello);
    // Hello with a session token.
    rtl::Variant Hello(Connection& conn, sql::Connection& db, const rtl::VariantArray& params);
    rtl::Variant Logout(Connection& conn, sql::Connection& db, const rtl::VariantArray& params);
    // Throws CallFailure(Unauthenticated) once the connection's session has
    // ended; forgets the connection's company access once its version moved.
    void Recheck(Connection& conn, sql::Connection& db);
    // Status [version]: the database's schema version (nil when it cannot
    // be read), whether it answers, seconds since Start. Nothing private.
    rtl::Variant Status(sql::Connection& db, const rtl::VariantArray& params) const;

private:
    const RegisteredModule& RequireModule(const std::string& name) const;
    // The login pool's answer for a connection, as the delivery it sends.
    struct Pending {
        std::uint64_t connection = 0;
        std::uint32_t requestId = 0;
        std::string peer, operatorCode;
        const RegisteredModule* hello = nullptr;  // a Hello's module; null for a Login
        bool wantsDevice = false;                 // a Login that takes a device token in its answer
        std::string device;                       // the hash of the live device token it presented
    };
    Delivery Answer(const LoginOutcome& outcome, const Pending& pending);
    // A new device token for a login that asked for one; empty when it could not be made.
    std::string RenewDevice(sql::Connection& db, const OperatorIdentity& who, const std::string& presented);

    const ServerSettings& settings_;
    const DispatchTable& modules_;
    ConnectionTable& conns_;
    SessionStore sessions_;
    DeviceTokens devices_;
    std::unique_ptr<LoginPool> logins_;
    std::int64_t startedMs_ = 0;
};

}  // namespace srv
