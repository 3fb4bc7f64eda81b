/*
 * Drives many client connections from a few threads and times each call from its sending to its
 * whole answer. Run gives each thread a range of connections and a result of its own, so they need
 * no lock, and merges the results after the joins. In Serve, next takes a call from the
 * connection's script, send puts it out at once or when its think time is over, and the epoll loop
 * hands the answer back and asks for the next. A connection thus has at most one call in flight.
 * Connections that are still open serve the next Run.
 */
#include "LoadGenerator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <queue>
#include <thread>

#include "net/Frame.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kKeptFailures = 8;

int ConnectTo(const LoadGenerator::Endpoint& e, std::string& why) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Used twice: as the local address, with port 0 so that the kernel picks one, and then
    // overwritten with the server's.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (!e.bindAddress.empty()) {
        // Many desktops: each from an address of its own, as over a network.
        ::inet_pton(AF_INET, e.bindAddress.c_str(), &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            why = "bind " + e.bindAddress + ": " + std::strerror(errno);
            ::close(fd);
            return -1;
        }
    }
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(e.port));
    // Connects while the socket still blocks, so the outcome is known here; it becomes
    // non-blocking only afterwards.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        why = std::string("connect: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Waits up to 10 s each time the socket is full, holding up the thread's other connections
// meanwhile. False may mean that part of the frame went out, so the caller closes the connection.
bool SendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL makes a closed peer an error here rather than a SIGPIPE that ends the
        // process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10'000) <= 0) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct LoadGenerator::Conn {
    Endpoint endpoint;
    int fd = -1;
    std::unique_ptr<net::FrameBuffer> in;  // new with each connection: nothing left from the last
    NextCall call;
    Clock::time_point sent{};
    bool waiting = false;  // a call in flight
    bool active = false;   // makes calls in this run
    // Clears waiting but counts nothing: a caller that must record a lost call does so before
    // closing.
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        waiting = false;
    }
};

void LoadResult::Merge(LoadResult&& other) {
    for (auto& [label, f] : other.byLabel) {
        CallFigures& mine = byLabel[label];
        mine.calls += f.calls;
        mine.failures += f.failures;
        mine.micros.insert(mine.micros.end(), f.micros.begin(), f.micros.end());
    }
    calls += other.calls;
    failures += other.failures;
    // The threads ran side by side, so the longest time stands for all: 10.0 and 10.2 give 10.2.
    seconds = std::max(seconds, other.seconds);
    for (auto& f : other.firstFailures)
        if (firstFailures.size() < kKeptFailures) firstFailures.push_back(std::move(f));
}

// At least one thread and no more than there are endpoints: 8 threads for 3 endpoints become 3.
LoadGenerator::LoadGenerator(std::vector<Endpoint> endpoints, int threads)
    : threads_(std::max(1, std::min<int>(threads, static_cast<int>(endpoints.size())))) {
    for (auto& e : endpoints) {
        conns_.push_back(std::make_unique<Conn>());
        conns_.back()->endpoint = std::move(e);
    }
}

LoadGenerator::~LoadGenerator() {
    for (auto& c : conns_) c->Close();
}

// Script i belongs to connection i, so scripts must hold at least as many entries as there are
// connections.
LoadResult LoadGenerator::Run(const std::vector<Script*>& scripts, double seconds, std::chrono::seconds drain) {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto drainEnd = deadline + drain;
    std::vector<LoadResult> results(static_cast<std::size_t>(threads_));
    std::vector<std::thread> threads;
    const std::size_t n = conns_.size(), t = static_cast<std::size_t>(threads_);
    // The ranges meet without gaps: 10 connections over 3 threads give 0-3, 3-6 and 6-10, the end
    // excluded.
    for (std::size_t i = 0; i < t; ++i)
        threads.emplace_back([&, i] { Serve(i * n / t, (i + 1) * n / t, scripts, deadline, drainEnd, results[i]); });
    for (auto& th : threads) th.join();
    LoadResult all;
    for (auto& r : results) all.Merge(std::move(r));
    return all;
}

void LoadGenerator::Serve(std::size_t from, std::size_t to, const std::vector<Script*>& scripts,
                          Clock::time_point deadline, Clock::time_point drainEnd, LoadResult& out) {
    const auto start = Clock::now();
    auto lastAnswer = start;
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    auto watch = [&](std::size_t i) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, conns_[i]->fd, &ev);
    };
    using Due = std::pair<Clock::time_point, std::size_t>;
    // std::greater puts the earliest time on top.
    std::priority_queue<Due, std::vector<Due>, std::greater<>> timers;
    std::size_t inFlight = 0;

    // A failure counts as a call as well but adds no time to micros.
    auto failed = [&](Conn& c, const std::string& why) {
        CallFigures& f = out.byLabel[c.call.label];
        ++f.calls;
        ++f.failures;
        ++out.calls;
        ++out.failures;
        if (out.firstFailures.size() < kKeptFailures) out.firstFailures.push_back(c.call.label + ": " + why);
    };
    auto send = [&](std::size_t i) {
        Conn& c = *conns_[i];
        // Taken before connecting, so a call that opens a connection includes that time.
        c.sent = Clock::now();
        // The call already taken from the script is dropped, neither sent nor counted.
        if (c.sent >= deadline) {
            c.active = false;
            return;
        }
        if (c.call.connect || c.fd < 0) {
            c.Close();
            c.in = std::make_unique<net::FrameBuffer>(net::MessageLimits::ForClient().maxMessageBytes,
                                                      net::FrameBuffer::Sizing::WholeFrame);
            std::string why;
            c.fd = ConnectTo(c.endpoint, why);
            if (c.fd < 0) {
                failed(c, why);
                c.active = false;
                return;
            }
            // Closing the old descriptor took it out of epoll, so the new one must be added.
            watch(i);
        }
        if (!SendAll(c.fd, c.call.frame)) {
            failed(c, std::string("envio: ") + std::strerror(errno));
            c.Close();
            c.active = false;
            return;
        }
        c.waiting = true;
        ++inFlight;
    };
    auto next = [&](std::size_t i) {
        Conn& c = *conns_[i];
        if (!scripts[i]->Next(c.call)) {
            c.active = false;
            return;
        }
        if (c.call.think.count() > 0) timers.push({Clock::now() + c.call.think, i});
        else send(i);
    };
    for (std::size_t i = from; i < to; ++i) {
        conns_[i]->active = true;
        // Connections left open by an earlier run join this run's epoll here; the others join in
        // send.
        if (conns_[i]->fd >= 0) watch(i);
    }
    for (std::size_t i = from; i < to; ++i) next(i);

    net::Response response;
    epoll_event events[64];
    for (;;) {
        auto now = Clock::now();
        // Past the deadline every timer is due, which empties the queue without sending.
        while (!timers.empty() && (timers.top().first <= now || now >= deadline)) {
            const std::size_t i = timers.top().second;
            timers.pop();
            if (now >= deadline) conns_[i]->active = false;
            else send(i);
        }
        if (inFlight == 0 && (timers.empty() || now >= deadline)) break;
        if (now >= drainEnd) {
            for (std::size_t i = from; i < to; ++i)
                if (conns_[i]->waiting) {
                    failed(*conns_[i], "sem resposta no prazo");
                    conns_[i]->Close();  // a late answer would be taken for the next call's
                }
            break;
        }
        auto until = now >= deadline ? drainEnd : deadline;
        if (!timers.empty()) until = std::min(until, timers.top().first);
        // The cast drops the fraction, so 1 is added: 2.7 ms becomes 3, and 0.4 ms becomes 1
        // rather than a busy loop of zero waits.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        const int got = ::epoll_wait(ep, events, 64, static_cast<int>(std::min<long long>(wait, 100)));
        for (int e = 0; e < got; ++e) {
            const std::size_t i = events[e].data.u64;
            Conn& c = *conns_[i];
            bool closed = false;
            for (;;) {
                std::size_t room = 0;
                char* into = c.in->Room(room);
                const ssize_t r = ::recv(c.fd, into, room, MSG_DONTWAIT);
                if (r > 0) {
                    c.in->Commit(static_cast<std::size_t>(r));
                    // A short read has most likely emptied the socket. If not, epoll is
                    // level-triggered here and reports it again.
                    if (static_cast<std::size_t>(r) < room) break;
                    continue;
                }
                if (r < 0 && errno == EINTR) continue;
                // Acted on only after the frames below, so an answer that came just before the
                // close still counts.
                closed = !(r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
                break;
            }
            std::string_view body;
            while (c.waiting && c.in->Next(body) == net::FrameBuffer::Status::Frame) {
                // Taken before decoding, so the client's own parsing is not in the figure.
                const auto answered = Clock::now();
                c.waiting = false;
                --inFlight;
                std::string why;
                bool ok = false;
                try {
                    net::DecodeResponse(body, net::MessageLimits::ForClient(), nullptr, response);
                    ok = scripts[i]->Answer(response, why);
                } catch (const std::exception& ex) {
                    why = ex.what();
                }
                if (!ok) {
                    failed(c, why);
                } else {
                    CallFigures& f = out.byLabel[c.call.label];
                    ++f.calls;
                    ++out.calls;
                    f.micros.push_back(std::chrono::duration<double, std::micro>(answered - c.sent).count());
                }
                lastAnswer = answered;
                // A refused answer does not stop the connection; the script goes on with its next
                // call.
                if (c.active) next(i);
            }
            if (closed) {
                if (c.waiting) {
                    // Otherwise the loop would wait until drainEnd for an answer that cannot come.
                    --inFlight;
                    failed(c, "conexão encerrada pelo servidor");
                }
                c.Close();
                c.active = false;
            }
        }
    }
    ::close(ep);
    // Runs to the last answer, not the deadline; it is 0 when no answer came.
    out.seconds = std::chrono::duration<double>(lastAnswer - start).count();
}

// Raises the soft limit to the hard one and returns what is then in force, read again in case the
// change was refused. -1 means no limit, or one that could not be read.
long RaiseDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return -1;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(files.rlim_cur);
}

}  // namespace bench
