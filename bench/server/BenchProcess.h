#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// Runs a program to completion; its stdout and stderr go to `logPath`.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const std::string& logPath);

// rec-server on 127.0.0.1, port 0; the port is read from its first line.
class ServerProcess {
public:
    ServerProcess(const std::string& binDir, const std::string& dbPath, int workers, const std::string& logPath);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace bench
