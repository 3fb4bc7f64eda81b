#include "sql/Connection.h"

#include "rtl/Exceptions.h"

namespace sql {

Connection::Connection(const ConnectionSettings& settings, const QString& connectionName)
    : settings_(settings), dialect_(&DialectOf(settings)), name_(connectionName) {
    OpenDatabase(settings_, name_);
    try {
        runner_ = dialect_->Runner(*this);
    } catch (...) {
        Database().close();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

Connection::~Connection() {
    runner_.reset();  // its statements go before the connection they run on
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::Database() const { return QSqlDatabase::database(name_, false); }

void Connection::Notify(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    if (OnStatement) OnStatement(std::string(sqlText), params);
}

void Connection::RefuseIfReading(std::string_view sqlText) const {
    for (const std::string_view text : reading_)
        if (text == sqlText)
            throw rtl::EDatabaseError("A consulta já está sendo lida nesta conexão; ela não pode rodar de novo "
                                      "antes de terminar.");
}

db::RowTable Connection::Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    return runner_->Select(sqlText, params);
}

void Connection::ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                            const std::function<void(const ResultRow&)>& onRow) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    reading_.emplace_back(sqlText);
    struct EndReading {
        std::vector<std::string_view>& texts;
        ~EndReading() { texts.pop_back(); }
    } end{reading_};
    runner_->ForEachRow(sqlText, params, onRow);
}

long long Connection::Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    return runner_->Execute(sqlText, params);
}

}  // namespace sql
