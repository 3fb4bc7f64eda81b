#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "LoginPool.h"
#include "ServerSettings.h"
#include "SessionStore.h"
#include "net/Message.h"

namespace srv {

// The application server: one listening socket and a pool of workers that
// share one epoll set. Each connection is served by one worker at a time
// (one-shot events), the worker that read a request runs it on its own
// database connection and writes the answer, so no call waits in a queue.
// Idle connections hold no worker.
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
    SessionStore& Sessions() { return sessions_; }

private:
    struct Conn;
    struct Worker;
    void WorkerLoop(Worker& worker);
    void Housekeeping();
    void AcceptPending();
    enum class Next { Keep, Close, Parked };  // Parked: the login pool has it
    Next Serve(Conn& conn, Worker& worker, unsigned events);
    // nullopt: handed to the login pool, which answers.
    std::optional<net::Response> Handle(Conn& conn, Worker& worker, std::string_view body);
    static bool IsPasswordHello(const rtl::VariantArray& params);
    void CheckPassword(Conn& conn, const net::Request& req, bool hello);
    rtl::Variant Hello(Conn& conn, Worker& worker, const rtl::VariantArray& params);
    bool Reply(Conn& conn, const net::Response& response);
    void Arm(Conn& conn);
    void CloseConn(Conn* conn);

    ServerSettings settings_;
    SessionStore sessions_;
    std::unique_ptr<LoginPool> logins_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::string boundHost_;
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::thread housekeeper_;
    std::mutex connsMutex_;
    std::unordered_map<Conn*, std::unique_ptr<Conn>> conns_;
    char listenTag_ = 0, stopTag_ = 0;
    bool waited_ = false;
};

}  // namespace srv
