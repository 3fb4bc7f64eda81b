#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "rtl/Variant.h"
#include "sql/ConnectionSettings.h"
#include "sql/NamedParameters.h"

namespace sql {

class Connection;

// A named parameter of a query.
class TParam {
public:
    explicit TParam(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    void SetAsString(const std::string& value) { value_ = rtl::Variant(value); }
    void SetAsString(const QString& value) { value_ = rtl::Variant(value.toStdString()); }
    void SetAsString(const char* value) { value_ = rtl::Variant(std::string(value)); }
    // The text of the value; empty when null.
    std::string AsString() const;
    void SetValue(rtl::Variant value) { value_ = std::move(value); }
    const rtl::Variant& Value() const { return value_; }
    void Clear() { value_ = rtl::Variant(); }
    bool IsNull() const { return value_.IsNull(); }

private:
    std::string name_;
    rtl::Variant value_;
};

// A text field of a query, declared by a screen by name.
class TADOIBStringField : public db::TStringField {
    Q_OBJECT
public:
    using db::TStringField::TStringField;
};

// A read-only query on the shared connection (dtmDBGeral) with one text per
// dialect, or one common text. Open runs the current dialect's text, or the
// common SQL when that one is empty; the result is the data set itself.
// Parameters (:NAME in the texts) are always bound, never spliced, and an
// empty text parameter reaches the database as null.
class TADOIBQuery : public db::TDataSet {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject* owner = nullptr, const QString& componentName = {});
    ~TADOIBQuery() override;

    // Lines of each text.
    QStringList SQL_ORACLE;
    QStringList SQL_MSSQL;
    QStringList SQL_IB;
    QStringList SQL;

    // Throws rtl::EDatabaseError when no text has a parameter of that name.
    TParam& ParamByName(const QString& name);

    // Runs the query and opens the set on its rows; does nothing when open.
    // Throws rtl::EDatabaseError, a classified failure in its Portuguese
    // sentence (sql/EngineFailure.h); the set stays closed then.
    void Open();
    // The result set data sources bind to: this query.
    db::TDataSet& Query() { return *this; }
    // Read-only: throws rtl::EDatabaseError.
    void Delete() override;

    // Runs on `connection` instead of this thread's shared one (null: shared).
    void SetConnection(Connection* connection) { connection_ = connection; }
    // The lines the connection's dialect runs.
    const QStringList& TextFor(Dialect dialect) const;

private:
    Connection& UseConnection() const;
    void CollectParams();

    std::vector<TParam> params_;
    Connection* connection_ = nullptr;
    // The last text run, in positional form, so reopening does not reparse.
    QStringList preparedLines_;
    PositionalStatement prepared_;
};

}  // namespace sql
