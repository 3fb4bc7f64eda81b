#pragma once
#include "sql/Connection.h"

namespace srv {

// One call's transaction on a worker's connection; rolled back unless
// committed. How it begins is the engine dialect's: a write transaction
// sees one state for its checks and changes, together with the rows the
// caller claims with the dialect's lock clause.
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
