/*
 * Turns the command line, and the settings file it may name, into one AdminRequest.
 * ParseAdminRequest looks up the command, gathers options into a map and checks which of them fit
 * together. Status then branches off to StatusRequest, while the other commands merge the settings
 * file into the same map before the folder, count and database settings are read from it. Command
 * lines that cannot be run end in EUsage; help and version requests are thrown as types of their
 * own, so a returned request is ready to run.
 */
#include "AdminRequest.h"

#include <QFileInfo>
#include <QSettings>
#include <map>

#include "DatabaseOptions.h"
#include "net/ServerList.h"

namespace admin {
namespace {

struct CommandName {
    const char* name;
    Command command;
    bool takesFile;  // a copy named after the command
};
// The first argument is looked up here. takesFile decides whether a positional argument is
// accepted; where it is, leaving it out is an error unless a backup has a folder instead.
const CommandName kCommands[] = {
    {"backup", Command::Backup, true},
    {"restore", Command::Restore, true},
    {"check", Command::Check, false},
    {"status", Command::Status, false},
};

// Options of the commands themselves; the database's are in DatabaseOptions.
const char* const kCommandOptions[] = {"dir", "keep", "settings", "server", "ca-file", "fingerprint"};

bool IsCommandOption(const std::string& name) {
    for (const char* o : kCommandOptions)
        if (name == o) return true;
    return false;
}

// strtol stops at the first character that does not fit, so the test on *end rejects "7x". Empty
// text needs its own test because end then points at the terminator too. A number too large for
// long comes back as the limit of long and fails the range test.
int KeepOf(const std::string& text) {
    char* end = nullptr;
    const long keep = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || keep < 1 || keep > 1000)
        throw EUsage("Valor inválido para --keep: \"" + text + "\" (esperado um número de 1 a 1000).");
    return static_cast<int>(keep);
}

// Command-line options win over the settings file's. The file's folder and
// count are for dated backups only: a command that names its own copy, or
// another command reading the same file for the database, leaves them.
void AddSettingsFile(std::map<std::string, std::string>& options, bool datedBackup) {
    const auto it = options.find("settings");
    if (it == options.end()) return;
    const std::string path = it->second;
    if (!QFileInfo(QString::fromStdString(path)).isReadable())
        throw EUsage("Arquivo de configuração não encontrado: " + path + ".");
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("backup"));
    for (const QString& key : ini.childKeys()) {
        const std::string name = key.toStdString();
        // Names are checked before dir and keep are passed over, so an unknown key stops every
        // command that reads the file instead of being silently ignored.
        if (!IsCommandOption(name) && !IsDatabaseOption(name))
            throw EUsage("Chave desconhecida em " + path + ": " + name + ".");
        if ((name == "dir" || name == "keep") && !datedBackup) continue;
        // emplace leaves a key that is already there, which is what lets the command line win:
        // with --keep 3 given and keep=10 in the file, 3 stays. Assigning through options[name]
        // would reverse that.
        options.emplace(name, ini.value(key).toString().toStdString());
    }
}

// status asks a server, not the database: no database settings are read.
AdminRequest StatusRequest(AdminRequest request, const std::map<std::string, std::string>& options) {
    // An option that would have no effect on status is refused, so the user does not believe it
    // was used.
    for (const auto& [name, value] : options)
        if (IsDatabaseOption(name) || name == "settings") throw EUsage("--" + name + " não vale para status.");
    const auto server = options.find("server");
    if (server == options.end()) throw EUsage("Informe o servidor: rec-admin status --server HOST:PORTA.");
    std::vector<net::ServerAddress> servers;
    try {
        servers = net::ParseServerList(server->second, 0);
    } catch (const rtl::Exception& e) {
        // A malformed address is a mistake in the command line, so the parser's message is passed
        // on as EUsage instead of a plain rtl::Exception.
        throw EUsage(e.Message());
    }
    if (servers.size() != 1) throw EUsage("Informe um servidor só em --server (HOST:PORTA).");
    request.serverHost = servers.front().host;
    request.serverPort = servers.front().port;
    if (auto it = options.find("ca-file"); it != options.end()) request.caFile = it->second;
    if (auto it = options.find("fingerprint"); it != options.end()) request.fingerprint = it->second;
    return request;
}

}  // namespace

std::string AdminUsage() {
    return "uso: rec-admin COMANDO [opções]\n"
           "Comandos:\n"
           "  backup ARQUIVO          grava uma cópia de segurança do banco em ARQUIVO (modo 600), com os\n"
           "                          servidores no ar; ARQUIVO não pode existir\n"
           "  backup --dir PASTA      grava a cópia em PASTA, com data e hora no nome, e apaga as mais antigas\n"
           "  restore ARQUIVO         substitui o banco pela cópia ARQUIVO, conferida antes (integridade e\n"
           "                          versão do esquema); recusa um banco em uso\n"
           "  check                   confere a integridade e a versão do esquema do banco\n"
           "  status --server HOST:PORTA\n"
           "                          pergunta a um servidor de aplicação, sem login, se o banco responde,\n"
           "                          a versão do esquema e há quanto tempo ele está no ar\n"
           "Opções:\n"
           "  --dir PASTA             com backup: pasta das cópias com data e hora (criada se faltar)\n"
           "  --keep N                com --dir: quantas cópias guardar, as mais novas (padrão 7)\n"
           "  --settings ARQUIVO      arquivo INI com estas opções no grupo [backup] (chaves sem os traços)\n"
           "  --server HOST:PORTA     com status: o servidor de aplicação\n"
           "  --ca-file ARQUIVO       com status: a autoridade certificadora (ou o certificado) que o servidor\n"
           "                          apresenta, como o ca_file do desktop [REC_NET_TLS_CA_FILE]\n"
           "  --fingerprint SHA256    com status: a impressão digital do certificado do servidor, como a do\n"
           "                          desktop [REC_NET_TLS_FINGERPRINT]\n"
           "  --version               mostra a versão\n" +
           DatabaseOptionsHelp() +
           "Sai com 0 quando deu certo, 1 quando falhou (a mensagem diz por quê; em status, também quando o banco "
           "não responde) e 2 num comando errado.\n";
}

// Arguments are handled from left to right, and help or version is thrown as soon as its argument
// is reached, so an error in an earlier argument is reported first. Checks on combinations wait
// until all arguments are in, which lets options and the file name come in any order after the
// command.
AdminRequest ParseAdminRequest(const std::vector<std::string>& args) {
    if (args.empty()) throw EUsage("Informe o comando: backup, restore ou check.");
    AdminRequest request;
    const CommandName* command = nullptr;
    for (const auto& c : kCommands)
        if (args[0] == c.name) command = &c;
    if (!command) {
        if (args[0] == "--help" || args[0] == "-h") throw HelpRequested{};
        if (args[0] == "--version") throw VersionRequested{};
        throw EUsage("Comando desconhecido: " + args[0] + ".");
    }
    request.command = command->command;

    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") throw HelpRequested{};
        if (arg == "--version") throw VersionRequested{};
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        // For "--keep=5" the equals sign is at 6, so substr(2, 4) gives "keep" and the value is
        // "5". Without an equals sign the next argument is the value even when it starts with
        // dashes: "--dir --keep" makes "--keep" the folder. A repeated option keeps its last
        // value.
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        if (!IsCommandOption(name) && !IsDatabaseOption(name)) throw EUsage("Opção desconhecida: --" + name + ".");
        if (eq != std::string::npos) {
            options[name] = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            options[name] = args[++i];
        } else {
            throw EUsage("Falta o valor de --" + name + ".");
        }
    }
    if (positional.size() > 1) throw EUsage("Argumento a mais: " + positional[1] + ".");
    if (!positional.empty()) request.file = positional[0];
    if (!command->takesFile && !request.file.empty()) throw EUsage("Argumento a mais: " + request.file + ".");
    if (request.command != Command::Backup && (options.count("dir") || options.count("keep")))
        throw EUsage("--dir e --keep valem só para backup.");
    // Looked at before the settings file is merged, so a server key in a file shared between
    // commands does not make a backup or check fail here.
    const bool asksServer = options.count("server") || options.count("ca-file") || options.count("fingerprint");
    if (request.command != Command::Status && asksServer)
        throw EUsage("--server, --ca-file e --fingerprint valem só para status.");
    if (request.command == Command::Status) return StatusRequest(request, options);
    if (!request.file.empty() && (options.count("dir") || options.count("keep")))
        throw EUsage("Informe o arquivo da cópia ou --dir (com --keep), não os dois.");
    AddSettingsFile(options, request.command == Command::Backup && request.file.empty());

    if (auto it = options.find("dir"); it != options.end()) request.folder = it->second;
    if (auto it = options.find("keep"); it != options.end()) request.keep = KeepOf(it->second);
    // This waits for the merge because the folder may come from the settings file. Restore never
    // has a folder at this point, so it always needs its file.
    if (command->takesFile && request.file.empty() && request.folder.empty())
        throw EUsage(std::string("Informe o arquivo da cópia: rec-admin ") + command->name +
                     (request.command == Command::Backup ? " ARQUIVO (ou --dir PASTA)." : " ARQUIVO."));
    // The whole map goes along, command options included. A missing database path is thrown there
    // as rtl::Exception and not as EUsage.
    request.database = ReadDatabaseSettings(options);
    return request;
}

}  // namespace admin
