#pragma once
#include <string>
#include <vector>

#include "rtl/Exceptions.h"

namespace net {

// Why an application server could not be reached, or stopped answering.
enum class ReachFault {
    NotFound,     // the name does not resolve
    Refused,      // nothing listens on that port
    Timeout,      // no answer within the time allowed
    Unreachable,  // no route to that network or host
    Closed,       // the server closed the connection
    ShuttingDown, // the server answered that it is stopping
    TlsRefused,   // the link's check refused it: its certificate, or a TLS it does not speak
    Other,        // any other system error
};

struct ReachFailure {
    ReachFault fault = ReachFault::Other;
    std::string server;  // "host:port"; empty when the caller adds it
    int timeoutMs = 0;   // for Timeout
    int systemError = 0; // errno, for Other
    std::string detail{};  // for TlsRefused: the sentence that says what did not match
    std::string tlsDetails{};  // for TlsRefused: the TLS library's own words, for support only
};

// A transport failure with its cause, so a message can say which server
// failed and what to check, in Portuguese, whatever the system's language.
class EReachError : public rtl::ENetError {
public:
    explicit EReachError(ReachFailure failure);
    EReachError(ReachFailure failure, const std::string& message);
    const ReachFailure& Failure() const { return failure_; }
    // The failure as met on `server`, a call allowed `timeoutMs`: the parts
    // the transport could not know filled in.
    ReachFailure FailureAt(const std::string& server, int timeoutMs) const;

private:
    ReachFailure failure_;
};

// The fault a socket errno stands for.
ReachFault FaultOfErrno(int error);

// One sentence for one failure: which server, what went wrong, what to check.
std::string ReachSentence(const ReachFailure& failure);
// For support, kept out of the sentence: the service's program and how to
// look at it, the system's error code and the TLS library's words.
std::string ReachDetails(const ReachFailure& failure);

// The message for a list of servers that all failed: servers that failed
// alike share one sentence, so no sentence appears twice.
std::string DescribeReachFailures(const std::vector<ReachFailure>& failures);

}  // namespace net
