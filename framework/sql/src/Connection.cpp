/*
 * Runs statements and transactions on one named Qt connection and brings that connection back
 * after it is lost. The work goes through Watched, which first reopens a connection marked lost_,
 * and after a loss repeats the work once if that cannot apply it twice. Three members decide what
 * is allowed: lost_, inTransaction_ and reading_, the texts of the row reads under way. The runner
 * belongs to the open connection, so it is dropped and made anew with it.
 */
#include "sql/Connection.h"

#include <algorithm>
#include <atomic>

#include "rtl/Exceptions.h"

namespace sql {
namespace {
// Counts the reopenings of every connection in the process. Relaxed order is enough, since no
// other data is published through it.
std::atomic<std::uint64_t> reopens{0};
}  // namespace

std::uint64_t Connection::Reopens() { return reopens.load(std::memory_order_relaxed); }

Connection::Connection(const ConnectionSettings& settings, const QString& connectionName)
    : settings_(settings), dialect_(&DialectOf(settings)), name_(connectionName) {
    OpenDatabase(settings_, name_);
    try {
        // A constructor that throws gets no destructor call, so the catch must release the name
        // itself; otherwise it would stay registered with Qt.
        runner_ = dialect_->Runner(*this);
    } catch (...) {
        Close();
        throw;
    }
}

Connection::~Connection() { Close(); }

void Connection::Close() noexcept {
    runner_.reset();  // its statements go before the connection they run on
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when
        // removeDatabase runs. The false keeps the lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::Database() const { return QSqlDatabase::database(name_, false); }

void Connection::Notify(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    if (OnStatement) OnStatement(std::string(sqlText), params);
}

// Compares contents, not addresses, so an equal text from another buffer is refused too. A
// different text may run from inside a row callback.
void Connection::RefuseIfReading(std::string_view sqlText) const {
    for (const std::string_view text : reading_)
        if (text == sqlText)
            throw rtl::EDatabaseError("A consulta já está sendo lida nesta conexão; ela não pode rodar de novo "
                                      "antes de terminar.");
}

template <typename Work>
decltype(auto) Connection::Watched(Work&& work, bool repeatable) {
    // A connection found lost by an earlier call is reopened before the work, so even work that is
    // not repeatable gets its one run on a fresh connection.
    ReopenIfLost();
    try {
        return work();
    } catch (const EEngineError& e) {
        if (e.Kind() != FailureKind::ConnectionLost) throw;
        lost_ = true;
        // Repeating needs all three: the caller allows it, no transaction whose earlier work would
        // be missing, and no outer read whose statements are gone. When it rethrows, lost_ stays
        // set and the next call deals with it.
        if (!repeatable || inTransaction_ || !reading_.empty()) throw;
    }
    ReopenIfLost();
    try {
        return work();
    } catch (const EEngineError& e) {
        if (e.Kind() == FailureKind::ConnectionLost) lost_ = true;
        throw;
    }
}

void Connection::ReopenIfLost() {
    if (!lost_) return;
    const std::string where = settings_.Describe().toStdString();
    // A read under way holds statements of the connection that went; a
    // transaction's work went with it.
    if (!reading_.empty() || inTransaction_)
        throw EEngineError("A conexão com o banco de dados " + where + " caiu no meio do trabalho; nada dele foi gravado.",
                           FailureKind::ConnectionLost, 0);
    const auto now = std::chrono::steady_clock::now();
    // During the pause calls fail at once, without each waiting for a connection attempt.
    if (now < nextReopen_)
        throw EEngineError("Sem conexão com o banco de dados " + where + "; a próxima tentativa é em instantes.",
                           FailureKind::ConnectionLost, 0);
    // The old name must be removed first, as OpenDatabase refuses one that is still registered.
    Close();
    try {
        OpenDatabase(settings_, name_);
        runner_ = dialect_->Runner(*this);
        // What was readied on the connection that went is readied again.
        for (const std::string& text : readied_) runner_->Prepare(text);
    } catch (const std::exception& e) {
        // The failure may come after the opening, from Runner or Prepare. Closing leaves the name
        // free for the next attempt, and lost_ is still true, so there will be one.
        Close();
        // Each failure in a row doubles the pause up to the longest: with a first pause p, the
        // waits are p, 2p, 4p and so on. The clock is read again below because the attempt itself
        // may have taken long.
        reopenPause_ = reopenPause_.count() == 0 ? kFirstReopenPause : std::min(reopenPause_ * 2, kLongestReopenPause);
        nextReopen_ = std::chrono::steady_clock::now() + reopenPause_;
        // Whatever keeps it from opening, the database is still not there for this program.
        throw EEngineError(std::string("Sem conexão com o banco de dados ") + where + ": " + e.what(),
                           FailureKind::ConnectionLost, 0);
    }
    lost_ = false;
    // Zero makes the next outage start again from the first pause.
    reopenPause_ = std::chrono::milliseconds(0);
    reopens.fetch_add(1, std::memory_order_relaxed);
}

db::RowTable Connection::Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    // Notify stays outside Watched, so a repeated select is still reported once.
    return Watched([&] { return runner_->Select(sqlText, params); }, true);
}

void Connection::ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                            const std::function<void(const ResultRow&)>& onRow) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    bool delivered = false;  // a row handed over: running again would hand it twice
    const std::function<void(const ResultRow&)> counted = [&](const ResultRow& row) {
        delivered = true;
        onRow(row);
    };
    Watched(
        [&] {
            if (delivered) throw EEngineError("A conexão com o banco de dados caiu durante a leitura.",
                                              FailureKind::ConnectionLost, 0);
            // Only a view is kept: the caller's text must stay alive and unchanged until the read
            // ends.
            reading_.emplace_back(sqlText);
            // Removes the text on failure too. Unwinding runs this before Watched examines the
            // error, so reading_ then holds only outer reads and this one does not block its own
            // repetition. Nested reads end in reverse order, hence pop_back.
            struct EndReading {
                std::vector<std::string_view>& texts;
                ~EndReading() { texts.pop_back(); }
            } end{reading_};
            runner_->ForEachRow(sqlText, params, counted);
        },
        true);
}

void Connection::Prepare(std::string_view sqlText) {
    Watched([&] { runner_->Prepare(sqlText); }, true);
    // Remembered only after it succeeded, and once per text, so that ReopenIfLost does not ready
    // the same text twice.
    if (std::find(readied_.begin(), readied_.end(), sqlText) == readied_.end()) readied_.emplace_back(sqlText);
}

long long Connection::Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    // Not marked repeatable: when the connection drops, the statement may already have taken
    // effect, and a second run would apply it again.
    return Watched([&] { return runner_->Execute(sqlText, params); });
}

void Connection::Begin(EngineDialect::TransactionMode mode) {
    Watched([&] { dialect_->Begin(*this, mode); }, true);
    // Set only after Begin succeeded; while it is still false, Watched may start the transaction
    // again on a new connection.
    inTransaction_ = true;
}

void Connection::Commit() {
    // What the lost connection held was never committed: opening a new one
    // to commit would confirm nothing.
    if (lost_) {
        inTransaction_ = false;
        throw EEngineError("A conexão com o banco de dados caiu antes da confirmação; nada foi gravado.",
                           FailureKind::ConnectionLost, 0);
    }
    // Clears the flag when Commit leaves, whether by success or by exception. Until then it is
    // true, so Watched will not reopen in the middle of the commit.
    struct Ended {
        bool& open;
        ~Ended() { open = false; }
    } ended{inTransaction_};
    Watched([&] { dialect_->Commit(*this); });
}

void Connection::Rollback() {
    const bool lost = lost_;
    inTransaction_ = false;
    // On a lost connection there is nothing to send, as the transaction went with it. With the
    // flag cleared, the next call may reopen.
    if (!lost) Watched([&] { dialect_->Rollback(*this); });
}

}  // namespace sql
