#pragma once
// A table of a report: titles on a shaded row, a rule under each row,
// figures on the right. On paper it breaks between rows.
#include <QString>
#include <QStringList>
#include <vector>

namespace qr {

enum class TAlign { Left, Right };

struct TReportColumn {
    QString title;  // no column with a title: no titles' row
    TAlign align = TAlign::Left;
    int widthPercent = 0;  // 0: as the contents need
};

class TReportTable {
public:
    explicit TReportTable(std::vector<TReportColumn> columns);

    // As wide as the page's text.
    void SetFullWidth(bool on) { fullWidth_ = on; }
    // The titles' row again on top of every page the table reaches.
    void SetRepeatTitles(bool on) { repeatTitles_ = on; }

    // One plain text per column.
    void AddRow(const QStringList& cells);
    // One text across the whole row, as for a table with nothing to list.
    void AddNote(const QString& text);
    // The bold closing row: `label` across the first columns, `figures` in
    // the last ones.
    void AddTotal(const QString& label, const QStringList& figures);

    QString Html() const;

private:
    QString Cell(std::size_t column, const QString& text) const;

    std::vector<TReportColumn> columns_;
    bool fullWidth_ = false;
    bool repeatTitles_ = false;
    QString rows_;
};

}  // namespace qr
