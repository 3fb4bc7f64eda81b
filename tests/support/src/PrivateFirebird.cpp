/*
 * Drives one Firebird server through a shell script run as a child process. Construction starts
 * it, reads host, port, user, password and data folder from the script's output, and writes the
 * administrator file from them. Stop and Start go through the same Run, and running_ keeps either
 * from being repeated needlessly.
 */
#include "support/PrivateFirebird.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace support {
namespace {

std::filesystem::path Script() {
    const char* source = std::getenv("REC_SOURCE_DIR");
    // An empty REC_SOURCE_DIR counts as unset; the script is then looked up from the working
    // directory.
    return std::filesystem::path(source && *source ? source : ".") / "scripts" / "firebird-server.sh";
}

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

bool PrivateFirebird::Installed() { return ::access("/usr/sbin/firebird", X_OK) == 0; }

PrivateFirebird::PrivateFirebird() {
    Run("start");
    // Must follow Run, which fills in the user and password written here.
    WriteFile(AdminFile(), "user=" + adminUser_ + "\npassword=" + adminPassword_ + "\n", true);
}

PrivateFirebird::~PrivateFirebird() {
    try {
        Stop();
    } catch (const std::exception&) {
        // Nothing more to do about a server that will not stop.
    }
}

void PrivateFirebird::Stop() {
    if (!running_) return;
    Run("stop");
    running_ = false;
}

void PrivateFirebird::Start() {
    if (!running_) Run("start");
}

void PrivateFirebird::Run(const char* command) {
    const RunResult r = RunProgram("/bin/bash", {Script().string(), command, (dir_ / "server").string()}, {},
                                   std::chrono::seconds(120));
    if (r.exitCode != 0) throw std::runtime_error(std::string("firebird-server.sh ") + command + ": " + r.output);
    if (std::string(command) != "start") return;
    // The settings it prints, as `export NAME=value` lines.
    std::istringstream lines(r.output);
    std::string passwordFile;
    for (std::string line; std::getline(lines, line);) {
        // RunProgram merges standard error into the output, so lines other than exports are
        // skipped.
        if (line.rfind("export ", 0) != 0) continue;
        const std::string setting = line.substr(7);
        const std::string name = setting.substr(0, setting.find('='));
        // Splits at the first '=', so "export NAME=a=b" gives NAME and "a=b".
        const std::string value = setting.substr(setting.find('=') + 1);
        if (name == "REC_FB_HOST") host_ = value;
        if (name == "REC_FB_PORT") port_ = std::atoi(value.c_str());
        if (name == "REC_FB_USER") adminUser_ = value;
        if (name == "REC_FB_PASSWORD_FILE") passwordFile = value;
        if (name == "REC_FB_DIR") dataFolder_ = value;
    }
    adminPassword_ = FirstLine(passwordFile);
    // atoi gives 0 for text that is no number, and an unreadable password file gives an empty
    // line, so both end here.
    if (host_.empty() || port_ == 0 || adminPassword_.empty())
        throw std::runtime_error("firebird-server.sh start printed no settings: " + r.output);
    running_ = true;
}

}  // namespace support
