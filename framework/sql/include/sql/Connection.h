#pragma once
#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/RowTable.h"
#include "rtl/Variant.h"
#include "sql/ConnectionSettings.h"
#include "sql/EngineDialect.h"
#include "sql/StatementRunner.h"

namespace sql {

// One open database connection, used by the thread that opened it. Runs
// statements with positional '?' placeholders and bound values, the way its
// engine's dialect runs them (an engine may keep statements prepared for
// reuse). Text values come back without trailing blanks. Failures are
// sql::EEngineError, classified by the engine's dialect from its native codes.
//
// A failure that says the connection was lost (FailureKind::ConnectionLost)
// leaves it to be opened again on its next use, with growing pauses between
// attempts that fail (each use within a pause fails at once, as lost), so
// a database that comes back is used again with nothing restarted. Outside
// a transaction, a read or a Begin that finds the connection lost opens it
// again and runs once more at once: nothing had been done. Inside one (begun
// here), every use fails until it is rolled back: its work went with the
// connection.
class Connection {
public:
    Connection(const ConnectionSettings& settings, const QString& connectionName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& Settings() const { return settings_; }
    Engine GetEngine() const { return settings_.engine; }
    // What differs on this connection's engine: ask it, not GetEngine().
    const EngineDialect& DbDialect() const { return *dialect_; }
    Dialect GetDialect() const { return settings_.dialect; }
    const QString& Name() const { return name_; }
    // The QtSql connection, for transactions and statements of one's own.
    QSqlDatabase Database() const;

    // Rows of a query. Column types follow the declared column types
    // (VARCHAR -> text with its size, DATE/TIMESTAMP -> date-time, NUMERIC ->
    // float, INTEGER -> integer); computed columns take the first row's.
    // Throws rtl::EDatabaseError.
    db::RowTable Select(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    // The same rows handed to `onRow` one at a time as the engine gives them,
    // none kept where the engine allows: for results too large to hold
    // twice. `onRow` may run other statements on this connection, not this
    // one (rtl::EDatabaseError).
    void ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                    const std::function<void(const ResultRow&)>& onRow);
    // Runs a statement that returns no rows; returns the rows it changed.
    long long Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    // Readies a statement before its first run (where the engine keeps them
    // prepared), so that the first call that runs it does not pay for it;
    // a connection opened again readies it again. Throws rtl::EDatabaseError
    // when the text does not prepare.
    void Prepare(std::string_view sqlText);

    // Transactions the dialect's way. A transaction on a connection found
    // lost needs no rollback: the database ended it with the connection.
    void Begin(EngineDialect::TransactionMode mode);
    void Commit();
    void Rollback();
    // The last failure said the connection was lost; the next use opens it again.
    bool Lost() const { return lost_; }
    // How many connections of this process were opened again after a loss:
    // what was read before one may come from a database that has changed.
    static std::uint64_t Reopens();
    // The pauses between attempts to open a lost connection again.
    static constexpr std::chrono::milliseconds kFirstReopenPause{250};
    static constexpr std::chrono::milliseconds kLongestReopenPause{4000};

    // Sees each statement as it is about to run, with its values.
    std::function<void(const std::string& sqlText, const std::vector<rtl::Variant>& params)> OnStatement;

private:
    void Notify(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    void RefuseIfReading(std::string_view sqlText) const;
    // Runs `work`, noting a lost connection on the way out.
    // With `repeatable`, a first loss outside a transaction opens the
    // connection again and runs `work` once more.
    template <typename Work>
    decltype(auto) Watched(Work&& work, bool repeatable = false);
    void ReopenIfLost();
    void Close() noexcept;

    ConnectionSettings settings_;
    const EngineDialect* dialect_;
    QString name_;
    std::unique_ptr<StatementRunner> runner_;
    std::vector<std::string_view> reading_;  // texts of ForEachRow calls under way, alive until each ends
    std::vector<std::string> readied_;       // texts given to Prepare
    bool lost_ = false;
    bool inTransaction_ = false;  // begun by Begin, not yet committed or rolled back
    std::chrono::milliseconds reopenPause_{0};
    std::chrono::steady_clock::time_point nextReopen_{};
};

}  // namespace sql
