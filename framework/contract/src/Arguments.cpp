/*
 * Checks the count of a call's arguments and turns each Variant into a plain C++ value. A failed
 * check here goes through BadArguments, which throws EBadArguments with the method's name, so a
 * reader returns only an accepted value. The readers for dates and text take null as day 0 or an
 * empty string, leaving the method to decide whether a blank is allowed.
 */
#include "contract/Arguments.h"

#include <cctype>

namespace contract {

using rtl::Variant;

void BadArguments(std::string_view method, const std::string& why) {
    throw EBadArguments("Argumentos inválidos para " + std::string(method) + ": " + why);
}

void CheckArity(std::string_view method, std::size_t given, std::size_t required, std::size_t optional) {
    // Both bounds are inclusive: with 2 required and 1 optional, 2 or 3 arguments pass.
    if (given < required || given > required + optional)
        BadArguments(method, "esperados " + std::to_string(required) + ", recebidos " + std::to_string(given) + ".");
}

rtl::TDateTime ReadDate(std::string_view method, std::string_view name, const Variant& v) {
    using K = Variant::Kind;
    if (v.IsNull()) return rtl::TDateTime(0.0);
    if (v.GetKind() != K::DateTime && v.GetKind() != K::Float && v.GetKind() != K::Integer)
        BadArguments(method, std::string(name) + " deve ser data.");
    return v.AsDateTime();
}

std::string ReadText(std::string_view method, std::string_view name, std::size_t maxLength, const Variant& v) {
    if (v.IsNull()) return {};
    if (v.GetKind() != Variant::Kind::Text) BadArguments(method, std::string(name) + " deve ser texto.");
    const std::string& s = v.AsText();
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Trimming comes before the length check, so "  AB " fits a limit of 2. Only spaces and tabs
    // are cut, and those inside the text stay.
    std::string trimmed = s.substr(first, s.find_last_not_of(" \t") - first + 1);
    if (trimmed.size() > maxLength)
        BadArguments(method, std::string(name) + " passa de " + std::to_string(maxLength) + " caracteres.");
    return trimmed;
}

std::string ReadWholeText(std::string_view method, std::string_view name, const Variant& v) {
    if (v.IsNull()) return {};
    if (v.GetKind() != Variant::Kind::Text) BadArguments(method, std::string(name) + " deve ser texto.");
    return v.AsText();
}

std::string ReadCompany(std::string_view method, std::string_view name, bool digits, const Variant& v) {
    std::string code = ReadText(method, name, 2, v);
    // "7" becomes "07". ReadText has already capped the length at 2, so a non-empty code has
    // exactly two characters and code[1] below is valid.
    if (code.size() == 1) code = "0" + code;
    // Empty stays for the method to refuse in its own words.
    if (digits && !code.empty() && !(std::isdigit(static_cast<unsigned char>(code[0])) &&
                                     std::isdigit(static_cast<unsigned char>(code[1]))))
        BadArguments(method, std::string(name) + " deve ter até dois dígitos.");
    return code;
}

rtl::Bytes ReadBinary(std::string_view method, std::string_view name, const Variant& v) {
    // No shortcut for null here, unlike the other readers.
    if (v.GetKind() != Variant::Kind::Binary) BadArguments(method, std::string(name) + " deve ser binário.");
    return v.AsBinary();
}

}  // namespace contract
