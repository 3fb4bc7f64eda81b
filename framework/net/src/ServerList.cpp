/*
 * Reads the configured server list, a comma-separated text of HOST:PORT entries, into addresses
 * and writes it back. ParseServerList cuts and trims the entries, ReadEntry splits host from port,
 * and a malformed entry ends in Bad, which throws with the entry quoted. Text and ServerListText
 * go the other way and produce text that ParseServerList accepts again.
 */
#include "net/ServerList.h"

#include <cctype>

#include "rtl/Exceptions.h"

namespace net {
namespace {

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

[[noreturn]] void Bad(const std::string& entry, const std::string& why) {
    throw rtl::ENetError("Endereço de servidor de aplicação inválido \"" + entry + "\": " + why +
                         " Use HOST:PORTA, separando vários servidores por vírgula.");
}

// The five-digit limit keeps the sum at 99999 or less, so it cannot overflow before the range
// check. Leading zeros are accepted: "00080" gives 80.
int ReadPort(const std::string& entry, const std::string& digits) {
    if (digits.empty() || digits.size() > 5) Bad(entry, "a porta deve ter de 1 a 5 dígitos.");
    int port = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) Bad(entry, "a porta deve ser um número.");
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) Bad(entry, "a porta deve estar entre 1 e 65535.");
    return port;
}

// Needs a non-empty entry, since it reads front() at once; ParseServerList skips empty ones.
// "[::1]:8080" has its bracket at 4, so the host is "::1" and the port 8080; "srv:80" splits at
// its single colon.
ServerAddress ReadEntry(const std::string& entry, int defaultPort) {
    ServerAddress a;
    a.port = defaultPort;
    if (entry.front() == '[') {
        const auto close = entry.find(']');
        if (close == std::string::npos) Bad(entry, "falta o \"]\" do endereço IPv6.");
        a.host = entry.substr(1, close - 1);
        const std::string rest = entry.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') Bad(entry, "depois do \"]\" só pode vir \":PORTA\".");
            a.port = ReadPort(entry, rest.substr(1));
        }
    } else if (const auto colon = entry.find(':'); colon == std::string::npos) {
        a.host = entry;
    } else if (entry.find(':', colon + 1) != std::string::npos) {
        a.host = entry;  // a bare IPv6 literal: no port can follow it
    } else {
        a.host = entry.substr(0, colon);
        a.port = ReadPort(entry, entry.substr(colon + 1));
    }
    if (a.host.empty()) Bad(entry, "falta o nome ou o número do servidor.");
    for (char c : a.host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '[' || c == ']')
            Bad(entry, "o nome do servidor tem caracteres que não cabem num endereço.");
    // Ports read from the entry have passed this test in ReadPort, so it catches the default. A
    // caller that passes 0 as default thereby makes the port compulsory in each entry.
    if (a.port < 1 || a.port > 65535) Bad(entry, "informe a porta (HOST:PORTA).");
    return a;
}

}  // namespace

// A colon in the host means IPv6, which needs brackets to keep its colons apart from the port's.
std::string ServerAddress::Text() const {
    const std::string p = ":" + std::to_string(port);
    return host.find(':') != std::string::npos ? "[" + host + "]" + p : host + p;
}

// Order and duplicates are kept, and blank entries are skipped: "a:1, ,b" with default 9000 gives
// a:1 and b:9000. One bad entry rejects the whole list, and the result is never empty.
std::vector<ServerAddress> ParseServerList(const std::string& text, int defaultPort) {
    std::vector<ServerAddress> out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string entry =
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!entry.empty()) out.push_back(ReadEntry(entry, defaultPort));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (out.empty()) throw rtl::ENetError("Endereço do servidor de aplicação não informado.");
    return out;
}

std::string ServerListText(const std::vector<ServerAddress>& servers) {
    std::string s;
    for (const auto& a : servers) {
        if (!s.empty()) s += ',';
        s += a.Text();
    }
    return s;
}

}  // namespace net
