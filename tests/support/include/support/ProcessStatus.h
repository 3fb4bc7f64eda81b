#pragma once
#include <string>

namespace support {

// A field of /proc/PID/status in KiB (VmHWM: the peak resident size, VmRSS);
// -1 when the process or the field is not there.
long StatusKiB(int pid, const std::string& field);
// The same field for the calling process.
long OwnStatusKiB(const std::string& field);

}  // namespace support
