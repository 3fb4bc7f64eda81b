/*
 * Adds up the loaded list's amounts by calendar month, in whole cents, and draws those months as
 * pairs of bars. MonthlyTotals builds the vector that the rest works on, and a month's position in
 * it is also the index of its bars in both sets, which is why months without rows keep an entry.
 * NewPeriodChart turns the vector into a chart, and PeriodChartImage renders that same chart
 * through a hidden view. Both create Qt graphics objects, so they belong on the UI thread.
 */
#include "PeriodChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLocale>
#include <QPainter>
#include <QValueAxis>
#include <cmath>
#include <map>

#include "db/DataSet.h"

namespace {

const QLocale& Brazilian() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// A name under every month while they fit; over years of them, one every
// quarter, half-year or year, under the months it starts (a name squeezed
// under one month's bars would show as "...").
QAbstractAxis* MonthAxis(const std::vector<TMonthTotals>& months) {
    const int n = int(months.size());
    if (n <= 24) {
        auto* axis = new QBarCategoryAxis;
        for (const TMonthTotals& m : months) axis->append(MonthLabel(m.month));
        if (n > 12) axis->setLabelsAngle(-90);
        return axis;
    }
    // 60 months get a name every 3, 100 months every 6, and 200 months every 12.
    const int step = n <= 72 ? 3 : n <= 144 ? 6 : 12;
    auto* axis = new QCategoryAxis;
    // Bars are centred on the whole numbers 0 to n - 1, so the axis reaches half a unit beyond
    // each end to hold the outer ones entirely.
    axis->setRange(-0.5, n - 0.5);
    axis->setStartValue(-0.5);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    // append() takes a category's upper end, and each category begins where the one before ended.
    // With 26 months and a step of 3 the first name spans -0.5 to 2.5, and the last, from month
    // 24, is cut by min() to end at 25.5.
    for (int i = 0; i < n; i += step) axis->append(MonthLabel(months[std::size_t(i)].month), std::min(i + step, n) - 0.5);
    axis->setLabelsAngle(-90);
    return axis;
}

}  // namespace

std::vector<TMonthTotals> MonthlyTotals(const db::TDataSet& list) {
    std::vector<TMonthTotals> months;
    if (!list.Active()) return months;
    const db::RowTable& rows = list.Table();
    const int date = rows.FieldIndex("DTHISTRENEGOFIN"), replaced = rows.FieldIndex("VRSUBSTITUIDO"),
              generated = rows.FieldIndex("VRGERADO");
    // Rows cannot be grouped without the date column, whereas a missing amount column only counts
    // as zero.
    if (date < 0) return months;
    std::map<int, TMonthTotals> byMonth;
    auto cents = [&](std::size_t r, int col) {
        // Each amount is rounded to cents before it is added, so the sums are exact integers: 0.10
        // and 0.20 add as 10 and 20.
        return col < 0 || rows.IsNull(r, std::size_t(col)) ? 0LL : std::llround(rows.Float(r, std::size_t(col)) * 100.0);
    };
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        if (rows.IsNull(r, std::size_t(date))) continue;
        const rtl::CalendarDate day = rows.DateTime(r, std::size_t(date)).ToDate();
        // The key numbers months without a gap at the year's end: December 2025 is 2025 * 12 + 12
        // = 24312 and January 2026 is 24313.
        auto [at, added] = byMonth.try_emplace(day.year * 12 + day.month);
        TMonthTotals& month = at->second;
        // Only the row that creates the entry sets firstRow, so it is the first in list order, not
        // necessarily the earliest date of the month.
        if (added) {
            month.month = QDate(day.year, day.month, 1);
            month.firstRow = r;
        }
        month.replacedCents += cents(r, replaced);
        month.generatedCents += cents(r, generated);
        ++month.count;
    }
    // Every month from the first to the last, those without renegotiations
    // too, so the bars keep to the calendar.
    if (byMonth.empty()) return months;
    for (int key = byMonth.begin()->first; key <= byMonth.rbegin()->first; ++key) {
        if (auto at = byMonth.find(key); at != byMonth.end()) {
            months.push_back(at->second);
        } else {
            TMonthTotals empty;
            // Months run from 1 to 12, so one is taken off before dividing: 24312 gives 24311 / 12
            // = 2025 and remainder 11, plus 1, December. Without that, December would come out as
            // month 0 of the next year.
            empty.month = QDate((key - 1) / 12, (key - 1) % 12 + 1, 1);
            months.push_back(empty);
        }
    }
    return months;
}

QString MonthLabel(const QDate& month) {
    QString name = Brazilian().standaloneMonthName(month.month(), QLocale::ShortFormat).toLower();
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);
    return QStringLiteral("%1/%2").arg(name).arg(month.year());
}

QChart* NewPeriodChart(const std::vector<TMonthTotals>& months) {
    auto* replaced = new QBarSet(QStringLiteral("Substituído"));
    auto* generated = new QBarSet(QStringLiteral("Gerado"));
    replaced->setColor(QColor(0x5b, 0x7d, 0xb1));
    generated->setColor(QColor(0xe0, 0x8e, 0x3c));
    // The month chosen stands out in darker shades.
    replaced->setSelectedColor(QColor(0x23, 0x3f, 0x6e));
    generated->setSelectedColor(QColor(0x9a, 0x50, 0x0c));
    for (const TMonthTotals& m : months) {
        *replaced << double(m.replacedCents) / 100.0;
        *generated << double(m.generatedCents) / 100.0;
    }
    auto* series = new QBarSeries;
    series->append(replaced);
    series->append(generated);
    series->setBarWidth(0.8);  // of each month's width, the two bars together

    auto* chart = new QChart;
    chart->addSeries(series);
    // Amounts as 1.234,56 whatever the desktop's own locale.
    chart->setLocale(Brazilian());
    chart->setLocalizeNumbers(true);
    chart->addAxis(MonthAxis(months), Qt::AlignBottom);
    // The chart must already hold both the series and the axis when they are attached.
    series->attachAxis(chart->axes(Qt::Horizontal).constFirst());
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.2f"));
    y->setMin(0);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Rounds the range the axis has at this moment, so it comes after the series was attached and
    // gave the axis its values.
    y->applyNiceNumbers();
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setTitle(QStringLiteral("Valores substituídos e gerados por mês"));
    return chart;
}

QImage PeriodChartImage(const std::vector<TMonthTotals>& months, QSize size) {
    // The view takes ownership of the chart, which is destroyed with it on return.
    QChartView view(NewPeriodChart(months));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // The same size as the picture, because render() fits the viewport into the painted area.
    view.resize(size);
    view.setRenderHint(QPainter::Antialiasing);
    view.chart()->setBackgroundRoundness(0);
    view.show();  // laid out as shown, never on screen
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter);
    return image;
}
