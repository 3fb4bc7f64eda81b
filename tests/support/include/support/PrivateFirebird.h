#pragma once
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace support {

// A Firebird server of one test's own, made by scripts/firebird-server.sh in
// a temporary folder, so that the test may stop and start it without
// touching the server other suites share. Stopped when the object goes.
class PrivateFirebird {
public:
    // Whether a Firebird server is installed here.
    static bool Installed();
    // Starts it; throws std::runtime_error with the script's output when it
    // does not start.
    PrivateFirebird();
    ~PrivateFirebird();
    PrivateFirebird(const PrivateFirebird&) = delete;
    PrivateFirebird& operator=(const PrivateFirebird&) = delete;

    // SIGTERM and wait; the folder, its databases and users stay.
    void Stop();
    // The same server again: same port, users and databases.
    void Start();

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    const std::string& AdminUser() const { return adminUser_; }
    const std::string& AdminPassword() const { return adminPassword_; }
    // Where its databases may be created (a full path on the server).
    const std::string& DataFolder() const { return dataFolder_; }
    // A file holding "user=..." and "password=..." of the administrator, 0600.
    std::filesystem::path AdminFile() const { return dir_ / "admin"; }

private:
    void Run(const char* command);

    TempDir dir_;
    std::string host_, adminUser_, adminPassword_, dataFolder_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace support
