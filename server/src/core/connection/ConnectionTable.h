#pragma once
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ServerSettings.h"
#include "core/connection/Connection.h"
#include "core/logging/ThrottledLog.h"
#include "core/loop/EventLoop.h"

namespace srv {

// Every open connection and what is counted over them: the connection
// limit (fitted to the descriptor limit), connections per address, the
// ones that have not identified themselves (oldest first: bounded in time,
// and the first to go when the limit is reached), unfinished TLS
// handshakes (bounded in number, the oldest shed first), the answers
// delivered from off the workers, and closed connections kept until no
// worker can still hold an event for them.
class ConnectionTable final : public HandshakeWatch {
public:
    ConnectionTable(const ServerSettings& settings, EventLoop& loop, ThrottledLog& log);
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // As many descriptors as the hard limit allows.
    static void RaiseDescriptorLimit();
    // Once the workers' databases are open: lowers the connection limit to
    // fit what the descriptors leave.
    void FitDescriptorLimit(int workers);
    int MaxConnections();
    std::size_t Count();
    std::size_t RetiredCount();
    // Read without the lock.
    std::size_t OpenCount() const { return open_.load(std::memory_order_relaxed); }

    // Takes the waiting clients, a bounded batch: when it is cut short the
    // listener is armed again for whichever worker is free (after an
    // accept error, paused).
    void AcceptPending();
    // The listener reported an error: logged, and it rests before it is armed again.
    void ListenerFailed();
    void Identified(Connection& conn);
    // HandshakeWatch, by the connection's worker.
    void Begun(Connection& conn) override;
    void Done(Connection& conn) override;
    // Off the set and out of every count; freed once every worker has moved on.
    void Close(Connection* conn);

    // Answers a request whose work ran off the workers; dropped when the
    // connection has closed meanwhile. Safe from any thread.
    void Deliver(Delivery delivery);
    // The deliveries waiting, handed to their connections: those connections.
    // Only while the calling worker's epoch stays put.
    std::vector<Connection*> TakeDeliveries();
    // By the connection's worker: queues the answers handed to it, and takes
    // on the identity a handshake's answer brings.
    void QueueDelivered(Connection& conn) {
        // Whoever delivers raises an event afterwards, so a flag seen clear
        // here is seen set on the next pass.
        if (conn.hasDeliveries.load(std::memory_order_relaxed) &&
            conn.hasDeliveries.exchange(false, std::memory_order_acquire))
            QueueTaken(conn);
    }

    // The housekeeping tick: handshake deadlines, read, write and idle
    // time-outs, and freeing what every worker has moved past.
    void Sweep(std::int64_t nowMs);
    // After the workers have ended.
    void Clear();

private:
    void QueueTaken(Connection& conn);
    void Admit(int fd, const sockaddr_storage& addr);
    void AcceptFailed(int err);
    // With mutex_ held.
    void ShedUnidentified(Connection* victim);
    void Unlist(Connection& conn);
    void FreeRetired();

    const ServerSettings& settings_;
    EventLoop& loop_;
    ThrottledLog& log_;
    std::atomic<std::size_t> open_{0};  // conns_.size()

    std::mutex mutex_;  // guards everything below
    int maxConnections_ = 0;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> conns_;
    std::unordered_map<std::uint64_t, Connection*> byId_;
    std::unordered_map<std::string, int> perAddress_;
    std::list<Connection*> unidentified_;  // oldest first
    std::list<Connection*> handshaking_;   // TLS not yet done, oldest first
    struct Retired {
        std::unique_ptr<Connection> conn;
        std::vector<std::uint64_t> epochs;  // every worker's epoch when it was closed
    };
    std::vector<Retired> retired_;
    std::vector<Delivery> delivered_;
    std::uint64_t nextId_ = 1;
    // Every connection's time-outs are looked at this often, not every
    // tick: a walk over hundreds of idle connections ten times a second
    // costs more than the calls between them.
    std::int64_t walkEveryMs_ = 0;
    std::int64_t walkedMs_ = 0;
};

}  // namespace srv
