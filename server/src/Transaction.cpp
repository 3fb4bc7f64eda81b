#include "Transaction.h"

#include <QSqlDatabase>
#include <QSqlError>

#include "Log.h"
#include "rtl/Exceptions.h"

namespace srv {

Transaction::Transaction(sql::Connection& db, Mode mode) : db_(db) {
    if (db_.GetEngine() == sql::Engine::SQLite) {
        db_.Execute(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN", {});
    } else {
        QSqlDatabase qdb = db_.Database();
        if (!qdb.transaction())
            throw rtl::EDatabaseError("Falha ao iniciar a transação: " + qdb.lastError().text().toStdString());
    }
    open_ = true;
}

Transaction::~Transaction() {
    if (open_) Rollback();
}

void Transaction::Commit() {
    if (db_.GetEngine() == sql::Engine::SQLite) {
        db_.Execute("COMMIT", {});
    } else {
        QSqlDatabase qdb = db_.Database();
        if (!qdb.commit())
            throw rtl::EDatabaseError("Falha ao confirmar a transação: " + qdb.lastError().text().toStdString());
    }
    open_ = false;
}

void Transaction::Rollback() noexcept {
    open_ = false;
    try {
        if (db_.GetEngine() == sql::Engine::SQLite)
            db_.Execute("ROLLBACK", {});
        else
            db_.Database().rollback();
    } catch (const std::exception& e) {
        LogError(std::string("rollback falhou: ") + e.what());
    }
}

}  // namespace srv
