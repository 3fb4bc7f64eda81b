#pragma once
// CSV the way Brazilian spreadsheets open it: UTF-8 with a byte order mark,
// ";" between fields, a line break of CR LF, decimal commas, dd/mm/yyyy.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "lib/Cells.h"

namespace lib {

// A text as a field: one a spreadsheet would take for a formula gets an
// apostrophe in front; one holding ";", quotes or line breaks, or with blanks
// at either end, goes in quotes with its quotes doubled.
QString CsvText(QString text);

// A cell as a field: amounts as "1234,56", dates "dd/mm/yyyy" (with the time
// when a DateTime is not at midnight), texts through CsvText; a null value is
// the empty field.
QString CsvField(const QVariant& value, TCellKind kind);

class TCsvWriter {
public:
    // One line of fields already made by CsvText or CsvField.
    void AddLine(const QStringList& fields);
    // The whole file, byte order mark first.
    QByteArray Bytes() const;

private:
    QString text_;
};

}  // namespace lib
