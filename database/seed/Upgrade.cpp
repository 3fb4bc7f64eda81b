#include "Upgrade.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ReceivablesSchema.h"
#include "SchemaVersion.h"
#include "rtl/Exceptions.h"
#include "sql/Connection.h"
#include "sql/EngineDialect.h"

namespace seed {
namespace {

// Names from the schema definition only, never from outside.
bool HasColumn(sql::Connection& db, const std::string& table, const std::string& column) {
    try {
        db.Select("SELECT " + column + " FROM " + table + " WHERE 1 = 0", {});
        return true;
    } catch (const rtl::EDatabaseError&) {
        return false;
    }
}

std::set<std::string> IndexNames(sql::Connection& db) {
    const db::RowTable rows = db.Select(db.DbDialect().IndexNamesSql(), {});
    std::set<std::string> names;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) names.insert(std::string(rows.Text(r, 0)));
    return names;
}

// A table the step adds, with its indexes; what an upgrade that stopped
// half way already made is not made again.
void AddTable(sql::Connection& db, const sql::schema::Definition& schema, const std::string& name,
              std::vector<std::string>& statements) {
    const sql::EngineDialect& dialect = db.DbDialect();
    const sql::schema::Table* table = schema.FindTable(name);
    if (!table) throw rtl::EDatabaseError("Tabela desconhecida na atualização do esquema: " + name);
    const bool exists = HasColumn(db, name, table->columns.front().name);
    if (!exists) statements.push_back(dialect.TableSql(*table));
    const std::set<std::string> existing = exists ? IndexNames(db) : std::set<std::string>{};
    for (const auto& index : schema.indexes)
        if (index.table == name && dialect.CreatesIndex(index) && !existing.count(index.name))
            statements.push_back(sql::EngineDialect::IndexSql(index, dialect.AnswersFromIndexes()));
}

std::vector<std::string> PartStatements(sql::Connection& db, const sql::schema::Definition& schema,
                                        const sql::schema::Upgrade& step) {
    const sql::EngineDialect& dialect = db.DbDialect();
    std::vector<std::string> statements;
    for (const auto& name : step.addedTables) AddTable(db, schema, name, statements);
    for (const auto& name : step.addedColumns) {
        const sql::schema::Column* column = schema.FindColumn(step.table, name);
        if (!column) throw rtl::EDatabaseError("Coluna desconhecida na atualização do esquema: " + step.table + "." + name);
        // Already there when an upgrade that stopped half way runs again.
        if (!HasColumn(db, step.table, name)) statements.push_back(dialect.AddColumnSql(step.table, *column));
    }
    for (auto& s : dialect.UpgradeStatements(schema, step)) statements.push_back(std::move(s));
    return statements;
}

// Every part of the step from `from`, then the version; each part sees the
// definition as the step's version has it.
std::vector<std::string> StepStatements(sql::Connection& db, const sql::schema::Definition& schema, int from) {
    const sql::schema::Definition then = AsOfVersion(schema, from + 1);
    std::vector<std::string> statements;
    bool found = false;
    for (const auto& part : schema.upgrades) {
        if (part.fromVersion != from) continue;
        found = true;
        for (auto& s : PartStatements(db, then, part)) statements.push_back(std::move(s));
    }
    if (!found)
        throw rtl::EDatabaseError("Não há atualização a partir da versão " + std::to_string(from) +
                                  " do esquema: crie um banco novo com rec-seed e copie os dados para ele.");
    statements.push_back("UPDATE VERSAOESQUEMA SET NRVERSAO = " + std::to_string(from + 1) +
                         " WHERE NRVERSAO = " + std::to_string(from));
    return statements;
}

template <class List, class Drop>
void EraseIf(List& list, Drop drop) {
    list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

}  // namespace

sql::schema::Definition AsOfVersion(const sql::schema::Definition& schema, int version) {
    sql::schema::Definition d = schema;
    d.version = version;
    for (const auto& later : schema.upgrades) {
        if (later.fromVersion < version) continue;
        auto added = [&](const std::string& column) {
            return std::find(later.addedColumns.begin(), later.addedColumns.end(), column) != later.addedColumns.end();
        };
        auto addedTable = [&](const std::string& table) {
            return std::find(later.addedTables.begin(), later.addedTables.end(), table) != later.addedTables.end();
        };
        for (auto& table : d.tables)
            if (table.name == later.table) EraseIf(table.columns, [&](const auto& c) { return added(c.name); });
        for (auto& index : d.indexes) {
            if (index.table != later.table) continue;
            EraseIf(index.columns, added);
            EraseIf(index.covering, added);
        }
        EraseIf(d.copies, [&](const auto& copy) {
            return copy.table == later.table && std::any_of(copy.columns.begin(), copy.columns.end(), added);
        });
        // A table a later version adds, and what the definition says of it.
        EraseIf(d.tables, [&](const auto& t) { return addedTable(t.name); });
        EraseIf(d.indexes, [&](const auto& i) { return addedTable(i.table); });
        EraseIf(d.grants, [&](const auto& g) { return addedTable(g.table); });
    }
    return d;
}

UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings) {
    return UpgradeDatabase(settings, dbschema::ReceivablesSchema());
}

UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings, const sql::schema::Definition& schema) {
    sql::Connection db(settings, QStringLiteral("rec-seed-upgrade"));
    UpgradeResult result;
    result.from = result.to = dbschema::DatabaseVersion(db);
    if (result.from > schema.version)
        throw rtl::EDatabaseError("O banco está na versão " + std::to_string(result.from) +
                                  " do esquema, mais nova que a deste rec-seed (" + std::to_string(schema.version) +
                                  "): use o rec-seed da versão do banco.");
    while (result.to < schema.version) {
        const int from = result.to;
        db.DbDialect().RunSchemaChange(db, StepStatements(db, schema, from));
        const int now = dbschema::DatabaseVersion(db);
        if (now != from + 1)
            throw rtl::EDatabaseError("A atualização do esquema não chegou à versão " + std::to_string(from + 1) +
                                      " (o banco informa " + std::to_string(now) + ").");
        result.to = now;
    }
    return result;
}

}  // namespace seed
