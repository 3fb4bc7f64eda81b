/*
 * Turns the command line into a checked SeedArguments and holds the help text shown to the user.
 * Each word is offered to a sql::DatabaseSettingsReader first, and only what it does not accept is
 * compared with the tool's own options. Once the loop ends the reader gives the database settings,
 * and then the rules on which options go together run in order. Help and version return from
 * inside the loop, before those rules.
 */
#include "SeedArguments.h"

#include <cerrno>
#include <cstdlib>

#include "sql/DatabaseSettingsReader.h"

namespace seed {
namespace {

using Spellings = sql::DatabaseSettingsReader::Spellings;

std::uint64_t ParseNumber(const std::string& text, const std::string& option) {
    char* end = nullptr;
    // On overflow strtoull returns the largest value, itself a valid number, so only errno tells
    // the two apart; it must be cleared first.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // "20k" leaves `end` on the k. Empty text leaves it on the terminator, so it needs its own
    // test, and "-1" would convert without error to 18446744073709551615.
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
        throw EUsage("valor inválido para " + option + ": " + text);
    return value;
}

}  // namespace

std::string SeedUsage() {
    // The defaults quoted here, 20000 accounts and seed 1, repeat the initializers in
    // SeedArguments; change both together.
    return "Uso: rec-seed [opções] (--password-file ARQUIVO | --password-env VARIAVEL)\n"
           "  --accounts N              contas a receber a gerar, no mínimo (padrão 20000)\n"
           "  --seed N                  semente dos dados (padrão 1): a mesma semente dá os mesmos dados\n"
           "  --today AAAA-MM-DD        data de hoje dos dados (padrão: a data do sistema)\n"
           "  --force                   substitui um banco existente\n"
           "  --upgrade                 atualiza o esquema de um banco já criado, sem perder linhas\n"
           "                            (faça antes uma cópia de segurança); dispensa a senha\n"
           "                            --force e --upgrade recusam um arquivo SQLite que um rec-server atende\n"
           "  --version                 mostra a versão\n"
           "Usuários do Firebird (conectado como administrador, sem guardar a senha dele):\n"
           "  --admin-file ARQUIVO      credenciais do administrador: linhas user=NOME e password=SENHA (modo 600)\n"
           "  --server-user NOME:ARQ    cria o usuário do servidor de aplicação (papel REC_SERVIDOR), senha em ARQ\n"
           "  --desktop-user NOME:ARQ   cria um usuário dos terminais (papel REC_CLIENTE), senha em ARQ; repetível\n"
           "  --users-only              só cria os usuários e concede os papéis, num banco já criado\n"
           "O banco a criar (os mesmos nomes no rec-server e no rec-host; --engine e --path\n"
           "continuam aceitos como antes):\n" +
           sql::DatabaseOptionsUsage(Spellings::WithOlder, 34) +
           "A senha dos operadores de demonstração vem do arquivo ou da variável indicada\n"
           "e é gravada apenas como hash argon2id.\n";
}

SeedArguments ParseSeedArguments(const std::vector<std::string>& args) {
    SeedArguments a;
    sql::DatabaseSettingsReader database(Spellings::WithOlder);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves `i` past the value, so a branch may call it only once. `arg` still refers to the
        // option itself, which keeps its name right in messages. The next word is taken as it is:
        // "--today --force" sets today to "--force".
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw EUsage("falta o valor de " + arg);
            return args[++i];
        };
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : std::string();
        if (database.Accepts(name)) database.Set(name, QString::fromStdString(value()));
        else if (arg == "--accounts") a.accounts = ParseNumber(value(), arg);
        else if (arg == "--seed") a.seed = ParseNumber(value(), arg);
        else if (arg == "--today") a.today = value();
        else if (arg == "--password-file") a.passwordFile = value();
        else if (arg == "--password-env") a.passwordEnv = value();
        else if (arg == "--force") a.force = true;
        else if (arg == "--admin-file") a.adminFile = value();
        else if (arg == "--server-user") a.serverUsers.push_back(value());
        else if (arg == "--desktop-user") a.desktopUsers.push_back(value());
        else if (arg == "--users-only") a.usersOnly = true;
        else if (arg == "--upgrade") a.upgrade = true;
        else if (arg == "--help" || arg == "-h") {
            // Words after this one are not looked at and `database` is not filled in, so the
            // caller must test `help` and `version` before using the rest.
            a.help = true;
            return a;
        } else if (arg == "--version") {
            a.version = true;
            return a;
        } else throw EUsage("opção desconhecida: " + arg);
    }
    a.database = database.Read();
    if (a.database.path.isEmpty()) throw EUsage("informe o banco com --db-path ou REC_DB_PATH");
    const bool users = !a.serverUsers.empty() || !a.desktopUsers.empty();
    if (users && a.adminFile.empty()) throw EUsage("usuários do banco pedem --admin-file");
    if (a.usersOnly && !users) throw EUsage("--users-only pede --server-user ou --desktop-user");
    if (a.upgrade && (a.usersOnly || users || a.force))
        throw EUsage("--upgrade não se combina com --force nem com usuários do banco");
    if (a.usersOnly || a.upgrade) return a;
    // Equal means both missing or both given; exactly one of the two passes.
    if (a.passwordFile.empty() == a.passwordEnv.empty())
        throw EUsage("informe a senha dos operadores com --password-file ou --password-env (um dos dois)");
    return a;
}

}  // namespace seed
