/*
 * Splits the filter text at semicolons in one pass, trimming, checking and de-duplicating the
 * codes while keeping the order of first appearance: " 12 ;;7;12" gives 12 and 7.
 */
#include "ClientList.h"

#include <unordered_set>

#include "Failures.h"

namespace srv {
namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> ParseClientList(const std::string& text, std::size_t maxCodes) {
    std::vector<std::string> codes;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    // At equality one last, empty item is read, as after a closing ";"; end + 1 then passes the
    // size and stops the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::size_t a = start, b = end;
        while (a < b && IsBlank(text[a])) ++a;
        while (b > a && IsBlank(text[b - 1])) --b;
        if (b > a) {
            std::string code = text.substr(a, b - a);
            // Read as unsigned, since a byte above 0x7f can be negative as a plain char and would
            // then fall under 0x20.
            for (unsigned char c : code)
                if (c < 0x20 || c == 0x7f)
                    throw WorkFailure("Lista de clientes inválida: código com caractere de controle.");
            if (code.size() > kMaxClientCodeLength)
                throw WorkFailure("Lista de clientes inválida: o código \"" + code.substr(0, 30) +
                                  (code.size() > 30 ? "..." : "") + "\" passa de 21 caracteres.");
            if (seen.insert(code).second) {
                // Reached for new codes only: with a limit of 2, "1;2;1" passes and "1;2;3"
                // throws.
                if (codes.size() == maxCodes)
                    throw WorkFailure("Lista de clientes com mais de " + std::to_string(maxCodes) +
                                      " códigos: escolha menos clientes ou todos.");
                codes.push_back(std::move(code));
            }
        }
        start = end + 1;
    }
    return codes;
}

}  // namespace srv
