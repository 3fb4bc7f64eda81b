#include "core/logging/CallLog.h"

#include <string>

#include "Log.h"
#include "rtl/Utf8.h"

namespace srv {

void CallLog::Write(Clock::time_point started, std::string_view method, std::string_view who,
                    const net::Response& response) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    LogInfo("chamada " + std::string(rtl::CutUtf8(method, 64)) + " de " + std::string(who) + " em " +
            std::to_string(us) + " us: " + (response.error ? "erro " + response.error->message : "ok"));
}

}  // namespace srv
