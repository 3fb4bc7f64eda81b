#include "DatabaseOptions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "rtl/Exceptions.h"

namespace admin {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) throw rtl::Exception("Não foi possível ler o arquivo de senha do banco " + path + ".");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int PortOf(const std::string& text) {
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || port < 1 || port > 65535)
        throw rtl::Exception("Porta inválida para --db-port: \"" + text + "\" (esperado um número de 1 a 65535).");
    return static_cast<int>(port);
}

struct DatabaseOption {
    const char* name;
    const char* help;
    void (*apply)(sql::ConnectionSettings&, const std::string&);
};

// db-settings is read first, as the file under the others.
const DatabaseOption kOptions[] = {
    {"db-settings", "arquivo INI com as chaves do banco (senão REC_DB_SETTINGS)", nullptr},
    {"db-engine", "sqlite ou firebird (senão REC_DB_ENGINE)",
     [](sql::ConnectionSettings& s, const std::string& v) {
         s.engine = sql::ParseEngine(Q(v));
         s.dialect = sql::Dialect::InterBase;
     }},
    {"db-path", "arquivo SQLite ou banco Firebird (senão REC_DB_PATH)",
     [](sql::ConnectionSettings& s, const std::string& v) { s.path = Q(v); }},
    {"db-host", "servidor Firebird (senão REC_DB_HOST)",
     [](sql::ConnectionSettings& s, const std::string& v) { s.host = Q(v); }},
    {"db-port", "porta do Firebird (senão REC_DB_PORT)",
     [](sql::ConnectionSettings& s, const std::string& v) { s.port = PortOf(v); }},
    {"db-user", "usuário do Firebird (senão REC_DB_USER)",
     [](sql::ConnectionSettings& s, const std::string& v) { s.user = Q(v); }},
    {"db-role", "papel do Firebird (senão REC_DB_ROLE)",
     [](sql::ConnectionSettings& s, const std::string& v) { s.role = Q(v); }},
    {"db-password-file", "arquivo cuja primeira linha é a senha do Firebird (senão REC_DB_PASSWORD[_FILE])",
     [](sql::ConnectionSettings& s, const std::string& v) { s.password = Q(FirstLineOf(v)); }},
};

}  // namespace

bool IsDatabaseOption(const std::string& name) {
    for (const auto& o : kOptions)
        if (name == o.name) return true;
    return false;
}

std::string DatabaseOptionsHelp() {
    std::string text;
    for (const auto& o : kOptions) {
        std::string option = "  --" + std::string(o.name) + " VALOR";
        option.resize(std::max<std::size_t>(option.size() + 2, 26), ' ');
        text += option + o.help + "\n";
    }
    return text;
}

sql::ConnectionSettings ReadDatabaseSettings(const std::map<std::string, std::string>& given) {
    if (auto it = given.find("db-settings"); it != given.end()) ::setenv("REC_DB_SETTINGS", it->second.c_str(), 1);
    sql::ConnectionSettings settings = sql::ConnectionSettings::FromEnvironment();
    for (const auto& o : kOptions)
        if (auto it = given.find(o.name); it != given.end() && o.apply) o.apply(settings, it->second);
    if (settings.path.isEmpty()) throw rtl::Exception("Banco de dados não informado: use --db-path ou REC_DB_PATH.");
    return settings;
}

}  // namespace admin
