/*
 * Turns the command line, environment variables and an optional INI file into one ServerSettings,
 * or throws with a message for the user. A table of options drives both the help text and the
 * check of names. Arguments are gathered first; then each setting is looked up in the order
 * command line, environment, file, and keeps its default when none has it. Numbers are checked
 * against a range, and settings that depend on each other are compared once both are known.
 * Database options go to a reader of their own, read last because the INI file may name its
 * settings file.
 */
#include "ServerSettings.h"

#include <sched.h>

#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "rtl/Exceptions.h"
#include "rtl/Version.h"
#include "sql/DatabaseSettingsReader.h"

namespace srv {
namespace {

// Every option: its long name (also the settings-file key) and the variable.
struct Option {
    const char* name;
    const char* env;
    // Printed by --help as it stands. The default quoted in the words is not what the parser uses,
    // so a changed default has to be changed here too.
    const char* help;
};
// A new option needs a row here as well as a read in ParseServerSettings: without the row the
// command line refuses its name and lookup() knows no variable for it.
const Option kOptions[] = {
    {"listen", "REC_SERVER_LISTEN", "endereço em que escuta (padrão 127.0.0.1)"},
    {"port", "REC_SERVER_PORT", "porta TCP; 0 para uma escolhida pelo sistema (padrão 0)"},
    {"workers", "REC_SERVER_WORKERS",
     "linhas de execução, cada uma com sua conexão ao banco (padrão: uma por CPU que o processo pode usar)"},
    {"max-connections", "REC_SERVER_MAX_CONNECTIONS", "conexões abertas no máximo (padrão 1024)"},
    {"max-connections-per-address", "REC_SERVER_MAX_CONNECTIONS_PER_ADDRESS",
     "conexões de um mesmo endereço no máximo (padrão 64)"},
    {"handshake-timeout-ms", "REC_SERVER_HANDSHAKE_TIMEOUT_MS",
     "tempo para a conexão se identificar (Login ou Hello), em ms (padrão 10000)"},
    {"max-handshake-bytes", "REC_SERVER_MAX_HANDSHAKE_BYTES",
     "maior pedido aceito antes da identificação, em bytes (padrão 65536)"},
    {"max-output-bytes", "REC_SERVER_MAX_OUTPUT_BYTES",
     "respostas pendentes para um cliente antes de parar de ler seus pedidos, em bytes (padrão 8388608)"},
    {"tls-cert", "REC_SERVER_TLS_CERT", "certificado do servidor (PEM): as conexões passam a usar TLS 1.3"},
    {"tls-key", "REC_SERVER_TLS_KEY", "chave privada do certificado (PEM)"},
    {"certificate-check-s", "REC_SERVER_CERTIFICATE_CHECK_S",
     "confere a validade do certificado TLS a cada, em s; avisa 30 dias antes do fim (padrão 86400)"},
    {"allow-plain", "REC_SERVER_ALLOW_PLAIN",
     "1 aceita TCP sem TLS: ao lado do TLS, ou sem ele fora do loopback (padrão 0)"},
    {"read-timeout-ms", "REC_SERVER_READ_TIMEOUT_MS", "tempo para uma mensagem iniciada chegar inteira, em ms (padrão 30000)"},
    {"write-timeout-ms", "REC_SERVER_WRITE_TIMEOUT_MS", "tempo para o cliente receber uma resposta, em ms (padrão 30000)"},
    {"idle-timeout-s", "REC_SERVER_IDLE_TIMEOUT_S", "fecha conexões ociosas por este tempo, em s; 0 nunca (padrão 14400)"},
    {"linger-ms", "REC_SERVER_LINGER_MS",
     "espera pelo próximo pedido de um cliente ativo antes de atender outros, em ms; 0 nunca espera (padrão 1)"},
    {"linger-max-ms", "REC_SERVER_LINGER_MAX_MS",
     "tempo máximo em que um cliente ativo retém uma linha de execução assim, em ms (padrão 5)"},
    {"session-ttl-s", "REC_SERVER_SESSION_TTL_S", "validade da sessão após o último uso, em s (padrão 43200)"},
    {"session-recheck-s", "REC_SERVER_SESSION_RECHECK_S", "confere a sessão de uma conexão aberta a cada, em s; 0 a cada chamada (padrão 30)"},
    {"session-touch-s", "REC_SERVER_SESSION_TOUCH_S",
     "registra o último uso da sessão só quando o registrado é mais antigo que isto, em s; 0 a cada uso (padrão 60)"},
    {"max-message-bytes", "REC_SERVER_MAX_MESSAGE_BYTES", "maior pedido aceito, em bytes (padrão 16777216)"},
    {"max-client-codes", "REC_SERVER_MAX_CLIENT_CODES", "códigos de cliente numa lista, no máximo (padrão 1000)"},
    {"log-calls", "REC_SERVER_LOG_CALLS", "1 registra uma linha por chamada (padrão 0)"},
    {"login-threads", "REC_SERVER_LOGIN_THREADS", "linhas de execução que verificam senhas (padrão 2)"},
    {"login-queue", "REC_SERVER_LOGIN_QUEUE", "tentativas de login à espera, no máximo (padrão 64)"},
    {"login-delay-ms", "REC_SERVER_LOGIN_DELAY_MS", "espera inicial após falhas de login, em ms; dobra a cada falha (padrão 250)"},
    {"login-delay-max-ms", "REC_SERVER_LOGIN_DELAY_MAX_MS", "espera máxima após falhas de login, em ms (padrão 8000)"},
    {"login-free-failures", "REC_SERVER_LOGIN_FREE_FAILURES",
     "falhas de um operador num endereço, ou de um dispositivo, antes da espera (padrão 3)"},
    {"login-free-failures-address", "REC_SERVER_LOGIN_FREE_FAILURES_ADDRESS", "falhas de um endereço antes da espera (padrão 10)"},
    {"login-failure-window-s", "REC_SERVER_LOGIN_FAILURE_WINDOW_S", "falhas de login são esquecidas após este tempo, em s (padrão 900)"},
    {"login-operator-budget", "REC_SERVER_LOGIN_OPERATOR_BUDGET",
     "senhas conferidas por hora para um operador sem token de dispositivo, de todos os endereços juntos (padrão 30)"},
    {"login-device-days", "REC_SERVER_LOGIN_DEVICE_DAYS",
     "validade do token de dispositivo dado a cada login, em dias (padrão 90)"},
    {"purge-interval-s", "REC_SERVER_PURGE_INTERVAL_S",
     "limpa sessões, tokens de dispositivo e chaves de idempotência vencidos a cada, em s (padrão 60)"},
    {"purge-batch", "REC_SERVER_PURGE_BATCH", "linhas vencidas apagadas por tabela em cada limpeza, no máximo (padrão 500)"},
    {"max-tls-handshakes", "REC_SERVER_MAX_TLS_HANDSHAKES",
     "negociações TLS inacabadas ao mesmo tempo, no máximo; além disso a mais antiga é encerrada (padrão 256)"},
    {"allow-core-dumps", "REC_SERVER_ALLOW_CORE_DUMPS", "1 permite core dumps do servidor, que contêm sessões e senhas (padrão 0)"},
    {"settings", "REC_SERVER_SETTINGS", "arquivo INI com as chaves acima no grupo [server]"},
};

const char* const kSeeHelp = "Use --help para ver as opções.";

// Exact, case-sensitive match; null for a name not in the table. The pointer is into kOptions, so
// it stays valid for the whole run.
const Option* FindOption(const std::string& name) {
    for (const auto& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// Takes a decimal number from min to max, both included, and throws for anything else. The end
// pointer must reach the terminator, so "10s" is refused, and so is "0x10", where base 10 stops at
// the x.
long ToNumber(const std::string& key, const std::string& text, long min, long max) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success: a value left by an earlier
    // call would get a good number refused.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max)
        throw rtl::Exception("Valor inválido para " + key + ": \"" + text + "\" (esperado um número de " +
                             std::to_string(min) + " a " + std::to_string(max) + ").");
    return v;
}

}  // namespace

// Counts the CPUs in the process's affinity mask, not those of the machine: a process pinned to 2
// of 16 CPUs gets 2.
int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // This can fail where the kernel's mask is wider than cpu_set_t; the answer is then one CPU,
    // not an error.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    // The same 1 to 256 that the workers option accepts.
    return std::clamp(CPU_COUNT(&set), 1, 256);
}

std::string UsageText() {
    std::string text = "uso: rec-server [opções]\n";
    for (const auto& o : kOptions) {
        text += "  --" + std::string(o.name) + " VALOR  " + o.help;
        if (o.env) text += " [" + std::string(o.env) + "]";
        text += "\n";
    }
    text += "  --version  mostra a versão\n";
    text += "Banco de dados (os mesmos nomes no rec-host e no rec-seed):\n" +
            sql::DatabaseOptionsUsage(sql::DatabaseSettingsReader::Spellings::Current, 34);
    // Written by hand: a new exit code, or another setting that Server::Reload applies, has to be
    // added to this text.
    text += "SIGHUP relê o certificado, a chave e log-calls. Sai com 0 quando parado por SIGTERM ou SIGINT, 1 numa "
            "falha que um reinício pode resolver, 2 numa configuração inválida, 3 num banco de esquema antigo e 4 "
            "num certificado TLS vencido.\n";
    return text;
}

// Works in two passes. The first only sorts arguments into cli and database, a repeated server
// option replacing the earlier one; values are judged in the second, because the file they may
// come from is itself named by an argument or a variable.
ServerSettings ParseServerSettings(const std::vector<std::string>& args) {
    std::map<std::string, std::string> cli;
    sql::DatabaseSettingsReader database;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Leaves by exception as soon as it is met, so a bad argument before it is reported
        // instead, and the ones after it are not looked at.
        if (a == "--help" || a == "-h") throw HelpRequested{UsageText()};
        if (a == "--version") throw HelpRequested{rtl::VersionText("rec-server")};
        if (a.rfind("--", 0) != 0) throw rtl::Exception("Argumento inesperado: " + a + ". " + kSeeHelp);
        std::string name = a.substr(2), value;
        // Split at the first "=" only, so a value may contain more of them: "--tls-key=/k/a=b.pem"
        // gives the name "tls-key" and the value "/k/a=b.pem".
        const auto eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Checked before the value is fetched, so an unknown name in last place is reported as
        // unknown, not as lacking its value.
        if (!database.Accepts(name) && !FindOption(name))
            throw rtl::Exception("Opção desconhecida: --" + name + ". " + kSeeHelp);
        // Decided by the "=" and not by an empty value: "--listen=" gives an empty string and
        // leaves the next argument alone.
        if (eq == std::string::npos) {
            if (i + 1 >= args.size()) throw rtl::Exception("Falta o valor de --" + name + ".");
            // The next argument is taken whatever it looks like, and the increment keeps the loop
            // from reading it again as an option.
            value = args[++i];
        }
        if (database.Accepts(name)) database.Set(name, QString::fromStdString(value));
        else cli[name] = value;
    }

    // The file's place comes from the command line or, failing that, the environment. A "settings"
    // key inside the file is not followed.
    std::optional<std::string> file;
    if (cli.count("settings")) file = cli["settings"];
    else if (const char* v = std::getenv("REC_SERVER_SETTINGS")) file = v;
    std::optional<QSettings> ini;
    if (file) {
        // QSettings treats a missing file as an empty one; opening it first turns a mistyped path
        // into an error instead of a start with defaults.
        if (!std::ifstream(*file)) throw rtl::Exception("Arquivo de configuração não encontrado: " + *file + ".");
        ini.emplace(QString::fromStdString(*file), QSettings::IniFormat);
    }

    // The first source that has the name wins, even with an empty value: a variable set to nothing
    // still hides the file's key, and for a number ToNumber then refuses it.
    auto lookup = [&](const char* name) -> std::optional<std::string> {
        if (auto it = cli.find(name); it != cli.end()) return it->second;
        const Option* o = FindOption(name);
        if (o && o->env)
            if (const char* v = std::getenv(o->env)) return std::string(v);
        if (ini) {
            // QSettings spells a key of the [server] group as "server/key".
            const QString key = QStringLiteral("server/") + QString::fromUtf8(name);
            if (ini->contains(key)) return ini->value(key).toString().toStdString();
        }
        return std::nullopt;
    };
    // Only a value that was given is checked against the range; the fallback is returned as it is.
    // An error names the option as "--name" even when the value came from a variable or the file.
    auto number = [&](const char* name, long min, long max, long fallback) {
        auto v = lookup(name);
        return v ? ToNumber(std::string("--") + name, *v, min, max) : fallback;
    };

    // Its initial values serve as the fallbacks of the reads below, except for the switches and
    // max-client-codes, whose fallbacks are written in their calls.
    ServerSettings s;
    if (auto v = lookup("listen")) s.listenHost = *v;
    s.port = static_cast<int>(number("port", 0, 65535, s.port));
    s.workers = static_cast<int>(number("workers", 1, 256, s.workers));
    s.maxConnections = static_cast<int>(number("max-connections", 1, 100000, s.maxConnections));
    s.maxConnectionsPerAddress =
        static_cast<int>(number("max-connections-per-address", 1, 100000, s.maxConnectionsPerAddress));
    s.handshakeTimeoutMs = static_cast<int>(number("handshake-timeout-ms", 100, 600'000, s.handshakeTimeoutMs));
    s.maxHandshakeBytes = static_cast<std::size_t>(
        number("max-handshake-bytes", 1024, 16L << 20, static_cast<long>(s.maxHandshakeBytes)));
    // From 65536 bytes to 1L << 30, which is 1073741824. Server::HandleReceived compares the
    // unsent bytes with this before each request, so a single answer may go past it; the next
    // request then waits.
    s.maxOutputBytes = static_cast<std::size_t>(
        number("max-output-bytes", 64 * 1024, 1L << 30, static_cast<long>(s.maxOutputBytes)));
    if (auto v = lookup("tls-cert")) s.tlsCertificateFile = *v;
    if (auto v = lookup("tls-key")) s.tlsKeyFile = *v;
    // Both given or both empty pass; one alone is refused. Server::Start turns TLS on by the
    // certificate's name alone, so a lone key would otherwise be ignored.
    if (s.tlsCertificateFile.empty() != s.tlsKeyFile.empty())
        throw rtl::Exception("Informe --tls-cert e --tls-key juntos.");
    // Switches are read as numbers: 0 and 1 are the accepted values, and "true" or "yes" is an
    // error.
    s.allowPlain = number("allow-plain", 0, 1, 0) == 1;
    s.readTimeoutMs = static_cast<int>(number("read-timeout-ms", 100, 3'600'000, s.readTimeoutMs));
    s.writeTimeoutMs = static_cast<int>(number("write-timeout-ms", 100, 3'600'000, s.writeTimeoutMs));
    s.idleTimeoutS = static_cast<int>(number("idle-timeout-s", 0, 30 * 86400, s.idleTimeoutS));
    // At 0 the worker loop does not linger at all.
    s.lingerMs = static_cast<int>(number("linger-ms", 0, 100, s.lingerMs));
    s.lingerMaxMs = static_cast<int>(number("linger-max-ms", 1, 1000, s.lingerMaxMs));
    // Equal values pass, leaving room for one full wait. The comparison includes defaults: with
    // the maximum at the 5 the help gives, --linger-ms 10 alone is refused.
    if (s.lingerMs > s.lingerMaxMs)
        throw rtl::Exception("--linger-max-ms (" + std::to_string(s.lingerMaxMs) + ") deve ser ao menos --linger-ms (" +
                             std::to_string(s.lingerMs) + "): uma única espera já retém a linha de execução por esse tempo.");
    s.sessionTtlS = static_cast<int>(number("session-ttl-s", 60, 30 * 86400, s.sessionTtlS));
    s.sessionRecheckS = static_cast<int>(number("session-recheck-s", 0, 3600, s.sessionRecheckS));
    s.sessionTouchS = static_cast<int>(number("session-touch-s", 0, 3600, s.sessionTouchS));
    // Equal values are refused too. With a validity of 60 s and a touch of 100 s, a session used
    // every 10 s would still have its first use on record at 60 s, and would end while in use.
    if (s.sessionTouchS >= s.sessionTtlS)
        throw rtl::Exception("--session-touch-s (" + std::to_string(s.sessionTouchS) +
                             ") deve ser menor que --session-ttl-s (" + std::to_string(s.sessionTtlS) +
                             "): uma sessão em uso expiraria antes de ter seu uso registrado.");
    s.limits.maxMessageBytes = static_cast<std::size_t>(
        number("max-message-bytes", 1024, 1L << 30, static_cast<long>(s.limits.maxMessageBytes)));
    // Has no option of its own: it follows max-message-bytes, and ServerModules hands it to the
    // module as its packet limit.
    s.limits.maxBinaryBytes = s.limits.maxMessageBytes;
    s.maxClientCodes = static_cast<std::size_t>(number("max-client-codes", 1, 100000, 1000));
    s.logCalls = number("log-calls", 0, 1, 0) == 1;
    s.loginThreads = static_cast<int>(number("login-threads", 1, 64, s.loginThreads));
    s.loginQueue = static_cast<int>(number("login-queue", 1, 100000, s.loginQueue));
    s.loginDelayMs = static_cast<int>(number("login-delay-ms", 0, 60'000, s.loginDelayMs));
    s.loginDelayMaxMs = static_cast<int>(number("login-delay-max-ms", 0, 600'000, s.loginDelayMaxMs));
    s.loginFreeFailures = static_cast<int>(number("login-free-failures", 0, 1000, s.loginFreeFailures));
    s.loginFreeFailuresAddress =
        static_cast<int>(number("login-free-failures-address", 0, 100000, s.loginFreeFailuresAddress));
    s.loginFailureWindowS = static_cast<int>(number("login-failure-window-s", 1, 86400, s.loginFailureWindowS));
    s.loginOperatorBudget = static_cast<int>(number("login-operator-budget", 1, 100000, s.loginOperatorBudget));
    s.loginDeviceDays = static_cast<int>(number("login-device-days", 1, 3650, s.loginDeviceDays));
    s.purgeIntervalS = static_cast<int>(number("purge-interval-s", 1, 86400, s.purgeIntervalS));
    // Housekeeping runs the purge on a worker's own thread and connection, so this cap limits how
    // much that worker deletes before it returns to its clients.
    s.purgeBatch = static_cast<int>(number("purge-batch", 1, 100000, s.purgeBatch));
    s.maxTlsHandshakes = static_cast<int>(number("max-tls-handshakes", 1, 100000, s.maxTlsHandshakes));
    s.allowCoreDumps = number("allow-core-dumps", 0, 1, 0) == 1;
    // Up to 2592000 s. In milliseconds that is 2592000000, more than a 32-bit int holds, which is
    // why Server::Start multiplies in 64 bits.
    s.certificateCheckS = static_cast<int>(number("certificate-check-s", 1, 30 * 86400, s.certificateCheckS));

    // The server's own file may name the database's.
    const QString dbSettingsKey = QStringLiteral("server/db-settings");
    // Keeps the order the other options have: the file's key counts only when neither the command
    // line nor the environment named a database settings file.
    if (ini && ini->contains(dbSettingsKey) && !database.Given("db-settings") &&
        !qEnvironmentVariableIsSet("REC_DB_SETTINGS"))
        database.Set("db-settings", ini->value(dbSettingsKey).toString());
    // Has to come after the last Set, or the file named just above would be left out.
    s.database = database.Read();
    // Looks at what Read() gave, not at the arguments, since the path may also come from the
    // environment.
    if (s.database.path.isEmpty())
        throw rtl::Exception("Banco de dados não informado: use --db-path ou REC_DB_PATH.");
    return s;
}

}  // namespace srv
