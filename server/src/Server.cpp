#include "Server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>

#include "Authenticator.h"
#include "Failures.h"
#include "Log.h"
#include "LoginPool.h"
#include "Secret.h"
#include "RenegociacaoModule.h"
#include "net/Frame.h"
#include "net/Protocol.h"
#include "net/Socket.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"
#include "sql/Connection.h"

namespace srv {
namespace {

using net::ErrorCode;
using MsClock = std::chrono::steady_clock;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(MsClock::now().time_since_epoch()).count();
}

std::string PeerName(const sockaddr_storage& addr) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    return "?";
}

net::Response ErrorResponse(std::uint32_t id, ErrorCode code, const std::string& message) {
    net::Response r;
    r.id = id;
    r.error = net::CallError{static_cast<std::int64_t>(code), message};
    return r;
}

void CheckVersion(const rtl::VariantArray& p) {
    if (p[0].GetKind() != rtl::Variant::Kind::Integer || p[0].AsInteger() != net::kProtocolVersion)
        throw CallFailure(ErrorCode::Protocol, "Versão do protocolo não suportada por este servidor (esperada " +
                                                   std::to_string(net::kProtocolVersion) + ").");
}

const std::string& TextParam(const rtl::VariantArray& p, std::size_t i, const char* what, std::size_t max) {
    if (p[i].GetKind() != rtl::Variant::Kind::Text)
        throw CallFailure(ErrorCode::BadArguments, std::string(what) + " deve ser texto.");
    if (p[i].AsText().size() > max)
        throw CallFailure(ErrorCode::BadArguments, std::string(what) + " longo demais.");
    return p[i].AsText();
}

}  // namespace

struct Server::Conn {
    net::Socket socket;
    std::string peer;
    net::FrameBuffer frames;
    std::optional<OperatorIdentity> who;  // set by a successful Hello
    bool closeAfterReply = false;
    std::string out;
    std::atomic<std::int64_t> lastActivityMs{0};
    std::atomic<std::int64_t> partialSinceMs{0};  // 0: no message half received
    explicit Conn(std::size_t maxFrame) : frames(maxFrame) {}
};

struct Server::Worker {
    int index = 0;
    std::thread thread;
    std::unique_ptr<sql::Connection> db;
    std::unique_ptr<Authenticator> auth;
    std::unique_ptr<RenegociacaoModule> module;
};

Server::Server(ServerSettings settings)
    : settings_(std::move(settings)), sessions_(std::chrono::seconds(settings_.sessionTtlS)) {}

Server::~Server() {
    Stop();
    Wait();
    if (epollFd_ >= 0) ::close(epollFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void Server::Start() {
    addrinfo hints{};
    hints.ai_family = 0;  // IPv4 or IPv6, whichever the name gives
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(settings_.port);
    if (int rc = ::getaddrinfo(settings_.listenHost.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw rtl::Exception("Endereço de escuta inválido " + settings_.listenHost + ": " + ::gai_strerror(rc));
    listenFd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listenFd_ < 0 || ::bind(listenFd_, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listenFd_, 512) != 0) {
        const std::string why = std::strerror(errno);
        ::freeaddrinfo(found);
        throw rtl::Exception("Não foi possível escutar em " + settings_.listenHost + ":" + service + ": " + why);
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    const std::string name = PeerName(bound);
    port_ = std::stoi(name.substr(name.rfind(':') + 1));
    boundHost_ = name.substr(0, name.rfind(':'));

    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;  // level-triggered and never read: wakes every worker once set
    ev.data.ptr = &stopTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &ev);

    // Workers open their database connections on their own threads; the
    // server is up only when all of them have.
    std::vector<std::future<void>> ready;
    for (int i = 0; i < settings_.workers; ++i) {
        auto w = std::make_unique<Worker>();
        w->index = i;
        auto promise = std::make_shared<std::promise<void>>();
        ready.push_back(promise->get_future());
        Worker* raw = w.get();
        w->thread = std::thread([this, raw, promise] {
            try {
                raw->db = std::make_unique<sql::Connection>(settings_.database,
                                                            QString("rec-server-%1").arg(raw->index));
                raw->auth = std::make_unique<Authenticator>(*raw->db);
                RenegociacaoModule::Options options;
                options.maxClientCodes = settings_.maxClientCodes;
                options.maxPacketBytes = settings_.limits.maxBinaryBytes;
                raw->module = std::make_unique<RenegociacaoModule>(*raw->db, options);
                promise->set_value();
            } catch (...) {
                promise->set_exception(std::current_exception());
                return;
            }
            WorkerLoop(*raw);
            raw->module.reset();
            raw->auth.reset();
            raw->db.reset();
        });
        workers_.push_back(std::move(w));
    }
    try {
        for (auto& f : ready) f.get();
    } catch (const std::exception& e) {
        Stop();
        Wait();
        throw rtl::Exception(std::string("Não foi possível abrir o banco de dados: ") + e.what());
    }

    LoginThrottle::Settings throttle;
    throttle.delay = std::chrono::milliseconds(settings_.loginDelayMs);
    throttle.maxDelay = std::chrono::milliseconds(settings_.loginDelayMaxMs);
    throttle.freeFailures = settings_.loginFreeFailures;
    throttle.freeFailuresAddress = settings_.loginFreeFailuresAddress;
    throttle.window = std::chrono::seconds(settings_.loginFailureWindowS);
    logins_ = std::make_unique<LoginPool>(settings_.database,
                                          LoginPool::Settings{settings_.loginThreads, settings_.loginQueue}, throttle);
    try {
        logins_->Start();
    } catch (const std::exception& e) {
        Stop();
        Wait();
        throw rtl::Exception(std::string("Não foi possível abrir o banco de dados: ") + e.what());
    }

    epoll_event lev{};
    lev.events = EPOLLIN | EPOLLONESHOT;
    lev.data.ptr = &listenTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &lev);
    housekeeper_ = std::thread([this] { Housekeeping(); });
}

std::string Server::ListenAddress() const { return boundHost_ + ":" + std::to_string(port_); }

void Server::Stop() {
    if (stopping_.exchange(true)) return;
    if (logins_) logins_->Stop();
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
    }
}

void Server::Wait() {
    if (waited_) return;
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
    if (housekeeper_.joinable()) housekeeper_.join();
    if (logins_) logins_->Wait();
    waited_ = true;
    std::lock_guard g(connsMutex_);
    conns_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

std::size_t Server::ConnectionCount() {
    std::lock_guard g(connsMutex_);
    return conns_.size();
}

void Server::WorkerLoop(Worker& worker) {
    auto serve = [&](Conn* conn, unsigned events, bool rearm) {
        Next next = Next::Close;
        try {
            next = Serve(*conn, worker, events);
        } catch (const std::exception& e) {
            LogError("conexão " + conn->peer + ": " + e.what());
        }
        if (next == Next::Parked) return;  // the login pool answers it
        const bool keep = next == Next::Keep;
        if (keep && rearm)
            Arm(*conn);
        else if (!keep)
            CloseConn(conn);
    };
    while (!stopping_) {
        epoll_event ev{};
        const int n = ::epoll_wait(epollFd_, &ev, 1, 1000);
        if (n <= 0 || ev.data.ptr == &stopTag_) continue;
        if (ev.data.ptr == &listenTag_) {
            if (stopping_) continue;
            AcceptPending();
            epoll_event lev{};
            lev.events = EPOLLIN | EPOLLONESHOT;
            lev.data.ptr = &listenTag_;
            ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &lev);
            continue;
        }
        serve(static_cast<Conn*>(ev.data.ptr), ev.events, !stopping_);
    }
    // Requests that had arrived when the stop came are answered (with
    // "shutting down") rather than cut off; their connections are not re-armed.
    for (;;) {
        epoll_event evs[64];
        const int n = ::epoll_wait(epollFd_, evs, 64, 0);
        int served = 0;
        for (int i = 0; i < n; ++i) {
            if (evs[i].data.ptr == &stopTag_ || evs[i].data.ptr == &listenTag_) continue;
            serve(static_cast<Conn*>(evs[i].data.ptr), evs[i].events, false);
            ++served;
        }
        if (served == 0) break;
    }
}

void Server::AcceptPending() {
    for (;;) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) LogError(std::string("accept: ") + std::strerror(errno));
            return;
        }
        net::Socket socket(fd);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto conn = std::make_unique<Conn>(settings_.limits.maxMessageBytes);
        conn->socket = std::move(socket);
        conn->peer = PeerName(addr);
        conn->lastActivityMs = NowMs();
        Conn* raw = conn.get();
        {
            std::lock_guard g(connsMutex_);
            if (conns_.size() >= static_cast<std::size_t>(settings_.maxConnections)) {
                LogWarning("conexão de " + raw->peer + " recusada: limite de conexões atingido");
                continue;
            }
            conns_.emplace(raw, std::move(conn));
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.ptr = raw;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
}

void Server::Arm(Conn& conn) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = &conn;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, conn.socket.Fd(), &ev);
}

void Server::CloseConn(Conn* conn) {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, conn->socket.Fd(), nullptr);
    std::lock_guard g(connsMutex_);
    conns_.erase(conn);
}

Server::Next Server::Serve(Conn& conn, Worker& worker, unsigned events) {
    if (events & EPOLLERR) return Next::Close;
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t want = kChunk;
    const std::size_t declared = conn.frames.DeclaredLength();
    if (declared > 0 && declared <= settings_.limits.maxMessageBytes &&
        declared + net::kFrameHeaderBytes > conn.frames.Buffered() + want)
        want = declared + net::kFrameHeaderBytes - conn.frames.Buffered();
    char* into = conn.frames.Reserve(want);
    const ssize_t n = ::recv(conn.socket.Fd(), into, want, MSG_DONTWAIT);
    if (n == 0) return Next::Close;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Next::Keep : Next::Close;
    conn.frames.Commit(static_cast<std::size_t>(n));
    conn.lastActivityMs = NowMs();

    for (;;) {
        std::string_view body;
        switch (conn.frames.Next(body)) {
            case net::FrameBuffer::Status::Frame: {
                conn.partialSinceMs = 0;
                const std::optional<net::Response> response = Handle(conn, worker, body);
                if (!response) return Next::Parked;  // conn is the login pool's now: not touched again
                if (!Reply(conn, *response) || conn.closeAfterReply) return Next::Close;
                conn.lastActivityMs = NowMs();
                continue;
            }
            case net::FrameBuffer::Status::TooLarge:
                LogWarning("conexão " + conn.peer + ": mensagem de " + std::to_string(conn.frames.DeclaredLength()) +
                           " bytes recusada");
                Reply(conn, ErrorResponse(0, ErrorCode::Protocol,
                                          "Mensagem de " + std::to_string(conn.frames.DeclaredLength()) +
                                              " bytes excede o limite de " +
                                              std::to_string(settings_.limits.maxMessageBytes) + " bytes."));
                return Next::Close;
            case net::FrameBuffer::Status::NeedMore:
                if (conn.frames.Empty())
                    conn.partialSinceMs = 0;
                else if (conn.partialSinceMs == 0)
                    conn.partialSinceMs = NowMs();
                return Next::Keep;
        }
    }
}

bool Server::Reply(Conn& conn, const net::Response& response) {
    net::BeginFrame(conn.out);
    net::AppendResponse(conn.out, response);
    net::FinishFrame(conn.out);
    try {
        net::SendAll(conn.socket.Fd(), conn.out,
                     net::Clock::now() + std::chrono::milliseconds(settings_.writeTimeoutMs));
    } catch (const rtl::ENetError& e) {
        LogWarning("conexão " + conn.peer + ": resposta não entregue: " + e.what());
        return false;
    }
    if (conn.out.capacity() > (1u << 20)) std::string().swap(conn.out);
    return true;
}

std::optional<net::Response> Server::Handle(Conn& conn, Worker& worker, std::string_view body) {
    net::Request req;
    // A handshake carries a password or a token: none of its copies outlives it.
    struct WipeHandshake {
        net::Request& req;
        ~WipeHandshake() {
            if (req.method == net::kLoginMethod || req.method == net::kHelloMethod)
                for (const auto& p : req.params) WipeText(p);
        }
    } wipe{req};
    try {
        req = net::DecodeRequest(body, settings_.limits);
        if (req.method == net::kLoginMethod || req.method == net::kHelloMethod) WipeBytes(body);
    } catch (const net::EBadText& e) {
        return ErrorResponse(e.RequestId(), ErrorCode::BadArguments, e.what());
    } catch (const rtl::EDecodeError& e) {
        LogWarning("conexão " + conn.peer + ": " + e.what());
        conn.closeAfterReply = true;
        return ErrorResponse(0, ErrorCode::Protocol, e.what());
    }
    const auto started = MsClock::now();
    net::Response resp;
    resp.id = req.id;
    try {
        if (stopping_) throw CallFailure(ErrorCode::Unavailable, "O servidor de aplicação está sendo encerrado.");
        if (!conn.who) {
            if (req.method == net::kLoginMethod) {
                conn.closeAfterReply = true;  // a login connection carries nothing else
                CheckPassword(conn, req, false);
                return std::nullopt;
            } else if (req.method == net::kHelloMethod) {
                if (IsPasswordHello(req.params)) {
                    CheckPassword(conn, req, true);
                    return std::nullopt;
                }
                resp.result = Hello(conn, worker, req.params);
            } else {
                conn.closeAfterReply = true;
                throw CallFailure(ErrorCode::Unauthenticated,
                                  "Conexão não identificada: a primeira chamada deve ser Hello (ou Login).");
            }
        } else if (req.method == net::kLoginMethod || req.method == net::kHelloMethod) {
            throw CallFailure(ErrorCode::Protocol, "Esta conexão já está identificada.");
        } else if (req.method == net::kPingMethod) {
            resp.result = rtl::Variant(std::move(req.params));
        } else {
            resp.result = worker.module->Call(*conn.who, req.method, req.params);
        }
    } catch (const CallFailure& e) {
        resp = ErrorResponse(req.id, e.Code(), e.what());
    } catch (const std::exception& e) {
        LogError("conexão " + conn.peer + ", " + std::string(rtl::CutUtf8(req.method, 64)) + ": " + e.what());
        resp = ErrorResponse(req.id, ErrorCode::Internal,
                             std::string("Falha interna do servidor de aplicação: ") + e.what());
    }
    if (settings_.logCalls) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(MsClock::now() - started).count();
        LogInfo("chamada " + std::string(rtl::CutUtf8(req.method, 64)) + " de " + (conn.who ? conn.who->code : std::string("-")) +
                " em " + std::to_string(us) + " us: " + (resp.error ? "erro " + resp.error->message : "ok"));
    }
    return resp;
}

bool Server::IsPasswordHello(const rtl::VariantArray& p) {
    return p.size() == 5 && p[3].GetKind() == rtl::Variant::Kind::Text && p[3].AsText() == net::kCredentialPassword;
}

// Login [version, operator, password] and Hello with a password: the
// arguments are checked here, the password on the login pool, which answers.
// Nothing after the Submit touches `conn`: its answer may already be sent.
void Server::CheckPassword(Conn& conn, const net::Request& req, bool hello) {
    const auto& p = req.params;
    std::string module;
    LoginAttempt attempt;
    if (hello) {
        conn.closeAfterReply = true;  // until the handshake has succeeded
        CheckVersion(p);
        module = TextParam(p, 1, "O módulo", 128);
        attempt.operatorCode = TextParam(p, 2, "O operador", 64);
        attempt.password = Secret(TextParam(p, 4, "A credencial", 1024));
        if (module != RenegociacaoModule::kName)
            throw CallFailure(ErrorCode::UnknownModule, "Módulo desconhecido neste servidor de aplicação: \"" +
                                                            std::string(rtl::CutUtf8(module, 64)) + "\".");
    } else {
        if (p.size() != 3) throw CallFailure(ErrorCode::BadArguments, "Login espera [versão, operador, senha].");
        CheckVersion(p);
        attempt.operatorCode = TextParam(p, 1, "O operador", 64);
        attempt.password = Secret(TextParam(p, 2, "A senha", 1024));
    }
    attempt.address = conn.peer.substr(0, conn.peer.rfind(':'));
    const std::string op = attempt.operatorCode;
    logins_->Submit(std::move(attempt), [this, c = &conn, id = req.id, hello, module, op](LoginOutcome out) {
        net::Response resp;
        resp.id = id;
        const std::string shown = std::string(rtl::CutUtf8(NormalizeOperatorCode(op), 20));
        switch (out.status) {
            case LoginOutcome::Status::Accepted:
                if (hello) {
                    c->who = out.who;
                    c->closeAfterReply = false;
                    resp.result = rtl::VarArrayOf({rtl::Variant(module), rtl::Variant(out.who->name)});
                } else {
                    const std::string token = sessions_.Issue(*out.who);
                    LogInfo("login de " + out.who->code + " a partir de " + c->peer);
                    resp.result = rtl::VarArrayOf({rtl::Variant(token), rtl::Variant(out.who->name),
                                                   rtl::Variant(static_cast<std::int64_t>(sessions_.Ttl().count()))});
                }
                break;
            case LoginOutcome::Status::Refused:
                LogWarning(std::string(hello ? "identificação recusada" : "login recusado") + ": operador \"" + shown +
                           "\" de " + c->peer);
                resp = ErrorResponse(id, ErrorCode::Unauthenticated, "Operador ou senha inválidos.");
                break;
            case LoginOutcome::Status::Busy:
                LogWarning("login de \"" + shown + "\" de " + c->peer + " recusado: tentativas demais à espera");
                resp = ErrorResponse(id, ErrorCode::Unavailable,
                                     "Há tentativas de login demais em andamento; tente novamente em instantes.");
                break;
            case LoginOutcome::Status::Stopped:
                resp = ErrorResponse(id, ErrorCode::Unavailable, "O servidor de aplicação está sendo encerrado.");
                break;
        }
        if (!Reply(*c, resp) || c->closeAfterReply || stopping_)
            CloseConn(c);
        else
            Arm(*c);
    });
}

rtl::Variant Server::Hello(Conn& conn, Worker& worker, const rtl::VariantArray& p) {
    conn.closeAfterReply = true;  // until the handshake has succeeded
    if (p.size() != 5)
        throw CallFailure(ErrorCode::BadArguments, "Hello espera [versão, módulo, operador, tipo, credencial].");
    CheckVersion(p);
    const std::string& module = TextParam(p, 1, "O módulo", 128);
    const std::string& op = TextParam(p, 2, "O operador", 64);
    const std::string& kind = TextParam(p, 3, "O tipo de credencial", 16);
    const std::string& secret = TextParam(p, 4, "A credencial", 1024);
    if (module != RenegociacaoModule::kName)
        throw CallFailure(ErrorCode::UnknownModule,
                          "Módulo desconhecido neste servidor de aplicação: \"" + std::string(rtl::CutUtf8(module, 64)) + "\".");
    std::optional<OperatorIdentity> who;
    if (kind == net::kCredentialToken) {
        const std::string code = NormalizeOperatorCode(op);
        who = sessions_.Validate(code, secret);
        if (who && !worker.auth->ActiveOperator(code)) who.reset();
        if (!who) {
            LogWarning("sessão recusada para \"" + std::string(rtl::CutUtf8(code, 20)) + "\" de " + conn.peer);
            throw CallFailure(ErrorCode::Unauthenticated, "Sessão inválida ou expirada: entre no sistema novamente.");
        }
    } else {
        throw CallFailure(ErrorCode::BadArguments, "Tipo de credencial desconhecido.");
    }
    conn.who = who;
    conn.closeAfterReply = false;
    return rtl::VarArrayOf({rtl::Variant(module), rtl::Variant(who->name)});
}

void Server::Housekeeping() {
    std::mutex m;
    std::unique_lock lock(m);
    std::condition_variable cv;
    while (!stopping_) {
        cv.wait_for(lock, std::chrono::milliseconds(200));
        const std::int64_t now = NowMs();
        std::lock_guard g(connsMutex_);
        for (auto& [raw, conn] : conns_) {
            const std::int64_t partial = conn->partialSinceMs;
            if (partial && now - partial > settings_.readTimeoutMs) {
                LogWarning("conexão " + conn->peer + ": mensagem incompleta após " +
                           std::to_string(settings_.readTimeoutMs) + " ms; conexão encerrada");
                conn->partialSinceMs = 0;
                ::shutdown(conn->socket.Fd(), SHUT_RDWR);
            } else if (settings_.idleTimeoutS > 0 && now - conn->lastActivityMs > settings_.idleTimeoutS * 1000LL) {
                LogInfo("conexão " + conn->peer + " ociosa encerrada");
                conn->lastActivityMs = now;
                ::shutdown(conn->socket.Fd(), SHUT_RDWR);
            }
        }
    }
}

}  // namespace srv
