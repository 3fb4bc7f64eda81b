// rec-seed: creates the receivables database with demo data.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "DemoData.h"
#include "Passwords.h"
#include "SinkFactory.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"
#include "sql/SQLiteDialect.h"
#include "sql/Values.h"

namespace {

const char* const kUsage =
    "Uso: rec-seed [opções] (--password-file ARQUIVO | --password-env VARIAVEL)\n"
    "  --engine sqlite|firebird  banco a criar (padrão: REC_DB_ENGINE, senão sqlite)\n"
    "  --path CAMINHO            arquivo SQLite, ou banco no servidor Firebird (padrão: REC_DB_PATH)\n"
    "  --accounts N              contas a receber a gerar, no mínimo (padrão 20000)\n"
    "  --seed N                  semente dos dados (padrão 1): a mesma semente dá os mesmos dados\n"
    "  --today AAAA-MM-DD        data de hoje dos dados (padrão: a data do sistema)\n"
    "  --force                   substitui um banco existente\n"
    "A conexão Firebird (REC_DB_HOST, REC_DB_PORT, REC_DB_USER, REC_DB_PASSWORD ou\n"
    "REC_DB_PASSWORD_FILE) vem do ambiente ou de REC_DB_SETTINGS.\n"
    "A senha dos operadores de demonstração vem do arquivo ou da variável indicada\n"
    "e é gravada apenas como hash argon2id.\n";

struct Arguments {
    std::string engine, path, passwordFile, passwordEnv, today;
    std::size_t accounts = 20'000;
    std::uint64_t seed = 1;
    bool force = false;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::cerr << "rec-seed: " << message << "\n\n" << kUsage;
    std::exit(2);
}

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
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else UsageError("opção desconhecida: " + arg);
    }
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

int main(int argc, char** argv) {
    sql::InitSQLiteForThreads();
    QCoreApplication app(argc, argv);  // QtSql drivers need it
    const Arguments args = Parse(argc, argv);
    try {
        sql::ConnectionSettings settings = sql::ConnectionSettings::FromEnvironment();
        if (!args.engine.empty()) settings.engine = sql::ParseEngine(QString::fromStdString(args.engine));
        if (!args.path.empty()) settings.path = QString::fromStdString(args.path);
        if (settings.path.isEmpty()) UsageError("informe o banco com --path ou REC_DB_PATH");

        seed::DemoOptions options;
        options.seed = args.seed;
        options.accounts = args.accounts;
        options.today = rtl::Date();
        if (!args.today.empty()) {
            const auto day = sql::ParseIsoDateTime(args.today);
            if (!day || args.today.size() != 10) UsageError("data inválida em --today: " + args.today);
            options.today = *day;
        }
        const std::string password = args.passwordFile.empty() ? seed::PasswordFromEnvironment(args.passwordEnv)
                                                               : seed::PasswordFromFile(args.passwordFile);
        options.passwordHash = [&password](const std::string&) { return seed::HashPassword(password); };

        const auto start = std::chrono::steady_clock::now();
        std::cerr << "Criando " << settings.Describe().toStdString() << "...\n";
        const auto sink = seed::CreateDatabase(settings, args.force);
        const seed::DemoSummary summary = seed::GenerateDemoData(options, *sink);
        sink->Commit();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintSummary(summary, seconds);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "rec-seed: " << e.what() << '\n';
        return 1;
    }
}
