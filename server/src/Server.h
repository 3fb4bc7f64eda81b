#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <sys/socket.h>
#include <optional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "LoginPool.h"
#include "ServerSettings.h"
#include "ServerTls.h"
#include "SessionStore.h"
#include "net/Message.h"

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
class Server {
public:
    explicit Server(ServerSettings settings);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens and opens every worker's database connection. Throws
    // rtl::Exception when either fails.
    void Start();
    // "HOST:PORT" actually bound (the port resolved when 0 was asked).
    std::string ListenAddress() const;
    int Port() const { return port_; }
    // Stops taking calls; calls being run finish and get their answer.
    // Safe from any thread, more than once.
    void Stop();
    // Waits for the workers, then closes every connection.
    void Wait();

    std::size_t ConnectionCount();
    // Closed connections not yet freed: each is kept until every worker has
    // moved past the moment it was closed.
    std::size_t RetiredCount();
    // The connection limit in force (lowered to fit the descriptor limit).
    int MaxConnections() {
        std::lock_guard g(connsMutex_);
        return maxConnections_;
    }
    SessionStore& Sessions() { return sessions_; }

    // Answers a request whose work ran off the workers (Handle returned no
    // response and kept the connection's id), with the operator the
    // connection is now identified as when it was a handshake. Safe from any
    // thread; an answer for a connection closed meanwhile is dropped.
    void Deliver(std::uint64_t connectionId, net::Response response,
                 std::optional<OperatorIdentity> identified = std::nullopt);

private:
    struct Conn;
    struct Worker;
    struct Delivery {
        std::uint64_t connection = 0;
        net::Response response;
        std::optional<OperatorIdentity> identified;
    };
    void WorkerLoop(Worker& worker);
    // `mayLinger`: lingering is on, and a lone worker had to wait for this event.
    void OnConnEvent(Conn* conn, Worker& worker, bool mayLinger);
    void Housekeeping();
    void AcceptPending();
    bool AcceptOne(int fd, const sockaddr_storage& addr);
    void FitDescriptorLimit();
    bool Serve(Conn& conn, Worker& worker, bool mayLinger);
    // Whether the worker that has just answered `conn` may wait on it for
    // its next request, having served it since `sinceMs` (`lingering`: and
    // waited on it already).
    bool MayLinger(const Conn& conn, const Worker& worker, std::int64_t sinceMs, bool lingering);
    // Takes the connection's events off the shared set while its worker
    // waits on it, so that its requests wake no other worker, and back.
    void WatchConn(Conn& conn, bool watched);
    bool ChooseWire(Conn& conn, unsigned char firstByte);
    // `flags`: MSG_DONTWAIT, or 0 to wait up to the linger.
    int ReadTls(Conn& conn, int flags, bool& drained);
    bool Flush(Conn& conn);
    void Queue(Conn& conn, const net::Response& response);
    // Fills `resp` with the answer, or returns false when the request went
    // to the login pool, which answers through Deliver.
    bool Handle(Conn& conn, Worker& worker, std::string_view body, net::Response& resp);
    static bool IsPasswordHello(const rtl::VariantArray& params);
    void CheckPassword(Conn& conn, const net::Request& req, bool hello);
    rtl::Variant Hello(Conn& conn, Worker& worker, const rtl::VariantArray& params);
    void Identified(Conn& conn);
    rtl::Variant Logout(Conn& conn, Worker& worker, const rtl::VariantArray& params);
    // Throws CallFailure(Unauthenticated) once the connection's session has ended.
    void RecheckSession(Conn& conn, Worker& worker);
    void CloseConn(Conn* conn);
    void ArmListener();
    void FreeRetired(bool all);
    void LogThrottled(const std::string& key, const std::string& line);

    ServerSettings settings_;
    SessionStore sessions_;
    std::unique_ptr<LoginPool> logins_;
    std::unique_ptr<TlsServerContext> tls_;  // set: connections speak TLS
    int maxConnections_ = 0;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int stopFd_ = -1;
    int deliverFd_ = -1;
    int spareFd_ = -1;  // given up to accept and close a client when descriptors run out
    int port_ = 0;
    std::string boundHost_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> openConnections_{0};  // conns_.size(), read without the lock
    std::vector<std::unique_ptr<Worker>> workers_;
    std::thread housekeeper_;
    std::mutex housekeepingMutex_;
    std::condition_variable housekeepingWake_;

    std::mutex connsMutex_;  // guards everything below
    std::unordered_map<Conn*, std::unique_ptr<Conn>> conns_;
    std::unordered_map<std::uint64_t, Conn*> byId_;
    std::unordered_map<std::string, int> perAddress_;
    std::list<Conn*> unidentified_;  // oldest first
    struct Retired {
        std::unique_ptr<Conn> conn;
        std::vector<std::uint64_t> epochs;  // every worker's epoch when it was closed
    };
    std::vector<Retired> retired_;
    std::vector<Delivery> delivered_;
    std::int64_t acceptPausedUntilMs_ = 0;  // 0: the listener is armed
    std::uint64_t nextId_ = 1;

    std::mutex logMutex_;
    std::unordered_map<std::string, std::pair<std::int64_t, long>> throttled_;  // last logged, suppressed since

    char listenTag_ = 0, stopTag_ = 0, deliverTag_ = 0;
    bool waited_ = false;
};

}  // namespace srv
