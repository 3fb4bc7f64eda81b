#include "Upgrade.h"

#include <algorithm>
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

std::vector<std::string> StepStatements(sql::Connection& db, const sql::schema::Definition& schema,
                                        const sql::schema::Upgrade& step) {
    const sql::EngineDialect& dialect = db.DbDialect();
    std::vector<std::string> statements;
    for (const auto& name : step.addedColumns) {
        const sql::schema::Column* column = schema.FindColumn(step.table, name);
        if (!column) throw rtl::EDatabaseError("Coluna desconhecida na atualização do esquema: " + step.table + "." + name);
        // Already there when an upgrade that stopped half way runs again.
        if (!HasColumn(db, step.table, name)) statements.push_back(dialect.AddColumnSql(step.table, *column));
    }
    for (auto& s : dialect.UpgradeStatements(schema, step)) statements.push_back(std::move(s));
    statements.push_back("UPDATE VERSAOESQUEMA SET NRVERSAO = " + std::to_string(step.fromVersion + 1) +
                         " WHERE NRVERSAO = " + std::to_string(step.fromVersion));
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
        EraseIf(d.totals, [&](const auto& total) { return total.table == later.table && added(total.column); });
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
        const sql::schema::Upgrade* step = nullptr;
        for (const auto& u : schema.upgrades)
            if (u.fromVersion == result.to) step = &u;
        if (!step)
            throw rtl::EDatabaseError("Não há atualização a partir da versão " + std::to_string(result.to) +
                                      " do esquema: crie um banco novo com rec-seed e copie os dados para ele.");
        db.DbDialect().RunSchemaChange(db, StepStatements(db, AsOfVersion(schema, step->fromVersion + 1), *step));
        const int now = dbschema::DatabaseVersion(db);
        if (now != step->fromVersion + 1)
            throw rtl::EDatabaseError("A atualização do esquema não chegou à versão " +
                                      std::to_string(step->fromVersion + 1) + " (o banco informa " +
                                      std::to_string(now) + ").");
        result.to = now;
    }
    return result;
}

}  // namespace seed
