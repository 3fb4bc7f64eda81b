#pragma once
#include <exception>
#include <string>

#include "rtl/Exceptions.h"

namespace srv {

// How rec-server ends. The service unit names the refusals a restart cannot
// mend (RestartPreventExitStatus); docs/deploy.md lists them all.
enum class ExitCode : int {
    Stopped = 0,             // stopped by SIGTERM or SIGINT, the calls under way answered
    Failed = 1,              // what a restart may mend: a database not reachable yet, a port in use
    Settings = 2,            // an option, a setting or a file they name that it cannot use
    OlderSchema = 3,         // the database's schema is older than this server's
    ExpiredCertificate = 4,  // its TLS certificate is past its end
};

// A start refused for a reason with an exit code of its own.
class StartRefused : public rtl::Exception {
public:
    StartRefused(ExitCode code, const std::string& message) : rtl::Exception(message), code_(code) {}
    ExitCode Code() const { return code_; }

private:
    ExitCode code_;
};

// What a failure to start calls for: a refusal's own code, an older schema's,
// a database that is not there or may not be read as a setting; Failed for
// the rest.
ExitCode ExitCodeOf(const std::exception& failure);

}  // namespace srv
