#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace support {

// The application server as a real process on a loopback port the system
// picks; its standard error goes to a log file.
class ServerProcess {
public:
    // Over an SQLite database.
    explicit ServerProcess(const std::filesystem::path& sqliteDatabase,
                           const std::vector<std::string>& extraArgs = {});
    // Over the database the `env` settings (REC_DB_*) name; the log in `logFile`.
    ServerProcess(const std::vector<std::string>& extraArgs, const std::vector<std::string>& env,
                  std::filesystem::path logFile);
    virtual ~ServerProcess();

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    int Pid() const { return process_->Pid(); }
    const std::filesystem::path& LogFile() const { return logFile_; }
    std::string Log() const;  // what it wrote on standard error

    // SIGTERM, then wait; the exit code, or -1 when it had to be killed.
    int Terminate();
    void Kill();
    bool Running();  // not ended (a paused server is running)
    std::string Ending() const { return process_->Ending(); }  // how it ended; empty while running
    void Pause();   // SIGSTOP, returns once stopped
    void Resume();  // SIGCONT

private:
    void Start(const std::vector<std::string>& args, const std::vector<std::string>& env);

    std::filesystem::path logFile_;
    std::unique_ptr<ChildProcess> process_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
};

// Reads a whole text file (empty when it cannot be read).
std::string ReadTextFile(const std::filesystem::path& path);

}  // namespace support
