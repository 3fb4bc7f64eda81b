/*
 * Reads one column of a data set and turns it into values or display text, holding no row data
 * itself. Plain reads take the row from ReadIndex(), while the methods ending in At are given it.
 * Stored values are reached through ReadRow, which lets a closed set or a missing row or column
 * give an empty result instead of an error. DisplayText leads to DisplayTextAt, which asks
 * OnGetText if it is set and FormatValue otherwise.
 */
#include <QDateTime>
#include <QLocale>

#include "db/DataSet.h"
#include "rtl/Exceptions.h"

namespace db {

namespace {

QDateTime ToQDateTime(rtl::TDateTime value) {
    const rtl::CalendarDate d = value.ToDate();
    return QDateTime(QDate(d.year, d.month, d.day),
                     QTime::fromMSecsSinceStartOfDay(value.MillisecondsOfDay()));
}

QString PlainNumber(double v) {
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, with the
    // locale's decimal separator.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'g', 15);
}

}  // namespace

TField::TField(QObject* owner, const QString& componentName, TDataSet& dataSet,
               std::string fieldName, FieldType type, int size)
    : QObject(owner), dataSet_(&dataSet), def_{std::move(fieldName), type, size} {
    setObjectName(componentName);
    // Needs def_ to be filled already: AddField reads the name and type from it, and binds the
    // column at once if the set is open.
    dataSet.AddField(this);
}

TField::~TField() {
    // Null when the set was destroyed first or has already given this field up.
    if (dataSet_) dataSet_->RemoveField(this);
}

QString TField::DisplayLabel() const {
    return displayLabel_.isEmpty() ? QString::fromStdString(def_.name) : displayLabel_;
}

int TField::DisplayWidth() const {
    // A width set above zero wins; otherwise the type decides, and a text without a declared size
    // gets 20.
    if (displayWidth_ > 0) return displayWidth_;
    switch (def_.type) {
        case FieldType::String: return def_.size > 0 ? def_.size : 20;
        case FieldType::DateTime: return 18;
        case FieldType::Float: return 10;
        case FieldType::Integer: return 11;
        case FieldType::Boolean: return 5;
    }
    return 10;
}

// The row reads go to, or nothing when the set is closed, empty or lacks the column.
static bool ReadRow(const TDataSet* ds, int column, std::size_t& row) {
    if (!ds || !ds->Active() || column < 0) return false;
    return row < ds->Table().RowCount();
}

bool TField::IsNull() const {
    if (!dataSet_) return true;
    std::size_t row = dataSet_->ReadIndex();
    return !ReadRow(dataSet_, column_, row) || dataSet_->Table().IsNull(row, std::size_t(column_));
}

std::string TField::AsString() const {
    if (!dataSet_) return {};
    return AsStringAt(dataSet_->ReadIndex());
}

double TField::AsFloat() const {
    if (!dataSet_) return 0;
    std::size_t row = dataSet_->ReadIndex();
    // 0 also stands for a missing row or column; IsNull() tells that apart from a stored 0.
    return ReadRow(dataSet_, column_, row) ? dataSet_->Table().Float(row, std::size_t(column_)) : 0;
}

rtl::TDateTime TField::AsDateTime() const {
    if (!dataSet_) return {};
    std::size_t row = dataSet_->ReadIndex();
    return ReadRow(dataSet_, column_, row) ? dataSet_->Table().DateTime(row, std::size_t(column_))
                                           : rtl::TDateTime();
}

rtl::Variant TField::Value() const {
    if (!dataSet_) return {};
    std::size_t row = dataSet_->ReadIndex();
    return ReadRow(dataSet_, column_, row) ? dataSet_->Table().Value(row, std::size_t(column_))
                                           : rtl::Variant();
}

std::string TField::AsStringAt(std::size_t row) const {
    return ReadRow(dataSet_, column_, row) ? dataSet_->Table().AsString(row, std::size_t(column_))
                                           : std::string();
}

QString TField::DisplayText() const {
    if (!dataSet_) return {};
    return DisplayTextAt(dataSet_->ReadIndex());
}

QString TField::DisplayTextAt(std::size_t row) const {
    if (!OnGetText) return FormatValue(row);
    // The handler reads fields of the set, so they must all see `row`.
    struct ReadRowScope {
        TDataSet* ds;
        std::optional<std::size_t> saved;
        // Keeps the earlier value instead of just clearing it, so a handler that asks for the text
        // of another row gets its own row back afterwards. The destructor restores it after an
        // exception too.
        ReadRowScope(TDataSet* d, std::size_t r) : ds(d), saved(d ? d->readRow_ : std::nullopt) {
            if (ds) ds->readRow_ = r;
        }
        ~ReadRowScope() {
            if (ds) ds->readRow_ = saved;
        }
    } scope(dataSet_, row);
    // The handler starts from an empty text, not from the formatted value, and whatever it leaves
    // here is the result.
    QString text;
    OnGetText(const_cast<TField&>(*this), text, true);
    return text;
}

QString TField::FormatValue(std::size_t row) const {
    if (!ReadRow(dataSet_, column_, row)) return {};
    const RowTable& t = dataSet_->Table();
    const auto col = std::size_t(column_);
    if (t.IsNull(row, col)) return {};
    // The field's declared type picks the format, not the column's: a DateTime field over a Float
    // column shows a date.
    switch (def_.type) {
        case FieldType::String: return QString::fromStdString(t.AsString(row, col));
        case FieldType::Float:
        case FieldType::Integer: {
            const double v = t.Float(row, col);
            return displayFormat_.isEmpty() ? PlainNumber(v) : FormatFloat(displayFormat_, v);
        }
        case FieldType::DateTime: {
            const rtl::TDateTime v = t.DateTime(row, col);
            const QDateTime qdt = ToQDateTime(v);
            QLocale locale;
            // Display formats of date-time fields are Qt date-time patterns.
            if (!displayFormat_.isEmpty()) return locale.toString(qdt, displayFormat_);
            // Exactly midnight counts as a date without a time; one millisecond later the time
            // format is used.
            if (v.MillisecondsOfDay() == 0) return locale.toString(qdt.date(), QLocale::ShortFormat);
            return locale.toString(qdt, QLocale::ShortFormat);
        }
        case FieldType::Boolean: return t.Boolean(row, col) ? "Verdadeiro" : "Falso";
    }
    return {};
}

}  // namespace db
