#include "Bystander.h"

#include <chrono>

#include "net/ServerResult.h"

namespace servertest {

Bystander::Bystander(std::unique_ptr<net::TNetConnection> c) : conn_(std::move(c)) {
    thread_ = std::thread([this] {
        for (int i = 0; i < 100'000 && !stop_; ++i) {
            try {
                if (!net::ParseServerResult(conn_->AppServer().Call("GetVdBolAs", {"", ""})).ok) ++failed_;
            } catch (const std::exception&) {
                ++failed_;
            }
            ++calls_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

int Bystander::Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return failed_;
}

}  // namespace servertest
