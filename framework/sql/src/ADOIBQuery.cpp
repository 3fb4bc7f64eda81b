/*
 * Runs a read-only query whose text can differ by database dialect and leaves the rows in the data
 * set. Open takes the lines for the connection's dialect, has ToPositional turn the named
 * parameters into positions, finds a value for each name among params_ and hands text and values
 * to Connection::Select. Parameters are gathered from the texts when ParamByName misses a name, so
 * callers may set values before the dialect is known.
 */
#include "sql/ADOIBQuery.h"

#include "rtl/Exceptions.h"
#include "sql/Connection.h"
#include "sql/DBGeral.h"
#include "sql/EngineFailure.h"
#include "sql/NamedParameters.h"

namespace sql {
namespace {

std::string JoinLines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What the database receives for one parameter: an empty text is null under
// every dialect, as it is natively on one of them.
rtl::Variant BoundValue(const rtl::Variant& value) {
    if (value.GetKind() == rtl::Variant::Kind::Text && value.AsText().empty()) return rtl::Variant();
    return value;
}

}  // namespace

std::string TParam::AsString() const {
    using K = rtl::Variant::Kind;
    switch (value_.GetKind()) {
    case K::Null: return {};
    case K::Text: return value_.AsText();
    case K::Integer: return std::to_string(value_.AsInteger());
    case K::Boolean: return value_.AsBoolean() ? "True" : "False";
    case K::Float: return std::to_string(value_.AsFloat());
    case K::DateTime: return value_.AsDateTime().ToString();
    case K::Array:
    case K::Binary: break;
    }
    throw rtl::EDatabaseError("Parâmetro " + name_ + " não pode ser lido como texto.");
}

TADOIBQuery::TADOIBQuery(QObject* owner, const QString& componentName) : db::TDataSet(owner, componentName) {}

TADOIBQuery::~TADOIBQuery() = default;

const QStringList& TADOIBQuery::TextFor(Dialect dialect) const {
    const QStringList* own = nullptr;
    switch (dialect) {
    case Dialect::Oracle: own = &SQL_ORACLE; break;
    case Dialect::MSSQL: own = &SQL_MSSQL; break;
    case Dialect::InterBase:
    case Dialect::SQLite: own = &SQL_IB; break;
    }
    // A dialect without lines of its own falls back to SQL, so a query that reads the same
    // everywhere needs only that one.
    return own->isEmpty() ? SQL : *own;
}

// Only adds names: a parameter already known keeps its value, even when a text changed and no
// longer mentions it.
void TADOIBQuery::CollectParams() {
    // Names from every text, so a parameter set before Open exists whichever
    // dialect runs.
    for (const QStringList* text : {&SQL_ORACLE, &SQL_MSSQL, &SQL_IB, &SQL}) {
        for (const std::string& name : ToPositional(JoinLines(*text)).names) {
            bool known = false;
            for (const TParam& p : params_) known = known || p.Name() == name;
            if (!known) params_.emplace_back(name);
        }
    }
}

TParam& TADOIBQuery::ParamByName(const QString& name) {
    const std::string wanted = Upper(name.toStdString());
    // The first pass looks among the known parameters, the second after CollectParams has read the
    // texts again. The name asked for is in upper case, so Name() must be too for a match.
    for (int pass = 0; pass < 2; ++pass) {
        for (TParam& p : params_)
            if (p.Name() == wanted) return p;
        if (pass == 0) CollectParams();  // the texts may have changed since
    }
    throw rtl::EDatabaseError("Parâmetro não encontrado na consulta " + objectName().toStdString() + ": " +
                              name.toStdString());
}

Connection& TADOIBQuery::UseConnection() const { return connection_ ? *connection_ : dtmDBGeral.Current(); }

void TADOIBQuery::Open() {
    // Opening an active query does nothing; new parameter values count only at the next Open after
    // it was closed.
    if (Active()) return;
    Connection& connection = UseConnection();
    const QStringList& lines = TextFor(connection.GetDialect());
    if (lines.isEmpty())
        throw rtl::EDatabaseError("Consulta " + objectName().toStdString() + " sem texto SQL.");
    // The positional text is kept between openings and rebuilt only when the chosen lines differ
    // from those it was made from, be it by an edit or by another dialect.
    if (lines != preparedLines_) {
        prepared_ = ToPositional(JoinLines(lines));
        preparedLines_ = lines;
    }
    std::vector<rtl::Variant> values;
    values.reserve(prepared_.names.size());
    // The values follow the order of prepared_.names, because the text handed to Select no longer
    // carries the names.
    for (const std::string& name : prepared_.names) {
        const TParam* found = nullptr;
        for (const TParam& p : params_)
            if (p.Name() == name) found = &p;
        // A parameter never set is null.
        values.push_back(found ? BoundValue(found->Value()) : rtl::Variant());
    }
    AssignTable(TellingTheUser(connection.Settings(), [&] { return connection.Select(prepared_.text, values); }));
}

void TADOIBQuery::Delete() {
    throw rtl::EDatabaseError("A consulta " + objectName().toStdString() + " é somente leitura.");
}

}  // namespace sql
