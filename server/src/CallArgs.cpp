/*
 * Checks and converts the positional arguments of a call, turning a mismatch into a CallFailure
 * with the BadArguments code. The readers index the list directly, so the count has to be checked
 * first, with Arity, to cover each index used.
 */
#include "CallArgs.h"

#include "Failures.h"
#include "net/ServerResult.h"

namespace srv {

using rtl::Variant;
using Params = std::vector<Variant>;

[[noreturn]] void BadArgs(const std::string& method, const std::string& why) {
    throw CallFailure(net::ErrorCode::BadArguments, "Argumentos inválidos para " + method + ": " + why);
}

void Arity(const std::string& method, const Params& p, std::size_t n) {
    if (p.size() != n)
        BadArgs(method, "esperados " + std::to_string(n) + ", recebidos " + std::to_string(p.size()) + ".");
}

// A text argument; null reads as the empty text.
std::string TextArg(const std::string& method, const Params& p, std::size_t i, const char* name,
                    std::size_t maxLength) {
    const Variant& v = p[i];
    if (v.IsNull()) return {};
    if (v.GetKind() != Variant::Kind::Text) BadArgs(method, std::string(name) + " deve ser texto.");
    std::string s = v.AsText();
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
    // Measured after trimming and in bytes, so outer blanks do not use up the limit.
    if (s.size() > maxLength)
        BadArgs(method, std::string(name) + " passa de " + std::to_string(maxLength) + " caracteres.");
    return s;
}

// A date argument: a date-time or a day count; null is day 0.
rtl::TDateTime DateArg(const std::string& method, const Params& p, std::size_t i, const char* name) {
    using K = Variant::Kind;
    const Variant& v = p[i];
    if (v.IsNull()) return rtl::TDateTime(0.0);
    // Numbers pass as day counts; text is refused even when it looks like a date.
    if (v.GetKind() != K::DateTime && v.GetKind() != K::Float && v.GetKind() != K::Integer)
        BadArgs(method, std::string(name) + " deve ser data.");
    return v.AsDateTime();
}

std::string CompanyCode(std::string code) {
    // Only a one-character code is padded: "1" gives "01", while "12" and the empty code stay as
    // they are.
    if (code.size() == 1) code = "0" + code;
    return code;
}

}  // namespace srv
