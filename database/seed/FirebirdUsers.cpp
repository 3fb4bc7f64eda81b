/*
 * Creates Firebird login users and grants them their roles, and reads the credentials this takes
 * from files. ReadAdminCredentials fills in the connection settings, ParseDatabaseUser turns an
 * option into a user with its password, and CreateUsersAndGrants connects with those settings and
 * runs the DDL for each user. Names and passwords become part of the statement text, so they pass
 * through CheckName and Quoted first.
 */
#include "FirebirdUsers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "Passwords.h"
#include "rtl/Exceptions.h"

namespace seed {
namespace {

const char* const kConnectionName = "rec-seed-users";

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// User names go into DDL that takes no parameters: plain identifiers only.
void CheckName(const std::string& name) {
    static const std::regex identifier("^[A-Za-z][A-Za-z0-9_]{0,30}$");
    if (!std::regex_match(name, identifier))
        throw rtl::Exception("Nome de usuário do banco inválido: \"" + name +
                             "\" (letras, dígitos e _, começando por letra, até 31).");
}

// Passwords too; a quote is doubled, and line breaks or controls are refused.
std::string Quoted(const std::string& password) {
    // The result includes the outer quotes: o'k becomes 'o''k'.
    std::string out = "'";
    for (char c : password) {
        if (static_cast<unsigned char>(c) < 0x20) throw rtl::Exception("A senha de um usuário do banco tem caracteres de controle.");
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The shown text stands in for the real statement in error messages, so that a password does not
// appear there.
void Run(QSqlDatabase& db, const std::string& text, const std::string& shown) {
    QSqlQuery q(db);
    if (!q.exec(QString::fromStdString(text)))
        throw rtl::EDatabaseError("Falha ao executar \"" + shown + "\": " + q.lastError().text().toStdString());
}

}  // namespace

void ReadAdminCredentials(const std::string& path, sql::ConnectionSettings& settings) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        throw rtl::Exception("Arquivo de credenciais do administrador não encontrado: " + path);
    // Any permission bit for group or others is refused: mode 0640 fails, 0600 passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw rtl::Exception("O arquivo " + path +
                             " pode ser lido por outros usuários da máquina: use chmod 600 antes de usá-lo.");
    std::ifstream in(path);
    std::string line, user, password;
    while (std::getline(in, line)) {
        // The first '=' splits the line, so a password may itself contain '='. Lines without one
        // are skipped, and a repeated key takes its last value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        // The user name is trimmed, but the password keeps its spaces because they may belong to
        // it.
        if (key == "user") user = Trim(value);
        else if (key == "password") password = value;
    }
    if (user.empty() || password.empty())
        throw rtl::Exception("O arquivo " + path + " deve ter as linhas user=NOME e password=SENHA.");
    // The settings change only after both values are known to be present.
    settings.user = QString::fromStdString(user);
    settings.password = QString::fromStdString(password);
    settings.role.clear();
}

DatabaseUser ParseDatabaseUser(const std::string& option, const std::string& role) {
    const auto colon = option.find(':');
    // Both "NAME:" and ":FILE" are refused. The first colon separates the parts, so the file path
    // may contain more of them.
    if (colon == std::string::npos || colon == 0 || colon + 1 == option.size())
        throw rtl::Exception("Use NOME:ARQUIVO_DA_SENHA para um usuário do banco: \"" + option + "\".");
    DatabaseUser u{option.substr(0, colon), PasswordFromFile(option.substr(colon + 1)), role};
    CheckName(u.name);
    return u;
}

void CreateUsersAndGrants(const sql::ConnectionSettings& admin, const std::vector<DatabaseUser>& users) {
    {
        // The inner block destroys this handle before removeDatabase is called on its name.
        QSqlDatabase db = sql::OpenDatabase(admin, kConnectionName);
        for (const auto& u : users) {
            // The list need not come from ParseDatabaseUser, which in any case does not check the
            // role.
            CheckName(u.name);
            CheckName(u.role);
            Run(db, "CREATE OR ALTER USER " + u.name + " PASSWORD " + Quoted(u.password) + " USING PLUGIN Srp",
                "CREATE OR ALTER USER " + u.name + " PASSWORD ...");
            const std::string grant = "GRANT " + u.role + " TO USER " + u.name;
            Run(db, grant, grant);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
}

}  // namespace seed
