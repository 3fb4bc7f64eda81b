// rec-seed: creates the receivables database with demo data.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "DemoData.h"
#include "FirebirdUsers.h"
#include "Passwords.h"
#include "SeedArguments.h"
#include "SinkFactory.h"
#include "Upgrade.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Version.h"
#include "sql/ConnectionSettings.h"
#include "sql/DatabaseFileLock.h"
#include "sql/EngineDialect.h"
#include "sql/EngineFailure.h"
#include "sql/SQLiteDialect.h"
#include "sql/Values.h"

namespace {

// Reports a mistake in the command line and ends the process with status 2, while failures caught
// in main return 1. std::exit does not unwind the stack, so main's locals are not destroyed on
// this path.
[[noreturn]] void UsageError(const std::string& message) {
    std::cerr << "rec-seed: " << message << ". Use --help para ver as opções.\n";
    std::exit(2);
}

void PrintSummary(const seed::DemoSummary& s, double seconds) {
    std::cout << "Empresas: " << s.companies << "\nClientes: " << s.clients
              << "\nRenegociações: " << s.renegotiations << "\nContas a receber: " << s.accounts
              << "\nBoletos: " << s.bankSlips << "\nOperadores criados:\n";
    for (const auto& op : s.operators) {
        std::cout << "  " << op.code << " (" << op.name << "): empresas";
        for (const auto& c : op.companies) std::cout << ' ' << c;
        // Compares counts first, so an operator with access to every company gets no such clause.
        // With codes 01, 02 and 03 and an operator holding 01 and 03, 2 < 3 holds and the loop
        // prints only 02.
        if (op.companies.size() < s.companyCodes.size()) {
            std::cout << "; sem acesso a";
            for (const auto& c : s.companyCodes)
                if (std::find(op.companies.begin(), op.companies.end(), c) == op.companies.end())
                    std::cout << ' ' << c;
        }
        if (!op.rights.empty()) {
            std::cout << "; direitos:";
            for (const auto& r : op.rights) std::cout << ' ' << r;
        }
        std::cout << '\n';
    }
    // Mixing stdio with std::cout keeps the lines in order because the two streams stay
    // synchronized by default; turning that off would need a flush here.
    std::fprintf(stdout, "Tempo: %.1f s\n", seconds);
}

}  // namespace

int main(int argc, char** argv) {
    // Stays ahead of everything that may open a connection, because SQLite takes its process-wide
    // threading configuration only before it is initialized.
    sql::InitSQLiteForThreads();
    QCoreApplication app(argc, argv);  // QtSql drivers need it
    // Declared outside the try block so that the engine error handler can still pass it on; until
    // the arguments are parsed it holds its defaults.
    sql::ConnectionSettings settings;
    try {
        seed::SeedArguments args;
        // The inner try turns a parsing error into the usage message and status 2; the outer
        // handlers would report it as a failure with status 1.
        try {
            args = seed::ParseSeedArguments(std::vector<std::string>(argv + 1, argv + argc));
        } catch (const seed::EUsage& e) {
            UsageError(e.what());
        }
        if (args.help) {
            std::cout << seed::SeedUsage();
            return 0;
        }
        if (args.version) {
            std::cout << rtl::VersionText("rec-seed");
            return 0;
        }
        settings = args.database;
        std::vector<seed::DatabaseUser> users;
        for (const auto& u : args.serverUsers) users.push_back(seed::ParseDatabaseUser(u, "REC_SERVIDOR"));
        for (const auto& u : args.desktopUsers) users.push_back(seed::ParseDatabaseUser(u, "REC_CLIENTE"));
        // Checked before the credentials file is read and before any lock or database work, so a
        // refused combination changes nothing.
        if (!users.empty() && sql::DialectOf(settings).IsFileDatabase())  // a file has no users or roles
            UsageError("usuários e papéis do banco só existem no Firebird (--db-engine firebird)");
        if (!args.adminFile.empty()) seed::ReadAdminCredentials(args.adminFile, settings);
        // Never under a running server: a replaced file would be lost to
        // it, a changed schema changed beneath it.
        std::unique_ptr<sql::DatabaseFileLock> changing;
        // Held in a variable of the outer try block, so it covers the whole upgrade, or the whole
        // replacement up to the last grant, and is released when the block is left. A plain
        // creation without force takes no lock.
        if (args.upgrade || args.force) changing = sql::HoldDatabaseForChange(settings);
        if (args.upgrade) {
            const seed::UpgradeResult r = seed::UpgradeDatabase(settings);
            if (r.from == r.to)
                std::cout << "O banco já está na versão " << r.to << " do esquema: nada a atualizar.\n";
            else
                std::cout << "Esquema atualizado da versão " << r.from << " para a " << r.to << ".\n";
            return 0;
        }
        // Returns before a password is looked for, so granting users on an existing database needs
        // none.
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
            // The length test keeps out values with a time of day: 2024-05-01 has exactly 10
            // characters, while the same date followed by a time is longer and refused even if it
            // parses.
            if (!day || args.today.size() != 10) UsageError("data inválida em --today: " + args.today);
            options.today = *day;
        }
        // A password file wins over the environment variable. It is read before the database is
        // created, so an exception here leaves no half-made database.
        const std::string password = args.passwordFile.empty() ? seed::PasswordFromEnvironment(args.passwordEnv)
                                                               : seed::PasswordFromFile(args.passwordFile);
        // Ignores its argument, so every hash asked for is made from the same password, anew at
        // each call. It captures the password by reference, which must outlive the generation
        // below.
        options.passwordHash = [&password](const std::string&) { return seed::HashPassword(password); };

        const auto start = std::chrono::steady_clock::now();
        // Progress goes to stderr, leaving stdout to the summary.
        std::cerr << "Criando " << settings.Describe().toStdString() << "...\n";
        const auto sink = seed::CreateDatabase(settings, args.force);
        const seed::DemoSummary summary = seed::GenerateDemoData(options, *sink);
        // Reached only when generation has finished; an exception there skips the commit and goes
        // to the handlers below.
        sink->Commit();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintSummary(summary, seconds);
        if (!users.empty()) {
            // Runs after the commit, so a failure here returns 1 with the demo data already
            // committed and the summary printed.
            seed::CreateUsersAndGrants(settings, users);
            for (const auto& u : users) std::cout << "Usuário " << u.name << ": papel " << u.role << '\n';
        }
        return 0;
    } catch (const sql::EEngineError& e) {
        // A full disk, a missing permission, a lost or locked database: its sentence.
        const std::string sentence = sql::FailureKindSentence(e.Kind(), &settings);
        // Falls back to the exception's own text when its kind has no sentence.
        std::cerr << "rec-seed: " << (sentence.empty() ? e.what() : sentence) << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "rec-seed: " << e.what() << '\n';
        return 1;
    }
}
