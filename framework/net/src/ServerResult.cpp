/*
 * Converts between a ServerResult and the three-element array [status, message, payload] that
 * carries it, where status 0 means success and any other value a failure.
 */
#include "net/ServerResult.h"

#include "rtl/Exceptions.h"

namespace net {

ServerResult ParseServerResult(const rtl::Variant& result) {
    using K = rtl::Variant::Kind;
    // The length is tested before the indexing that relies on it. The payload may be of any kind.
    if (!result.IsArray() || result.ArrayLength() != 3 || result[0].GetKind() != K::Integer ||
        result[1].GetKind() != K::Text)
        throw rtl::ENetError(
            "Resposta do servidor de aplicação em formato inesperado (esperado [situação, mensagem, dados]).");
    ServerResult r;
    r.status = result[0].AsInteger();
    r.ok = r.status == 0;
    r.message = result[1].AsText();
    r.payload = result[2];
    if (!r.ok && r.message.empty()) r.message = "O servidor de aplicação informou uma falha sem mensagem.";
    return r;
}

rtl::Variant MakeOkResult(rtl::Variant payload) {
    return rtl::VarArrayOf({rtl::Variant(std::int64_t{0}), rtl::Variant(""), std::move(payload)});
}

// A status of 0 becomes 1, because ParseServerResult would read 0 as success.
rtl::Variant MakeFailResult(const std::string& message, std::int64_t status) {
    return rtl::VarArrayOf({rtl::Variant(status == 0 ? std::int64_t{1} : status), rtl::Variant(message),
                            rtl::Variant()});
}

}  // namespace net
