/*
 * Creates a Firebird database and bulk-loads rows into it. The native API does the creating and
 * dropping, as both happen outside an ordinary connection; Qt's SQL classes then run the schema
 * and the inserts. The sink keeps one prepared insert per table and commits in batches, so rows of
 * finished batches stay even if a later one fails. The caller must finish with Commit, or the last
 * batch is rolled back on destruction.
 */
#include "FirebirdSink.h"

#include <QSqlError>
#include <ibase.h>
#include <string>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"
#include "sql/EngineDialect.h"
#include "sql/FirebirdStatus.h"

namespace seed {
namespace {

constexpr std::size_t kRowsPerTransaction = 20'000;
const QString kConnectionName = QStringLiteral("rec-seed");

// fb_interpret moves p along the status vector and returns 0 at its end, so each pass adds one
// message.
std::string StatusText(const ISC_STATUS* status) {
    std::string text;
    char buffer[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer, sizeof buffer, &p)) {
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

[[noreturn]] void FailWith(const ISC_STATUS* status, const std::string& what) {
    sql::FailWithFirebirdStatus(what + ": " + StatusText(status), status);
}

// The attachment parameters: who, and the database's character set.
std::string MakeDpb(const sql::ConnectionSettings& s, bool forCreate) {
    // After the version byte, each parameter is a tag, a one-byte length and the value, hence the
    // limit of 255 bytes. A user "ana" adds the tag, 3 and the three letters.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&dpb](char tag, const std::string& value) {
        if (value.size() > 255) throw rtl::EDatabaseError("Valor longo demais para a conexão Firebird.");
        dpb += tag;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, s.user.toStdString());
    add(isc_dpb_password, s.password.toStdString());
    add(isc_dpb_lc_ctype, "UTF8");
    if (forCreate) {
        add(isc_dpb_set_db_charset, "UTF8");
        auto addNumber = [&dpb](char tag, std::uint32_t value) {
            dpb += tag;
            dpb += static_cast<char>(4);
            // Least significant byte first, whatever the machine's own order: 16384 goes in as 00
            // 40 00 00.
            for (int i = 0; i < 4; ++i) dpb += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        addNumber(isc_dpb_page_size, 16384);
        addNumber(isc_dpb_sql_dialect, 3);  // the API's default is the old dialect 1
    }
    return dpb;
}

// Without a host the path alone is used; with one, the form is host/port:path, as in
// "server/3050:/data/rec.fdb".
std::string Target(const sql::ConnectionSettings& s) {
    if (s.host.isEmpty()) return s.path.toStdString();
    return s.host.toStdString() + "/" + std::to_string(s.port) + ":" + s.path.toStdString();
}

}  // namespace

// Attaching is the test for whether the database exists. Returns false, leaving it as it was, when
// it does and replace is not set.
bool CreateFirebirdDatabase(const sql::ConnectionSettings& settings, bool replace) {
    const std::string target = Target(settings);
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    const std::string attachDpb = MakeDpb(settings, false);
    if (isc_attach_database(status, 0, target.c_str(), &handle, static_cast<short>(attachDpb.size()),
                            attachDpb.data()) == 0) {
        if (!replace) {
            isc_detach_database(status, &handle);
            return false;
        }
        // Dropping works through the open attachment, so this path does not detach first.
        if (isc_drop_database(status, &handle) != 0)
            FailWith(status, "Não foi possível substituir o banco " + target);
    } else if (status[1] != isc_io_error && status[1] != isc_bad_db_format) {
        // Anything but "no such file" (a wrong password, no server) stops here.
        FailWith(status, "Não foi possível conectar a " + target);
    }
    // The API expects a zero handle when it creates a database.
    handle = 0;
    const std::string createDpb = MakeDpb(settings, true);
    if (isc_create_database(status, 0, target.c_str(), &handle, static_cast<short>(createDpb.size()),
                            createDpb.data(), 0) != 0)
        FailWith(status, "Não foi possível criar o banco " + target);
    isc_detach_database(status, &handle);
    return true;
}

void DropFirebirdDatabase(const sql::ConnectionSettings& settings) {
    const std::string target = Target(settings);
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    const std::string dpb = MakeDpb(settings, false);
    if (isc_attach_database(status, 0, target.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data()) != 0) {
        // Nothing to drop counts as success.
        if (status[1] == isc_io_error) return;
        FailWith(status, "Não foi possível conectar a " + target);
    }
    if (isc_drop_database(status, &handle) != 0)
        FailWith(status, "Não foi possível remover o banco " + target);
}

FirebirdSink::FirebirdSink(const sql::ConnectionSettings& settings, bool replace) : settings_(settings) {
    if (!CreateFirebirdDatabase(settings_, replace))
        throw rtl::EDatabaseError("O banco já existe: " + settings_.Describe().toStdString() +
                                  " (use --force para substituir)");
    db_ = sql::OpenDatabase(settings_, kConnectionName);
    // DDL runs one statement per transaction, so later statements see the tables.
    for (const std::string& statement : sql::DialectOf(settings_).SchemaStatements(dbschema::ReceivablesSchema())) {
        QSqlQuery query(db_);
        if (!query.exec(QString::fromStdString(statement)))
            throw rtl::EDatabaseError("Falha no esquema: " + query.lastError().text().toStdString() + "\n" + statement);
    }
    BeginBatch();
}

FirebirdSink::~FirebirdSink() {
    // Queries go before the connection closes, and db_ is emptied before removeDatabase, because
    // Qt requires that nothing still uses a connection being removed.
    for (auto& q : queries_) q.reset();
    if (db_.isOpen()) {
        db_.rollback();
        db_.close();
    }
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnectionName);
}

void FirebirdSink::BeginBatch() {
    if (!db_.transaction())
        throw rtl::EDatabaseError("Falha ao iniciar a transação: " + db_.lastError().text().toStdString());
    // Statements belong to a transaction here, so each batch prepares afresh.
    for (int t = 0; t < kTableCount; ++t) {
        // The table's number is also its index in queries_, so the Table values must run from 0
        // without gaps.
        auto query = std::make_unique<QSqlQuery>(db_);
        if (!query->prepare(QString::fromLatin1(InsertText(static_cast<Table>(t)))))
            throw rtl::EDatabaseError("Falha ao preparar a carga: " + query->lastError().text().toStdString());
        queries_[static_cast<std::size_t>(t)] = std::move(query);
    }
    pending_ = 0;
}

void FirebirdSink::Insert(Table table, const std::vector<rtl::Variant>& values) {
    QSqlQuery& query = *queries_[static_cast<std::size_t>(table)];
    // Values are bound by position, so they must come in the column order of InsertText.
    for (std::size_t i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), sql::DialectOf(settings_).BindValue(values[i]));
    if (!query.exec())
        throw rtl::EDatabaseError(std::string(InsertText(table)) + ": " + query.lastError().text().toStdString());
    if (++pending_ >= kRowsPerTransaction) {
        // The prepared queries belong to the transaction, so they are released before it ends;
        // BeginBatch makes new ones.
        for (auto& q : queries_) q.reset();
        if (!db_.commit()) throw rtl::EDatabaseError("Falha ao gravar: " + db_.lastError().text().toStdString());
        BeginBatch();
    }
}

void FirebirdSink::Commit() {
    // No new batch is begun, so queries_ stays empty and Insert must not be called after this.
    for (auto& q : queries_) q.reset();
    if (!db_.commit()) throw rtl::EDatabaseError("Falha ao gravar: " + db_.lastError().text().toStdString());
}

}  // namespace seed
