/*
 * Begins a transaction on construction and rolls it back on destruction unless Commit succeeded
 * first.
 */
#include "Transaction.h"

#include "Log.h"

namespace srv {

Transaction::Transaction(sql::Connection& db, Mode mode) : db_(db) {
    db_.Begin(mode == Mode::Write ? sql::EngineDialect::TransactionMode::Write
                                  : sql::EngineDialect::TransactionMode::Read);
    open_ = true;
}

Transaction::~Transaction() {
    if (open_) Rollback();
}

void Transaction::Commit() {
    db_.Commit();
    // Not reached when the commit throws, so the destructor then rolls back.
    open_ = false;
}

void Transaction::Rollback() noexcept {
    open_ = false;
    // An exception may not leave a noexcept function, so it is logged.
    try {
        db_.Rollback();
    } catch (const std::exception& e) {
        LogError(std::string("rollback falhou: ") + e.what());
    }
}

}  // namespace srv
