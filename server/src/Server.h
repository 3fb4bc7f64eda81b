#pragma once
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ServerSettings.h"
#include "ServerTls.h"
#include "SessionStore.h"
#include "core/connection/Connection.h"
#include "core/connection/ConnectionTable.h"
#include "core/dispatch/DispatchTable.h"
#include "core/logging/ThrottledLog.h"
#include "core/loop/EventLoop.h"
#include "core/request/RequestHandler.h"
#include "core/session/SessionGate.h"

namespace srv {

// The application server: one listening socket and a pool of workers that
// share one edge-triggered epoll set. A connection is served by one worker at
// a time (whoever takes its event first owns it until it has nothing left to
// read or write); that worker runs each request on its own database
// connection and queues the answer, so no call waits in a queue and a busy
// connection costs no re-arm per call. When nothing else is waiting (every
// other worker is idle; a lone worker had to wait for the event), it then
// waits briefly on the connection itself for its next request (lingerMs, at
// most lingerMaxMs in a row), which spares the shared wait on a
// call-after-call client. Idle connections hold no worker.
//
// Writes never block: answers wait in a per-connection queue, a client that
// does not read them stops being read, and is dropped after the write
// timeout. Connections that have not identified themselves are bounded in
// time and size and are the first to go when the connection limit is reached.
//
// The rooms it is made of (src/core), each knowing only those before it: the
// logs, the dispatch table the modules registered into, the event loop, the
// connections, the session gate and the request handler.
class Server {
public:
    Server(ServerSettings settings, DispatchTable modules);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens and opens every worker's database connection. Throws
    // rtl::Exception when either fails: StartRefused, with its exit code,
    // for what a restart does not mend (StartRefusal.h).
    void Start();
    // "HOST:PORT" actually bound (the port resolved when 0 was asked).
    std::string ListenAddress() const { return loop_.ListenAddress(); }
    int Port() const { return loop_.Port(); }
    // What a SIGHUP rereads: the certificate and key `fresh` names, for
    // connections made from now on (a certificate that cannot be used
    // leaves the one in use, and the log says why), and whether calls are
    // logged. From any thread but a worker's.
    void Reload(const ServerSettings& fresh);
    // The daily look at the certificate: a warning 30 days before its end,
    // an error after it.
    void CheckCertificate();
    // Stops taking calls; calls being run finish and get their answer.
    // Safe from any thread, more than once.
    void Stop();
    // Waits for the workers, then closes every connection.
    void Wait();

    std::size_t ConnectionCount() { return conns_.Count(); }
    // Closed connections not yet freed: each is kept until every worker has
    // moved past the moment it was closed.
    std::size_t RetiredCount() { return conns_.RetiredCount(); }
    // The connection limit in force (lowered to fit the descriptor limit).
    int MaxConnections() { return conns_.MaxConnections(); }
    SessionStore& Sessions() { return gate_.Store(); }

private:
    struct Worker;
    void StartWorkers();
    void RunWorker(Worker& worker, std::promise<void>& ready);
    void WorkerLoop(Worker& worker);
    // Whether it served a connection. `mayLinger`: lingering is on, and a
    // lone worker had to wait for this event.
    bool Dispatch(const epoll_event& ev, Worker& worker, bool mayLinger);
    void OnConnEvent(Connection* conn, Worker& worker, bool mayLinger);
    // Deadlines, the listener's rest, and now and then the purge of rows past their use.
    void Housekeeping(Worker& worker);
    // False when the connection is to be closed.
    bool Serve(Connection& conn, Worker& worker, bool mayLinger);
    // Answers the requests already received, as long as the client takes
    // its answers; whether there was any.
    bool HandleReceived(Connection& conn, Worker& worker);
    // Whether the worker that has just answered `conn` may wait on it for
    // its next request, having served it since `sinceMs` (`lingering`: and
    // waited on it already).
    bool MayLinger(const Connection& conn, const Worker& worker, std::int64_t sinceMs, bool lingering);

    ServerSettings settings_;
    DispatchTable modules_;
    ThrottledLog log_;
    std::unique_ptr<TlsServerContext> tls_;  // set: connections speak TLS
    EventLoop loop_;
    WireContext wire_;
    ConnectionTable conns_;
    SessionGate gate_;
    RequestHandler requests_;
    std::vector<std::unique_ptr<Worker>> workers_;
    // None before the server is up: a database it may not use is refused
    // by the start alone, not by a purge on another worker first.
    std::atomic<std::int64_t> nextPurgeMs_{INT64_MAX};
    bool waited_ = false;
};

}  // namespace srv
