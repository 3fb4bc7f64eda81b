/*
 * Gives a SQLite connection the functions NVLSTR and NVL and the one-row table PARAM.
 * RegisterDialectObjects has to run for each connection, since SQLite keeps functions and modules
 * per connection. For PARAM(x), SQLite connects the table, asks ParamBestIndex for a plan and
 * opens a cursor; ParamFilter stores x in it, ParamColumn reads it back, and ParamNext ends the
 * scan after the single row. InitSQLiteForThreads changes a process-wide setting and has to run
 * before SQLite is initialized.
 */
#include "sql/SQLiteDialect.h"

#include <mutex>
#include <sqlite3.h>
#include <string>

#include "rtl/Exceptions.h"

namespace sql {
namespace {

// The chosen argument passes through with its own type; when both are null the result is null.
void NvlStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// PARAM as an eponymous virtual table: PARAM(x) is the table with the hidden
// argument column VALOR constrained to x.
enum Column { kParam = 0, kValor = 1 };

// The callbacks cast SQLite's pointer to base back to ParamCursor, so base has to stay the first
// member.
struct ParamCursor {
    sqlite3_vtab_cursor base{};
    sqlite3_value* value = nullptr;
    bool eof = false;
};

int ParamConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    // The column order must match the enum Column, as ParamBestIndex compares iColumn with kValor.
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(PARAM, VALOR HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!vtab) return SQLITE_NOMEM;
    *vtab = sqlite3_vtab{};
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *out = vtab;
    return SQLITE_OK;
}

int ParamDisconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int ParamBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    bool unusableArgument = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kValor) continue;
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) {
            unusableArgument = true;
            continue;
        }
        // argvIndex 1 makes SQLite pass x as argv[0] of ParamFilter, and idxNum 1 tells that
        // function to expect it.
        info->aConstraintUsage[i].argvIndex = 1;
        // Without omit SQLite re-checks VALOR = x itself, which is never
        // true for a null x, and the row would vanish.
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        return SQLITE_OK;
    }
    // An argument that cannot be used yet: steer the planner to the plan where it can.
    info->idxNum = 0;
    info->estimatedCost = unusableArgument ? 1e12 : 1;
    info->estimatedRows = 1;
    return unusableArgument ? SQLITE_CONSTRAINT : SQLITE_OK;
}

int ParamOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* cursor = new (std::nothrow) ParamCursor;
    if (!cursor) return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int ParamClose(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<ParamCursor*>(base);
    sqlite3_value_free(cursor->value);
    delete cursor;
    return SQLITE_OK;
}

int ParamFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = reinterpret_cast<ParamCursor*>(base);
    sqlite3_value_free(cursor->value);
    cursor->value = nullptr;
    if (idxNum == 1 && argc == 1) {
        // argv is valid only during this call while ParamColumn reads the value later, so the
        // cursor keeps its own copy. A null x still gives a non-null pointer here, so a null
        // pointer means the copy ran out of memory.
        cursor->value = sqlite3_value_dup(argv[0]);
        if (!cursor->value) return SQLITE_NOMEM;
    }
    cursor->eof = false;
    return SQLITE_OK;
}

int ParamNext(sqlite3_vtab_cursor* base) {
    reinterpret_cast<ParamCursor*>(base)->eof = true;
    return SQLITE_OK;
}

int ParamEof(sqlite3_vtab_cursor* base) { return reinterpret_cast<ParamCursor*>(base)->eof; }

int ParamColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int) {
    // Both columns carry the argument; a missing argument reads as null.
    auto* cursor = reinterpret_cast<ParamCursor*>(base);
    if (cursor->value) sqlite3_result_value(ctx, cursor->value);
    else sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int ParamRowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid) {
    *rowid = 1;
    return SQLITE_OK;
}

sqlite3_module MakeParamModule() {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE
    m.xConnect = ParamConnect;
    m.xBestIndex = ParamBestIndex;
    m.xDisconnect = ParamDisconnect;
    m.xDestroy = ParamDisconnect;
    m.xOpen = ParamOpen;
    m.xClose = ParamClose;
    m.xFilter = ParamFilter;
    m.xNext = ParamNext;
    m.xEof = ParamEof;
    m.xColumn = ParamColumn;
    m.xRowid = ParamRowid;
    return m;
}

// SQLite keeps a pointer to the module, not a copy, so it must outlive the connections it is
// registered on.
const sqlite3_module kParamModule = MakeParamModule();

void Check(sqlite3* db, int rc, const char* what) {
    if (rc == SQLITE_OK) return;
    throw rtl::EDatabaseError(std::string("Falha ao registrar ") + what + " no banco SQLite: " +
                              sqlite3_errmsg(db));
}

}  // namespace

bool InitSQLiteForThreads() {
    static std::once_flag once;
    static bool configured = false;
    // sqlite3_config fails once SQLite is initialized; the first outcome is kept and returned to
    // later callers. Without memory statistics, allocations skip a mutex shared by all threads.
    std::call_once(once, [] { configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; });
    return configured;
}

void RegisterDialectObjects(sqlite3* db) {
    if (!db) throw rtl::EDatabaseError("Conexão SQLite inválida.");
    // Innocuous lets views and triggers call the functions even when the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    Check(db, sqlite3_create_function_v2(db, "NVLSTR", 2, flags, nullptr, NvlStr, nullptr, nullptr, nullptr),
          "NVLSTR");
    Check(db, sqlite3_create_function_v2(db, "NVL", 2, flags, nullptr, NvlStr, nullptr, nullptr, nullptr),
          "NVL");
    Check(db, sqlite3_create_module_v2(db, "PARAM", &kParamModule, nullptr, nullptr), "PARAM");
}

}  // namespace sql
