#include "Server.h"

#include <QString>
#include <ctime>
#include <future>
#include <thread>

#include "CertificateLife.h"
#include "ExpiredRows.h"
#include "Log.h"
#include "SchemaVersion.h"
#include "ServiceNotify.h"
#include "StartRefusal.h"
#include "core/NowMs.h"
#include "rtl/Exceptions.h"
#include "sql/Connection.h"

namespace srv {
namespace {

constexpr std::int64_t kHousekeepingMs = 100;

}  // namespace

struct Server::Worker {
    int index = 0;
    std::thread thread;
    EventLoop::Seat* seat = nullptr;
    std::unique_ptr<sql::Connection> db;
    ModuleSet modules;  // every module's instance on this worker's connection
};

Server::Server(ServerSettings settings, DispatchTable modules)
    : settings_(std::move(settings)),
      modules_(std::move(modules)),
      wire_{loop_, log_, nullptr, settings_.allowPlain, nullptr, settings_.maxHandshakeBytes},
      conns_(settings_, loop_, log_),
      gate_(settings_, modules_, conns_),
      requests_(settings_, loop_, gate_, modules_) {
    wire_.handshakes = &conns_;
}

Server::~Server() {
    Stop();
    Wait();
}

void Server::Start() {
    // As many descriptors as the hard limit allows; the connection limit is
    // fitted under it once the workers' databases are open.
    ConnectionTable::RaiseDescriptorLimit();
    if (!settings_.tlsCertificateFile.empty()) {
        try {
            tls_ = std::make_unique<TlsServerContext>(settings_.tlsCertificateFile, settings_.tlsKeyFile);
        } catch (const std::exception& e) {
            throw StartRefused(ExitCode::Settings, e.what());
        }
        const CertificateNotice notice =
            NoticeFor(settings_.tlsCertificateFile, tls_->NotAfter(), std::time(nullptr));
        if (notice.level == CertificateNotice::Level::Ended)
            throw StartRefused(ExitCode::ExpiredCertificate,
                               notice.text + " O servidor não inicia com ele: instale um certificado novo.");
        if (notice.level == CertificateNotice::Level::EndsSoon) LogWarning(notice.text);
        wire_.tls = tls_.get();
    }
    loop_.Listen(settings_.listenHost, settings_.port, tls_ != nullptr, settings_.allowPlain);
    loop_.Open(settings_.workers, kHousekeepingMs);
    loop_.ArmDaily(std::int64_t{settings_.certificateCheckS} * 1000);
    StartWorkers();
    try {
        gate_.Start();
    } catch (const std::exception& e) {
        Stop();
        Wait();
        throw StartRefused(ExitCodeOf(e), std::string("Não foi possível abrir o banco de dados: ") + e.what());
    }
    conns_.FitDescriptorLimit(settings_.workers);
    nextPurgeMs_.store(NowMs(), std::memory_order_relaxed);
    loop_.ArmListener();
}

void Server::StartWorkers() {
    // Workers open their database connections on their own threads; the
    // server is up only when all of them have.
    std::vector<std::future<void>> ready;
    for (int i = 0; i < settings_.workers; ++i) {
        auto w = std::make_unique<Worker>();
        w->index = i;
        w->seat = &loop_.SeatAt(static_cast<std::size_t>(i));
        auto promise = std::make_shared<std::promise<void>>();
        ready.push_back(promise->get_future());
        Worker* raw = w.get();
        w->thread = std::thread([this, raw, promise] { RunWorker(*raw, *promise); });
        workers_.push_back(std::move(w));
    }
    try {
        for (auto& f : ready) f.get();
    } catch (const std::exception& e) {
        Stop();
        Wait();
        throw StartRefused(ExitCodeOf(e), std::string("Não foi possível abrir o banco de dados: ") + e.what());
    }
}

void Server::Reload(const ServerSettings& fresh) {
    requests_.LogCalls(fresh.logCalls);
    LogInfo(std::string("registro de chamadas ") + (fresh.logCalls ? "ligado" : "desligado") + " (log-calls)");
    if (!tls_) {
        if (!fresh.tlsCertificateFile.empty())
            LogWarning("o TLS só é ligado ao iniciar: reinicie o servidor para usar o certificado " +
                       fresh.tlsCertificateFile);
        return;
    }
    if (fresh.tlsCertificateFile.empty()) {
        LogWarning("a configuração relida não tem tls-cert: o certificado em uso continua (o TLS só é desligado ao "
                   "reiniciar)");
        return;
    }
    try {
        TlsServerContext replacement(fresh.tlsCertificateFile, fresh.tlsKeyFile);
        const CertificateNotice notice =
            NoticeFor(fresh.tlsCertificateFile, replacement.NotAfter(), std::time(nullptr));
        if (notice.level == CertificateNotice::Level::Ended) throw rtl::Exception(notice.text);
        // What the new context makes at its first handshake is made here,
        // not counted against the first client that gets it.
        replacement.WarmThisThread();
        tls_->TakeOver(replacement);
        LogInfo("certificado TLS relido de " + fresh.tlsCertificateFile + " com a chave " + fresh.tlsKeyFile +
                ": as conexões novas o usam, as abertas continuam");
        if (notice.level == CertificateNotice::Level::EndsSoon) LogWarning(notice.text);
    } catch (const std::exception& e) {
        LogError(std::string("certificado TLS novo recusado, o anterior continua em uso: ") + e.what());
    }
}

void Server::CheckCertificate() {
    if (!tls_) return;
    const CertificateNotice notice = NoticeFor(tls_->CertificateFile(), tls_->NotAfter(), std::time(nullptr));
    if (notice.level == CertificateNotice::Level::Ended)
        LogError(notice.text + " Instale um certificado novo e envie SIGHUP ao servidor (systemctl reload rec-server).");
    else if (notice.level == CertificateNotice::Level::EndsSoon)
        LogWarning(notice.text);
}

void Server::RunWorker(Worker& worker, std::promise<void>& ready) {
    loop_.Sit(*worker.seat);
    if (tls_) tls_->WarmThisThread();
    try {
        worker.db = std::make_unique<sql::Connection>(settings_.database, QString("rec-server-%1").arg(worker.index));
        if (worker.index == 0) dbschema::RequireCurrentSchema(*worker.db);  // one database, one look
        SessionStore::Prepare(*worker.db);
        worker.modules = modules_.Instantiate(*worker.db);
        ready.set_value();
    } catch (...) {
        // Closed here: a QtSql connection belongs to the thread that opened it.
        worker.modules = {};
        worker.db.reset();
        worker.seat->done = true;
        ready.set_exception(std::current_exception());
        return;
    }
    WorkerLoop(worker);
    worker.modules = {};
    worker.db.reset();
}

void Server::Stop() {
    if (!loop_.MarkStopping()) return;
    gate_.Stop();
    loop_.WakeAll();
}

void Server::Wait() {
    if (waited_) return;
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
    gate_.Wait();
    waited_ = true;
    conns_.Clear();
    loop_.CloseListener();
}

void Server::WorkerLoop(Worker& worker) {
    EventLoop::Seat& seat = *worker.seat;
    // A connection may keep this worker past its answers only when the
    // worker had nothing else to do. Alone, it learns that from a first look
    // without waiting: it found no event, so it had to wait for this one;
    // under load the first look finds one, and the worker goes on from event
    // to event as without the linger. With others, MayLinger asks that every
    // other worker be idle, which says as much without the extra call.
    const bool lingers = settings_.lingerMs > 0;
    const bool looksFirst = lingers && settings_.workers == 1;
    while (!loop_.Stopping()) {
        epoll_event ev{};
        int n = looksFirst ? loop_.Look(ev) : 0;
        const bool idle = n <= 0;
        if (idle) n = loop_.Wait(seat, ev);
        if (n == 1) Dispatch(ev, worker, lingers && idle);
        loop_.Passed(seat);
    }
    // Requests that had arrived when the stop came are answered (with
    // "shutting down") rather than cut off.
    for (;;) {
        epoll_event evs[64];
        const int n = loop_.Drain(evs, 64);
        int served = 0;
        for (int i = 0; i < n; ++i) served += Dispatch(evs[i], worker, false) ? 1 : 0;
        loop_.Passed(seat);
        if (served == 0) break;
    }
    seat.done = true;
}

bool Server::Dispatch(const epoll_event& ev, Worker& worker, bool mayLinger) {
    switch (loop_.SourceOf(ev)) {
        case EventLoop::Source::Stop:
            return false;
        case EventLoop::Source::Listener:
            if (loop_.Stopping()) return false;
            if (ev.events & (EPOLLERR | EPOLLHUP))
                conns_.ListenerFailed();
            else
                conns_.AcceptPending();
            return false;
        case EventLoop::Source::Delivery:
            loop_.TakeDelivery();
            // Still safe to touch: this worker's epoch has not moved on.
            for (Connection* c : conns_.TakeDeliveries()) OnConnEvent(c, worker, false);
            return false;
        case EventLoop::Source::Tick:
            loop_.TakeTick();
            if (!loop_.Stopping()) Housekeeping(worker);
            return false;
        case EventLoop::Source::Daily:
            loop_.TakeDaily();
            if (!loop_.Stopping()) CheckCertificate();
            return false;
        case EventLoop::Source::Connection: {
            auto* conn = static_cast<Connection*>(ev.data.ptr);
            conn->NoteEvents(ev.events);  // before the count: whoever serves it sees them
            OnConnEvent(conn, worker, mayLinger);
            return true;
        }
    }
    return false;
}

void Server::OnConnEvent(Connection* conn, Worker& worker, bool mayLinger) {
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
            conns_.Close(conn);
            return;
        }
        const int before = conn->work.fetch_sub(seen, std::memory_order_acq_rel);
        if (before == seen) return;
        seen = before - seen;  // events that came while it was being served
    }
}

void Server::Housekeeping(Worker& worker) {
    const std::int64_t now = NowMs();
    NotifyAliveIfDue(now);  // from the loop itself: a loop that stops ticking is noticed
    loop_.ResumeListenerIfDue(now);
    conns_.Sweep(now);
    // Rows past their use, on this worker's connection, one worker at a time.
    std::int64_t due = nextPurgeMs_.load(std::memory_order_relaxed);
    if (now < due || !nextPurgeMs_.compare_exchange_strong(due, now + settings_.purgeIntervalS * 1000LL)) return;
    try {
        const PurgedRows purged = PurgeExpiredRows(*worker.db, settings_.purgeBatch);
        if (purged.Total() > 0)
            LogInfo("limpeza: " + std::to_string(purged.sessions) + " sessão(ões), " +
                    std::to_string(purged.devices) + " token(s) de dispositivo e " + std::to_string(purged.calls) +
                    " chave(s) de idempotência vencidos apagados");
    } catch (const std::exception& e) {
        log_.Warning("purge", std::string("limpeza de linhas vencidas: ") + e.what());
    }
}

// Inlined, as the other steps of a call: split into functions, the call's
// path would cost more instructions than it did as one.
[[gnu::always_inline]] inline bool Server::HandleReceived(Connection& conn, Worker& worker) {
    bool handled = false;
    while (!conn.awaiting && !conn.closeAfterReply && conn.Pending() <= settings_.maxOutputBytes) {
        std::string_view body;
        const auto status = conn.frames.Next(body);
        if (status == net::FrameBuffer::Status::NeedMore) break;
        handled = true;
        if (status == net::FrameBuffer::Status::TooLarge) {
            conn.RefuseTooLarge();
            break;
        }
        if (conn.partialSinceMs.load(std::memory_order_relaxed) != 0)
            conn.partialSinceMs.store(0, std::memory_order_relaxed);
        net::Response response;
        if (requests_.Handle(conn, RequestHandler::Worker{*worker.db, worker.modules}, body, response))
            conn.Queue(response);
        else
            conn.awaiting = true;
    }
    return handled;
}

bool Server::Serve(Connection& conn, Worker& worker, bool mayLinger) {
    const std::uint32_t events = conn.TakeEvents();
    // Reset, or shut both ways: nothing more can go either way.
    if (events & (EPOLLERR | EPOLLHUP)) return false;
    if (events & EPOLLRDHUP) conn.peerClosing = true;
    conns_.QueueDelivered(conn);
    // While this worker waits on the connection, its events are off the
    // shared set; they are back whenever it lets the connection go.
    struct Hold {
        EventLoop& loop;
        Connection& conn;
        bool held = false;
        ~Hold() {
            if (held) conn.Watch(loop, true);
        }
    } hold{loop_, conn};
    const std::int64_t sinceMs = mayLinger ? NowMs() : 0;
    bool drained = false;
    bool readSome = false;  // this pass took bytes: its answers are out, the next request may be near
    bool wait = false;      // the next read waits up to the linger
    for (;;) {
        if (!conn.Flush(wire_)) return false;
        // Closed once the last answer is out (and a login's answer has come).
        if (conn.closeAfterReply) return conn.awaiting || conn.Pending() > 0;
        if (HandleReceived(conn, worker)) continue;  // send what was queued, then look again
        // The client sends no more: what came has been answered; what is
        // queued goes (within the write time-out), then the connection closes.
        if (conn.peerClosed) return conn.awaiting || conn.Pending() > 0;
        if (conn.awaiting || conn.Pending() > settings_.maxOutputBytes) return true;
        conn.NotePartial();
        // An end of stream that came with the last bytes raises no edge of its
        // own: a closing client is read on until its end.
        if (drained && !conn.peerClosing) {
            if (!mayLinger || !readSome || !MayLinger(conn, worker, sinceMs, hold.held)) return true;
            if (!hold.held) {
                conn.WaitAtMost(settings_.lingerMs);
                conn.Watch(loop_, false);
            }
            hold.held = true;
            drained = false;
            wait = true;
        }
        const Connection::Read got = conn.Receive(wait ? 0 : MSG_DONTWAIT, drained, wire_);
        wait = false;
        switch (got) {
            case Connection::Read::Lost:
                return false;
            case Connection::Read::Nothing:
                return true;  // nothing more, or the linger passed
            case Connection::Read::Progress:
                readSome = true;
                break;
            case Connection::Read::Again:
                break;
        }
    }
}

bool Server::MayLinger(const Connection& conn, const Worker& worker, std::int64_t sinceMs, bool lingering) {
    // Never for a connection that has not identified itself (its bounds stay
    // as they are), one that still has answers to take or one to wait for.
    if (!conn.who || conn.closeAfterReply || conn.awaiting || conn.Pending() > 0 || conn.peerClosing ||
        loop_.Stopping())
        return false;
    // Timed to this pass's last read, which set lastActivityMs: no clock read per call.
    if (conn.lastActivityMs.load(std::memory_order_relaxed) - sinceMs >= settings_.lingerMaxMs) return false;
    // With more connections than workers, a worker kept by one is a worker
    // another may be waiting for: the calls of many clients go faster from
    // event to event.
    if (conns_.OpenCount() > workers_.size()) return false;
    // It starts only while every other worker is idle, so one worker at most
    // lingers; it goes on while one other still is, free to take new events.
    // Under load the first busy worker ends the look.
    return loop_.MayHold(*worker.seat, lingering);
}

}  // namespace srv
