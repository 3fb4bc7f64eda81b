#pragma once

struct sqlite3;

namespace sql {

// Turns SQLite's global memory statistics off before SQLite initialises:
// with them on every allocation takes one global mutex and threads stop
// scaling. Call first thing in main of a multi-threaded program; later calls
// do nothing. Returns false when SQLite was already initialised.
bool InitSQLiteForThreads();

// Registers on one connection what the InterBase-family texts expect of the
// database: the scalar NVLSTR(a, b) (also as NVL, for the Oracle text) and
// the table-valued PARAM(value), one row whose column PARAM is the value.
// Must run before any statement using them is prepared. Throws
// rtl::EDatabaseError.
void RegisterDialectObjects(sqlite3* db);

}  // namespace sql
