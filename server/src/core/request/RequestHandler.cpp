/*
 * Takes one request body through decoding, routing and error mapping. Handle runs Decode, then
 * Route, which passes a connection without an identity on to Unidentified. A refusal travels back
 * as an exception that Handle turns into an error response. A false result means the login pool
 * now owns the answer, and it passes up through Route and Handle unchanged.
 */
#include "core/request/RequestHandler.h"

#include "DatabaseFailureText.h"
#include "Failures.h"
#include "Log.h"
#include "Secret.h"
#include "core/ErrorResponse.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace srv {

using net::ErrorCode;

RequestHandler::RequestHandler(const ServerSettings& settings, const EventLoop& loop, SessionGate& gate,
                               const DispatchTable& modules)
    : settings_(settings), loop_(loop), gate_(gate), modules_(modules), calls_(settings.logCalls) {}

bool RequestHandler::Handle(Connection& conn, const Worker& worker, std::string_view body, net::Response& resp) {
    net::Request req;
    Kind kind = Kind::Other;
    // A handshake carries a password or a token: none of its copies outlives it.
    struct WipeHandshake {
        net::Request& req;
        // A reference, because Decode sets the kind after this guard is built: a copy would stay
        // Other and wipe nothing.
        const Kind& kind;
        ~WipeHandshake() {
            if (kind == Kind::Login || kind == Kind::Hello)
                for (const auto& p : req.params) WipeText(p);
        }
    } wipe{req, kind};
    // Still true, since Decode has filled `resp` with an error to send; such a request gets no
    // line in the call log.
    if (!Decode(conn, body, req, kind, resp)) return true;
    const auto started = calls_.Started();
    // Set before routing, because Route fills only the result; the error paths replace the whole
    // response and pass the id again.
    resp.id = req.id;
    try {
        // From here the pool may already have answered, so `conn` is not touched again and no call
        // line is written.
        if (!Route(conn, worker, kind, req, resp)) return false;
    } catch (const CallFailure& e) {
        // A refusal raised on purpose: its code and text go to the client as they are, with no
        // error logged here.
        resp = ErrorResponse(req.id, e.Code(), e.what());
    } catch (const rtl::EDatabaseError& e) {
        // The engine's text (English, table names) stays in the log.
        LogError("conexão " + conn.peer + ", " + std::string(rtl::CutUtf8(req.method, 64)) + ": " + e.what());
        // Hides the request's `kind` inside this block: this one is the database failure, which
        // picks both the error code and the text.
        const sql::FailureKind kind = FailureKindOf(e);
        resp = ErrorResponse(req.id, IsDatabaseUnavailable(kind) ? ErrorCode::DatabaseUnavailable : ErrorCode::Internal,
                             DatabaseFailureText(kind, std::string(rtl::CutUtf8(req.method, 64))));
    } catch (const std::exception& e) {
        LogError("conexão " + conn.peer + ", " + std::string(rtl::CutUtf8(req.method, 64)) + ": " + e.what());
        resp = ErrorResponse(req.id, ErrorCode::Internal,
                             std::string("Falha interna do servidor de aplicação: ") + e.what());
    }
    // `who` is read after the call, so a Hello that has just succeeded is logged under its
    // operator; a connection still unidentified shows "-".
    calls_.Finished(started, req.method, conn.who ? std::string_view(conn.who->code) : std::string_view("-"), resp);
    return true;
}

// Inlined into Handle: each request goes through both.
[[gnu::always_inline]] inline bool RequestHandler::Decode(Connection& conn, std::string_view body, net::Request& req,
                                                          Kind& kind, net::Response& resp) {
    try {
        net::DecodeRequest(body, settings_.limits, req);
        const std::string_view m = req.method;
        kind = m == net::kPingMethod     ? Kind::Ping
               : m == net::kLoginMethod  ? Kind::Login
               : m == net::kHelloMethod  ? Kind::Hello
               : m == net::kLogoutMethod ? Kind::Logout
               : m == net::kStatusMethod ? Kind::Status
                                         : Kind::Other;
        // Only after decoding, which needs these bytes; the decoded parameters are left to the
        // guard in Handle.
        if (kind == Kind::Login || kind == Kind::Hello) WipeBytes(body);
        return true;
    } catch (const net::EBadText& e) {
        resp = ErrorResponse(e.RequestId(), ErrorCode::BadArguments, e.what());
    } catch (const rtl::EDecodeError& e) {
        LogWarning("conexão " + conn.peer + ": " + e.what());
        // The answer carries id 0 and ends the connection, while a bad text, caught above, keeps
        // its request id and leaves the connection open.
        conn.closeAfterReply = true;
        resp = ErrorResponse(0, ErrorCode::Protocol, e.what());
    }
    return false;
}

[[gnu::always_inline]] inline bool RequestHandler::Route(Connection& conn, const Worker& worker, Kind kind,
                                                         net::Request& req, net::Response& resp) {
    if (loop_.Stopping()) throw CallFailure(ErrorCode::Unavailable, "O servidor de aplicação está sendo encerrado.");
    if (kind == Kind::Status) {
        if (!conn.who) conn.closeAfterReply = true;  // a connection nobody identified asks nothing more
        resp.result = gate_.Status(worker.db, req.params);
        return true;
    }
    if (!conn.who) return Unidentified(conn, worker, kind, req, resp);
    // A connection is identified once. A second handshake gets an error, but the connection stays
    // open under its first identity.
    if (kind == Kind::Login || kind == Kind::Hello || kind == Kind::Logout)
        throw CallFailure(ErrorCode::Protocol, "Esta conexão já está identificada.");
    if (kind == Kind::Ping) {
        resp.result = rtl::Variant(std::move(req.params));
        return true;
    }
    // Placed after Ping, so a ping neither checks the session nor extends it, and before the call,
    // so an ended session never reaches the module.
    gate_.Recheck(conn, worker.db);
    resp.result = modules_.Call(*conn.module, worker.modules, *conn.who, req.method, req.params, &conn.access);
    return true;
}

bool RequestHandler::Unidentified(Connection& conn, const Worker& worker, Kind kind, net::Request& req,
                                  net::Response& resp) {
    switch (kind) {
        case Kind::Login:
            // Set before the password is submitted, because nothing may touch `conn` afterwards.
            conn.closeAfterReply = true;  // a login connection carries nothing else
            gate_.CheckPassword(conn, worker.db, req, false);
            return false;
        case Kind::Hello:
            // Anything else, a wrong number of parameters included, goes to the token Hello, which
            // reports what is wrong with it.
            if (SessionGate::IsPasswordHello(req.params)) {
                gate_.CheckPassword(conn, worker.db, req, true);
                return false;
            }
            resp.result = gate_.Hello(conn, worker.db, req.params);
            return true;
        case Kind::Logout:
            conn.closeAfterReply = true;
            resp.result = gate_.Logout(conn, worker.db, req.params);
            return true;
        default:
            conn.closeAfterReply = true;
            throw CallFailure(ErrorCode::Unauthenticated,
                              "Conexão não identificada: a primeira chamada deve ser Hello (ou Login).");
    }
}

}  // namespace srv
