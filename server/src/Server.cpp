#include "Server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>

#include "Authenticator.h"
#include "DatabaseFailureText.h"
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
#include "SchemaVersion.h"
#include "sql/Connection.h"

namespace srv {
namespace {

using net::ErrorCode;
using MsClock = std::chrono::steady_clock;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(MsClock::now().time_since_epoch()).count();
}

constexpr std::int64_t kLogIntervalMs = 10'000;     // a repeated warning is logged once per this
constexpr std::int64_t kAcceptBackoffMs = 100;      // the listener rests this long after an accept error
constexpr std::int64_t kHousekeepingMs = 100;
constexpr std::size_t kKeepOutputBytes = 256 * 1024;  // an answer queue's storage kept once emptied
constexpr std::uint32_t kConnEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

// The host part of "HOST:PORT" or "[HOST]:PORT".
std::string AddressOf(const std::string& peer) {
    const auto colon = peer.rfind(':');
    return colon == std::string::npos ? peer : peer.substr(0, colon);
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

bool IsLoopback(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr.s_addr) >> 24) == 127;
    if (addr.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    return false;
}

// Wakes a worker out of its wait so that it moves past its epoch. Only ever
// unblocked inside that wait, so it interrupts nothing else.
int WakeSignal() { return SIGRTMIN + 4; }

void InstallWakeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action{};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(WakeSignal(), &action, nullptr);
    });
}

constexpr unsigned char kTlsHandshakeRecord = 0x16;  // first byte of every TLS ClientHello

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
    std::uint64_t id = 0;
    enum class Wire { Unknown, Plain, Tls } wire = Wire::Unknown;  // told by the first byte
    std::unique_ptr<TlsServerSession> tls;
    net::Socket socket;
    std::string peer;
    std::string address;  // the peer without its port: what per-address limits count
    net::FrameBuffer frames;
    std::optional<OperatorIdentity> who;  // set by a successful Hello
    std::string sessionHash;              // the session a token Hello presented
    std::int64_t sessionCheckedMs = 0;    // when that session was last found live
    bool closeAfterReply = false;
    bool awaiting = false;  // a request's answer comes through Deliver
    std::string out;        // framed answers; bytes [outSent, size) not yet taken by the client
    rtl::Bytes outTail;     // the last answer's packet, sent after `out` as it is (counted in outSent)
    std::size_t outSent = 0;
    bool inSet = true;           // in the shared epoll set; out while a worker waits on it alone
    bool watchingOutput = true;  // EPOLLOUT is in its events; once off, back only when a write falls short
    // Events not yet served. Whoever raises it from 0 serves the connection
    // until it falls back to 0; a closed connection keeps it above 0 forever.
    std::atomic<int> work{0};
    std::mutex deliveredMutex;
    std::vector<Delivery> delivered;
    std::atomic<bool> hasDeliveries{false};  // set with the mutex held; spares the lock on every call
    // Read by the housekeeper.
    std::atomic<std::int64_t> acceptedMs{0};
    std::atomic<std::int64_t> lastActivityMs{0};
    std::atomic<std::int64_t> partialSinceMs{0};     // 0: no message half received
    std::atomic<std::int64_t> outPendingSinceMs{0};  // 0: every answer taken
    // Guarded by connsMutex_.
    std::list<Conn*>::iterator unidentifiedAt;
    bool listedUnidentified = false;
    explicit Conn(std::size_t maxFrame) : frames(maxFrame) {}
    std::size_t Pending() const { return out.size() + outTail.Size() - outSent; }
};

struct Server::Worker {
    int index = 0;
    std::thread thread;
    std::unique_ptr<sql::Connection> db;
    std::unique_ptr<Authenticator> auth;
    std::unique_ptr<RenegociacaoModule> module;
    // Advanced after every batch of events: a connection closed at epoch E
    // is freed once every worker is past E, so no event still in a worker's
    // hands points at freed memory.
    std::atomic<std::uint64_t> epoch{0};
    std::atomic<bool> waiting{false};  // in epoll_pwait, where WakeSignal gets through
    std::atomic<bool> done{false};
};

Server::Server(ServerSettings settings)
    : settings_(std::move(settings)),
      sessions_(std::chrono::seconds(settings_.sessionTtlS)),
      maxConnections_(settings_.maxConnections) {}

Server::~Server() {
    Stop();
    Wait();
    for (int fd : {epollFd_, stopFd_, deliverFd_, spareFd_})
        if (fd >= 0) ::close(fd);
}

void Server::Start() {
    // As many descriptors as the hard limit allows; the connection limit is
    // fitted under it once the workers' databases are open.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? (1u << 20) : files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    if (!settings_.tlsCertificateFile.empty())
        tls_ = std::make_unique<TlsServerContext>(settings_.tlsCertificateFile, settings_.tlsKeyFile);

    addrinfo hints{};
    hints.ai_family = 0;  // IPv4 or IPv6, whichever the name gives
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(settings_.port);
    if (int rc = ::getaddrinfo(settings_.listenHost.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw rtl::Exception("Endereço de escuta inválido " + settings_.listenHost + ": " + ::gai_strerror(rc));
    // Passwords and tokens cross this link: beyond loopback only encrypted,
    // unless plain TCP is asked for in so many words.
    sockaddr_storage wanted{};
    std::memcpy(&wanted, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof wanted));
    if (!tls_ && !settings_.allowPlain && !IsLoopback(wanted)) {
        ::freeaddrinfo(found);
        throw rtl::Exception("Recusado escutar em " + settings_.listenHost + ":" + service +
                             " sem TLS: informe --tls-cert e --tls-key, ou --allow-plain 1 para aceitar TCP sem "
                             "criptografia fora do loopback.");
    }
    listenFd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listenFd_, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listenFd_, 512) != 0) {
        const std::string why = std::strerror(errno);
        ::freeaddrinfo(found);
        throw rtl::Exception("Não foi possível escutar em " + settings_.listenHost + ":" + service + ": " + why);
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len) != 0)
        throw rtl::Exception(std::string("Endereço de escuta desconhecido: ") + std::strerror(errno));
    const std::string name = PeerName(bound);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    boundHost_ = name.substr(0, name.rfind(':'));

    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;  // level-triggered and never read: wakes every worker once set
    ev.data.ptr = &stopTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &ev);
    deliverFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ev.events = EPOLLIN | EPOLLET;
    ev.data.ptr = &deliverTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, deliverFd_, &ev);

    InstallWakeSignal();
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
            sigset_t wake;
            sigemptyset(&wake);
            sigaddset(&wake, WakeSignal());
            pthread_sigmask(SIG_BLOCK, &wake, nullptr);
            try {
                raw->db = std::make_unique<sql::Connection>(settings_.database,
                                                            QString("rec-server-%1").arg(raw->index));
                if (raw->index == 0) dbschema::RequireCurrentSchema(*raw->db);  // one database, one look
                raw->auth = std::make_unique<Authenticator>(*raw->db);
                RenegociacaoModule::Options options;
                options.maxClientCodes = settings_.maxClientCodes;
                options.maxPacketBytes = settings_.limits.maxBinaryBytes;
                raw->module = std::make_unique<RenegociacaoModule>(*raw->db, options);
                promise->set_value();
            } catch (...) {
                raw->done = true;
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

    FitDescriptorLimit();

    ArmListener();
    housekeeper_ = std::thread([this] { Housekeeping(); });
}

void Server::FitDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return;
    // What is open now (databases, log, epoll), room for the files a database
    // opens while it works (journals), and a margin for connections being shed.
    const long reserve = OpenDescriptors() + 4L * settings_.workers + 32;
    const long fits = std::max(8L, static_cast<long>(files.rlim_cur) - reserve);
    if (maxConnections_ > fits) {
        LogWarning("limite de " + std::to_string(files.rlim_cur) + " descritores de arquivo: conexões limitadas a " +
                   std::to_string(fits) + " (pedidas " + std::to_string(maxConnections_) + ")");
        maxConnections_ = static_cast<int>(fits);
    }
}

std::string Server::ListenAddress() const { return boundHost_ + ":" + std::to_string(port_); }

void Server::Stop() {
    if (stopping_.exchange(true)) return;
    {
        std::lock_guard wake(housekeepingMutex_);  // the housekeeper is waiting or will see stopping_
    }
    housekeepingWake_.notify_all();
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
    unidentified_.clear();
    byId_.clear();
    conns_.clear();
    retired_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

std::size_t Server::ConnectionCount() {
    std::lock_guard g(connsMutex_);
    return conns_.size();
}

std::size_t Server::RetiredCount() {
    std::lock_guard g(connsMutex_);
    return retired_.size();
}

void Server::LogThrottled(const std::string& key, const std::string& line) {
    const std::int64_t now = NowMs();
    std::lock_guard g(logMutex_);
    auto& [last, suppressed] = throttled_[key];
    if (last != 0 && now - last < kLogIntervalMs) {
        ++suppressed;
        return;
    }
    LogWarning(suppressed ? line + " (mais " + std::to_string(suppressed) + " ocorrências omitidas)" : line);
    last = now;
    suppressed = 0;
}

void Server::ArmListener() {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.ptr = &listenTag_;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev) != 0 && errno == ENOENT)
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
}

void Server::WorkerLoop(Worker& worker) {
    auto dispatch = [&](const epoll_event& ev, bool mayLinger) {
        if (ev.data.ptr == &stopTag_) return false;
        if (ev.data.ptr == &listenTag_) {
            if (!stopping_) AcceptPending();
            return false;
        }
        if (ev.data.ptr == &deliverTag_) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(deliverFd_, &count, sizeof count);
            std::vector<Delivery> answers;
            std::vector<Conn*> targets;
            {
                std::lock_guard g(connsMutex_);
                answers.swap(delivered_);
                for (Delivery& d : answers) {
                    auto it = byId_.find(d.connection);
                    if (it == byId_.end()) continue;  // closed meanwhile
                    std::lock_guard l(it->second->deliveredMutex);
                    it->second->delivered.push_back(std::move(d));
                    it->second->hasDeliveries.store(true, std::memory_order_release);
                    targets.push_back(it->second);
                }
            }
            // Still safe to touch: this worker's epoch has not moved on.
            for (Conn* c : targets) OnConnEvent(c, worker, false);
            return false;
        }
        OnConnEvent(static_cast<Conn*>(ev.data.ptr), worker, mayLinger);
        return true;
    };
    // The wait has no time-out (a timer armed and cancelled on every call
    // costs more than the call's own work): an idle worker that holds back
    // freeing a closed connection is woken by the housekeeper instead.
    sigset_t waitMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, WakeSignal());
    // A connection may keep this worker past its answers only when the
    // worker had nothing else to do. Alone, it learns that from a first look
    // without waiting: it found no event, so it had to wait for this one;
    // under load the first look finds one, and the worker goes on from event
    // to event as without the linger. With others, MayLinger asks that every
    // other worker be idle, which says as much without the extra call.
    const bool lingers = settings_.lingerMs > 0;
    const bool looksFirst = lingers && settings_.workers == 1;
    while (!stopping_) {
        epoll_event ev{};
        int n = looksFirst ? ::epoll_wait(epollFd_, &ev, 1, 0) : 0;
        const bool idle = n <= 0;
        if (idle) {
            worker.waiting.store(true, std::memory_order_release);
            n = ::epoll_pwait(epollFd_, &ev, 1, -1, &waitMask);
            worker.waiting.store(false, std::memory_order_release);
        }
        if (n == 1) dispatch(ev, lingers && idle);
        worker.epoch.fetch_add(1, std::memory_order_acq_rel);
    }
    // Requests that had arrived when the stop came are answered (with
    // "shutting down") rather than cut off.
    for (;;) {
        epoll_event evs[64];
        const int n = ::epoll_wait(epollFd_, evs, 64, 0);
        int served = 0;
        for (int i = 0; i < n; ++i) served += dispatch(evs[i], false) ? 1 : 0;
        worker.epoch.fetch_add(1, std::memory_order_acq_rel);
        if (served == 0) break;
    }
    worker.done = true;
}

void Server::OnConnEvent(Conn* conn, Worker& worker, bool mayLinger) {
    if (conn->work.fetch_add(1, std::memory_order_acq_rel) != 0) return;  // its server sees this event
    int seen = 1;
    for (;;) {
        bool keep = false;
        try {
            keep = Serve(*conn, worker, mayLinger);
        } catch (const std::exception& e) {
            LogError("conexão " + conn->peer + ": " + e.what());
        }
        if (!keep) {
            CloseConn(conn);
            return;
        }
        const int before = conn->work.fetch_sub(seen, std::memory_order_acq_rel);
        if (before == seen) return;
        seen = before - seen;  // events that came while it was being served
    }
}

void Server::Deliver(std::uint64_t connectionId, net::Response response, std::optional<OperatorIdentity> identified) {
    {
        std::lock_guard g(connsMutex_);
        delivered_.push_back(Delivery{connectionId, std::move(response), std::move(identified)});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(deliverFd_, &one, sizeof one);
}

void Server::AcceptPending() {
    // A bounded batch, then the listener is re-armed for whichever worker is free.
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        // Every read and write but the linger's passes MSG_DONTWAIT; the
        // linger needs a blocking socket to wait with its time-out.
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len,
                                 settings_.lingerMs > 0 ? SOCK_CLOEXEC : SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            AcceptOne(fd, addr);
            continue;
        }
        const int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) break;
        if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
        if ((err == EMFILE || err == ENFILE) && spareFd_ >= 0) {
            // Out of descriptors: the spare one turns the waiting client
            // away with a close instead of leaving it in the backlog.
            ::close(spareFd_);
            const int turned = ::accept(listenFd_, nullptr, nullptr);
            if (turned >= 0) ::close(turned);
            spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        std::lock_guard g(connsMutex_);
        if (err == EMFILE || err == ENFILE) {
            // Fewer descriptors than the limit assumed (lowered from outside,
            // or taken by the databases): fit the limit to what is open and
            // free a few from connections that have not identified themselves.
            const int fits = std::max(8, static_cast<int>(conns_.size()) - 8);
            if (fits < maxConnections_) maxConnections_ = fits;
            for (int shed = 0; shed < 8 && !unidentified_.empty(); ++shed) {
                Conn* victim = unidentified_.front();
                unidentified_.pop_front();
                victim->listedUnidentified = false;
                ::shutdown(victim->socket.Fd(), SHUT_RDWR);
            }
        }
        LogThrottled("accept", std::string("accept: ") + std::strerror(err) + "; novas conexões aguardam " +
                                   std::to_string(kAcceptBackoffMs) + " ms (limite de conexões: " +
                                   std::to_string(maxConnections_) + ")");
        acceptPausedUntilMs_ = NowMs() + kAcceptBackoffMs;  // the housekeeper re-arms the listener
        return;
    }
    ArmListener();
}

bool Server::AcceptOne(int fd, const sockaddr_storage& addr) {
    net::Socket socket(fd);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (settings_.lingerMs > 0) {
        const timeval linger{settings_.lingerMs / 1000, (settings_.lingerMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger);
    }
    auto conn = std::make_unique<Conn>(settings_.maxHandshakeBytes);
    conn->socket = std::move(socket);
    conn->peer = PeerName(addr);
    conn->address = AddressOf(conn->peer);
    conn->acceptedMs = conn->lastActivityMs = NowMs();
    Conn* raw = conn.get();
    {
        std::lock_guard g(connsMutex_);
        int& fromThere = perAddress_[raw->address];
        if (fromThere >= settings_.maxConnectionsPerAddress) {
            LogThrottled("address " + raw->address, "conexão de " + raw->peer + " recusada: limite de " +
                                                        std::to_string(settings_.maxConnectionsPerAddress) +
                                                        " conexões por endereço atingido");
            return false;
        }
        if (conns_.size() >= static_cast<std::size_t>(maxConnections_)) {
            // A connection that has not identified itself makes room, the
            // oldest first; identified clients are never pushed out.
            if (unidentified_.empty()) {
                LogThrottled("limit", "conexão de " + raw->peer + " recusada: limite de " +
                                          std::to_string(maxConnections_) + " conexões atingido");
                return false;
            }
            Conn* victim = unidentified_.front();
            unidentified_.pop_front();
            victim->listedUnidentified = false;
            ::shutdown(victim->socket.Fd(), SHUT_RDWR);
            LogThrottled("shed", "limite de " + std::to_string(maxConnections_) +
                                     " conexões atingido: conexão não identificada de " + victim->peer +
                                     " encerrada para atender outra");
        }
        ++fromThere;
        raw->id = nextId_++;
        conns_.emplace(raw, std::move(conn));
        openConnections_.store(conns_.size(), std::memory_order_relaxed);
        byId_.emplace(raw->id, raw);
        raw->unidentifiedAt = unidentified_.insert(unidentified_.end(), raw);
        raw->listedUnidentified = true;
    }
    epoll_event ev{};
    ev.events = kConnEvents;
    ev.data.ptr = raw;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    return true;
}

void Server::WatchConn(Conn& conn, bool watched) {
    // Off, the socket leaves the set: a socket still in it, even with no
    // events asked, has the set's callback run on every byte that arrives.
    // Back on, the set looks at the socket again: a request that came while
    // it was off raises its event then. Writability only when answers are
    // still queued: a socket that can take bytes would raise an event for
    // nothing (Flush asks for it again when a write falls short).
    if (!watched) {
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, conn.socket.Fd(), nullptr);
        conn.inSet = false;
        conn.watchingOutput = false;
        return;
    }
    epoll_event ev{};
    conn.watchingOutput = conn.Pending() > 0;
    ev.events = conn.watchingOutput ? kConnEvents : kConnEvents & ~static_cast<std::uint32_t>(EPOLLOUT);
    ev.data.ptr = &conn;
    ::epoll_ctl(epollFd_, conn.inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, conn.socket.Fd(), &ev);
    conn.inSet = true;
}

bool Server::MayLinger(const Conn& conn, const Worker& worker, std::int64_t sinceMs, bool lingering) {
    // Never for a connection that has not identified itself (its bounds stay
    // as they are), one that still has answers to take or one to wait for.
    if (!conn.who || conn.closeAfterReply || conn.awaiting || conn.Pending() > 0 ||
        stopping_.load(std::memory_order_relaxed))
        return false;
    // Timed to this pass's last read, which set lastActivityMs: no clock read per call.
    if (conn.lastActivityMs.load(std::memory_order_relaxed) - sinceMs >= settings_.lingerMaxMs) return false;
    // With more connections than workers, a worker kept by one is a worker
    // another may be waiting for: the calls of many clients go faster from
    // event to event.
    if (openConnections_.load(std::memory_order_relaxed) > workers_.size()) return false;
    // It starts only while every other worker is idle, so one worker at most
    // lingers; it goes on while one other still is, free to take new events.
    // Under load the first busy worker ends the look.
    if (workers_.size() == 1) return true;
    for (const auto& w : workers_) {
        if (w.get() == &worker) continue;
        const bool idle = w->waiting.load(std::memory_order_acquire);
        if (lingering && idle) return true;
        if (!lingering && !idle) return false;
    }
    return !lingering;
}

void Server::Identified(Conn& conn) {
    conn.frames.SetMaxFrame(settings_.limits.maxMessageBytes);
    std::lock_guard g(connsMutex_);
    if (conn.listedUnidentified) {
        unidentified_.erase(conn.unidentifiedAt);
        conn.listedUnidentified = false;
    }
}

void Server::CloseConn(Conn* conn) {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, conn->socket.Fd(), nullptr);
    std::lock_guard g(connsMutex_);
    auto it = conns_.find(conn);
    if (it == conns_.end()) return;
    if (conn->listedUnidentified) unidentified_.erase(conn->unidentifiedAt);
    conn->listedUnidentified = false;
    if (auto a = perAddress_.find(conn->address); a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
    byId_.erase(conn->id);
    conn->socket.Reset();
    Retired r{std::move(it->second), {}};
    conns_.erase(it);
    openConnections_.store(conns_.size(), std::memory_order_relaxed);
    for (auto& w : workers_) r.epochs.push_back(w->epoch.load(std::memory_order_acquire));
    retired_.push_back(std::move(r));
}

void Server::FreeRetired(bool all) {
    // Called with connsMutex_ held.
    std::erase_if(retired_, [&](const Retired& r) {
        if (all) return true;
        for (std::size_t i = 0; i < workers_.size(); ++i)
            if (!workers_[i]->done && workers_[i]->epoch.load(std::memory_order_acquire) <= r.epochs[i]) return false;
        return true;
    });
    if (all) return;
    // Workers still behind a closed connection's epoch while they wait for
    // events would keep it until their next event.
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        Worker& w = *workers_[i];
        if (w.done || !w.waiting.load(std::memory_order_acquire)) continue;
        const std::uint64_t at = w.epoch.load(std::memory_order_acquire);
        const bool behind = std::any_of(retired_.begin(), retired_.end(), [&](const Retired& r) { return at <= r.epochs[i]; });
        if (behind) pthread_kill(w.thread.native_handle(), WakeSignal());
    }
}

bool Server::Flush(Conn& conn) {
    if (conn.out.empty()) return true;  // nothing queued
    const std::size_t total = conn.out.size() + conn.outTail.Size();
    while (conn.outSent < total) {
        // What is left of `out`, then of the packet after it, in one call.
        iovec parts[2];
        int count = 0;
        if (conn.outSent < conn.out.size())
            parts[count++] = {conn.out.data() + conn.outSent, conn.out.size() - conn.outSent};
        const std::size_t tailAt = conn.outSent > conn.out.size() ? conn.outSent - conn.out.size() : 0;
        if (tailAt < conn.outTail.Size())
            parts[count++] = {const_cast<char*>(conn.outTail.View().data()) + tailAt, conn.outTail.Size() - tailAt};
        // One part, the usual small answer, goes by send(): the kernel takes
        // it faster than a message header and its vector.
        ssize_t n = 0;
        if (count == 1) {
            n = ::send(conn.socket.Fd(), parts[0].iov_base, parts[0].iov_len, MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = static_cast<std::size_t>(count);
            n = ::sendmsg(conn.socket.Fd(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (n > 0) {
            conn.outSent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (conn.outPendingSinceMs == 0) conn.outPendingSinceMs = NowMs();
            if (!conn.watchingOutput) WatchConn(conn, true);
            return true;  // the rest goes when the client reads (EPOLLOUT)
        }
        LogWarning("conexão " + conn.peer + ": resposta não entregue: " + std::strerror(errno));
        return false;
    }
    conn.out.clear();
    conn.outTail = {};
    conn.outSent = 0;
    if (conn.outPendingSinceMs.load(std::memory_order_relaxed) != 0)
        conn.outPendingSinceMs.store(0, std::memory_order_relaxed);
    if (conn.out.capacity() > kKeepOutputBytes) std::string().swap(conn.out);
    return true;
}

void Server::Queue(Conn& conn, const net::Response& response) {
    // A packet still waiting goes into `out`, so later answers follow it.
    if (conn.outTail.Size() > 0) {
        conn.out.append(conn.outTail.View());
        conn.outTail = {};
    }
    if (conn.outSent > kKeepOutputBytes) {
        conn.out.erase(0, conn.outSent);
        conn.outSent = 0;
    }
    if (conn.tls) {
        thread_local std::string plain;
        net::BeginFrame(plain);
        net::AppendResponse(plain, response);
        net::FinishFrame(plain);
        const bool written = conn.tls->Write(plain);
        if (plain.capacity() > kKeepOutputBytes) std::string().swap(plain);
        if (!written) throw rtl::Exception("TLS: " + conn.tls->Error());
        conn.tls->TakeOutput(conn.out);
        return;
    }
    const std::size_t at = conn.out.size();
    conn.out.append(net::kFrameHeaderBytes, '\0');
    // A large packet is sent from where it was written, not copied in here.
    net::AppendResponse(conn.out, response, kKeepOutputBytes, conn.outTail);
    net::FinishFrameAt(conn.out, at, conn.outTail.Size());
}

bool Server::ChooseWire(Conn& conn, unsigned char firstByte) {
    if (firstByte == kTlsHandshakeRecord) {
        if (!tls_) {
            LogThrottled("tls-unexpected", "conexão " + conn.peer +
                                               " pediu TLS, mas este servidor não tem certificado (--tls-cert)");
            return false;
        }
        conn.tls = std::make_unique<TlsServerSession>(*tls_);
        conn.wire = Conn::Wire::Tls;
        return true;
    }
    conn.wire = Conn::Wire::Plain;
    if (tls_ && !settings_.allowPlain) {
        LogThrottled("plain-refused", "conexão " + conn.peer + " sem TLS recusada");
        Queue(conn, ErrorResponse(0, ErrorCode::Protocol,
                                  "Este servidor de aplicação só aceita conexões TLS: configure no host a autoridade "
                                  "certificadora (CA) ou a impressão digital do certificado do servidor."));
        conn.closeAfterReply = true;
    }
    return true;
}

// Wire bytes in, frames' bytes out: -1 to close, 0 nothing new, 1 progress.
int Server::ReadTls(Conn& conn, int flags, bool& drained) {
    thread_local char wire[64 * 1024];
    const ssize_t n = ::recv(conn.socket.Fd(), wire, sizeof wire, flags);
    if (n == 0) return -1;
    if (n < 0) {
        if (errno == EINTR) return 1;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        drained = true;
        return 0;
    }
    if (static_cast<std::size_t>(n) < sizeof wire) drained = true;
    conn.tls->Feed(wire, static_cast<std::size_t>(n));
    for (;;) {
        std::size_t room = 0;
        char* into = conn.frames.Room(room);
        const long got = conn.tls->Read(into, room);
        if (got > 0) {
            conn.frames.Commit(static_cast<std::size_t>(got));
            continue;
        }
        conn.tls->TakeOutput(conn.out);  // handshake messages, or the alert that ends it
        if (got == 0) break;
        LogThrottled("tls " + conn.address, "conexão " + conn.peer + ": TLS: " + conn.tls->Error());
        Flush(conn);
        return -1;
    }
    conn.lastActivityMs = NowMs();
    return 1;
}

bool Server::Serve(Conn& conn, Worker& worker, bool mayLinger) {
    std::vector<Delivery> delivered;
    // Whoever delivers raises an event afterwards, so a flag seen clear here
    // is seen set on the next pass.
    if (conn.hasDeliveries.load(std::memory_order_relaxed) &&
        conn.hasDeliveries.exchange(false, std::memory_order_acquire)) {
        std::lock_guard d(conn.deliveredMutex);
        delivered.swap(conn.delivered);
    }
    for (Delivery& d : delivered) {
        if (d.identified) {
            conn.who = std::move(d.identified);
            conn.closeAfterReply = false;
            Identified(conn);
        }
        Queue(conn, d.response);
        conn.awaiting = false;
    }
    // While this worker waits on the connection, its events are off the
    // shared set; they are back whenever it lets the connection go.
    struct Hold {
        Server& server;
        Conn& conn;
        bool held = false;
        ~Hold() {
            if (held) server.WatchConn(conn, true);
        }
    } hold{*this, conn};
    const std::int64_t sinceMs = mayLinger ? NowMs() : 0;
    bool drained = false;
    bool readSome = false;  // this pass took bytes: its answers are out, the next request may be near
    bool wait = false;      // the next read waits up to the linger
    for (;;) {
        if (!Flush(conn)) return false;
        // Closed once the last answer is out (and a login's answer has come).
        if (conn.closeAfterReply) return conn.awaiting || conn.Pending() > 0;
        // Requests already received, as long as the client takes its answers.
        bool handled = false;
        while (!conn.awaiting && !conn.closeAfterReply && conn.Pending() <= settings_.maxOutputBytes) {
            std::string_view body;
            const auto status = conn.frames.Next(body);
            if (status == net::FrameBuffer::Status::NeedMore) break;
            handled = true;
            if (status == net::FrameBuffer::Status::TooLarge) {
                const std::size_t declared = conn.frames.DeclaredLength();
                LogWarning("conexão " + conn.peer + ": mensagem de " + std::to_string(declared) + " bytes recusada");
                Queue(conn, ErrorResponse(0, ErrorCode::Protocol,
                                          "Mensagem de " + std::to_string(declared) + " bytes excede o limite de " +
                                              std::to_string(conn.frames.MaxFrame()) + " bytes" +
                                              (conn.who ? "." : " antes da identificação.")));
                conn.closeAfterReply = true;
                break;
            }
            if (conn.partialSinceMs.load(std::memory_order_relaxed) != 0)
                conn.partialSinceMs.store(0, std::memory_order_relaxed);
            net::Response response;
            if (Handle(conn, worker, body, response))
                Queue(conn, response);
            else
                conn.awaiting = true;
        }
        if (handled) continue;  // send what was queued, then look again
        if (conn.awaiting || conn.Pending() > settings_.maxOutputBytes) return true;
        if (conn.frames.Empty()) {
            if (conn.partialSinceMs.load(std::memory_order_relaxed) != 0)
                conn.partialSinceMs.store(0, std::memory_order_relaxed);
            conn.frames.Shrink();
        } else if (conn.partialSinceMs == 0) {
            conn.partialSinceMs = NowMs();
        }
        if (drained) {
            if (!mayLinger || !readSome || !MayLinger(conn, worker, sinceMs, hold.held)) return true;
            if (!hold.held) WatchConn(conn, false);
            hold.held = true;
            drained = false;
            wait = true;
        }
        if (conn.wire == Conn::Wire::Unknown) {
            unsigned char first = 0;
            const ssize_t peeked = ::recv(conn.socket.Fd(), &first, 1, MSG_PEEK | MSG_DONTWAIT);
            if (peeked == 0) return false;
            if (peeked < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            if (!ChooseWire(conn, first)) return false;
            if (conn.closeAfterReply) continue;
        }
        const int flags = wait ? 0 : MSG_DONTWAIT;
        wait = false;
        if (conn.tls) {
            const int got = ReadTls(conn, flags, drained);
            if (got < 0) return false;
            if (got == 0) return true;  // nothing more, or the linger passed
            readSome = true;
            continue;
        }
        std::size_t room = 0;
        char* into = conn.frames.Room(room);
        const ssize_t n = ::recv(conn.socket.Fd(), into, room, flags);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;  // nothing more, or the linger passed
        }
        readSome = true;
        conn.frames.Commit(static_cast<std::size_t>(n));
        conn.lastActivityMs.store(NowMs(), std::memory_order_relaxed);
        // A short read emptied the socket: anything later raises a new edge.
        if (static_cast<std::size_t>(n) < room) drained = true;
    }
}

bool Server::Handle(Conn& conn, Worker& worker, std::string_view body, net::Response& resp) {
    net::Request req;
    enum class Kind { Login, Hello, Logout, Ping, Other } kind = Kind::Other;
    // A handshake carries a password or a token: none of its copies outlives it.
    struct WipeHandshake {
        net::Request& req;
        const Kind& kind;
        ~WipeHandshake() {
            if (kind == Kind::Login || kind == Kind::Hello)
                for (const auto& p : req.params) WipeText(p);
        }
    } wipe{req, kind};
    try {
        net::DecodeRequest(body, settings_.limits, req);
        const std::string_view m = req.method;
        kind = m == net::kPingMethod    ? Kind::Ping
               : m == net::kLoginMethod ? Kind::Login
               : m == net::kHelloMethod ? Kind::Hello
               : m == net::kLogoutMethod ? Kind::Logout
                                         : Kind::Other;
        if (kind == Kind::Login || kind == Kind::Hello) WipeBytes(body);
    } catch (const net::EBadText& e) {
        resp = ErrorResponse(e.RequestId(), ErrorCode::BadArguments, e.what());
        return true;
    } catch (const rtl::EDecodeError& e) {
        LogWarning("conexão " + conn.peer + ": " + e.what());
        conn.closeAfterReply = true;
        resp = ErrorResponse(0, ErrorCode::Protocol, e.what());
        return true;
    }
    const auto started = settings_.logCalls ? MsClock::now() : MsClock::time_point();
    resp.id = req.id;
    try {
        if (stopping_) throw CallFailure(ErrorCode::Unavailable, "O servidor de aplicação está sendo encerrado.");
        if (!conn.who) {
            if (kind == Kind::Login) {
                conn.closeAfterReply = true;  // a login connection carries nothing else
                CheckPassword(conn, req, false);
                return false;
            } else if (kind == Kind::Hello) {
                if (IsPasswordHello(req.params)) {
                    CheckPassword(conn, req, true);
                    return false;
                }
                resp.result = Hello(conn, worker, req.params);
            } else if (kind == Kind::Logout) {
                conn.closeAfterReply = true;
                resp.result = Logout(conn, worker, req.params);
            } else {
                conn.closeAfterReply = true;
                throw CallFailure(ErrorCode::Unauthenticated,
                                  "Conexão não identificada: a primeira chamada deve ser Hello (ou Login).");
            }
        } else if (kind == Kind::Login || kind == Kind::Hello || kind == Kind::Logout) {
            throw CallFailure(ErrorCode::Protocol, "Esta conexão já está identificada.");
        } else if (kind == Kind::Ping) {
            resp.result = rtl::Variant(std::move(req.params));
        } else {
            RecheckSession(conn, worker);
            resp.result = worker.module->Call(*conn.who, req.method, req.params);
        }
    } catch (const CallFailure& e) {
        resp = ErrorResponse(req.id, e.Code(), e.what());
    } catch (const rtl::EDatabaseError& e) {
        // The engine's text (English, table names) stays in the log.
        LogError("conexão " + conn.peer + ", " + std::string(rtl::CutUtf8(req.method, 64)) + ": " + e.what());
        resp = ErrorResponse(req.id, ErrorCode::Internal,
                             DatabaseFailureText(FailureKindOf(e), std::string(rtl::CutUtf8(req.method, 64))));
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
    return true;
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
    // Answered through Deliver: the connection may be gone by then, and only
    // the worker that serves it touches its state.
    logins_->Submit(std::move(attempt), [this, conn = conn.id, peer = conn.peer, id = req.id, hello, module,
                                         op](LoginOutcome out) {
        net::Response resp;
        resp.id = id;
        std::optional<OperatorIdentity> identified;
        const std::string shown = std::string(rtl::CutUtf8(NormalizeOperatorCode(op), 20));
        switch (out.status) {
            case LoginOutcome::Status::Accepted:
                if (hello) {
                    identified = out.who;
                    resp.result = rtl::VarArrayOf({rtl::Variant(module), rtl::Variant(out.who->name)});
                } else {
                    try {
                        // On the pool thread's own connection, where the password was checked.
                        const std::string token = sessions_.Issue(*out.db, *out.who);
                        LogInfo("login de " + out.who->code + " a partir de " + peer);
                        resp.result =
                            rtl::VarArrayOf({rtl::Variant(token), rtl::Variant(out.who->name),
                                             rtl::Variant(static_cast<std::int64_t>(sessions_.Ttl().count()))});
                    } catch (const std::exception& e) {
                        LogError("login de " + out.who->code + ": sessão não registrada: " + e.what());
                        resp = ErrorResponse(id, ErrorCode::Internal,
                                             "O servidor de aplicação não conseguiu registrar a sessão no banco de "
                                             "dados: verifique o registro do servidor e as permissões do seu usuário.");
                    }
                }
                break;
            case LoginOutcome::Status::Refused:
                LogWarning(std::string(hello ? "identificação recusada" : "login recusado") + ": operador \"" + shown +
                           "\" de " + peer);
                resp = ErrorResponse(id, ErrorCode::Unauthenticated, "Operador ou senha inválidos.");
                break;
            case LoginOutcome::Status::Busy:
                resp = ErrorResponse(id, ErrorCode::Unavailable,
                                     "Há tentativas de login demais em andamento; tente novamente em instantes.");
                break;
            case LoginOutcome::Status::Stopped:
                resp = ErrorResponse(id, ErrorCode::Unavailable, "O servidor de aplicação está sendo encerrado.");
                break;
        }
        Deliver(conn, std::move(resp), std::move(identified));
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
        who = sessions_.Validate(*worker.db, code, secret);
        if (!who) {
            LogWarning("sessão recusada para \"" + std::string(rtl::CutUtf8(code, 20)) + "\" de " + conn.peer);
            throw CallFailure(ErrorCode::Unauthenticated, "Sessão inválida ou expirada: entre no sistema novamente.");
        }
    } else {
        throw CallFailure(ErrorCode::BadArguments, "Tipo de credencial desconhecido.");
    }
    conn.who = who;
    conn.sessionHash = SessionStore::Hash(secret);
    conn.sessionCheckedMs = NowMs();
    conn.closeAfterReply = false;
    Identified(conn);
    return rtl::VarArrayOf({rtl::Variant(module), rtl::Variant(who->name)});
}

rtl::Variant Server::Logout(Conn& conn, Worker& worker, const rtl::VariantArray& p) {
    if (p.size() != 3) throw CallFailure(ErrorCode::BadArguments, "Logout espera [versão, operador, sessão].");
    CheckVersion(p);
    const std::string code = NormalizeOperatorCode(TextParam(p, 1, "O operador", 64));
    const std::string& token = TextParam(p, 2, "A sessão", 1024);
    // The token is the proof: ending an unknown session answers the same.
    if (token.size() == 64 && sessions_.Revoke(*worker.db, token))
        LogInfo("logout de " + code + " a partir de " + conn.peer);
    return rtl::Variant();
}

void Server::RecheckSession(Conn& conn, Worker& worker) {
    // A session revoked elsewhere (logout, block, new password, expiry) stops
    // serving this connection within the recheck interval; each recheck also
    // slides the expiry, as a use of the session.
    if (conn.sessionHash.empty() || NowMs() - conn.sessionCheckedMs < settings_.sessionRecheckS * 1000LL) return;
    if (!sessions_.ValidateHash(*worker.db, conn.who->code, conn.sessionHash)) {
        LogWarning("sessão de \"" + conn.who->code + "\" encerrada; conexão " + conn.peer + " recusada");
        conn.closeAfterReply = true;
        throw CallFailure(ErrorCode::Unauthenticated, "Sessão inválida ou expirada: entre no sistema novamente.");
    }
    conn.sessionCheckedMs = NowMs();
}

void Server::Housekeeping() {
    while (!stopping_) {
        {
            // Stop notifies, so stopping does not wait out the interval.
            std::unique_lock wake(housekeepingMutex_);
            if (housekeepingWake_.wait_for(wake, std::chrono::milliseconds(kHousekeepingMs),
                                           [this] { return stopping_.load(); }))
                break;
        }
        const std::int64_t now = NowMs();
        std::lock_guard g(connsMutex_);
        if (acceptPausedUntilMs_ != 0 && now >= acceptPausedUntilMs_ && !stopping_) {
            acceptPausedUntilMs_ = 0;
            ArmListener();
        }
        // Oldest first: stop at the first one still within its time.
        int late = 0;
        while (!unidentified_.empty() && now - unidentified_.front()->acceptedMs >= settings_.handshakeTimeoutMs) {
            Conn* c = unidentified_.front();
            unidentified_.pop_front();
            c->listedUnidentified = false;
            ::shutdown(c->socket.Fd(), SHUT_RDWR);
            ++late;
        }
        if (late)
            LogThrottled("handshake", std::to_string(late) + " conexão(ões) sem Login nem Hello em " +
                                          std::to_string(settings_.handshakeTimeoutMs) + " ms encerrada(s)");
        for (auto& [raw, conn] : conns_) {
            const std::int64_t partial = conn->partialSinceMs;
            const std::int64_t unread = conn->outPendingSinceMs;
            if (unread && now - unread > settings_.writeTimeoutMs) {
                LogWarning("conexão " + conn->peer + ": o cliente não recebeu as respostas em " +
                           std::to_string(settings_.writeTimeoutMs) + " ms; conexão encerrada");
                conn->outPendingSinceMs = 0;
                ::shutdown(conn->socket.Fd(), SHUT_RDWR);
            } else if (partial && now - partial > settings_.readTimeoutMs) {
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
        FreeRetired(false);
    }
}

}  // namespace srv
