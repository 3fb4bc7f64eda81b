/*
 * Scans a /proc status file for the first line of the wanted field and returns its number.
 */
#include "support/ProcessStatus.h"

#include <fstream>

namespace support {
namespace {

long FieldKiB(const std::string& statusPath, const std::string& field) {
    std::ifstream in(statusPath);
    const std::string prefix = field + ":";
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

}  // namespace

long StatusKiB(int pid, const std::string& field) {
    return FieldKiB("/proc/" + std::to_string(pid) + "/status", field);
}

long OwnStatusKiB(const std::string& field) { return FieldKiB("/proc/self/status", field); }

}  // namespace support
