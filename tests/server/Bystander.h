#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "net/NetConnection.h"

namespace servertest {

// Calls on a logged-in connection, over and over, until told to stop: the
// client that must keep being served while a case attacks the server.
// Counts the calls that failed.
class Bystander {
public:
    explicit Bystander(std::unique_ptr<net::TNetConnection> c);
    ~Bystander() { Finish(); }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;
    // Stops and returns how many calls failed.
    int Finish();
    int Calls() const { return calls_; }

private:
    std::unique_ptr<net::TNetConnection> conn_;
    std::atomic<bool> stop_{false};
    std::atomic<int> failed_{0}, calls_{0};
    std::thread thread_;
};

}  // namespace servertest
