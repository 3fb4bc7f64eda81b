#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <future>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "LoginThrottle.h"
#include "Secret.h"
#include "SessionStore.h"
#include "sql/Connection.h"
#include "sql/ConnectionSettings.h"

namespace srv {

struct LoginAttempt {
    std::string operatorCode;  // as sent
    Secret password;
    std::string address;       // the client's, without the port
    std::string device;        // the hash of a live device token of this operator, or empty
    // Set once the client has gone: an attempt not yet checked is dropped.
    std::shared_ptr<const std::atomic<bool>> gone;
};

struct LoginOutcome {
    enum class Status {
        Accepted,   // `who` is the operator
        Refused,    // unknown, blocked or wrong password: all alike
        Busy,       // too many attempts waiting; nothing was checked
        Throttled,  // too many failures for this operator or address; nothing was checked
        Stopped,    // the server is shutting down, or the client went away; nothing was checked
        Unchecked,  // the database failed while the password was being checked (`failure`)
    };
    Status status = Status::Refused;
    sql::FailureKind failure = sql::FailureKind::Other;
    std::optional<OperatorIdentity> who;
    sql::Connection* db = nullptr;  // Accepted: the pool thread's connection, to record the session on
};

// Password checks (argon2id) on a few threads of their own, each with its
// own database connection, so logins never hold the call workers and a
// flood of them takes at most these threads' cores. Attempts wait in a
// bounded queue, ordered by the time the throttle gives them; one operator
// code without a device token or one device (a quarter) and one address
// (half) may hold only a share of the queue, and attempts without a device
// token three quarters of it, so a flood cannot lock other operators, nor
// the operator's own known desktops, out.
class LoginPool {
public:
    using Done = std::function<void(LoginOutcome)>;
    struct Settings {
        int threads = 2;
        int maxQueued = 64;
        // A refusal unchecked (a full queue, the throttle) is answered after
        // this long: a flooding client that retries at once would otherwise
        // keep the workers busy with refusals. At most maxHeld refusals
        // wait; beyond, at once.
        std::chrono::milliseconds busyHold{1'000};
        int maxHeld = 4'096;
    };
    LoginPool(sql::ConnectionSettings database, Settings settings, LoginThrottle::Settings throttle);
    ~LoginPool();
    LoginPool(const LoginPool&) = delete;
    LoginPool& operator=(const LoginPool&) = delete;

    // Starts the threads and opens their connections; throws rtl::Exception
    // when a connection fails.
    void Start();
    // Queues the attempt. `done` runs exactly once: on a pool thread once the
    // password has been checked, or on the caller's thread at once (Busy,
    // Stopped). It must not block for long.
    void Submit(LoginAttempt attempt, Done done);
    // Attempts not yet being checked complete with Stopped; attempts being
    // checked finish. Safe from any thread, more than once.
    void Stop();
    void Wait();

    std::size_t Queued();

private:
    struct Job {
        LoginThrottle::Clock::time_point notBefore;
        std::uint64_t seq = 0;
        LoginAttempt attempt;
        LoginThrottle::Attempt key;  // the code normalised, the address, the device
        LoginThrottle::Ticket ticket;
        std::string share;           // what its share of the queue is counted by
        Done done;
    };
    struct Later {
        bool operator()(const std::unique_ptr<Job>& a, const std::unique_ptr<Job>& b) const {
            return a->notBefore != b->notBefore ? a->notBefore > b->notBefore : a->seq > b->seq;
        }
    };
    void Run(int index, std::shared_ptr<std::promise<void>> ready);
    void Release(const Job& job);
    void NoteBusy(const std::string& address);
    struct Held {
        LoginThrottle::Clock::time_point due;
        LoginOutcome::Status status;  // Busy or Throttled
        Done done;
        bool operator>(const Held& other) const { return due > other.due; }
    };

    sql::ConnectionSettings database_;
    Settings settings_;
    LoginThrottle throttle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<Job>> queue_;  // a heap: the earliest on top
    std::vector<Held> held_;                   // refusals waiting to be sent, a heap too
    std::unordered_map<std::string, int> perShare_, perAddress_;  // jobs queued or being checked
    std::size_t untrusted_ = 0;                                   // of them without a device token
    std::uint64_t nextSeq_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::mutex busyMutex_;
    LoginThrottle::Clock::time_point lastBusyLog_{};
    long busySinceLog_ = 0;
};

}  // namespace srv
