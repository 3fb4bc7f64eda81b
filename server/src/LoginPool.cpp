/*
 * Checks login passwords on a fixed set of threads, each with its own database connection. Submit
 * either queues an attempt until the time its throttle ticket gives, or refuses it; throttled and
 * busy refusals are normally held for a while and then answered by a worker. The queue, the held
 * answers, the counts and the stop flag share mutex_, while the callbacks run with it released.
 * Stop answers what is still waiting, and Wait joins the threads.
 */
#include "LoginPool.h"

#include <QString>
#include <algorithm>
#include <functional>

#include "Authenticator.h"
#include "DatabaseFailureText.h"
#include "Log.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"
#include "sql/Connection.h"

namespace srv {

LoginPool::LoginPool(sql::ConnectionSettings database, Settings settings, LoginThrottle::Settings throttle)
    : database_(std::move(database)), settings_(settings), throttle_(throttle) {}

LoginPool::~LoginPool() {
    // Stop must come first: the workers leave their loop only once stopping_ is set, so joining
    // without it would block forever.
    Stop();
    Wait();
}

// Returns once every worker has its connection and authenticator; get() rethrows the exception of
// a worker that could not make them.
void LoginPool::Start() {
    std::vector<std::future<void>> ready;
    for (int i = 0; i < settings_.threads; ++i) {
        auto promise = std::make_shared<std::promise<void>>();
        ready.push_back(promise->get_future());
        threads_.emplace_back([this, i, promise] { Run(i, promise); });
    }
    try {
        for (auto& f : ready) f.get();
    } catch (...) {
        // Workers that did start are already waiting for jobs, so they are stopped and joined
        // before the error goes on. stopping_ stays set, so this pool cannot be started again.
        Stop();
        Wait();
        throw;
    }
}

void LoginPool::Submit(LoginAttempt attempt, Done done) {
    auto job = std::make_unique<Job>();
    // Only the key is normalised and cut; the password check later gets the operator code as it
    // was submitted.
    job->key.code = std::string(rtl::CutUtf8(NormalizeOperatorCode(attempt.operatorCode), 64));
    job->key.address = attempt.address;
    job->key.device = attempt.device;
    // An operator's attempts with a device token are counted per device, apart from those without
    // one, so neither uses up the other's share.
    job->share = job->key.device.empty() ? job->key.code : job->key.code + '\n' + job->key.device;
    const bool untrusted = job->key.device.empty();
    // One operator (or device) may hold a quarter of the queue, one address
    // half of it, attempts without a device token three quarters.
    const auto maxQueued = static_cast<std::size_t>(settings_.maxQueued);
    // With maxQueued 100 the limits are 25 per share, 50 per address and 75 without a device. The
    // minimum of 1 keeps a queue of fewer than 4 places usable.
    const int share = std::max(1, settings_.maxQueued / 4);
    const int addressShare = std::max(1, settings_.maxQueued / 2);
    const std::size_t untrustedShare = std::max<std::size_t>(1, maxQueued - maxQueued / 4);
    LoginOutcome refused;
    {
        std::lock_guard g(mutex_);
        const auto held = [](const std::unordered_map<std::string, int>& counts, const std::string& key) {
            const auto it = counts.find(key);
            return it == counts.end() ? 0 : it->second;
        };
        // The throttle first: an attempt refused for a full queue still
        // counts as seen from its address, so an address kept waiting does
        // not come back as a newcomer.
        std::optional<LoginThrottle::Ticket> ticket;
        if (!stopping_) ticket = throttle_.Schedule(job->key, LoginThrottle::Clock::now());
        if (stopping_) {
            refused.status = LoginOutcome::Status::Stopped;
        } else if (!ticket) {
            refused.status = LoginOutcome::Status::Throttled;
        } else if (queue_.size() >= maxQueued || (untrusted && untrusted_ >= untrustedShare) ||
                   held(perShare_, job->share) >= share || held(perAddress_, job->key.address) >= addressShare) {
            // The ticket was already issued, so it is handed back when no check will follow.
            throttle_.Abandoned(job->key, *ticket);
            refused.status = LoginOutcome::Status::Busy;
        } else {
            job->ticket = *ticket;
            job->notBefore = ticket->at;
            job->seq = nextSeq_++;
            job->attempt = std::move(attempt);
            job->done = std::move(done);
            // These counts must match what Release takes off. They are raised before the push,
            // which moves `job` away.
            ++perShare_[job->share];
            ++perAddress_[job->key.address];
            if (untrusted) ++untrusted_;
            queue_.push_back(std::move(job));
            std::push_heap(queue_.begin(), queue_.end(), Later{});
            wake_.notify_one();
            return;
        }
    }
    // Only refusals get here, with `attempt` and `done` not moved from. The password is wiped now,
    // since a held answer does not need it.
    attempt.password.Wipe();
    if (refused.status != LoginOutcome::Status::Stopped) {
        NoteBusy(attempt.address);
        std::lock_guard g(mutex_);
        // The mutex was released in between, so stopping_ is read again: an answer added after
        // Stop emptied held_ would never be given. When the held list is full, the caller's thread
        // answers at once.
        if (!stopping_ && held_.size() < static_cast<std::size_t>(settings_.maxHeld)) {
            held_.push_back(Held{LoginThrottle::Clock::now() + settings_.busyHold, refused.status, std::move(done)});
            std::push_heap(held_.begin(), held_.end(), std::greater<>{});
            wake_.notify_one();
            return;
        }
    }
    done(refused);
}

void LoginPool::NoteBusy(const std::string& address) {
    // One line per interval, not one per refusal: a flood must not fill the log.
    const auto now = LoginThrottle::Clock::now();
    std::lock_guard g(busyMutex_);
    ++busySinceLog_;
    // After a line at 0 s, 30 refusals up to 9 s are only counted; one at 10 s logs 31 and names
    // its own address.
    if (now - lastBusyLog_ < std::chrono::seconds(10)) return;
    LogWarning(std::to_string(busySinceLog_) +
               " tentativa(s) de login recusada(s) sem conferir a senha, por tentativas à espera ou erradas demais"
               " (a última de " + address + ")");
    busySinceLog_ = 0;
    lastBusyLog_ = now;
}

void LoginPool::Release(const Job& job) {
    // Called with mutex_ held.
    if (--perShare_[job.share] <= 0) perShare_.erase(job.share);
    if (--perAddress_[job.key.address] <= 0) perAddress_.erase(job.key.address);
    if (job.key.device.empty()) --untrusted_;
}

void LoginPool::Run(int index, std::shared_ptr<std::promise<void>> ready) {
    std::unique_ptr<sql::Connection> db;
    std::unique_ptr<Authenticator> auth;
    try {
        // The index gives each worker's connection a name of its own.
        db = std::make_unique<sql::Connection>(database_, QString("rec-server-login-%1").arg(index));
        auth = std::make_unique<Authenticator>(*db);
        ready->set_value();
    } catch (...) {
        ready->set_exception(std::current_exception());
        return;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) break;
        const auto now = LoginThrottle::Clock::now();
        // Due refusals go before password checks. The mutex is dropped for the callback, so the
        // loop then starts over and reads the shared state afresh.
        if (!held_.empty() && held_.front().due <= now) {
            std::pop_heap(held_.begin(), held_.end(), std::greater<>{});
            Held h = std::move(held_.back());
            held_.pop_back();
            lock.unlock();
            LoginOutcome busy;
            busy.status = h.status;
            h.done(busy);
            lock.lock();
            continue;
        }
        // Sleeps until the earlier of the next job's start and the next held answer: with a job
        // due in 5 s and an answer in 2 s, it wakes after 2 s. Going round again also covers early
        // wake-ups and a stop.
        if (queue_.empty() || now < queue_.front()->notBefore) {
            auto wakeAt = LoginThrottle::Clock::time_point::max();
            if (!queue_.empty()) wakeAt = queue_.front()->notBefore;
            if (!held_.empty()) wakeAt = std::min(wakeAt, held_.front().due);
            if (wakeAt == LoginThrottle::Clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, wakeAt);
            continue;
        }
        std::pop_heap(queue_.begin(), queue_.end(), Later{});
        std::unique_ptr<Job> job = std::move(queue_.back());
        // The job leaves queue_ here but stays in the share counts until Release, so an operator's
        // or address's limit includes checks in progress.
        queue_.pop_back();
        lock.unlock();

        LoginOutcome out;
        if (job->attempt.gone && job->attempt.gone->load(std::memory_order_acquire)) {
            // Nobody waits for the answer: no check, and its place goes back.
            job->attempt.password.Wipe();
            throttle_.Abandoned(job->key, job->ticket);
            out.status = LoginOutcome::Status::Stopped;
        } else {
            try {
                out.who = auth->VerifyPassword(job->attempt.operatorCode, job->attempt.password.Text());
            } catch (const std::exception& e) {
                // Nothing was checked: no wrong password, no failure counted.
                LogError("verificação de senha: " + std::string(e.what()));
                out.status = LoginOutcome::Status::Unchecked;
                // Only a database error has a kind to report; for other exceptions `failure` keeps
                // its default.
                if (const auto* failure = dynamic_cast<const rtl::EDatabaseError*>(&e))
                    out.failure = FailureKindOf(*failure);
            }
            job->attempt.password.Wipe();
            if (out.who) {
                out.status = LoginOutcome::Status::Accepted;
                // The callback runs on this thread and may use the connection only until it
                // returns, because the worker's next check uses it too.
                out.db = db.get();
                throttle_.Succeeded(job->key, job->ticket);
            } else if (out.status == LoginOutcome::Status::Unchecked) {
                // Its place in the budget goes back, as for an attempt never checked.
                throttle_.Abandoned(job->key, job->ticket);
            } else {
                throttle_.Failed(job->key, job->ticket, LoginThrottle::Clock::now());
            }
        }
        // The throttle has its result before the answer goes out, so a client that retries at once
        // meets the updated state.
        try {
            job->done(std::move(out));
        } catch (const std::exception& e) {
            LogError("resposta de login: " + std::string(e.what()));
        }

        lock.lock();
        Release(*job);
    }
    lock.unlock();
    // The authenticator was built on the connection, so it goes first.
    auth.reset();
    db.reset();
}

void LoginPool::Stop() {
    std::vector<std::unique_ptr<Job>> left;
    std::vector<Held> held;
    {
        std::lock_guard g(mutex_);
        // A second call returns at once, so the destructor may follow an explicit Stop.
        if (stopping_) return;
        stopping_ = true;
        // Both lists are taken under the lock and answered after it, so a callback may call back
        // into the pool. A job a worker has already taken is finished and answered there.
        left.swap(queue_);
        held.swap(held_);
        for (const auto& job : left) Release(*job);
        wake_.notify_all();
    }
    for (auto& h : held) {
        LoginOutcome out;
        out.status = LoginOutcome::Status::Stopped;
        h.done(out);
    }
    for (auto& job : left) {
        job->attempt.password.Wipe();
        throttle_.Abandoned(job->key, job->ticket);
        LoginOutcome out;
        out.status = LoginOutcome::Status::Stopped;
        job->done(out);
    }
}

// Call after Stop. Clearing the list makes a second call do nothing.
void LoginPool::Wait() {
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

// Counts neither held refusals nor jobs being checked.
std::size_t LoginPool::Queued() {
    std::lock_guard g(mutex_);
    return queue_.size();
}

}  // namespace srv
