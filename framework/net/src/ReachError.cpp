/*
 * Turns network failures into the Portuguese text the user reads, with a separate detail text for
 * support. FaultOfErrno sorts a system error into a ReachFault; ReachSentence words one failure
 * and DescribeReachFailures a whole list, both through Sentence. EReachError carries the failure
 * itself beside its text, so a catcher that knows the server and the time limit can complete it
 * with FailureAt and throw a new one with better wording.
 */
#include "net/ReachError.h"

#include <algorithm>
#include <cerrno>

namespace net {
namespace {

// Rounds up, so part of a second counts as a whole one: 1 ms gives "1 segundo", 1500 ms gives "2
// segundos".
std::string Seconds(int ms) {
    const int s = (ms + 999) / 1000;
    return std::to_string(s < 1 ? 1 : s) + (s == 1 ? " segundo" : " segundos");
}

// "a:1", "a:1 e b:2", "a:1, b:2 e c:3".
std::string JoinServers(const std::vector<std::string>& servers) {
    std::string s;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (i > 0) s += i + 1 == servers.size() ? " e " : ", ";
        s += servers[i];
    }
    return s;
}

// The names come from servers alone; f supplies the fault, the figures and the detail, and its own
// server field is not read here. That lets one failure stand for a whole group.
std::string Sentence(const ReachFailure& f, const std::vector<std::string>& servers) {
    const bool many = servers.size() > 1;
    const std::string who = (many ? "Os servidores de aplicação " : "O servidor de aplicação ") + JoinServers(servers);
    switch (f.fault) {
    case ReachFault::NotFound:
        return (many ? "Os nomes dos servidores de aplicação " : "O nome do servidor de aplicação ") +
               JoinServers(servers) + (many ? " não foram encontrados" : " não foi encontrado") +
               ": verifique o endereço nas configurações e o DNS desta máquina.";
    case ReachFault::Refused:
        return who + (many ? " recusaram a conexão" : " recusou a conexão") +
               ": verifique se o serviço está em execução e escutando nessa porta.";
    case ReachFault::Timeout:
        return who + (many ? " não responderam em " : " não respondeu em ") + Seconds(f.timeoutMs) +
               ": verifique se a máquina está ligada, a rede e o firewall.";
    case ReachFault::Unreachable:
        return "Esta máquina não tem rota até " + std::string(many ? "os servidores de aplicação " : "o servidor de aplicação ") +
               JoinServers(servers) + ": verifique o cabo ou o Wi-Fi, o endereço e as rotas da rede.";
    case ReachFault::Closed:
        return who + (many ? " encerraram a conexão" : " encerrou a conexão") +
               ": verifique se o serviço continua em execução e o registro dele.";
    case ReachFault::ShuttingDown:
        return who + (many ? " estão sendo encerrados" : " está sendo encerrado") +
               ": aguarde o reinício ou verifique se há outro servidor na lista de servidores.";
    case ReachFault::TlsRefused:
        // A ready-made detail replaces the whole sentence, server names included, which is why
        // grouping also compares detail.
        if (!f.detail.empty()) return f.detail;
        return who + (many ? " foram recusados" : " foi recusado") + " na verificação do TLS.";
    // Leaves the switch for the general sentence below, the only one that shows the system error
    // number.
    case ReachFault::Other:
        break;
    }
    return "Falha de rede ao falar com " + std::string(many ? "os servidores de aplicação " : "o servidor de aplicação ") +
           JoinServers(servers) + " (erro de sistema " + std::to_string(f.systemError) +
           "): verifique a rede desta máquina e o endereço.";
}

}  // namespace

// What support looks at, apart from what the person is told.
std::string ReachDetails(const ReachFailure& f) {
    std::string details = "Serviço do servidor de aplicação: rec-server (systemctl status rec-server; "
                          "registro: journalctl -u rec-server).";
    if (f.systemError != 0) details += " Erro de sistema " + std::to_string(f.systemError) + ".";
    if (!f.tlsDetails.empty()) details += " " + f.tlsDetails;
    return details;
}

// The failure is passed as a copy, not moved, because the second argument reads it too and
// argument order is not fixed.
EReachError::EReachError(ReachFailure failure) : EReachError(failure, ReachSentence(failure)) {}
EReachError::EReachError(ReachFailure failure, const std::string& message)
    : rtl::ENetError(message, ReachDetails(failure)), failure_(std::move(failure)) {}

// Completes a failure thrown by a layer that knew neither address nor limit. The server is always
// replaced, but a time-out figure already set is kept: 0 becomes timeoutMs, 5000 stays 5000. The
// text of this exception does not change; callers build a new one from the result.
ReachFailure EReachError::FailureAt(const std::string& server, int timeoutMs) const {
    ReachFailure f = failure_;
    f.server = server;
    if (f.fault == ReachFault::Timeout && f.timeoutMs == 0) f.timeoutMs = timeoutMs;
    return f;
}

// Expects a positive errno value. Codes not listed become Other, whose sentence prints the number
// if the caller stored it in systemError.
ReachFault FaultOfErrno(int error) {
    switch (error) {
    case ECONNREFUSED: return ReachFault::Refused;
    case ETIMEDOUT: return ReachFault::Timeout;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return ReachFault::Unreachable;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED: return ReachFault::Closed;
    default: return ReachFault::Other;
    }
}

std::string ReachSentence(const ReachFailure& failure) {
    return Sentence(failure, {failure.server.empty() ? std::string("(sem endereço)") : failure.server});
}

// Groups keep the order in which their fault first appeared. If a:1 and c:1 refuse with the same
// error and b:2 times out between them, the text has one plural sentence for "a:1 e c:1", then one
// for b:2.
std::string DescribeReachFailures(const std::vector<ReachFailure>& failures) {
    if (failures.empty()) return "Nenhum servidor de aplicação foi informado.";
    if (failures.size() == 1) return ReachSentence(failures.front());
    // Same fault (and, for time-outs and system errors, the same figure): one sentence.
    std::vector<std::pair<ReachFailure, std::vector<std::string>>> groups;
    for (const auto& f : failures) {
        // Time-outs are compared as they will be printed: 4500 ms and 5000 ms both read "5
        // segundos" and share a sentence, while 5000 and 6000 do not. Other faults ignore
        // timeoutMs.
        auto it = groups.begin();
        for (; it != groups.end(); ++it)
            if (it->first.fault == f.fault && it->first.systemError == f.systemError && it->first.detail == f.detail &&
                (f.fault != ReachFault::Timeout || Seconds(it->first.timeoutMs) == Seconds(f.timeoutMs)))
                break;
        // A server that failed twice in the same way is named once.
        if (it == groups.end()) groups.push_back({f, {f.server}});
        else if (std::find(it->second.begin(), it->second.end(), f.server) == it->second.end())
            it->second.push_back(f.server);
    }
    std::string text = "Nenhum servidor de aplicação respondeu.";
    for (const auto& [f, servers] : groups) text += " " + Sentence(f, servers);
    return text;
}

}  // namespace net
