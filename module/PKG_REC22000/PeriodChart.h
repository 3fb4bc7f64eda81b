#pragma once
// The period at a glance: the listed renegotiations month by month, the
// amounts they replaced and generated side by side, from the list as it is
// loaded (its amount fields, no call of its own), for the chart window and
// the statement alike.
#include <QDate>
#include <QImage>
#include <QString>
#include <vector>

class QChart;
namespace db {
class TDataSet;
}

struct TMonthTotals {
    QDate month;  // its first day
    long long replacedCents = 0;
    long long generatedCents = 0;
    int count = 0;
    std::size_t firstRow = 0;  // the month's first renegotiation in the list's order (0-based), when count > 0
};

// One entry per month from the first renegotiation's to the last one's,
// oldest first, months without any included (count 0); none for a closed
// or empty list.
std::vector<TMonthTotals> MonthlyTotals(const db::TDataSet& list);
// "jun/2026".
QString MonthLabel(const QDate& month);
// The bar chart of `months`: a new chart the caller owns. Its series is the
// chart's only one; set 0 the replaced amounts, set 1 the generated.
QChart* NewPeriodChart(const std::vector<TMonthTotals>& months);
// The same chart on a white picture of `size`, for paper.
QImage PeriodChartImage(const std::vector<TMonthTotals>& months, QSize size);
