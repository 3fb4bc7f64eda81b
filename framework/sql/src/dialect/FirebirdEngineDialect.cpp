#include "FirebirdEngineDialect.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <algorithm>
#include <cerrno>
#include <ibase.h>

#include "sql/Connection.h"
#include "sql/EngineFailure.h"
#include "sql/FirebirdStatus.h"
#include "SqlLists.h"

namespace sql {
namespace {

[[noreturn]] void Refuse(const QString& message) { throw rtl::EDatabaseError(message.toStdString()); }

QString DriverMessage(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("erro desconhecido") : text;
}

bool Has(const std::vector<long>& codes, long code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The codes of an attachment that is gone: the server stopped, the network
// failed, or the attachment was shut down.
constexpr long kLostCodes[] = {isc_network_error, isc_net_read_err,  isc_net_write_err, isc_conn_lost,
                               isc_lost_db_connection, isc_att_shutdown, isc_shutdown, isc_bad_db_handle};
bool IsLostCode(long code) { return std::find(std::begin(kLostCodes), std::end(kLostCodes), code) != std::end(kLostCodes); }

// SQLCODE of every failure that may be a lost attachment (and of others).
constexpr long kSqlCodeUnavailable = -902;

// The ISC code that tells why the attachment under `db` no longer answers,
// or 0 while it does (or when the driver keeps its handle to itself).
long AttachmentFailure(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return 0;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>()) return 0;
    isc_db_handle attachment = *static_cast<const isc_db_handle*>(handle.constData());
    if (attachment == 0) return isc_bad_db_handle;
    ISC_STATUS_ARRAY status{};
    const char items[] = {isc_info_attachment_id, isc_info_end};
    char answer[32];
    if (isc_database_info(status, &attachment, sizeof items, items, sizeof answer, answer) == 0) return 0;
    const FirebirdStatus read = ReadFirebirdStatus(status);
    for (long code : read.codes)
        if (IsLostCode(code)) return code;
    return read.codes.empty() ? 0 : read.codes.front();
}

// The database objects the InterBase-family query texts rely on. PARAM hands
// its argument back as one row with column PARAM, so a text can join a
// parameter as a table: FROM T, PARAM(:P)P1 WHERE ... P1.PARAM. NVLSTR is
// the first value when not null, else the second.
const char* const kParamProcedure =
    "CREATE OR ALTER PROCEDURE PARAM (VALOR VARCHAR(8191) CHARACTER SET UTF8)\n"
    "RETURNS (PARAM VARCHAR(8191) CHARACTER SET UTF8)\n"
    "AS\n"
    "BEGIN\n"
    "  PARAM = VALOR;\n"
    "  SUSPEND;\n"
    "END";
const char* const kNvlStrFunction =
    "CREATE OR ALTER FUNCTION NVLSTR (VALOR VARCHAR(8191) CHARACTER SET UTF8,\n"
    "                                 PADRAO VARCHAR(8191) CHARACTER SET UTF8)\n"
    "RETURNS VARCHAR(8191) CHARACTER SET UTF8\n"
    "AS\n"
    "BEGIN\n"
    "  RETURN COALESCE(VALOR, PADRAO);\n"
    "END";

}  // namespace

QSqlDatabase FirebirdEngineDialect::Open(const ConnectionSettings& s, const QString& name) const {
    if (s.path.isEmpty()) Refuse(QStringLiteral("Banco de dados Firebird não informado."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(name);
        Refuse(QStringLiteral("Driver Firebird (QIBASE) não disponível."));
    }
    db.setHostName(s.host);
    if (!s.host.isEmpty()) db.setPort(s.port);
    db.setDatabaseName(s.path);
    db.setUserName(s.user);
    db.setPassword(s.password);
    // The role goes into the driver's option string: an identifier only, so
    // it cannot add options of its own.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!s.role.isEmpty() && !identifier.match(s.role).hasMatch())
        Refuse(QStringLiteral("Nome de papel (role) inválido: %1").arg(s.role));
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    if (!s.role.isEmpty()) options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + s.role;
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString message = DriverMessage(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        const QString sentence = DescribeEngineFailure(message, &s);
        Refuse(sentence.isEmpty() ? QStringLiteral("Falha ao conectar ao banco de dados %1: %2").arg(Describe(s), message)
                                  : sentence);
    }
    return db;
}

QString FirebirdEngineDialect::Describe(const ConnectionSettings& s) const {
    QString text = QStringLiteral("firebird:%1@%2:%3/%4")
                       .arg(s.user, s.host.isEmpty() ? QStringLiteral("(local)") : s.host)
                       .arg(s.port)
                       .arg(s.path);
    if (!s.role.isEmpty()) text += QStringLiteral(" role %1").arg(s.role);
    return text;
}

std::optional<std::string> FirebirdEngineDialect::ReadOnlyReason(const ConnectionSettings& s) const {
    try {
        Connection db(s, QStringLiteral("read-only-check"));
        const db::RowTable row = db.Select("SELECT MON$READ_ONLY FROM MON$DATABASE", {});
        if (row.RowCount() == 1 && row.Value(0, 0).AsFloat() != 0.0) return "banco Firebird marcado como somente leitura";
    } catch (const std::exception&) {
        // Not knowing is no reason to warn: the calls report real failures.
    }
    return std::nullopt;
}

NativeError FirebirdEngineDialect::FromDriverError(const QSqlError& error, const QSqlDatabase& db) const {
    NativeError native = EngineDialect::FromDriverError(error, db);
    if (native.code == kSqlCodeUnavailable)
        if (const long lost = AttachmentFailure(db); IsLostCode(lost)) native.code = lost;
    return native;
}

FailureKind FirebirdEngineDialect::Classify(const NativeError& e) const {
    if (IsLostCode(e.code)) return FailureKind::ConnectionLost;
    // The SQLCODE classes of what ClassifyFirebirdStatus tells apart.
    switch (e.code) {
    case -913: return FailureKind::Deadlock;  // deadlock, update conflict
    case -551:
    case -552: return FailureKind::Permission;
    case -817: return FailureKind::ReadOnly;  // write in a read-only transaction or database
    default: return FailureKind::Other;
    }
}

std::string FirebirdEngineDialect::IndexNamesSql() const {
    return "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
           "ORDER BY RDB$INDEX_NAME";
}

// Procedures hold semicolons of their own, so isql reads the script with
// another terminator.
std::string FirebirdEngineDialect::ScriptText(const std::vector<std::string>& statements) const {
    std::string script = "SET TERM ^ ;\n";
    for (const auto& statement : statements) script += statement + "^\n\n";
    return script + "SET TERM ; ^\nCOMMIT;\n";
}

std::vector<std::string> FirebirdEngineDialect::TrailingStatements(const schema::Definition& definition) const {
    std::vector<std::string> out{kParamProcedure, kNvlStrFunction};
    for (const auto& role : definition.roles) out.push_back("CREATE ROLE " + role.name);
    out.push_back("GRANT EXECUTE ON PROCEDURE PARAM TO PUBLIC");
    out.push_back("GRANT EXECUTE ON FUNCTION NVLSTR TO PUBLIC");
    for (auto& s : RightsSql(definition)) out.push_back(std::move(s));
    return out;
}

// A trigger works with its own rights, whoever fires it; a DELETE with a
// WHERE also reads the table. A right given twice is kept once.
std::vector<std::string> FirebirdEngineDialect::RightsSql(const schema::Definition& definition) const {
    std::vector<std::string> out;
    for (const auto& g : definition.grants)
        out.push_back("GRANT " + g.privileges + " ON " + g.table + " TO ROLE " + g.role);
    for (const auto& t : definition.triggers)
        out.push_back("GRANT SELECT, DELETE ON " + t.deletesFrom + " TO TRIGGER " + t.name);
    for (const auto& c : definition.counters)
        for (const std::string* name : {&c.onInsert, &c.onUpdate, &c.onDelete})
            out.push_back("GRANT SELECT, UPDATE ON " + c.counter + " TO TRIGGER " + *name);
    return out;
}

std::string FirebirdEngineDialect::TriggerSql(const schema::Trigger& t) const {
    return "CREATE TRIGGER " + t.name + " FOR " + t.table + " AFTER UPDATE AS BEGIN IF (" + t.condition +
           ") THEN DELETE FROM " + t.deletesFrom + " WHERE " + t.deleteWhere + "; END";
}

// BEFORE triggers set the row's copies as it is written; `OR ALTER` lets
// an upgrade that stopped half way run again. A trigger works with its own
// rights, whoever fires it.
std::vector<std::string> FirebirdEngineDialect::CopiedColumnsSql(const schema::CopiedColumns& c) const {
    using sqllists::Listed;
    using sqllists::Paired;
    const std::string fill = "SELECT " + Listed("S.", c.columns) + " FROM " + c.source + " S WHERE " +
                             Paired("S.", c.sourceKey, " = ", "NEW.", c.key, " AND ") + " INTO " +
                             Listed("NEW.", c.columns) + ";";
    const auto keyAndCopies = sqllists::Concat(c.key, c.columns);
    return {
        "CREATE OR ALTER TRIGGER " + c.onInsert + " FOR " + c.table + " BEFORE INSERT AS BEGIN " + fill + " END",
        "CREATE OR ALTER TRIGGER " + c.onUpdate + " FOR " + c.table + " BEFORE UPDATE AS BEGIN IF (" +
            Paired("NEW.", keyAndCopies, " IS DISTINCT FROM ", "OLD.", keyAndCopies, " OR ") + ") THEN " + fill + " END",
        "CREATE OR ALTER TRIGGER " + c.onSourceUpdate + " FOR " + c.source + " AFTER UPDATE AS BEGIN IF (" +
            Paired("NEW.", c.columns, " IS DISTINCT FROM ", "OLD.", c.columns, " OR ") + ") THEN UPDATE " + c.table +
            " SET " + Paired("", c.columns, " = ", "NEW.", c.columns, ", ") + " WHERE " +
            Paired("", c.key, " = ", "NEW.", c.sourceKey, " AND ") + "; END",
        "GRANT SELECT ON " + c.source + " TO TRIGGER " + c.onInsert,
        "GRANT SELECT ON " + c.source + " TO TRIGGER " + c.onUpdate,
        "GRANT SELECT, UPDATE ON " + c.table + " TO TRIGGER " + c.onSourceUpdate,
    };
}

// `OR ALTER`, as the copies': an upgrade that stopped half way runs again.
std::vector<std::string> FirebirdEngineDialect::ChangeCounterSql(const schema::ChangeCounter& c) const {
    const std::string bump = "UPDATE " + c.counter + " SET " + c.column + " = " + c.column + " + 1;";
    return {
        "CREATE OR ALTER TRIGGER " + c.onInsert + " FOR " + c.table + " AFTER INSERT AS BEGIN " + bump + " END",
        "CREATE OR ALTER TRIGGER " + c.onUpdate + " FOR " + c.table + " AFTER UPDATE AS BEGIN " +
            (c.changed.empty() ? bump : "IF (" + c.changed + ") THEN " + bump) + " END",
        "CREATE OR ALTER TRIGGER " + c.onDelete + " FOR " + c.table + " AFTER DELETE AS BEGIN " + bump + " END",
    };
}

// A BEFORE trigger sets the row's total as it is written; the sources'
// AFTER triggers write the rows they move again. Each holds rights of its own.
std::vector<std::string> FirebirdEngineDialect::KeptTotalSql(const schema::KeptTotal& t) const {
    using sqllists::RowAs;
    const std::string set = "UPDATE " + t.table + " SET " + t.column + " = (" + RowAs(t.total, t.table + ".") + ")";
    std::vector<std::string> out{"CREATE OR ALTER TRIGGER " + t.onWrite + " FOR " + t.table +
                                 " BEFORE INSERT OR UPDATE AS BEGIN NEW." + t.column + " = (" + RowAs(t.total, "NEW.") +
                                 "); END"};
    std::vector<std::string> grants;
    auto reading = [&](const std::string& trigger) {
        for (const auto& table : t.reads) grants.push_back("GRANT SELECT ON " + table + " TO TRIGGER " + trigger);
    };
    reading(t.onWrite);
    for (const schema::TotalSource& s : t.sources) {
        const std::string changed =
            "UPDATING AND (" + sqllists::Paired("NEW.", s.columns, " IS DISTINCT FROM ", "OLD.", s.columns, " OR ") + ")";
        out.push_back("CREATE OR ALTER TRIGGER " + s.trigger + " FOR " + s.table +
                      " AFTER INSERT OR UPDATE OR DELETE AS BEGIN IF (INSERTING OR (" + changed + ")) THEN " + set +
                      " WHERE " + RowAs(s.rows, "NEW.") + "; IF (DELETING OR (" + changed + ")) THEN " + set + " WHERE " +
                      RowAs(s.rows, "OLD.") + "; END");
        reading(s.trigger);
        grants.push_back("GRANT SELECT, UPDATE ON " + t.table + " TO TRIGGER " + s.trigger);
    }
    out.insert(out.end(), grants.begin(), grants.end());
    return out;
}

// A statement that uses a column or table made in its own transaction
// fails here, so each one is committed before the next.
void FirebirdEngineDialect::RunSchemaChange(Connection& connection, const std::vector<std::string>& statements) const {
    for (const auto& statement : statements) connection.Execute(statement, {});
}

}  // namespace sql

namespace sql {

FirebirdStatus ReadFirebirdStatus(const std::intptr_t* status) {
    static_assert(sizeof(ISC_STATUS) == sizeof(std::intptr_t));
    FirebirdStatus read;
    for (const std::intptr_t* p = status; p && *p != isc_arg_end;) {
        const std::intptr_t tag = *p++;
        switch (tag) {
        case isc_arg_gds: read.codes.push_back(static_cast<long>(*p++)); break;
        case isc_arg_unix: read.systemErrors.push_back(static_cast<long>(*p++)); break;
        case isc_arg_cstring: p += 2; break;  // length, text
        default: ++p; break;                  // one value: a text, a number, a warning
        }
    }
    return read;
}

FailureKind ClassifyFirebirdStatus(const FirebirdStatus& status) {
    const auto& s = status.codes;
    const auto& system = status.systemErrors;
    // The most specific code first: a conflict arrives as deadlock plus
    // update conflict, or as lock conflict on a transaction that does not wait.
    if (Has(s, isc_update_conflict)) return FailureKind::UpdateConflict;
    if (Has(s, isc_lock_conflict)) return FailureKind::LockConflict;
    if (Has(s, isc_deadlock)) return FailureKind::Deadlock;
    if (Has(s, isc_lock_timeout)) return FailureKind::Busy;
    if (Has(s, isc_no_priv)) return FailureKind::Permission;
    if (Has(s, isc_read_only_database) || Has(s, isc_read_only_trans) || Has(s, isc_read_only))
        return FailureKind::ReadOnly;
    for (long code : s)
        if (IsLostCode(code)) return FailureKind::ConnectionLost;
    if (Has(system, ENOSPC) || Has(system, EDQUOT)) return FailureKind::DiskFull;
    if (Has(system, EACCES) || Has(system, EPERM)) return FailureKind::Permission;
    if (Has(system, EROFS)) return FailureKind::ReadOnly;
    return FailureKind::Other;
}

void FailWithFirebirdStatus(const std::string& message, const std::intptr_t* status) {
    const FirebirdStatus read = ReadFirebirdStatus(status);
    throw EEngineError(message, ClassifyFirebirdStatus(read), read.codes.empty() ? 0 : read.codes.front());
}

}  // namespace sql
