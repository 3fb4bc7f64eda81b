/*
 * Wraps the listening socket, the epoll set and the descriptors that wake its workers. Each
 * descriptor of the loop's own is registered with the address of a tag member, which is how
 * SourceOf tells it from a connection. Listen and Open come first, then each worker calls Sit
 * before its first Wait, and ArmListener is what puts the listener into the set. Seats carry the
 * epochs by which closed connections are judged free to release, and the wake signal gets idle
 * workers out of a wait that has no time-out.
 */
#include "core/loop/EventLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "StartRefusal.h"
#include "core/loop/PeerName.h"
#include "rtl/Exceptions.h"

namespace srv {
namespace {

// A function and not a constant, because glibc works out SIGRTMIN at run time.
int WakeSignal() { return SIGRTMIN + 4; }

// The handler does nothing: its arrival alone ends epoll_pwait with EINTR, which SA_RESTART does
// not change for that call. Without a handler, the signal's default action would end the process.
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

bool IsLoopback(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr.s_addr) >> 24) == 127;
    if (addr.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    return false;
}

}  // namespace

EventLoop::~EventLoop() {
    for (int fd : {listenFd_, epollFd_, stopFd_, deliverFd_, tickFd_, dailyFd_, spareFd_})
        if (fd >= 0) ::close(fd);
}

// Only the first address the name resolves to is used. The plain-text rule is applied to that
// resolved address, not to the text of the host, and before a socket exists, so a refusal leaves
// nothing bound.
void EventLoop::Listen(const std::string& host, int port, bool encrypted, bool plainAllowed) {
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    addrinfo hints{};
    hints.ai_family = 0;  // IPv4 or IPv6, whichever the name gives
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw StartRefused(ExitCode::Settings, "Endereço de escuta inválido " + host + ": " + ::gai_strerror(rc));
    sockaddr_storage wanted{};
    std::memcpy(&wanted, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof wanted));
    if (!encrypted && !plainAllowed && !IsLoopback(wanted)) {
        ::freeaddrinfo(found);
        throw StartRefused(ExitCode::Settings, "Recusado escutar em " + host + ":" + service +
                             " sem TLS: informe --tls-cert e --tls-key, ou --allow-plain 1 para aceitar TCP sem "
                             "criptografia fora do loopback.");
    }
    listenFd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listenFd_, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listenFd_, 512) != 0) {
        // Taken before freeaddrinfo, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::freeaddrinfo(found);
        throw rtl::Exception("Não foi possível escutar em " + host + ":" + service + ": " + why);
    }
    ::freeaddrinfo(found);
    // Asks the system what was really bound: with port 0 it picks a free port, and only this call
    // reveals which.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len) != 0)
        throw rtl::Exception(std::string("Endereço de escuta desconhecido: ") + std::strerror(errno));
    const std::string name = PeerName(bound);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    boundHost_ = name.substr(0, name.rfind(':'));
}

void EventLoop::Open(int workers, std::int64_t tickMs) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;  // level-triggered and never read: wakes every worker once set
    ev.data.ptr = &stopTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &ev);
    deliverFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Edge-triggered, so a post wakes one worker and not all of them, and the next post raises a
    // new event even if the counter was not read.
    ev.events = EPOLLIN | EPOLLET;
    ev.data.ptr = &deliverTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, deliverFd_, &ev);
    // Edge-triggered and read by whoever takes it: one worker per tick.
    tickFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Split into seconds and nanoseconds: 1,500 ms becomes 1 s and 500,000,000 ns. The same value
    // serves as first expiry and as period; zero would leave the timer disarmed.
    const timespec every{static_cast<time_t>(tickMs / 1000), static_cast<long>(tickMs % 1000) * 1'000'000L};
    const itimerspec period{every, every};
    ::timerfd_settime(tickFd_, 0, &period, nullptr);
    ev.data.ptr = &tickTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, tickFd_, &ev);

    // Installed before there are seats, and so before WakeIdleBehind has a thread to signal.
    InstallWakeSignal();
    for (int i = 0; i < workers; ++i) seats_.push_back(std::make_unique<Seat>());
}

// The reset to -1 keeps the destructor from closing the same number again, which by then could
// belong to another descriptor.
void EventLoop::CloseListener() {
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

// Blocks the wake signal on this thread and keeps a mask equal to the thread's own but with that
// signal allowed. epoll_pwait swaps the mask in atomically, so a signal sent just before the wait
// stays pending and interrupts it at once instead of being lost.
void EventLoop::Sit(Seat& seat) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    pthread_sigmask(SIG_SETMASK, nullptr, &seat.waitMask);
    sigdelset(&seat.waitMask, WakeSignal());
    seat.thread = pthread_self();
}

int EventLoop::Wait(Seat& seat, epoll_event& ev) {
    // Raised before the wait begins, so WakeIdleBehind may signal a seat that is not yet inside
    // it; the blocked signal then waits for epoll_pwait.
    seat.waiting.store(true, std::memory_order_release);
    const int n = ::epoll_pwait(epollFd_, &ev, 1, -1, &seat.waitMask);
    seat.waiting.store(false, std::memory_order_release);
    return n;
}

int EventLoop::Drain(epoll_event* evs, int max) { return ::epoll_wait(epollFd_, evs, max, 0); }

std::vector<std::uint64_t> EventLoop::Epochs() const {
    std::vector<std::uint64_t> epochs;
    epochs.reserve(seats_.size());
    for (const auto& s : seats_) epochs.push_back(s->epoch.load(std::memory_order_acquire));
    return epochs;
}

// The snapshot must come from Epochs, since entries are matched to seats by position. Equal is not
// past: a seat recorded at 5 has to reach 6. Seats that are done no longer hold anything back.
bool EventLoop::AllPast(const std::vector<std::uint64_t>& epochs) const {
    for (std::size_t i = 0; i < seats_.size(); ++i)
        if (!seats_[i]->done && seats_[i]->epoch.load(std::memory_order_acquire) <= epochs[i]) return false;
    return true;
}

void EventLoop::WakeIdleBehind(const std::vector<std::uint64_t>& latest) {
    for (std::size_t i = 0; i < seats_.size(); ++i) {
        Seat& s = *seats_[i];
        // A seat outside the wait is still working through its events and is left alone.
        if (s.done || !s.waiting.load(std::memory_order_acquire)) continue;
        if (s.epoch.load(std::memory_order_acquire) <= latest[i]) pthread_kill(s.thread, WakeSignal());
    }
}

void EventLoop::WakeAll() {
    // Before Open there is no descriptor to write to, and no seat to wake.
    if (stopFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
}

void EventLoop::PostDelivery() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(deliverFd_, &one, sizeof one);
}

// One read empties the counter however many posts it holds: three posts may be met by a single
// read of 3, so whoever takes the event has to handle all that is waiting. With nothing to read it
// returns at once, the descriptor being non-blocking.
void EventLoop::TakeDelivery() {
    std::uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(deliverFd_, &count, sizeof count);
}

// The number of expirations is dropped, so ticks that piled up are handled as one.
void EventLoop::TakeTick() {
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto n = ::read(tickFd_, &expirations, sizeof expirations);
}

// May be called again: the timer is created and registered once, and later calls only restart it
// with the new period, the first expiry coming a full period from then.
void EventLoop::ArmDaily(std::int64_t periodMs) {
    if (dailyFd_ < 0) {
        dailyFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;  // one worker takes it
        ev.data.ptr = &dailyTag_;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, dailyFd_, &ev);
    }
    const timespec every{static_cast<time_t>(periodMs / 1000), static_cast<long>(periodMs % 1000) * 1'000'000L};
    const itimerspec period{every, every};
    ::timerfd_settime(dailyFd_, 0, &period, nullptr);
}

void EventLoop::TakeDaily() {
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto n = ::read(dailyFd_, &expirations, sizeof expirations);
}

void EventLoop::ArmListener() {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.ptr = &listenTag_;
    // The first call finds the listener not yet in the set, hence ENOENT and the ADD. Later calls,
    // also those after a pause, only modify the entry.
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev) != 0 && errno == ENOENT)
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
}

// Leaves the listener registered but without EPOLLIN, so that ArmListener can bring it back.
// `untilMs` must not be 0, which means not paused.
void EventLoop::PauseListener(std::int64_t untilMs) {
    listenerPausedUntilMs_.store(untilMs);
    epoll_event ev{};
    ev.data.ptr = &listenTag_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
}

int EventLoop::Accept(sockaddr_storage& addr, int flags) {
    socklen_t len = sizeof addr;
    return ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, flags);
}

int EventLoop::ListenerError() {
    int error = 0;
    socklen_t len = sizeof error;
    // When the query itself fails, its own errno is reported in place of the pending error.
    if (::getsockopt(listenFd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

// Closing the spare frees one descriptor for accept to use, and it is reopened once the client is
// closed. The listener is non-blocking, so a client that has already gone does not hold the worker
// here.
void EventLoop::TurnAwayOne() {
    if (spareFd_ < 0) return;
    ::close(spareFd_);
    const int turned = ::accept(listenFd_, nullptr, nullptr);
    if (turned >= 0) ::close(turned);
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void EventLoop::ResumeListenerIfDue(std::int64_t nowMs) {
    std::int64_t until = listenerPausedUntilMs_.load();
    if (until == 0 || nowMs < until || Stopping()) return;
    // Of several workers that find the pause over, only the one whose exchange succeeds arms the
    // listener. If a new pause with another deadline was set meanwhile, the exchange fails and
    // that pause stands.
    if (listenerPausedUntilMs_.compare_exchange_strong(until, 0)) ArmListener();
}

void EventLoop::Add(int fd, void* tag, std::uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = tag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

void EventLoop::Modify(int fd, void* tag, std::uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = tag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev);
}

void EventLoop::Remove(int fd) { ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr); }

}  // namespace srv
