#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace support {

// The application server as a real process on a loopback port the system
// picks, over an SQLite database.
class ServerProcess {
public:
    explicit ServerProcess(const std::filesystem::path& sqliteDatabase,
                           const std::vector<std::string>& extraArgs = {});
    ~ServerProcess();
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    ChildProcess& Process() { return *process_; }
    const std::filesystem::path& LogFile() const { return logFile_; }

private:
    std::filesystem::path logFile_;
    std::unique_ptr<ChildProcess> process_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
};

}  // namespace support
