// rec-seed: creates the receivables database with demo data.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "DemoData.h"
#include "FirebirdUsers.h"
#include "Passwords.h"
#include "SinkFactory.h"
#include "Upgrade.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"
#include "sql/EngineDialect.h"
#include "sql/SQLiteDialect.h"
#include "sql/Values.h"

namespace {

// Goes to standard output for --help and to standard error after a usage error. The defaults
// quoted for --accounts and --seed are set in Arguments, so both places must change together.
const char* const kUsage =
    "Uso: rec-seed [opções] (--password-file ARQUIVO | --password-env VARIAVEL)\n"
    "  --engine sqlite|firebird  banco a criar (padrão: REC_DB_ENGINE, senão sqlite)\n"
    "  --path CAMINHO            arquivo SQLite, ou banco no servidor Firebird (padrão: REC_DB_PATH)\n"
    "  --accounts N              contas a receber a gerar, no mínimo (padrão 20000)\n"
    "  --seed N                  semente dos dados (padrão 1): a mesma semente dá os mesmos dados\n"
    "  --today AAAA-MM-DD        data de hoje dos dados (padrão: a data do sistema)\n"
    "  --force                   substitui um banco existente\n"
    "  --upgrade                 atualiza o esquema de um banco já criado, sem perder linhas\n"
    "                            (faça antes uma cópia de segurança); dispensa a senha\n"
    "Usuários do Firebird (conectado como administrador, sem guardar a senha dele):\n"
    "  --admin-file ARQUIVO      credenciais do administrador: linhas user=NOME e password=SENHA (modo 600)\n"
    "  --server-user NOME:ARQ    cria o usuário do servidor de aplicação (papel REC_SERVIDOR), senha em ARQ\n"
    "  --desktop-user NOME:ARQ   cria um usuário dos terminais (papel REC_CLIENTE), senha em ARQ; repetível\n"
    "  --users-only              só cria os usuários e concede os papéis, num banco já criado\n"
    "A conexão Firebird (REC_DB_HOST, REC_DB_PORT, REC_DB_USER, REC_DB_PASSWORD ou\n"
    "REC_DB_PASSWORD_FILE) vem do ambiente ou de REC_DB_SETTINGS.\n"
    "A senha dos operadores de demonstração vem do arquivo ou da variável indicada\n"
    "e é gravada apenas como hash argon2id.\n";

// An empty string or list means the option was not given. For engine and path that leaves the
// value from the environment in force.
struct Arguments {
    std::string engine, path, passwordFile, passwordEnv, today, adminFile;
    std::vector<std::string> serverUsers, desktopUsers;
    bool usersOnly = false;
    bool upgrade = false;
    std::size_t accounts = 20'000;
    std::uint64_t seed = 1;
    bool force = false;
};

// Ends the process with status 2 instead of throwing, so calls made inside the try block of main
// do not reach its catch, which returns 1. As it never returns, callers need no code after it.
[[noreturn]] void UsageError(const std::string& message) {
    std::cerr << "rec-seed: " << message << "\n\n" << kUsage;
    std::exit(2);
}

// Accepts a decimal number that fills the whole text. strtoull reports trouble in separate ways,
// hence the separate tests: "12x" leaves end at the x, 18446744073709551616 is one too large and
// sets errno, and "-1" would wrap round to 18446744073709551615 without an error. errno is cleared
// first because strtoull does not reset it on success.
std::uint64_t ParseNumber(const std::string& text, const char* option) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
        UsageError(std::string("valor inválido para ") + option + ": " + text);
    return value;
}

Arguments Parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the option's value, so the loop does not read that value as an option. The
        // value is taken as it stands: in "--seed -1" the "-1" arrives at ParseNumber, which
        // refuses it.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) UsageError("falta o valor de " + arg);
            return argv[++i];
        };
        if (arg == "--engine") a.engine = value();
        else if (arg == "--path") a.path = value();
        else if (arg == "--accounts") a.accounts = ParseNumber(value(), "--accounts");
        else if (arg == "--seed") a.seed = ParseNumber(value(), "--seed");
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
            std::cout << kUsage;
            std::exit(0);
        } else UsageError("opção desconhecida: " + arg);
    }
    // The checks on combinations wait until the whole command line is read, so the order of the
    // options does not matter.
    const bool users = !a.serverUsers.empty() || !a.desktopUsers.empty();
    if (users && a.adminFile.empty()) UsageError("usuários do banco pedem --admin-file");
    if (a.usersOnly && !users) UsageError("--users-only pede --server-user ou --desktop-user");
    // An upgrade keeps the rows while --force replaces the database, so the two contradict each
    // other. This has to come before the early return below, which would let the combination
    // through.
    if (a.upgrade && (a.usersOnly || users || a.force))
        UsageError("--upgrade não se combina com --force nem com usuários do banco");
    // Neither mode creates demo operators, so the password is not asked for.
    if (a.usersOnly || a.upgrade) return a;
    // Equal means both missing or both given, and either is an error. With only --password-file
    // the test is false == true, and parsing succeeds.
    if (a.passwordFile.empty() == a.passwordEnv.empty())
        UsageError("informe a senha dos operadores com --password-file ou --password-env (um dos dois)");
    return a;
}

void PrintSummary(const seed::DemoSummary& s, double seconds) {
    std::cout << "Empresas: " << s.companies << "\nClientes: " << s.clients
              << "\nRenegociações: " << s.renegotiations << "\nContas a receber: " << s.accounts
              << "\nBoletos: " << s.bankSlips << "\nOperadores criados:\n";
    for (const auto& op : s.operators) {
        std::cout << "  " << op.code << " (" << op.name << "): empresas";
        for (const auto& c : op.companies) std::cout << ' ' << c;
        // An operator with fewer companies than exist also gets the list of those out of reach.
        // With companies 1, 2 and 3 and an operator of 1 and 3, the line reads "empresas 1 3; sem
        // acesso a 2".
        if (op.companies.size() < s.companyCodes.size()) {
            std::cout << "; sem acesso a";
            for (const auto& c : s.companyCodes)
                if (std::find(op.companies.begin(), op.companies.end(), c) == op.companies.end())
                    std::cout << ' ' << c;
        }
        std::cout << '\n';
    }
    std::fprintf(stdout, "Tempo: %.1f s\n", seconds);
}

}  // namespace

// Exit status: 0 when the work is done or help was asked for, 1 for an exception caught below, 2
// for a usage error. The upgrade and users-only modes return early; the rest of the function
// creates a new database.
int main(int argc, char** argv) {
    // Comes before anything opens a database, since SQLite's threading mode can only be configured
    // before the library is initialized.
    sql::InitSQLiteForThreads();
    QCoreApplication app(argc, argv);  // QtSql drivers need it
    const Arguments args = Parse(argc, argv);
    try {
        // The environment gives the base settings and the command line overrides them, so the path
        // can only be required after both have been applied.
        sql::ConnectionSettings settings = sql::ConnectionSettings::FromEnvironment();
        if (!args.engine.empty()) settings.engine = sql::ParseEngine(QString::fromStdString(args.engine));
        if (!args.path.empty()) settings.path = QString::fromStdString(args.path);
        if (settings.path.isEmpty()) UsageError("informe o banco com --path ou REC_DB_PATH");
        std::vector<seed::DatabaseUser> users;
        for (const auto& u : args.serverUsers) users.push_back(seed::ParseDatabaseUser(u, "REC_SERVIDOR"));
        for (const auto& u : args.desktopUsers) users.push_back(seed::ParseDatabaseUser(u, "REC_CLIENTE"));
        // Checked here and not in Parse because the engine may come from the environment and is
        // only known once the settings are merged.
        if (!users.empty() && sql::DialectOf(settings).IsFileDatabase())  // a file has no users or roles
            UsageError("usuários e papéis do banco só existem no Firebird (--engine firebird)");
        // Done ahead of the branches below, as upgrading, creating users and creating a database
        // all use these settings.
        if (!args.adminFile.empty()) seed::ReadAdminCredentials(args.adminFile, settings);
        if (args.upgrade) {
            const seed::UpgradeResult r = seed::UpgradeDatabase(settings);
            if (r.from == r.to)
                std::cout << "O banco já está na versão " << r.to << " do esquema: nada a atualizar.\n";
            else
                std::cout << "Esquema atualizado da versão " << r.from << " para a " << r.to << ".\n";
            return 0;
        }
        if (args.usersOnly) {
            seed::CreateUsersAndGrants(settings, users);
            for (const auto& u : users) std::cout << "Usuário " << u.name << ": papel " << u.role << '\n';
            return 0;
        }

        seed::DemoOptions options;
        options.seed = args.seed;
        options.accounts = args.accounts;
        options.today = rtl::Date();
        if (!args.today.empty()) {
            const auto day = sql::ParseIsoDateTime(args.today);
            // The parser's result alone is not enough: the length of 10 holds the option to the
            // plain AAAA-MM-DD form, so "2024-05-01T10:00", with 16 characters, is refused.
            if (!day || args.today.size() != 10) UsageError("data inválida em --today: " + args.today);
            options.today = *day;
        }
        // Read before CreateDatabase, so a failure to get the password stops the run while an
        // existing database is still in place, even with --force.
        const std::string password = args.passwordFile.empty() ? seed::PasswordFromEnvironment(args.passwordEnv)
                                                               : seed::PasswordFromFile(args.passwordFile);
        // The argument is ignored: every operator gets the same password, hashed anew on each
        // call. The lambda holds a reference, so password must outlive the use of options in
        // GenerateDemoData.
        options.passwordHash = [&password](const std::string&) { return seed::HashPassword(password); };

        // The time covers creating, filling and committing the database, but not the reading of
        // the password. A steady clock is not disturbed when the system time is changed.
        const auto start = std::chrono::steady_clock::now();
        // Progress goes to standard error, which leaves standard output to the summary.
        std::cerr << "Criando " << settings.Describe().toStdString() << "...\n";
        const auto sink = seed::CreateDatabase(settings, args.force);
        const seed::DemoSummary summary = seed::GenerateDemoData(options, *sink);
        // The summary is printed only after this returns, so its counts describe committed data;
        // an exception up to here skips it.
        sink->Commit();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintSummary(summary, seconds);
        // Users come after the commit. If this part fails the program returns 1 but the database
        // stays, and --users-only can repeat the step without generating the data again.
        if (!users.empty()) {
            seed::CreateUsersAndGrants(settings, users);
            for (const auto& u : users) std::cout << "Usuário " << u.name << ": papel " << u.role << '\n';
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "rec-seed: " << e.what() << '\n';
        return 1;
    }
}
