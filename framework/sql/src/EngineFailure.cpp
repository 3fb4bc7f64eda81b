/*
 * Turns database failures into Portuguese sentences for the user, by two separate routes.
 * DescribeEngineFailure searches the driver's text for known fragments and returns an empty string
 * when none fits; EngineFailureMessage wraps it and falls back to the context plus the raw text.
 * FailureKindSentence works from an already classified FailureKind and does not look at text. The
 * settings pointer may be null throughout, and the sentences then leave out or generalise the
 * server and path.
 */
#include "sql/EngineFailure.h"

#include <QRegularExpression>

#include "sql/EngineDialect.h"

namespace sql {
namespace {

// Names the place for the middle of a sentence: a file database by its path, a server as host and
// port, so an empty host with port 3050 reads "Firebird localhost:3050". The null test must come
// first, since DialectOf is given the dereferenced settings.
QString Server(const ConnectionSettings* s) {
    if (!s) return QStringLiteral("do banco de dados");
    if (DialectOf(*s).IsFileDatabase()) return QStringLiteral("do banco %1").arg(s->path);
    const QString host = s->host.isEmpty() ? QStringLiteral("localhost") : s->host;
    return QStringLiteral("Firebird %1:%2").arg(host).arg(s->port);
}

QString Action(const QString& privilege) {
    const QString p = privilege.toUpper();
    if (p == QLatin1String("SELECT")) return QStringLiteral("ler");
    if (p == QLatin1String("INSERT")) return QStringLiteral("incluir registros em");
    if (p == QLatin1String("UPDATE")) return QStringLiteral("alterar");
    if (p == QLatin1String("DELETE")) return QStringLiteral("excluir registros de");
    if (p == QLatin1String("EXECUTE")) return QStringLiteral("executar");
    // An unlisted privilege still yields a usable phrase: REFERENCES becomes "usar (REFERENCES)".
    return QStringLiteral("usar (%1)").arg(p);
}

QString Object(const QString& kind, const QString& name) {
    const QString k = kind.toUpper();
    if (k == QLatin1String("TABLE")) return QStringLiteral("a tabela %1").arg(name);
    if (k == QLatin1String("VIEW")) return QStringLiteral("a visão %1").arg(name);
    if (k == QLatin1String("PROCEDURE")) return QStringLiteral("o procedimento %1").arg(name);
    if (k == QLatin1String("FUNCTION")) return QStringLiteral("a função %1").arg(name);
    // The listed kinds carry their Portuguese article; another kind is shown in lower case before
    // the name, without one.
    return QStringLiteral("%1 %2").arg(kind.toLower(), name);
}

// " PATH" of a file, " PATH (Firebird HOST:PORT)" of a server's; empty without settings.
std::string NamedDatabase(const ConnectionSettings* s) {
    if (!s) return {};
    if (DialectOf(*s).IsFileDatabase()) return " " + s->path.toStdString();
    return " " + s->path.toStdString() + " (" + Server(s).toStdString() + ")";
}

bool Has(const QString& text, const char* fragment) {
    return text.contains(QLatin1String(fragment), Qt::CaseInsensitive);
}

}  // namespace

QString DescribeEngineFailure(const QString& text, const ConnectionSettings* s) {
    static const QRegularExpression noPermission(
        QStringLiteral("no permission for (\\w+) access to (\\w+) \"?([A-Za-z0-9_$]+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    // The captures are privilege, object kind and object name. "no permission for SELECT access to
    // TABLE CLIENTE" gives SELECT, TABLE and CLIENTE, which Action and Object turn into "ler a
    // tabela CLIENTE". The quotes around the name are optional and stay outside the capture.
    if (const auto m = noPermission.match(text); m.hasMatch()) {
        // The space after the name belongs to the argument, so the sentence has no double space
        // when the user is unknown.
        const QString user = s && !s->user.isEmpty() ? QStringLiteral("%1 ").arg(s->user) : QString();
        return QStringLiteral("O usuário %1do banco de dados não tem permissão para %2 %3: confira os papéis "
                              "concedidos a ele (REC_CLIENTE nos terminais, REC_SERVIDOR no servidor de aplicação) "
                              "e o papel informado na conexão (--db-role ou REC_DB_ROLE).")
            .arg(user, Action(m.captured(1)), Object(m.captured(2), m.captured(3)));
    }
    // From here on plain fragments decide, and the first group that matches wins; a text holding
    // fragments of two groups gets the earlier sentence.
    if (Has(text, "Unable to complete network request") || Has(text, "Failed to establish a connection"))
        return QStringLiteral("O servidor %1 não respondeu: verifique se o Firebird está em execução nessa máquina "
                              "e se a porta está liberada no firewall.")
            .arg(Server(s));
    if (Has(text, "user name and password are not defined") || Has(text, "login failed"))
        return QStringLiteral("O servidor %1 recusou o usuário %2: verifique o usuário e a senha do banco de dados.")
            .arg(Server(s), s ? s->user : QString());
    if (Has(text, "I/O error") || Has(text, "Error while trying to open file") ||
        Has(text, "not a valid database") || Has(text, "is not a valid database"))
        return QStringLiteral("O banco %1 não foi encontrado no servidor %2: verifique o caminho ou o apelido do "
                              "banco.")
            .arg(s ? s->path : QString(), Server(s));
    if (Has(text, "connection shutdown") || Has(text, "Error reading data from the connection") ||
        Has(text, "Error writing data to the connection") || Has(text, "connection lost"))
        return QStringLiteral("A conexão com o servidor %1 caiu: verifique a rede e se o Firebird continua em "
                              "execução.")
            .arg(Server(s));
    // Empty means "not recognised". EngineFailureMessage and QtStatements::Fail test for it and
    // show the driver's own text instead.
    return {};
}

std::string FailureKindSentence(FailureKind kind, const ConnectionSettings* s) {
    // The value brings its own leading space, so the sentences below append it straight after
    // "banco de dados" and still read well when it is empty.
    const std::string database = NamedDatabase(s);
    using K = FailureKind;
    switch (kind) {
    case K::ConnectionLost:
        // Only a server engine gets the advice about Firebird and the network; a file database, or
        // no settings at all, gets the general sentence.
        return s && !DialectOf(*s).IsFileDatabase()
                   ? "O banco de dados está indisponível: sem conexão com o " + Server(s).toStdString() +
                         ". Verifique se o Firebird está em execução e a rede; tente novamente em instantes."
                   : "O banco de dados está indisponível no momento; nada foi feito. Tente novamente em instantes.";
    case K::Busy:
        return "O banco de dados" + database +
               " está bloqueado por outro programa ou outra alteração e ficou indisponível além do tempo de espera; "
               "nada foi feito. Tente novamente em instantes.";
    case K::LockConflict: return "O registro está sendo alterado por outro usuário; tente novamente em instantes.";
    // Both kinds mean that another transaction changed the same data, so the user is told to
    // refresh the list before trying again, not merely to wait.
    case K::Deadlock:
    case K::UpdateConflict:
        return "Os dados foram alterados por outro usuário ao mesmo tempo; atualize a lista e tente novamente.";
    case K::ReadOnly: return "O banco de dados" + database + " está somente para leitura; nada foi alterado.";
    case K::DiskFull:
        return (s ? "Não há espaço em disco para o banco de dados" + database
                  : std::string("Não há espaço em disco no servidor do banco de dados")) +
               "; nada foi alterado. Libere espaço no disco do banco.";
    case K::Permission:
        return "Sem permissão para esta operação no banco de dados" + database +
               ": confira as permissões do arquivo ou os papéis do usuário do banco; nada foi alterado.";
    case K::NotFound:
        return "O banco de dados" + database + " não foi encontrado: verifique o caminho ou o apelido do banco.";
    // Other has no sentence: it leaves the switch and returns an empty string, which a caller must
    // be ready for.
    case K::Other: break;
    }
    return {};
}

std::string EngineFailureMessage(const QString& context, const QString& driverText,
                                 const ConnectionSettings* settings) {
    const QString sentence = DescribeEngineFailure(driverText, settings);
    // A recognised failure replaces both the context and the driver's text; otherwise the result
    // is "context: driver text". Passing both to one arg call keeps a "%2" inside the context from
    // being taken as a placeholder.
    return (sentence.isEmpty() ? QStringLiteral("%1: %2").arg(context, driverText) : sentence).toStdString();
}

}  // namespace sql
