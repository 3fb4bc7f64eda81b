#pragma once
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace srv {

// The one epoll set every worker waits on: the listener (edge-triggered: a
// worker takes what waits until the kernel says there is no more, and the
// set is asked again only after a batch cut short), the stop and delivery
// wake-ups, the housekeeping tick, the daily timer and the connections,
// whose events carry their own pointer. The tick is a timer in the set, so
// deadlines are kept by
// whichever worker is free, not by a thread of their own.
//
// The wait has no time-out (a timer armed and cancelled on every call costs
// more than the call's own work): an idle worker that holds back freeing a
// closed connection is woken by a signal instead, let through only inside
// its wait, so that it interrupts nothing else.
class EventLoop {
public:
    enum class Source { Stop, Listener, Delivery, Tick, Daily, Connection };

    // One per worker. Its epoch moves on after every batch of events: a
    // connection closed at epoch E is freed once every seat is past E, so no
    // event still in a worker's hands points at freed memory.
    struct Seat {
        std::atomic<std::uint64_t> epoch{0};
        std::atomic<bool> waiting{false};  // in the wait, where the wake signal gets through
        std::atomic<bool> done{false};
        pthread_t thread{};
        sigset_t waitMask{};
    };

    EventLoop() = default;
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Binds and listens. Passwords and tokens cross the link: beyond
    // loopback only when it is encrypted or `plainAllowed`. Throws
    // StartRefused for an address it will not listen on, rtl::Exception
    // when the system refuses.
    void Listen(const std::string& host, int port, bool encrypted, bool plainAllowed);
    // The set, its wake-ups, a tick every `tickMs` and `workers` seats.
    void Open(int workers, std::int64_t tickMs);
    std::string ListenAddress() const { return boundHost_ + ":" + std::to_string(port_); }
    int Port() const { return port_; }
    void CloseListener();

    // -- Workers
    std::size_t SeatCount() const { return seats_.size(); }
    Seat& SeatAt(std::size_t i) { return *seats_[i]; }
    // On the seat's own thread, before it first waits.
    void Sit(Seat& seat);
    // One event if one is ready, without waiting: 1 or 0.
    int Look(epoll_event& ev) { return ::epoll_wait(epollFd_, &ev, 1, 0); }
    // One event, waiting as long as it takes: 1, or 0 when woken for nothing.
    int Wait(Seat& seat, epoll_event& ev);
    // Events ready now, at most `max`, without waiting.
    int Drain(epoll_event* evs, int max);
    void Passed(Seat& seat) { seat.epoch.fetch_add(1, std::memory_order_acq_rel); }
    Source SourceOf(const epoll_event& ev) const {
        const void* tag = ev.data.ptr;
        if (tag == &stopTag_) return Source::Stop;
        if (tag == &listenTag_) return Source::Listener;
        if (tag == &deliverTag_) return Source::Delivery;
        if (tag == &tickTag_) return Source::Tick;
        if (tag == &dailyTag_) return Source::Daily;
        return Source::Connection;
    }
    // Whether `seat` may keep waiting on one connection: to start, every
    // other seat is idle; to go on (`holding`), one other still is.
    bool MayHold(const Seat& seat, bool holding) const {
        if (seats_.size() == 1) return true;
        for (const auto& s : seats_) {
            if (s.get() == &seat) continue;
            const bool idle = s->waiting.load(std::memory_order_acquire);
            if (holding && idle) return true;
            if (!holding && !idle) return false;
        }
        return !holding;
    }

    // Every seat's epoch now; whether every running seat is past such a
    // snapshot; waking the idle seats at or behind `latest`.
    std::vector<std::uint64_t> Epochs() const;
    bool AllPast(const std::vector<std::uint64_t>& epochs) const;
    void WakeIdleBehind(const std::vector<std::uint64_t>& latest);

    // -- Wake-ups
    // True for the first call only.
    bool MarkStopping() { return !stopping_.exchange(true); }
    bool Stopping() const { return stopping_.load(std::memory_order_acquire); }
    // Wakes every worker, now and whenever it waits again.
    void WakeAll();
    void PostDelivery();
    void TakeDelivery();
    void TakeTick();
    // The daily timer: once every `periodMs` (a day, unless a test asks for
    // less), for checks that need no more.
    void ArmDaily(std::int64_t periodMs);
    void TakeDaily();

    // -- Listener
    // Asks the set to look at the listener again: an event comes at once
    // for clients still waiting.
    void ArmListener();
    // accept4 with `flags`: the new descriptor, or -1 with errno.
    int Accept(sockaddr_storage& addr, int flags);
    // The listener's pending error (SO_ERROR), taken; 0 for none.
    int ListenerError();
    // Out of descriptors: gives up the spare one to accept and close the
    // waiting client instead of leaving it in the backlog.
    void TurnAwayOne();
    // The listener gives no event until the tick after `untilMs`.
    void PauseListener(std::int64_t untilMs);
    void ResumeListenerIfDue(std::int64_t nowMs);

    // -- Connections
    void Add(int fd, void* tag, std::uint32_t events);
    void Modify(int fd, void* tag, std::uint32_t events);
    void Remove(int fd);

private:
    int listenFd_ = -1;
    int epollFd_ = -1;
    int stopFd_ = -1;
    int deliverFd_ = -1;
    int tickFd_ = -1;
    int dailyFd_ = -1;
    int spareFd_ = -1;
    int port_ = 0;
    std::string boundHost_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> listenerPausedUntilMs_{0};  // 0: the listener is armed
    std::vector<std::unique_ptr<Seat>> seats_;
    char listenTag_ = 0, stopTag_ = 0, deliverTag_ = 0, tickTag_ = 0, dailyTag_ = 0;
};

}  // namespace srv
