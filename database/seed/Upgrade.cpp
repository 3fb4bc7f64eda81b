/*
 * Brings an existing database up to the version of a schema definition, one version at a time.
 * UpgradeDatabase reads the current version, has StepStatements collect the statements of one
 * step, runs them through the dialect and reads the version again before going on. Each step is
 * planned against AsOfVersion, the definition without what later steps add. Planning also looks at
 * what the database already has, so a step that stopped half way can be run again.
 */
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

template <class List, class Drop>
void EraseIf(List& list, Drop drop) {
    // remove_if only moves the kept elements to the front, in their order; erase then cuts off the
    // tail.
    list.erase(std::remove_if(list.begin(), list.end(), drop), list.end());
}

// Names from the schema definition only, never from outside.
bool Readable(sql::Connection& db, const std::string& what, const std::string& table) {
    // WHERE 1 = 0 fetches no rows, so only the names are put to the test. Any EDatabaseError
    // counts as absent, whatever its cause.
    try {
        db.Select("SELECT " + what + " FROM " + table + " WHERE 1 = 0", {});
        return true;
    } catch (const rtl::EDatabaseError&) {
        return false;
    }
}
bool HasColumn(sql::Connection& db, const std::string& table, const std::string& column) {
    return Readable(db, column, table);
}
bool HasTable(sql::Connection& db, const std::string& table) { return Readable(db, "*", table); }

// An upgrade that stopped half way may have made some of them already.
std::vector<std::string> AddedTableStatements(sql::Connection& db, const sql::schema::Definition& schema,
                                              const sql::schema::Upgrade& block) {
    const sql::EngineDialect& dialect = db.DbDialect();
    std::vector<std::string> statements;
    std::set<std::string> indexes;
    const db::RowTable names = db.Select(dialect.IndexNamesSql(), {});
    for (std::size_t r = 0; r < names.RowCount(); ++r) indexes.insert(std::string(names.Text(r, 0)));
    for (const auto& name : block.addedTables) {
        const sql::schema::Table* table = schema.FindTable(name);
        if (!table) throw rtl::EDatabaseError("Tabela desconhecida na atualização do esquema: " + name);
        // Statements are only collected here, not run, so a table not made yet cannot be queried:
        // the `||` below skips the row count for it. Indexes are checked apart from the table, as
        // a run may have stopped between the two.
        const bool made = HasTable(db, name);
        if (!made) statements.push_back(dialect.CreateTableSql(*table));
        for (const auto& index : schema.indexes)
            if (index.table == name && dialect.CreatesIndex(index) && !indexes.count(index.name))
                statements.push_back(dialect.CreateIndexSql(index));
        // A table still empty gets its first rows (a counter's one row).
        if (!made || db.Select("SELECT * FROM " + name, {}).RowCount() == 0)
            for (const auto& row : schema.rows)
                if (row.table == name) statements.push_back(sql::EngineDialect::CreateRowSql(row));
    }
    return statements;
}

// Plans one block against the database as it is before the step: added tables first, then added
// columns, then what the dialect derives from the block, whose indexes may use those columns.
std::vector<std::string> BlockStatements(sql::Connection& db, const sql::schema::Definition& schema,
                                         const sql::schema::Upgrade& block) {
    const sql::EngineDialect& dialect = db.DbDialect();
    std::vector<std::string> statements = AddedTableStatements(db, schema, block);
    for (const auto& name : block.addedColumns) {
        const sql::schema::Column* column = schema.FindColumn(block.table, name);
        if (!column) throw rtl::EDatabaseError("Coluna desconhecida na atualização do esquema: " + block.table + "." + name);
        // Already there when an upgrade that stopped half way runs again.
        if (!HasColumn(db, block.table, name)) statements.push_back(dialect.AddColumnSql(block.table, *column));
    }
    // Indexes added to tables that were there, unless a stopped run made them.
    sql::schema::Upgrade missing = block;
    const db::RowTable names = db.Select(dialect.IndexNamesSql(), {});
    // Works on the copy, leaving `block` whole: with A and B to add and A already in the database,
    // only B is left for UpgradeStatements.
    for (std::size_t r = 0; r < names.RowCount(); ++r)
        EraseIf(missing.addedIndexes, [&](const std::string& index) { return index == names.Text(r, 0); });
    for (auto& s : dialect.UpgradeStatements(schema, missing)) statements.push_back(std::move(s));
    return statements;
}

// Every block from `from`, then the rights and the version they reach. The
// rights come once, after every block: a grant names tables a later block
// of the same step may make.
std::vector<std::string> StepStatements(sql::Connection& db, const sql::schema::Definition& schema, int from) {
    // For from = 3 this is the definition at version 4: what blocks from version 4 on add is
    // absent, so no statement can name it.
    const sql::schema::Definition reached = AsOfVersion(schema, from + 1);
    std::vector<std::string> statements;
    for (const auto& block : schema.upgrades)
        if (block.fromVersion == from)
            for (auto& s : BlockStatements(db, reached, block)) statements.push_back(std::move(s));
    for (auto& s : db.DbDialect().GrantStatements(reached)) statements.push_back(std::move(s));
    // Comes last, so a step that stops earlier leaves the old number and is planned again on the
    // next run.
    statements.push_back("UPDATE VERSAOESQUEMA SET NRVERSAO = " + std::to_string(from + 1) +
                         " WHERE NRVERSAO = " + std::to_string(from));
    return statements;
}

}  // namespace

// Works backwards from the full definition, taking out of a copy what each later block added. The
// copy's own list of upgrades stays complete.
sql::schema::Definition AsOfVersion(const sql::schema::Definition& schema, int version) {
    sql::schema::Definition d = schema;
    d.version = version;
    for (const auto& later : schema.upgrades) {
        // A block leads from fromVersion to the next, so for version 4 the block from 3 is kept
        // and the one from 4 is undone.
        if (later.fromVersion < version) continue;
        auto added = [&](const std::string& column) {
            return std::find(later.addedColumns.begin(), later.addedColumns.end(), column) != later.addedColumns.end();
        };
        for (auto& table : d.tables)
            if (table.name == later.table) EraseIf(table.columns, [&](const auto& c) { return added(c.name); });
        // An index loses just the later columns, so one on (A, B) with B added later becomes one
        // on (A). Copies and totals that use such a column are dropped whole.
        for (auto& index : d.indexes) {
            if (index.table != later.table) continue;
            EraseIf(index.columns, added);
            EraseIf(index.covering, added);
        }
        EraseIf(d.copies, [&](const auto& copy) {
            return copy.table == later.table && std::any_of(copy.columns.begin(), copy.columns.end(), added);
        });
        EraseIf(d.totals, [&](const auto& total) { return total.table == later.table && added(total.column); });
        // A table added later, with what names it.
        auto addedLater = [&](const std::string& table) {
            // The tests below go by the block's list of names, not by what is left in `d`, so the
            // order of these removals does not matter. An entry that links two tables goes when
            // either was added later.
            return std::find(later.addedTables.begin(), later.addedTables.end(), table) != later.addedTables.end();
        };
        EraseIf(d.tables, [&](const auto& t) { return addedLater(t.name); });
        EraseIf(d.indexes, [&](const auto& i) { return addedLater(i.table); });
        EraseIf(d.grants, [&](const auto& g) { return addedLater(g.table); });
        EraseIf(d.rows, [&](const auto& r) { return addedLater(r.table); });
        EraseIf(d.triggers, [&](const auto& t) { return addedLater(t.table) || addedLater(t.deletesFrom); });
        EraseIf(d.copies, [&](const auto& c) { return addedLater(c.table) || addedLater(c.source); });
        EraseIf(d.totals, [&](const auto& total) {
            return addedLater(total.table) || std::any_of(total.sources.begin(), total.sources.end(),
                                                          [&](const auto& s) { return addedLater(s.table); });
        });
        EraseIf(d.counters, [&](const auto& c) { return addedLater(c.table) || addedLater(c.counter); });
        // Indexes a block adds to tables that already existed are listed by name, since their
        // table alone would not give them away.
        EraseIf(d.indexes, [&](const auto& i) {
            return std::find(later.addedIndexes.begin(), later.addedIndexes.end(), i.name) != later.addedIndexes.end();
        });
    }
    return d;
}

UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings) {
    return UpgradeDatabase(settings, dbschema::ReceivablesSchema());
}

UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings, const sql::schema::Definition& schema) {
    sql::Connection db(settings, QStringLiteral("rec-seed-upgrade"));
    UpgradeResult result;
    // `from` keeps the starting version while `to` advances. A database already at the schema's
    // version skips the loop and returns with both equal.
    result.from = result.to = dbschema::DatabaseVersion(db);
    if (result.from > schema.version)
        throw rtl::EDatabaseError("O banco está na versão " + std::to_string(result.from) +
                                  " do esquema, mais nova que a deste rec-seed (" + std::to_string(schema.version) +
                                  "): use o rec-seed da versão do banco.");
    while (result.to < schema.version) {
        const int from = result.to;
        // Without this test a version with no block would still get the grants and the new number,
        // and pass as upgraded with nothing changed.
        if (std::none_of(schema.upgrades.begin(), schema.upgrades.end(),
                         [from](const auto& u) { return u.fromVersion == from; }))
            throw rtl::EDatabaseError("Não há atualização a partir da versão " + std::to_string(from) +
                                      " do esquema: crie um banco novo com rec-seed e copie os dados para ele.");
        db.DbDialect().RunSchemaChange(db, StepStatements(db, schema, from));
        // An UPDATE that matches no row raises no error, so the number is read back before the
        // next step builds on it.
        const int now = dbschema::DatabaseVersion(db);
        if (now != from + 1)
            throw rtl::EDatabaseError("A atualização do esquema não chegou à versão " + std::to_string(from + 1) +
                                      " (o banco informa " + std::to_string(now) + ").");
        result.to = now;
    }
    return result;
}

}  // namespace seed
