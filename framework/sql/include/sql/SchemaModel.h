#pragma once
#include <string>
#include <vector>

// The database schema as data: defined once (database/schema) and turned
// into each engine's DDL by its dialect (sql/EngineDialect.h).
namespace sql::schema {

enum class ColumnType {
    Varchar,    // size: characters
    Numeric,    // size: precision, scale
    Integer,
    BigInt,
    Date,       // a day
    Timestamp,  // a day and a time of day
    Identity,   // the table's own integer key, numbered by the database
};

struct Column {
    std::string name{};
    ColumnType type = ColumnType::Varchar;
    int size = 0;
    int scale = 0;
    bool notNull = true;
    std::string defaultValue{};  // an SQL literal, empty for none
};

struct ForeignKey {
    std::string name{};
    std::vector<std::string> columns{};
    std::string table{};
    std::vector<std::string> referenced{};
    bool cascadeDelete = false;  // deleting the referenced row deletes this one
};

// A named constraint over a table's columns: UNIQUE, or CHECK (condition).
struct Unique {
    std::string name{};
    std::vector<std::string> columns{};
};
struct Check {
    std::string name{};
    std::string condition{};  // plain SQL both engines read alike
};

struct Table {
    std::string name{};
    std::vector<Column> columns{};
    std::string primaryKeyName{};
    std::vector<std::string> primaryKey{};
    std::vector<Unique> uniques{};
    std::vector<ForeignKey> foreignKeys{};
    std::vector<Check> checks{};
};

struct Index {
    std::string name{};
    std::string table{};
    std::vector<std::string> columns{};
    bool unique = false;
    // The index only serves a foreign key: engines that index foreign keys
    // themselves leave it out.
    bool forForeignKey = false;
    // Columns the index also holds so that a query reading only these and
    // `columns` needs no table row. Engines that read the row in any case
    // leave them out.
    std::vector<std::string> covering{};
    // Without its covering columns the index would repeat the primary key:
    // those engines leave it out.
    bool coveringOnly = false;
};

struct Role {
    std::string name{};
};

// GRANT privileges ON table TO ROLE role; privileges as SQL ("SELECT, DELETE").
struct Grant {
    std::string privileges{};
    std::string table{};
    std::string role{};
};

// CREATE VIEW name (columns) AS select; the SELECT text reads alike on
// every engine.
struct View {
    std::string name{};
    std::vector<std::string> columns{};
    std::string select{};
};

// After an update of `table` for which `condition` holds (NEW. and OLD.
// columns, plain SQL both engines read alike), deletes from `deletesFrom`
// the rows `deleteWhere` names.
struct Trigger {
    std::string name{};
    std::string table{};
    std::string condition{};
    std::string deletesFrom{};
    std::string deleteWhere{};
};

// Columns of `table` that repeat columns of the `source` row its `key`
// names (a foreign key onto `sourceKey`), kept right by the database itself
// so that no writer can let them drift: a row inserted or given another key
// takes the source's values, whatever the writer put there, and a change of
// the source's values reaches its rows. The columns have the same names,
// types and sizes in both tables.
struct CopiedColumns {
    std::string table{};
    std::vector<std::string> key{};
    std::string source{};
    std::vector<std::string> sourceKey{};
    std::vector<std::string> columns{};
    // The triggers that keep them: filling an inserted row, refilling an
    // updated one, and following a change of the source.
    std::string onInsert{};
    std::string onUpdate{};
    std::string onSourceUpdate{};
};

// What turns a database of `fromVersion` into the next version, keeping
// its rows: tables added whole, columns added to `table`, indexes rebuilt
// where they hold covering columns, and the copies among the added columns
// filled and kept from then on. Every upgrade also gives again the rights
// the definition grants, so a step may add no column at all, only rights.
// Several upgrades may share a `fromVersion`: they are parts of one step,
// run in the order listed, and the version moves once, after the last; so
// changes made apart for the same version each keep an upgrade of their own.
struct Upgrade {
    int fromVersion = 0;
    std::string table{};
    std::vector<std::string> addedColumns{};    // as the table defines them
    std::vector<std::string> coveringChanged{};  // indexes whose covering columns changed
    std::vector<std::string> addedTables{};      // created as the definition has them, with their indexes
};

// A row the new database starts with; values are SQL literals.
struct Row {
    std::string table{};
    std::vector<std::string> columns{};
    std::vector<std::string> values{};
};

struct Definition {
    std::vector<Table> tables{};  // in an order that satisfies the foreign keys
    std::vector<Index> indexes{};
    std::vector<View> views{};        // after the tables, before the grants
    std::vector<Trigger> triggers{};
    std::vector<CopiedColumns> copies{};  // after the tables they name
    std::vector<Role> roles{};
    std::vector<Grant> grants{};
    std::vector<Row> rows{};

    int version = 0;                  // of this definition
    std::vector<Upgrade> upgrades{};  // from each older version to the next, up to this one

    const Table* FindTable(const std::string& name) const;
    const Index* FindIndex(const std::string& name) const;
    const Column* FindColumn(const std::string& table, const std::string& column) const;
};

}  // namespace sql::schema
