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

// A number in the one row of `counter` (its column `column`) that the
// database moves on after any insert or delete on `table` and any update
// for which `changed` holds (NEW. and OLD. columns, plain SQL both engines
// read alike; empty: every update), whoever writes: a program that keeps
// what it read from the table reads the number to know when to read again.
struct ChangeCounter {
    std::string table{};
    std::string changed{};
    std::string counter{};
    std::string column{};
    // The triggers that move it: after an insert, an update and a delete.
    std::string onInsert{};
    std::string onUpdate{};
    std::string onDelete{};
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

// A table whose writes move a kept total: `rows` names the rows of the
// total's table one written row moves, "ROW." standing for the written
// row's columns (NEW. or OLD.); an update moves it only when one of
// `columns` changes.
struct TotalSource {
    std::string table{};
    std::vector<std::string> columns{};
    std::string rows{};
    std::string trigger{};  // engines that need one trigger per event add "_I", "_U", "_D"
};

// A column of `table` holding a total of other rows, kept by the database:
// computed for a row as it is written (whatever the writer put there) and
// again for the rows each write to a source moves. `total` is a scalar
// SELECT, "ROW." standing for the row's columns; it reads the tables of
// `reads`.
struct KeptTotal {
    std::string table{};
    std::string column{};
    std::string total{};
    std::vector<std::string> reads{};
    std::string onWrite{};  // the trigger on `table` itself
    std::vector<TotalSource> sources{};
};

// What turns a database of `fromVersion` into the next version, keeping
// its rows: tables added whole (with their first rows and the change
// counters they hold), indexes added to tables that were there, columns
// added to `table`, indexes rebuilt where they hold covering columns, and
// the copies and totals among the added columns filled and kept from then
// on. Several upgrades may share a `fromVersion`, one block per change:
// they are made in their order as one step, then the rights the definition
// grants are given again and the version moves once; so a block may add
// nothing at all, only rights.
struct Upgrade {
    int fromVersion = 0;
    std::string table{};
    std::vector<std::string> addedColumns{};    // as the table defines them
    std::vector<std::string> coveringChanged{};  // indexes whose covering columns changed
    // As the definition defines them, with their indexes; in an order that
    // satisfies their foreign keys.
    std::vector<std::string> addedTables{};
    std::vector<std::string> addedIndexes{};  // as the definition defines them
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
    std::vector<KeptTotal> totals{};      // after the tables they name
    std::vector<ChangeCounter> counters{};  // after the tables and rows they name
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
