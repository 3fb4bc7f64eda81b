/*
 * Raises an existing database to the current receivables schema, one version at a time. Each pass
 * picks the upgrade that starts at the version the database has, turns it into a list of
 * statements ending with the new version number, and hands the list to the engine's dialect to
 * run. The version is then read back from the database, so the next pass starts from what was
 * really stored. A database newer than the schema is refused before any change.
 */
#include "Upgrade.h"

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
    // The condition is false for every row, so the query fetches nothing and only makes the engine
    // resolve the names; an EDatabaseError is read as the column being absent.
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
    // These follow the new columns, which therefore exist by the time the dialect's own statements
    // run.
    for (auto& s : dialect.UpgradeStatements(schema, step)) statements.push_back(std::move(s));
    // Stays last, so a step that stops earlier keeps its old version and is picked again. From
    // version 3 it writes 4, and only where 3 is still stored.
    statements.push_back("UPDATE VERSAOESQUEMA SET NRVERSAO = " + std::to_string(step.fromVersion + 1) +
                         " WHERE NRVERSAO = " + std::to_string(step.fromVersion));
    return statements;
}

}  // namespace

UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings) {
    const sql::schema::Definition& schema = dbschema::ReceivablesSchema();
    sql::Connection db(settings, QStringLiteral("rec-seed-upgrade"));
    UpgradeResult result;
    result.from = result.to = dbschema::DatabaseVersion(db);
    if (result.from > schema.version)
        throw rtl::EDatabaseError("O banco está na versão " + std::to_string(result.from) +
                                  " do esquema, mais nova que a deste rec-seed (" + std::to_string(schema.version) +
                                  "): use o rec-seed da versão do banco.");
    // Going from 2 to 4 takes two passes. A database already at the schema's version skips the
    // loop and returns from equal to to, which callers can read as nothing done.
    while (result.to < schema.version) {
        const sql::schema::Upgrade* step = nullptr;
        for (const auto& u : schema.upgrades)
            if (u.fromVersion == result.to) step = &u;
        if (!step)
            throw rtl::EDatabaseError("Não há atualização a partir da versão " + std::to_string(result.to) +
                                      " do esquema: crie um banco novo com rec-seed e copie os dados para ele.");
        db.DbDialect().RunSchemaChange(db, StepStatements(db, schema, *step));
        const int now = dbschema::DatabaseVersion(db);
        // Insisting on exactly one version more also guarantees that the loop ends: if the UPDATE
        // matched no row, the same step would otherwise be chosen again forever.
        if (now != step->fromVersion + 1)
            throw rtl::EDatabaseError("A atualização do esquema não chegou à versão " +
                                      std::to_string(step->fromVersion + 1) + " (o banco informa " +
                                      std::to_string(now) + ").");
        result.to = now;
    }
    return result;
}

}  // namespace seed
