/*
 * Turns the host's command line, two environment variables and the saved login into one
 * HostOptions. ParseHostOptions registers the options, refuses bad arguments, loads the saved
 * login and then lays the given values over it, so what was typed wins over the environment and
 * the environment over what was saved. The saved login is read late because its file is itself an
 * option. The first fault stops the parse with an rtl::Exception whose text is meant for the
 * person, and HostUsage prints its help from the same table the parser is fed from.
 */
#include "host/HostOptions.h"

#include <QCommandLineParser>
#include <optional>

#include "net/ServerList.h"
#include "rtl/Exceptions.h"
#include "rtl/Secrets.h"
#include "sql/DatabaseSettingsReader.h"

namespace host {
namespace {

// Marked noreturn so that code after a failed check can count on the check having passed.
[[noreturn]] void Fail(const QString& message) { throw rtl::Exception(message.toStdString()); }

// The names are read as Latin-1 and the other two texts as UTF-8, so accents belong in the help
// and value names, not in an option's name.
struct Option {
    const char* name;
    const char* valueName;  // null: a switch
    const char* help;
};

// One table feeds both the parser and the help text.
const Option kOptions[] = {
    {"server", "HOST:PORTA[,HOST:PORTA...]", "servidores de aplicação, tentados em ordem (ou REC_SERVER)"},
    {"operator", "CODIGO", "operador (ou REC_OPERATOR)"},
    {"password-env", "VARIAVEL", "lê a senha do operador desta variável de ambiente"},
    {"password-file", "ARQUIVO", "lê a senha do operador da primeira linha deste arquivo"},
    {"open", "TELA", "abre esta tela logo após o login"},
    {"auto-login", nullptr, "entra sem mostrar a janela de login quando tudo foi informado"},
    {"modules", "ARQUIVO", "cadastro de telas (padrão: modules.ini ao lado do programa)"},
    {"modules-dir", "PASTA", "pasta dos módulos (substitui a do cadastro)"},
    {"settings", "ARQUIVO", "onde guardar o último login (padrão: configuração do usuário)"},
    {"help", nullptr, "mostra esta ajuda"},
    {"version", nullptr, "mostra a versão"},
};

// Accepted only to refuse them with a clear message: a password in the
// arguments is visible to every user of the machine.
const char* const kRefusedPasswordOptions[] = {"password"};

// The word in `what` goes along to the reader to say whose secret is wanted; the callers here pass
// "do operador".
QString FirstLineOf(const QString& path, const char* what) {
    return QString::fromStdString(rtl::SecretFromFile(path.toStdString(), what));
}

// The variable's name goes to the system in the locale's own encoding, which is how the
// environment is keyed, and not in UTF-8.
QString FromEnvironmentVariable(const QString& name, const char* what) {
    return QString::fromStdString(rtl::SecretFromVariable(name.toLocal8Bit().toStdString(), what));
}

// Spaces around the number are ignored, and text that is no number or overflows an int is refused
// like one out of range: " 8080 " gives 8080, while "0", "65536" and "80a" fail. The message
// quotes the text as it was typed.
int ParsePort(const QString& text, const QString& what) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        Fail(QStringLiteral("Porta inválida para %1: \"%2\".").arg(what, text));
    return port;
}

// Command line first, then the environment variable.
std::optional<QString> Setting(const QCommandLineParser& parser, const char* option, const char* env) {
    // A repeated option gives its last value here.
    if (parser.isSet(QString::fromLatin1(option))) return parser.value(QString::fromLatin1(option));
    // A variable that is set but empty still counts as given, so it hides the saved value.
    if (env && qEnvironmentVariableIsSet(env)) return qEnvironmentVariable(env);
    return std::nullopt;
}

}  // namespace

// Splits HOST:PORTA at the last colon, so an IPv6 address can keep its own: "[::1]:8080" has its
// last colon at index 5, which leaves "[::1]" and then, without brackets, "::1" with port 8080.
// Text with a comma is taken as a list, and `host` then receives the whole list as text. A failed
// parse throws before either output is written.
void ParseServerAddress(const QString& text, QString& host, int& port) {
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char(','))) {
        // A list: every entry names its port; the first one's is the default.
        try {
            const auto servers = net::ParseServerList(t.toStdString(), 0);
            host = QString::fromStdString(net::ServerListText(servers));
            port = servers.front().port;
        } catch (const rtl::Exception& e) {
            Fail(QString::fromStdString(e.Message()));
        }
        return;
    }
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    // Refuses no colon at all (-1), nothing before it (0) and nothing after it.
    if (colon <= 0 || colon == t.size() - 1)
        Fail(QStringLiteral("Endereço do servidor inválido: \"%1\" (use HOST:PORTA).").arg(text));
    QString h = t.left(colon);
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
    // Looked at again because "[]:80" passes the first check and is empty only once its brackets
    // are off.
    if (h.isEmpty())
        Fail(QStringLiteral("Endereço do servidor inválido: \"%1\" (use HOST:PORTA).").arg(text));
    // The port comes first: if it throws, `host` still has its old value.
    port = ParsePort(t.mid(colon + 1), QStringLiteral("o servidor"));
    host = h;
}

QString HostUsage() {
    QString text = QStringLiteral("Uso: rec-host [opções]\n\nOpções:\n");
    for (const auto& o : kOptions) {
        QString left = QStringLiteral("  --%1").arg(QLatin1String(o.name));
        if (o.valueName) left += QLatin1Char(' ') + QString::fromUtf8(o.valueName);
        // Padding never cuts. "  --open TELA" has 13 characters and is filled to 34, but the 37 of
        // the --server line stay whole and push its help three columns to the right.
        text += left.leftJustified(34) + QLatin1Char(' ') + QString::fromUtf8(o.help) + QLatin1Char('\n');
    }
    // The same width of 34 is passed on for the database options, to line them up with the ones
    // above.
    text += QStringLiteral("\nBanco de dados (os mesmos nomes no rec-server e no rec-seed):\n") +
            QString::fromStdString(sql::DatabaseOptionsUsage(sql::DatabaseSettingsReader::Spellings::Current, 34));
    text += QStringLiteral("\nA senha nunca é aceita na linha de comando; use --password-file ou --password-env.\n");
    return text;
}

// Throws on the first fault, and checks the arguments before the saved login is read. Values not
// given keep what `loadSaved` returned.
HostOptions ParseHostOptions(const QStringList& arguments, const SavedLoginReader& loadSaved) {
    QCommandLineParser parser;
    // Makes "-server X" mean the same as "--server X"; by default the parser would take it for a
    // bundle of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const auto& o : kOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name), QString::fromUtf8(o.help));
        if (o.valueName) option.setValueName(QString::fromUtf8(o.valueName));
        parser.addOption(option);
    }
    // The value name "x" is never shown; having one is what makes the parser expect a value.
    for (const sql::DatabaseOption& o : sql::DatabaseOptions())
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString(), QStringLiteral("x")));
    // These take a value too, so that both "--password=abc" and "--password abc" parse and reach
    // the refusal below instead of a general syntax error.
    for (const char* name : kRefusedPasswordOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("x")));

    // parse() reports failure to the caller, where process() would print a message and end the
    // program itself.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            Fail(QStringLiteral("Opção desconhecida: %1.").arg(unknown.first()));
        Fail(QStringLiteral("Linha de comando inválida: %1").arg(parser.errorText()));
    }
    for (const char* name : kRefusedPasswordOptions)
        if (parser.isSet(QString::fromLatin1(name)))
            Fail(QStringLiteral("A senha não é aceita na linha de comando, onde outros usuários a veriam. "
                                "Use --%1-file ARQUIVO ou --%1-env VARIAVEL.")
                     .arg(QLatin1String(name)));
    if (!parser.positionalArguments().isEmpty())
        Fail(QStringLiteral("Argumento inesperado: %1").arg(parser.positionalArguments().first()));

    HostOptions options;
    options.showHelp = parser.isSet(QStringLiteral("help"));
    options.showVersion = parser.isSet(QStringLiteral("version"));
    options.settingsFile = parser.value(QStringLiteral("settings"));
    // Without a reader the login starts from its defaults. With no --settings the file name is
    // empty, which the reader has to understand as the usual place.
    options.login = loadSaved ? loadSaved(options.settingsFile) : LoginDetails{};
    // Whatever the reader brought, both passwords start out empty, so an operator password can
    // come only from the two options below.
    options.login.password.clear();
    options.login.database.password.clear();
    auto& login = options.login;
    auto& db = login.database;

    // Replaces host and port together, so a saved port is never paired with a server given now.
    if (auto v = Setting(parser, "server", "REC_SERVER")) ParseServerAddress(*v, login.serverHost, login.serverPort);
    if (auto v = Setting(parser, "operator", "REC_OPERATOR")) login.operatorCode = v->trimmed();
    // Two sources are refused rather than ranked, since a silent choice could send the wrong
    // password.
    if (parser.isSet(QStringLiteral("password-file")) && parser.isSet(QStringLiteral("password-env")))
        Fail(QStringLiteral("Use --password-file ou --password-env, não os dois."));
    if (parser.isSet(QStringLiteral("password-file")))
        login.password = FirstLineOf(parser.value(QStringLiteral("password-file")), "do operador");
    else if (parser.isSet(QStringLiteral("password-env")))
        login.password = FromEnvironmentVariable(parser.value(QStringLiteral("password-env")),
                                                 "do operador");

    // A repeated option hands over each of its values in the order given. Read then starts from
    // the saved settings in `db`, and its result replaces them.
    sql::DatabaseSettingsReader database;
    for (const sql::DatabaseOption& o : sql::DatabaseOptions())
        for (const QString& value : parser.values(QString::fromLatin1(o.name))) database.Set(o.name, value);
    db = database.Read(db);

    options.autoLogin = parser.isSet(QStringLiteral("auto-login"));
    options.openCode = parser.value(QStringLiteral("open")).trimmed();
    options.modulesFile = parser.value(QStringLiteral("modules"));
    options.modulesDir = parser.value(QStringLiteral("modules-dir"));
    return options;
}

}  // namespace host
