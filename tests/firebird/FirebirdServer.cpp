/*
 * Turns the REC_FB_* environment variables into connection settings; MissingSetting has to come
 * back empty before AdminSettings is called.
 */
#include "FirebirdServer.h"

#include <cstdlib>

namespace fbtest {

std::string Env(const char* name) {
    // getenv gives null for an unset variable, so unset and empty look the same to callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string MissingSetting() {
    for (const char* name : {"REC_FB_HOST", "REC_FB_PORT", "REC_FB_USER", "REC_FB_PASSWORD", "REC_FB_DIR"})
        if (Env(name).empty()) return name;
    return {};
}

sql::ConnectionSettings AdminSettings(const std::string& path) {
    sql::ConnectionSettings s;
    s.engine = sql::Engine::Firebird;
    s.host = QString::fromStdString(Env("REC_FB_HOST"));
    // stoi throws when the variable is empty or not a number.
    s.port = std::stoi(Env("REC_FB_PORT"));
    s.user = QString::fromStdString(Env("REC_FB_USER"));
    s.password = QString::fromStdString(Env("REC_FB_PASSWORD"));
    s.path = QString::fromStdString(path);
    return s;
}

}  // namespace fbtest
