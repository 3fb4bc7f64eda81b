/*
 * Builds request frames in one string and judges answers in two steps. A frame is begun, filled
 * and finished in that order. WorkSucceeded first rules out a call error and then looks at the
 * status inside the result; why is written only on failure.
 */
#include "Calls.h"

#include "net/Frame.h"
#include "net/Protocol.h"
#include "net/ServerResult.h"

namespace bench {

std::string RequestFrame(std::uint32_t id, const std::string& method, const rtl::VariantArray& params) {
    std::string frame;
    net::BeginFrame(frame);
    net::AppendRequest(frame, id, method, params);
    net::FinishFrame(frame);
    return frame;
}

std::string HelloFrame(std::uint32_t id, const std::string& module, const net::Session& session) {
    return RequestFrame(id, net::kHelloMethod,
                        {rtl::Variant(net::kProtocolVersion), rtl::Variant(module), rtl::Variant(session.operatorCode),
                         rtl::Variant(net::kCredentialToken), rtl::Variant(session.token)});
}

bool CallSucceeded(const net::Response& response, std::string& why) {
    if (!response.error) return true;
    why = "erro " + std::to_string(response.error->code) + ": " + response.error->message;
    return false;
}

bool WorkSucceeded(const net::Response& response, std::string& why) {
    if (!CallSucceeded(response, why)) return false;
    // An exception from the parse becomes a failed call with its text as the reason, instead of
    // leaving this function.
    try {
        const net::ServerResult r = net::ParseServerResult(response.result);
        if (r.ok) return true;
        why = "status " + std::to_string(r.status) + ": " + r.message;
    } catch (const std::exception& e) {
        why = e.what();
    }
    return false;
}

}  // namespace bench
