/*
 * Builds the connection settings by laying three sources over the starting values: an INI file,
 * the REC_DB_ environment variables and the command-line options, with later ones winning. The
 * table in Entries drives all of it: looking options up, converting their values and printing the
 * help. Set checks and stores command-line options, so it has to be called before Read, which
 * applies the layers. The password is settled apart, because it can be given directly, in a file
 * or through a named variable.
 */
#include "sql/DatabaseSettingsReader.h"

#include <QFileInfo>
#include <QSettings>
#include <functional>
#include <optional>

#include "rtl/Exceptions.h"
#include "rtl/Secrets.h"
#include "sql/EngineDialect.h"

namespace sql {
namespace {

[[noreturn]] void Fail(const QString& message) { throw rtl::EDatabaseError(message.toStdString()); }

// Both limits are accepted. An empty text, trailing letters or a number too large for int make
// toInt fail and get the same message, which quotes the text as it was given.
int Number(const QString& text, const QString& origin, int min, int max, const char* what = "Valor inválido") {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        Fail(QStringLiteral("%1 em %2: \"%3\" (de %4 a %5).")
                 .arg(QString::fromUtf8(what), origin, text)
                 .arg(min)
                 .arg(max));
    return value;
}

// A database setting that cannot be used is a database error, wherever it failed.
template <class Read>
QString DatabasePassword(const QString& origin, Read read) {
    try {
        // The reader is told what it is reading and where that was set, as in "do banco
        // (--db-password-file)", to use in its messages.
        return QString::fromStdString(read("do banco (" + origin.toStdString() + ")"));
    } catch (const rtl::Exception& e) {
        throw rtl::EDatabaseError(e.what());
    }
}

QString PasswordFromFile(const QString& path, const QString& origin) {
    return DatabasePassword(origin, [&](const std::string& what) { return rtl::SecretFromFile(path.toStdString(), what); });
}

QString PasswordFromVariable(const QString& name, const QString& origin) {
    // Blanks around the variable's name are dropped, whereas the path in PasswordFromFile is used
    // exactly as given.
    return DatabasePassword(
        origin, [&](const std::string& what) { return rtl::SecretFromVariable(name.trimmed().toStdString(), what); });
}

using Apply = void (*)(ConnectionSettings&, const QString& value, const QString& origin);

// Pairs an option with the function that stores its value. Apply is a plain function pointer, so
// the lambdas in the table cannot capture anything.
struct Entry {
    DatabaseOption option;
    Apply apply;  // null: the password and the settings file, read apart
};

std::string EngineNames(const char* glue) {
    std::string names;
    // The glue goes before each name but the first: engines a and b with "|" give "a|b".
    for (const EngineDialect* d : AllDialects()) names += (names.empty() ? "" : glue) + std::string(d->Name());
    return names;
}

const std::vector<Entry>& Entries() {
    // These two are static because the first entry keeps their c_str() pointers; as locals they
    // would leave it dangling after the first call.
    static const std::string engines = EngineNames("|");
    static const std::string engineHelp = "banco de dados: " + EngineNames(", ") + " (padrão sqlite)";
    // The texts of an option are, in order: its name, its key in the INI file and after REC_DB_,
    // an older spelling, the placeholder for its value and the help. A null key keeps it out of
    // file and environment; a null placeholder keeps it off the command line and out of the help.
    static const std::vector<Entry> entries = {
        {{"db-engine", "ENGINE", "engine", engines.c_str(), engineHelp.c_str()},
         [](ConnectionSettings& s, const QString& v, const QString&) { s.engine = ParseEngine(v); }},
        {{"db-path", "PATH", "path", "CAMINHO", "arquivo SQLite, ou banco no servidor Firebird"},
         [](ConnectionSettings& s, const QString& v, const QString&) { s.path = v; }},
        {{"db-host", "HOST", nullptr, "HOST", "servidor Firebird (vazio: na própria máquina)"},
         [](ConnectionSettings& s, const QString& v, const QString&) { s.host = v.trimmed(); }},
        {{"db-port", "PORT", nullptr, "PORTA", "porta do Firebird (padrão 3050)"},
         [](ConnectionSettings& s, const QString& v, const QString& o) {
             s.port = Number(v, o, 1, 65535, "Porta inválida para o Firebird");
         }},
        {{"db-user", "USER", nullptr, "USUARIO", "usuário do Firebird"},
         [](ConnectionSettings& s, const QString& v, const QString&) { s.user = v.trimmed(); }},
        {{"db-role", "ROLE", nullptr, "PAPEL", "papel do Firebird: REC_SERVIDOR no servidor, REC_CLIENTE nos terminais"},
         [](ConnectionSettings& s, const QString& v, const QString&) { s.role = v.trimmed().toUpper(); }},
        {{"db-password", "PASSWORD", nullptr, nullptr, nullptr}, nullptr},
        {{"db-password-file", "PASSWORD_FILE", nullptr, "ARQUIVO", "lê a senha do Firebird da primeira linha deste arquivo"},
         nullptr},
        {{"db-password-env", nullptr, nullptr, "VARIAVEL", "lê a senha do Firebird desta variável de ambiente"}, nullptr},
        {{"db-dialect", "DIALECT", nullptr, "DIALETO", "textos das consultas: oracle, mssql, interbase ou sqlite (padrão interbase)"},
         [](ConnectionSettings& s, const QString& v, const QString&) { s.dialect = ParseDialect(v); }},
        {{"db-busy-timeout-ms", "BUSY_TIMEOUT_MS", nullptr, "MS", "SQLite: espera pelo bloqueio de escrita, em ms (padrão 5000)"},
         [](ConnectionSettings& s, const QString& v, const QString& o) { s.busyTimeoutMs = Number(v, o, 0, 3'600'000); }},
        {{"db-mmap-mb", "MMAP_MB", nullptr, "MB", "SQLite: o quanto do arquivo é lido por mmap, em MB; 0 desliga (padrão 2048)"},
         [](ConnectionSettings& s, const QString& v, const QString& o) { s.mmapMb = Number(v, o, 0, 1'048'576); }},
        {{"db-cache-mb", "CACHE_MB", nullptr, "MB", "SQLite: cache de páginas por conexão, em MB; 0 segue o arquivo (padrão 0)"},
         [](ConnectionSettings& s, const QString& v, const QString& o) { s.cacheMb = Number(v, o, 0, 65'536); }},
        {{"db-settings", "SETTINGS", nullptr, "ARQUIVO", "arquivo INI com as chaves acima sem o prefixo REC_DB_"}, nullptr},
    };
    return entries;
}

// For names written in this code: the literals passed by ApplyLayer and Read must match the table,
// or every reading of the settings throws.
const Entry& EntryNamed(std::string_view name) {
    for (const Entry& e : Entries())
        if (name == e.option.name) return e;
    throw rtl::EDatabaseError("Opção de banco desconhecida: " + std::string(name));
}

// One place the settings come from: a value for an option, or nothing.
using Layer = std::function<std::optional<QString>(const DatabaseOption&)>;

// Changes only what the layer holds, so values from earlier layers survive: with PORT in the file
// and just REC_DB_HOST in the environment, the port from the file stays. The origin is used for
// error messages.
void ApplyLayer(ConnectionSettings& s, const Layer& layer, const std::function<QString(const DatabaseOption&)>& origin) {
    for (const Entry& e : Entries())
        if (e.apply)
            if (auto v = layer(e.option)) e.apply(s, *v, origin(e.option));
    const DatabaseOption& direct = EntryNamed("db-password").option;
    const DatabaseOption& file = EntryNamed("db-password-file").option;
    const DatabaseOption& variable = EntryNamed("db-password-env").option;
    // Within one layer the direct password comes first, then the file, then the variable, and the
    // sources after the first one found are not read. Whichever a later layer has replaces the
    // result of an earlier one.
    if (auto v = layer(direct)) s.password = *v;
    else if (auto f = layer(file)) s.password = PasswordFromFile(*f, origin(file));
    else if (auto n = layer(variable)) s.password = PasswordFromVariable(*n, origin(variable));
}

QString EnvironmentName(const DatabaseOption& o) { return QStringLiteral("REC_DB_") + QLatin1String(o.key); }

std::optional<QString> FromEnvironment(const DatabaseOption& o) {
    // Options without a key, such as db-password-env, cannot come from the environment.
    if (!o.key) return std::nullopt;
    const QByteArray name = EnvironmentName(o).toLatin1();
    // A variable that is set but empty counts as a value: an empty REC_DB_HOST clears a host given
    // in the INI file.
    if (!qEnvironmentVariableIsSet(name.constData())) return std::nullopt;
    return qEnvironmentVariable(name.constData());
}

}  // namespace

const std::vector<DatabaseOption>& DatabaseOptions() {
    // Built once, in the order of the table, which is also the order of the help lines.
    static const std::vector<DatabaseOption> options = [] {
        std::vector<DatabaseOption> out;
        for (const Entry& e : Entries()) out.push_back(e.option);
        return out;
    }();
    return options;
}

// The pointer leads into the static table and stays valid; null means unknown. Older spellings
// count only under WithOlder, where "engine" finds db-engine.
const DatabaseOption* DatabaseSettingsReader::Find(std::string_view name) const {
    for (const Entry& e : Entries()) {
        if (name == e.option.name) return &e.option;
        if (spellings_ == Spellings::WithOlder && e.option.olderName && name == e.option.olderName) return &e.option;
    }
    return nullptr;
}

void DatabaseSettingsReader::Set(std::string_view name, const QString& value) {
    const DatabaseOption* o = Find(name);
    if (!o) throw rtl::EDatabaseError("Opção de banco desconhecida: --" + std::string(name));
    // Of the entries in the table, only db-password has no placeholder, and that is what marks it
    // as refused here.
    if (!o->valueName)
        Fail(QStringLiteral("A senha do banco não é aceita na linha de comando, onde outros usuários a veriam. "
                            "Use --db-password-file ARQUIVO ou --db-password-env VARIAVEL."));
    // Stored under the option's present name, so "engine" and "db-engine" share one place and the
    // last one given wins.
    given_[o->name] = value;
    // Checked after each option is stored, so the two clash in whichever order they come. This
    // concerns the command line only; between layers the later one simply wins.
    const bool file = given_.count("db-password-file") != 0, variable = given_.count("db-password-env") != 0;
    if (file && variable) Fail(QStringLiteral("Use --db-password-file ou --db-password-env, não os dois."));
}

// The argument supplies the starting values, and whatever no layer mentions is returned as it
// came.
ConnectionSettings DatabaseSettingsReader::Read(ConnectionSettings s) const {
    const auto given = [this](const DatabaseOption& o) -> std::optional<QString> {
        if (auto it = given_.find(std::string_view(o.name)); it != given_.end()) return it->second;
        return std::nullopt;
    };
    std::optional<QString> file = given(EntryNamed("db-settings").option);
    // Where the file is can be said on the command line or else in the environment. A SETTINGS key
    // inside the INI file has no effect, because that entry has no apply function.
    if (!file) file = FromEnvironment(EntryNamed("db-settings").option);
    if (file) {
        // QSettings treats a missing file as an empty one without complaint, so the check has to
        // come before it.
        if (!QFileInfo(*file).isReadable())
            Fail(QStringLiteral("Arquivo de configuração do banco não encontrado: %1").arg(*file));
        const QSettings ini(*file, QSettings::IniFormat);
        ApplyLayer(
            s,
            [&ini](const DatabaseOption& o) -> std::optional<QString> {
                if (!o.key || !ini.contains(QLatin1String(o.key))) return std::nullopt;
                return ini.value(QLatin1String(o.key)).toString();
            },
            [&file](const DatabaseOption& o) { return QStringLiteral("%1 em %2").arg(QLatin1String(o.key), *file); });
    }
    // The order of these calls is the precedence: PORT=3051 in the file, REC_DB_PORT=3052 and
    // --db-port 3053 end as 3053.
    ApplyLayer(s, FromEnvironment, [](const DatabaseOption& o) { return EnvironmentName(o); });
    ApplyLayer(s, given, [](const DatabaseOption& o) { return QStringLiteral("--") + QLatin1String(o.name); });
    return s;
}

std::string DatabaseOptionsUsage(DatabaseSettingsReader::Spellings spellings, int width) {
    std::string text;
    for (const DatabaseOption& o : DatabaseOptions()) {
        if (!o.valueName) continue;
        std::string left = "  --" + std::string(o.name) + " " + o.valueName;
        // Pads short options so that the help texts line up; a longer one is not cut and just
        // pushes its help to the right.
        if (left.size() < static_cast<std::size_t>(width)) left.resize(static_cast<std::size_t>(width), ' ');
        text += left + " " + o.help;
        if (o.key) text += " [REC_DB_" + std::string(o.key) + "]";
        if (spellings == DatabaseSettingsReader::Spellings::WithOlder && o.olderName)
            text += "; também --" + std::string(o.olderName);
        text += "\n";
    }
    text += "  A senha do Firebird também pode vir de REC_DB_PASSWORD; nunca da linha de comando.\n";
    return text;
}

}  // namespace sql
