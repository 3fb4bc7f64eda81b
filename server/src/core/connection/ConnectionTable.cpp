/*
 * Admits client connections, bounds how many there are, and closes and frees them. One mutex
 * guards the maps, the lists of unidentified and handshaking connections, the delivered answers
 * and the retired connections. Shedding and time-outs only shut a socket down; the connection
 * stays in the table until Close moves it to the retired list. Sweep, run periodically, enforces
 * the time-outs and frees retired connections once the workers have moved past them. Answers from
 * other threads enter through Deliver, are sorted out to their connections by TakeDeliveries and
 * are queued by QueueTaken.
 */
#include "core/connection/ConnectionTable.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Log.h"
#include "core/NowMs.h"
#include "core/loop/PeerName.h"

namespace srv {
namespace {

constexpr std::int64_t kAcceptBackoffMs = 100;  // the listener rests this long after an accept error
constexpr int kAcceptBatch = 64;
constexpr std::int64_t kLongestWalkGapMs = 1000;

// A tenth of the shortest time-out the walk keeps, so each is kept within a
// tenth of its length; at most a second.
std::int64_t WalkEveryMs(const ServerSettings& s) {
    std::int64_t shortest = std::min(s.readTimeoutMs, s.writeTimeoutMs);
    if (s.idleTimeoutS > 0) shortest = std::min<std::int64_t>(shortest, s.idleTimeoutS * 1000LL);
    // With read and write time-outs of 30000 ms and an idle one of 5 s, the shortest is 5000 and
    // the walk runs every 500 ms. Without the idle one, 3000 is cut to 1000.
    return std::clamp<std::int64_t>(shortest / 10, 0, kLongestWalkGapMs);
}

// Counts the entries of /proc/self/fd, including the descriptor opened to read the directory.
// Gives 0 when the directory cannot be opened.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

}  // namespace

ConnectionTable::ConnectionTable(const ServerSettings& settings, EventLoop& loop, ThrottledLog& log)
    : settings_(settings),
      loop_(loop),
      log_(log),
      maxConnections_(settings.maxConnections),
      walkEveryMs_(WalkEveryMs(settings)) {}

ConnectionTable::~ConnectionTable() = default;

void ConnectionTable::RaiseDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        // Raises the soft limit to the hard one, or to 1048576 when the hard one is unlimited. If
        // the call fails, the old limit simply stays and FitDescriptorLimit works from that.
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? (1u << 20) : files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Call it once the databases and the event loop are open, since the reserve is built on what is
// open at that moment. It can lower the connection limit but not raise it.
void ConnectionTable::FitDescriptorLimit(int workers) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return;
    // What is open now (databases, log, epoll), room for the files a database
    // opens while it works (journals), and a margin for connections being shed.
    const long reserve = OpenDescriptors() + 4L * workers + 32;
    // With 1024 descriptors, 20 open and 8 workers, the reserve is 20 + 32 + 32 = 84, which leaves
    // 940 connections. At least 8 are allowed however small the limit.
    const long fits = std::max(8L, static_cast<long>(files.rlim_cur) - reserve);
    std::lock_guard g(mutex_);
    if (maxConnections_ > fits) {
        LogWarning("limite de " + std::to_string(files.rlim_cur) + " descritores de arquivo: conexões limitadas a " +
                   std::to_string(fits) + " (pedidas " + std::to_string(maxConnections_) + ")");
        maxConnections_ = static_cast<int>(fits);
    }
}

int ConnectionTable::MaxConnections() {
    std::lock_guard g(mutex_);
    return maxConnections_;
}

std::size_t ConnectionTable::Count() {
    std::lock_guard g(mutex_);
    return conns_.size();
}

std::size_t ConnectionTable::RetiredCount() {
    std::lock_guard g(mutex_);
    return retired_.size();
}

void ConnectionTable::AcceptPending() {
    // Every read and write but the linger's passes MSG_DONTWAIT; the linger
    // needs a blocking socket to wait with its time-out.
    const int flags = settings_.lingerMs > 0 ? SOCK_CLOEXEC : SOCK_NONBLOCK | SOCK_CLOEXEC;
    // Bounded so that a burst of clients does not keep this worker accepting without end.
    for (int i = 0; i < kAcceptBatch; ++i) {
        sockaddr_storage addr{};
        const int fd = loop_.Accept(addr, flags);
        if (fd >= 0) {
            Admit(fd, addr);
            continue;
        }
        const int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return;  // the next client raises a new edge
        // An interrupted call or a client that gave up says nothing about the listener, so the
        // next one is tried at once.
        if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
        AcceptFailed(err);
        return;
    }
    loop_.ArmListener();  // more may wait: their event comes again
}

void ConnectionTable::ListenerFailed() {
    const int err = loop_.ListenerError();
    log_.Warning("listener", std::string("erro no socket de escuta: ") + std::strerror(err != 0 ? err : EIO) +
                                 "; novas conexões aguardam " + std::to_string(kAcceptBackoffMs) + " ms");
    loop_.PauseListener(NowMs() + kAcceptBackoffMs);  // the tick arms it again
}

void ConnectionTable::AcceptFailed(int err) {
    const bool outOfDescriptors = err == EMFILE || err == ENFILE;
    if (outOfDescriptors) loop_.TurnAwayOne();
    std::lock_guard g(mutex_);
    if (outOfDescriptors) {
        // Fewer descriptors than the limit assumed (lowered from outside, or
        // taken by the databases): fit the limit to what is open and free a
        // few from connections that have not identified themselves.
        const int fits = std::max(8, static_cast<int>(conns_.size()) - 8);
        // With 100 connections in the table the limit drops to 92; with 10 it stops at 8. Nothing
        // raises it again afterwards.
        if (fits < maxConnections_) maxConnections_ = fits;
        // Each call takes the front off the list, so the next pass sees the next oldest. The
        // descriptors come back only when Close resets those sockets.
        for (int shed = 0; shed < 8 && !unidentified_.empty(); ++shed) ShedUnidentified(unidentified_.front());
    }
    log_.Warning("accept", std::string("accept: ") + std::strerror(err) + "; novas conexões aguardam " +
                               std::to_string(kAcceptBackoffMs) + " ms (limite de conexões: " +
                               std::to_string(maxConnections_) + ")");
    loop_.PauseListener(NowMs() + kAcceptBackoffMs);  // the tick arms it again
}

// Takes over the descriptor. On the refusals below, conn has not been moved into the table yet, so
// it is destroyed on return together with its socket.
void ConnectionTable::Admit(int fd, const sockaddr_storage& addr) {
    net::Socket socket(fd);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto conn = std::make_unique<Connection>(settings_.maxHandshakeBytes);
    conn->socket = std::move(socket);
    conn->peer = PeerName(addr);
    conn->address = AddressOf(conn->peer);
    conn->acceptedMs = conn->lastActivityMs = NowMs();
    Connection* raw = conn.get();
    {
        std::lock_guard g(mutex_);
        // A new address starts at 0. The count is raised only after both limits have passed, so a
        // refused client is not charged, and Close takes it off again.
        int& fromThere = perAddress_[raw->address];
        if (fromThere >= settings_.maxConnectionsPerAddress) {
            log_.Warning("address " + raw->address, "conexão de " + raw->peer + " recusada: limite de " +
                                                        std::to_string(settings_.maxConnectionsPerAddress) +
                                                        " conexões por endereço atingido");
            return;
        }
        if (conns_.size() >= static_cast<std::size_t>(maxConnections_)) {
            // A connection that has not identified itself makes room, the
            // oldest first; identified clients are never pushed out.
            if (unidentified_.empty()) {
                log_.Warning("limit", "conexão de " + raw->peer + " recusada: limite de " +
                                          std::to_string(maxConnections_) + " conexões atingido");
                return;
            }
            // The victim remains in conns_ until Close, so its peer name can still be read below,
            // and the table may briefly hold more than the limit.
            Connection* victim = unidentified_.front();
            ShedUnidentified(victim);
            log_.Warning("shed", "limite de " + std::to_string(maxConnections_) +
                                     " conexões atingido: conexão não identificada de " + victim->peer +
                                     " encerrada para atender outra");
        }
        ++fromThere;
        raw->id = nextId_++;
        conns_.emplace(raw, std::move(conn));
        open_.store(conns_.size(), std::memory_order_relaxed);
        byId_.emplace(raw->id, raw);
        // Added at the end, which keeps the list in order of arrival. Shedding and Sweep both rely
        // on the front being the oldest.
        raw->unidentifiedAt = unidentified_.insert(unidentified_.end(), raw);
        raw->listedUnidentified = true;
    }
    // Done last: once in the set, the connection can be served by another worker, which must find
    // it in the table. It is not touched here after this.
    loop_.Add(fd, raw, Connection::kEvents);
}

// The caller holds the mutex. Unlisting keeps the same victim from being chosen twice. The socket
// is shut down rather than closed, because a worker may be using the descriptor; its number and
// the per-address count are released in Close.
void ConnectionTable::ShedUnidentified(Connection* victim) {
    Unlist(*victim);
    ::shutdown(victim->socket.Fd(), SHUT_RDWR);
}

// The caller holds the mutex. The flags tell whether the stored iterators are still valid, so a
// connection that was shed and is then closed can pass through here twice.
void ConnectionTable::Unlist(Connection& conn) {
    if (conn.listedUnidentified) unidentified_.erase(conn.unidentifiedAt);
    conn.listedUnidentified = false;
    if (conn.listedHandshaking) handshaking_.erase(conn.handshakingAt);
    conn.listedHandshaking = false;
}

void ConnectionTable::Begun(Connection& conn) {
    std::lock_guard g(mutex_);
    // The minimum of 1 also keeps front() off an empty list when the setting is 0. The new
    // connection is not listed yet, so it cannot be its own victim.
    if (handshaking_.size() >= static_cast<std::size_t>(std::max(1, settings_.maxTlsHandshakes))) {
        // The oldest gives way: a client that starts handshakes and never
        // finishes them holds at most this many, and a new one is served.
        Connection* victim = handshaking_.front();
        ShedUnidentified(victim);
        log_.Warning("tls-handshakes", "limite de " + std::to_string(settings_.maxTlsHandshakes) +
                                           " negociações TLS inacabadas atingido: a de " + victim->peer +
                                           " foi encerrada para atender outra");
    }
    conn.handshakingAt = handshaking_.insert(handshaking_.end(), &conn);
    conn.listedHandshaking = true;
}

// Shedding may have unlisted the connection already, hence the test. It stays among the
// unidentified: finishing TLS does not log anyone in.
void ConnectionTable::Done(Connection& conn) {
    std::lock_guard g(mutex_);
    if (conn.listedHandshaking) handshaking_.erase(conn.handshakingAt);
    conn.listedHandshaking = false;
}

// Needs conn.who set beforehand: ReadTls keeps resetting the frame limit to the pre-login budget
// while it is empty. Once off the lists, the connection is no longer subject to shedding or the
// handshake time-out.
void ConnectionTable::Identified(Connection& conn) {
    conn.frames.SetMaxFrame(settings_.limits.maxMessageBytes);
    std::lock_guard g(mutex_);
    Unlist(conn);
}

void ConnectionTable::Close(Connection* conn) {
    // Must come before the socket is reset: once closed, the descriptor number can be given to a
    // new client, and removing it then would hit that client's connection.
    loop_.Remove(conn->socket.Fd());
    if (conn->loginGone) conn->loginGone->store(true, std::memory_order_release);
    std::lock_guard g(mutex_);
    auto it = conns_.find(conn);
    if (it == conns_.end()) return;
    Unlist(*conn);
    if (auto a = perAddress_.find(conn->address); a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
    byId_.erase(conn->id);
    conn->socket.Reset();
    conn->Release();
    // Kept alive instead of destroyed, because another worker may still hold the raw pointer from
    // an event it took earlier.
    Retired r{std::move(it->second), {}};
    conns_.erase(it);
    open_.store(conns_.size(), std::memory_order_relaxed);
    // Read after the socket has left the set and the id has left byId_, so a worker that moves
    // past these epochs cannot obtain the pointer again.
    r.epochs = loop_.Epochs();
    retired_.push_back(std::move(r));
}

void ConnectionTable::Deliver(Delivery delivery) {
    {
        std::lock_guard g(mutex_);
        delivered_.push_back(std::move(delivery));
    }
    // Posted after the answer is stored, so whoever it wakes finds it, and outside the lock, so
    // they need not wait for it.
    loop_.PostDelivery();
}

std::vector<Connection*> ConnectionTable::TakeDeliveries() {
    std::vector<Delivery> answers;
    std::vector<Connection*> targets;
    // Held through the whole loop so that Close cannot retire a target between the lookup and the
    // push. A connection with two answers appears twice in the result.
    std::lock_guard g(mutex_);
    answers.swap(delivered_);
    for (Delivery& d : answers) {
        auto it = byId_.find(d.connection);
        if (it == byId_.end()) continue;  // closed meanwhile
        std::lock_guard l(it->second->deliveredMutex);
        it->second->delivered.push_back(std::move(d));
        it->second->hasDeliveries.store(true, std::memory_order_release);
        targets.push_back(it->second);
    }
    return targets;
}

void ConnectionTable::QueueTaken(Connection& conn) {
    std::vector<Delivery> delivered;
    {
        std::lock_guard d(conn.deliveredMutex);
        // Swapped out so that the lock is gone before Identified takes the table's mutex.
        // TakeDeliveries locks the table first and then this one; holding both here in the
        // opposite order could deadlock.
        delivered.swap(conn.delivered);
    }
    for (Delivery& d : delivered) {
        if (d.identified) {
            // The identity and the larger frame limit are in place before the answer is queued, so
            // they already apply when the client reacts to it.
            conn.who = std::move(d.identified);
            conn.module = d.module;
            conn.closeAfterReply = false;
            Identified(conn);
        }
        conn.Queue(d.response);
        conn.awaiting = false;
    }
}

void ConnectionTable::Sweep(std::int64_t now) {
    std::lock_guard g(mutex_);
    // Oldest first: stop at the first one still within its time.
    int late = 0;
    while (!unidentified_.empty() && now - unidentified_.front()->acceptedMs >= settings_.handshakeTimeoutMs) {
        ShedUnidentified(unidentified_.front());
        ++late;
    }
    if (late)
        log_.Warning("handshake", std::to_string(late) + " conexão(ões) sem Login nem Hello em " +
                                      std::to_string(settings_.handshakeTimeoutMs) + " ms encerrada(s)");
    // The handshake check above and the freeing of retired connections run on each call; only the
    // walk over the whole table is spaced out.
    if (now - walkedMs_ < walkEveryMs_) {
        FreeRetired();
        return;
    }
    walkedMs_ = now;
    for (auto& [raw, conn] : conns_) {
        // Copied once, since the connection's worker may set the time to 0 between the test and
        // the subtraction. 0 means nothing is pending.
        const std::int64_t partial = conn->partialSinceMs;
        const std::int64_t unread = conn->outPendingSinceMs;
        if (unread && now - unread > settings_.writeTimeoutMs) {
            LogWarning("conexão " + conn->peer + ": o cliente não recebeu as respostas em " +
                       std::to_string(settings_.writeTimeoutMs) + " ms; conexão encerrada");
            // Cleared so that the next walk does not report the same time-out again while the
            // connection waits to be closed. The two branches below reset their times for the same
            // reason.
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
    FreeRetired();
}

// The caller holds the mutex. A retired connection is freed only when the loop reports all workers
// past the epochs recorded for it.
void ConnectionTable::FreeRetired() {
    std::erase_if(retired_, [&](const Retired& r) { return loop_.AllPast(r.epochs); });
    if (retired_.empty()) return;
    // Workers still behind a closed connection's epoch while they wait for
    // events would keep it until their next event.
    std::vector<std::uint64_t> latest(loop_.SeatCount(), 0);
    // Takes the highest epoch per seat, so one round of waking serves all retired connections: {5,
    // 9} and {7, 8} give {7, 9}. Their memory goes on a later call.
    for (const Retired& r : retired_)
        for (std::size_t i = 0; i < latest.size(); ++i) latest[i] = std::max(latest[i], r.epochs[i]);
    loop_.WakeIdleBehind(latest);
}

// Frees everything at once without looking at epochs, so no worker may still be using a
// connection. The lists of raw pointers are emptied before their owners.
void ConnectionTable::Clear() {
    std::lock_guard g(mutex_);
    unidentified_.clear();
    handshaking_.clear();
    byId_.clear();
    conns_.clear();
    retired_.clear();
}

}  // namespace srv
