/*
 * Settles who a connection is and keeps checking that its session still stands. A Hello with a
 * token is decided on the calling worker. A password is queued by CheckPassword, and the pool's
 * callback runs Answer and hands the resulting Delivery to the connection table. A Login's answer
 * carries a token from the session store, which a later Hello presents, Recheck validates again
 * and Logout revokes. Start has to come before any password check, since it creates the pool.
 */
#include "core/session/SessionGate.h"

#include "Authenticator.h"
#include "DatabaseFailureText.h"
#include "Failures.h"
#include "Log.h"
#include "SchemaVersion.h"
#include "Secret.h"
#include "core/ErrorResponse.h"
#include "core/NowMs.h"
#include "net/Protocol.h"
#include "rtl/Utf8.h"
#include "sql/Connection.h"

namespace srv {
namespace {

using net::ErrorCode;

// A login the database kept from being checked or recorded: never a wrong
// password.
net::Response DatabaseFailure(std::uint32_t requestId, sql::FailureKind kind) {
    // The text is built with the Login method's name for a password Hello too, as both fail
    // through here.
    return ErrorResponse(requestId, IsDatabaseUnavailable(kind) ? ErrorCode::DatabaseUnavailable : ErrorCode::Internal,
                         DatabaseFailureText(kind, net::kLoginMethod));
}

void CheckVersion(const rtl::VariantArray& p) {
    // The caller must have checked the parameter count, as `p[0]` is read at once. The kind is
    // tested first, so the value is read as an integer only when it is one.
    if (p[0].GetKind() != rtl::Variant::Kind::Integer || p[0].AsInteger() != net::kProtocolVersion)
        throw CallFailure(ErrorCode::Protocol, "Versão do protocolo não suportada por este servidor (esperada " +
                                                   std::to_string(net::kProtocolVersion) + ").");
}

// Returns a reference into the parameters, valid only while they live, and relies on the caller
// having checked the count. The limit is in bytes and inclusive: with a `max` of 64, a text of 64
// bytes passes and one of 65 is refused; an accented letter in UTF-8 takes two of them or more.
const std::string& TextParam(const rtl::VariantArray& p, std::size_t i, const char* what, std::size_t max) {
    if (p[i].GetKind() != rtl::Variant::Kind::Text)
        throw CallFailure(ErrorCode::BadArguments, std::string(what) + " deve ser texto.");
    if (p[i].AsText().size() > max) throw CallFailure(ErrorCode::BadArguments, std::string(what) + " longo demais.");
    return p[i].AsText();
}

}  // namespace

// Builds the stores only; the login pool waits for Start. The long long factor keeps the product
// of days and seconds in 64 bits: 30 days give 2592000 seconds.
SessionGate::SessionGate(const ServerSettings& settings, const DispatchTable& modules, ConnectionTable& conns)
    : settings_(settings),
      modules_(modules),
      conns_(conns),
      sessions_(std::chrono::seconds(settings.sessionTtlS), std::chrono::seconds(settings.sessionTouchS)),
      devices_(std::chrono::seconds(settings.loginDeviceDays * 86400LL)) {}

SessionGate::~SessionGate() = default;

void SessionGate::Start() {
    LoginThrottle::Settings throttle;
    throttle.delay = std::chrono::milliseconds(settings_.loginDelayMs);
    throttle.maxDelay = std::chrono::milliseconds(settings_.loginDelayMaxMs);
    throttle.freeFailures = settings_.loginFreeFailures;
    throttle.freeFailuresAddress = settings_.loginFreeFailuresAddress;
    throttle.window = std::chrono::seconds(settings_.loginFailureWindowS);
    throttle.operatorBudget = settings_.loginOperatorBudget;
    logins_ = std::make_unique<LoginPool>(settings_.database,
                                          LoginPool::Settings{settings_.loginThreads, settings_.loginQueue}, throttle);
    logins_->Start();
    // Taken once the pool has started; Status counts its seconds from here.
    startedMs_ = NowMs();
}

void SessionGate::Stop() {
    // Without a Start there is no pool, and both this and Wait do nothing.
    if (logins_) logins_->Stop();
}

void SessionGate::Wait() {
    if (logins_) logins_->Wait();
}

bool SessionGate::IsPasswordHello(const rtl::VariantArray& p) {
    // The size comes first, so `p[3]` exists when it is read. This only chooses the path; the
    // version and the other parameters are checked in CheckPassword.
    return p.size() == 5 && p[3].GetKind() == rtl::Variant::Kind::Text && p[3].AsText() == net::kCredentialPassword;
}

// Connections and pending logins keep the address of what this returns, so a registered module
// must stay in place while they live.
const RegisteredModule& SessionGate::RequireModule(const std::string& name) const {
    const RegisteredModule* module = modules_.Find(name);
    if (!module)
        throw CallFailure(ErrorCode::UnknownModule, "Módulo desconhecido neste servidor de aplicação: \"" +
                                                        std::string(rtl::CutUtf8(name, 64)) + "\".");
    return *module;
}

// Bad arguments throw here on the worker, before anything is queued; after Submit the outcome
// comes through Answer. What the pool needs goes into `attempt` and `pending`, because Handle
// wipes the request's parameters as soon as this returns.
void SessionGate::CheckPassword(Connection& conn, sql::Connection& db, const net::Request& req, bool hello) {
    const auto& p = req.params;
    Pending pending;
    LoginAttempt attempt;
    std::string device;
    if (hello) {
        conn.closeAfterReply = true;  // until the handshake has succeeded
        CheckVersion(p);
        const std::string& name = TextParam(p, 1, "O módulo", 128);
        attempt.operatorCode = TextParam(p, 2, "O operador", 64);
        attempt.password = Secret(TextParam(p, 4, "A credencial", 1024));
        // An unknown module is refused here, before a password check is spent on it.
        pending.hello = &RequireModule(name);
    } else {
        if (p.size() != 3 && p.size() != 4)
            throw CallFailure(ErrorCode::BadArguments,
                              "Login espera [versão, operador, senha] ou [versão, operador, senha, dispositivo].");
        CheckVersion(p);
        attempt.operatorCode = TextParam(p, 1, "O operador", 64);
        attempt.password = Secret(TextParam(p, 2, "A senha", 1024));
        // The fourth parameter asks for a device token by being there, even when it is empty: an
        // empty one only skips the lookup below.
        pending.wantsDevice = p.size() == 4;
        if (pending.wantsDevice) device = TextParam(p, 3, "O token do dispositivo", 128);
    }
    attempt.address = conn.address;
    const std::string code = NormalizeOperatorCode(attempt.operatorCode);
    // The recognised token goes two ways: with the attempt to the pool, and in `pending` so that
    // RenewDevice can present it after the login.
    if (!device.empty()) attempt.device = pending.device = devices_.Recognise(db, code, device);
    // Shared by the connection and the attempt, so the flag stays valid whichever of them goes
    // first. Each check gets a new one.
    conn.loginGone = std::make_shared<std::atomic<bool>>(false);
    attempt.gone = conn.loginGone;
    // The id rather than a reference, since the connection may have closed before the answer
    // comes.
    pending.connection = conn.id;
    pending.requestId = req.id;
    pending.peer = conn.peer;
    pending.operatorCode = attempt.operatorCode;
    // Answered through a delivery: the connection may be gone by then, and
    // only the worker that serves it touches its state.
    logins_->Submit(std::move(attempt), [this, pending = std::move(pending)](LoginOutcome out) {
        conns_.Deliver(Answer(out, pending));
    });
}

std::string SessionGate::RenewDevice(sql::Connection& db, const OperatorIdentity& who, const std::string& presented) {
    try {
        return devices_.Renew(db, who, presented);
    } catch (const std::exception& e) {
        // The login stands; the desktop keeps the token it has (still live, nothing was committed).
        LogError("login de " + who.code + ": token de dispositivo não renovado: " + e.what());
        // The empty text still fills the fourth place of the Login answer, so its shape does not
        // depend on the renewal.
        return {};
    }
}

// Builds the reply from the outcome and `pending` alone and never reaches for the Connection.
Delivery SessionGate::Answer(const LoginOutcome& out, const Pending& pending) {
    Delivery d;
    d.connection = pending.connection;
    d.response.id = pending.requestId;
    const RegisteredModule* hello = pending.hello;
    switch (out.status) {
        case LoginOutcome::Status::Accepted:
            // A password Hello issues no session token: the delivery carries the operator and the
            // module instead.
            if (hello) {
                d.identified = out.who;
                d.module = hello;
                d.response.result = rtl::VarArrayOf({rtl::Variant(hello->Name()), rtl::Variant(out.who->name)});
                break;
            }
            try {
                // On the pool thread's own connection, where the password was checked.
                const std::string token = sessions_.Issue(*out.db, *out.who);
                LogInfo("login de " + out.who->code + " a partir de " + pending.peer);
                rtl::VariantArray result{rtl::Variant(token), rtl::Variant(out.who->name),
                                         rtl::Variant(static_cast<std::int64_t>(sessions_.Ttl().count()))};
                // Three parameters are answered with [token, name, lifetime in seconds], four with
                // the device token added. RenewDevice catches its own failures, so they cannot
                // reach the handler below and turn an issued session into an error.
                if (pending.wantsDevice) result.emplace_back(RenewDevice(*out.db, *out.who, pending.device));
                d.response.result = rtl::VarArrayOf(std::move(result));
            } catch (const std::exception& e) {
                LogError("login de " + out.who->code + ": sessão não registrada: " + e.what());
                // Every standard exception ends as a response, because one that left Answer would
                // skip Deliver and the client would wait for nothing. A database error keeps its
                // own kind; another counts as Other.
                const auto* failure = dynamic_cast<const rtl::EDatabaseError*>(&e);
                d.response =
                    DatabaseFailure(pending.requestId, failure ? FailureKindOf(*failure) : sql::FailureKind::Other);
            }
            break;
        case LoginOutcome::Status::Unchecked:
            d.response = DatabaseFailure(pending.requestId, out.failure);
            break;
        case LoginOutcome::Status::Refused:
            // The operator code is whatever the client typed, up to 64 bytes, so it is normalised
            // and cut before it enters the log.
            LogWarning(std::string(hello ? "identificação recusada" : "login recusado") + ": operador \"" +
                       std::string(rtl::CutUtf8(NormalizeOperatorCode(pending.operatorCode), 20)) + "\" de " +
                       pending.peer);
            // One text for operator and password alike, so the answer does not tell which was
            // wrong.
            d.response = ErrorResponse(pending.requestId, ErrorCode::Unauthenticated, "Operador ou senha inválidos.");
            break;
        // Shares its error code with Throttled below; only the text tells too many logins under
        // way from too many failures.
        case LoginOutcome::Status::Busy:
            d.response = ErrorResponse(pending.requestId, ErrorCode::Throttled,
                                       "Há tentativas de login demais em andamento; tente novamente em instantes.");
            break;
        case LoginOutcome::Status::Throttled:
            d.response = ErrorResponse(pending.requestId, ErrorCode::Throttled,
                                       "Tentativas de login erradas demais para este operador: tente novamente mais "
                                       "tarde, ou entre a partir de uma máquina em que ele já entrou.");
            break;
        case LoginOutcome::Status::Stopped:
            d.response = ErrorResponse(pending.requestId, ErrorCode::Unavailable,
                                       "O servidor de aplicação está sendo encerrado.");
            break;
    }
    return d;
}

rtl::Variant SessionGate::Hello(Connection& conn, sql::Connection& db, const rtl::VariantArray& p) {
    conn.closeAfterReply = true;  // until the handshake has succeeded
    if (p.size() != 5)
        throw CallFailure(ErrorCode::BadArguments, "Hello espera [versão, módulo, operador, tipo, credencial].");
    CheckVersion(p);
    const std::string& name = TextParam(p, 1, "O módulo", 128);
    const std::string& op = TextParam(p, 2, "O operador", 64);
    const std::string& kind = TextParam(p, 3, "O tipo de credencial", 16);
    const std::string& secret = TextParam(p, 4, "A credencial", 1024);
    const RegisteredModule& module = RequireModule(name);
    // Unidentified has already sent the password kind to CheckPassword, so a token is the one kind
    // left to accept.
    if (kind != net::kCredentialToken) throw CallFailure(ErrorCode::BadArguments, "Tipo de credencial desconhecido.");
    const std::string code = NormalizeOperatorCode(op);
    // Hashed once: the connection keeps the hash for its rechecks.
    std::string hash = secret.size() == 64 ? SessionStore::Hash(secret) : std::string();
    std::optional<OperatorIdentity> who;
    // A secret that is not 64 bytes long left the hash empty: it costs no database query and gets
    // the same refusal as an unknown session.
    if (!hash.empty()) who = sessions_.ValidateHash(db, code, hash);
    if (!who) {
        LogWarning("sessão recusada para \"" + std::string(rtl::CutUtf8(code, 20)) + "\" de " + conn.peer);
        throw CallFailure(ErrorCode::Unauthenticated, "Sessão inválida ou expirada: entre no sistema novamente.");
    }
    // The connection changes only now that every check has passed, so a throw above leaves it
    // unidentified and due to close.
    conn.who = who;
    conn.module = &module;
    conn.sessionHash = std::move(hash);
    conn.sessionCheckedMs = NowMs();
    conn.closeAfterReply = false;
    // Comes after the fields are set, so the table is told of a connection that is already
    // complete.
    conns_.Identified(conn);
    return rtl::VarArrayOf({rtl::Variant(name), rtl::Variant(who->name)});
}

rtl::Variant SessionGate::Logout(Connection& conn, sql::Connection& db, const rtl::VariantArray& p) {
    if (p.size() != 3) throw CallFailure(ErrorCode::BadArguments, "Logout espera [versão, operador, sessão].");
    CheckVersion(p);
    // Used for the log line alone; the token by itself picks the session to end.
    const std::string code = NormalizeOperatorCode(TextParam(p, 1, "O operador", 64));
    const std::string& token = TextParam(p, 2, "A sessão", 1024);
    // The token is the proof: ending an unknown session answers the same.
    if (token.size() == 64 && sessions_.Revoke(db, token)) LogInfo("logout de " + code + " a partir de " + conn.peer);
    return rtl::Variant();
}

rtl::Variant SessionGate::Status(sql::Connection& db, const rtl::VariantArray& p) const {
    if (p.size() != 1) throw CallFailure(ErrorCode::BadArguments, "Status espera [versão].");
    CheckVersion(p);
    rtl::Variant schema;
    bool answers = true;
    // A failing database is part of the answer, as [nil, false, seconds], and not an error. Other
    // exceptions pass on to Handle.
    try {
        schema = rtl::Variant(static_cast<std::int64_t>(dbschema::DatabaseVersion(db)));
    } catch (const rtl::EDatabaseError&) {
        // Said in the answer; the calls that fail log why.
        answers = false;
    }
    // Whole seconds, rounded down: 12999 ms after Start gives 12.
    return rtl::VarArrayOf({schema, rtl::Variant(answers), rtl::Variant((NowMs() - startedMs_) / 1000)});
}

// With sessionRecheckS at 30, a check made at 100000 ms serves calls up to 129999 ms, and a call
// at 130000 ms asks the store again. A connection with an empty hash has no session to validate
// and returns at once.
void SessionGate::Recheck(Connection& conn, sql::Connection& db) {
    // A session revoked elsewhere (logout, block, new password, expiry) stops
    // serving this connection within the recheck interval; each recheck also
    // slides the expiry, as a use of the session, and drops the company
    // access kept under an older version.
    if (conn.sessionHash.empty() || NowMs() - conn.sessionCheckedMs < settings_.sessionRecheckS * 1000LL) return;
    if (!sessions_.ValidateHash(db, conn.who->code, conn.sessionHash)) {
        LogWarning("sessão de \"" + conn.who->code + "\" encerrada; conexão " + conn.peer + " recusada");
        // The throw below becomes the error response in Handle, and the connection closes once
        // that is sent.
        conn.closeAfterReply = true;
        throw CallFailure(ErrorCode::Unauthenticated, "Sessão inválida ou expirada: entre no sistema novamente.");
    }
    conn.access.Recheck(db);
    // Stamped last: if either check throws, the old time stays and the next call checks again.
    conn.sessionCheckedMs = NowMs();
}

}  // namespace srv
