#pragma once
#include "sql/Connection.h"

namespace srv {

// One call's transaction on a worker's connection; rolled back unless
// committed. A write transaction takes the database's write lock at once on
// SQLite (BEGIN IMMEDIATE), so checks and changes see one state; Firebird
// rows are claimed with SELECT ... WITH LOCK by the caller.
class Transaction {
public:
    enum class Mode { Read, Write };
    Transaction(sql::Connection& db, Mode mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    void Rollback() noexcept;
    sql::Connection& db_;
    bool open_ = false;
};

}  // namespace srv
