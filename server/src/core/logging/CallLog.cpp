/*
 * Turns a finished call into one log line, with its duration in microseconds on the steady clock
 * and an outcome drawn from the response. Write is reached only through Finished, which has
 * already checked the switch and the start time.
 */
#include "core/logging/CallLog.h"

#include <string>

#include "Log.h"
#include "rtl/Utf8.h"

namespace srv {

namespace {

// A call's result is [status, message, payload]: status 0 is the only success.
std::string Outcome(const net::Response& response) {
    if (response.error) return "erro " + std::to_string(response.error->code) + ": " + response.error->message;
    const rtl::Variant& r = response.result;
    // Length and kinds are tested before the values are read. A result of any other shape counts
    // as ok, as does status 0.
    if (r.IsArray() && r.ArrayLength() == 3 && r[0].GetKind() == rtl::Variant::Kind::Integer && r[0].AsInteger() != 0 &&
        r[1].GetKind() == rtl::Variant::Kind::Text)
        return "falhou (situação " + std::to_string(r[0].AsInteger()) + "): " + r[1].AsText();
    return "ok";
}

}  // namespace

void CallLog::Write(Clock::time_point started, std::string_view method, std::string_view who,
                    const net::Response& response) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    LogInfo("chamada " + std::string(rtl::CutUtf8(method, 64)) + " de " + std::string(who) + " em " +
            std::to_string(us) + " us: " + Outcome(response));
}

}  // namespace srv
