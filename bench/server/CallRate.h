#pragma once
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace bench {

// Calls per second of `clients` threads, each calling `call(i)` (true: the
// call succeeded) until `seconds` have passed; failed calls, thrown or
// refused, are counted in `failures` and not in the rate. The threads
// inherit the calling thread's CPUs.
template <typename CallFn>
double CallRate(int clients, double seconds, CallFn call, long& failures) {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> go{false}, stop{false};
    std::atomic<long> total{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            long n = 0;
            while (!stop && n < 2'000'000) {  // bounded by time and by count
                try {
                    if (!call(i)) ++failed;
                } catch (const std::exception&) {
                    ++failed;
                }
                ++n;
            }
            total += n;
        });
    const auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    failures = failed;
    return static_cast<double>(total - failed) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace bench
