#pragma once
// "Gráfico do período…": the chart of the listed renegotiations by month,
// beside the screen. It follows the list (every load redraws it); a click
// on a month's bars, or Enter on the month chosen with the arrows, makes
// that month's first renegotiation current in the list. Esc closes it.
#include <QPointer>
#include <memory>
#include <vector>

#include "PeriodChart.h"
#include "host/Framework.h"

class QChartView;
class TFollowingLink;
class TfrmRenegociacao;

class TfrmGrafico : public vcl::TForm {
    Q_OBJECT
public:
    explicit TfrmGrafico(TfrmRenegociacao& screen);
    ~TfrmGrafico() override;

    void FormClose(QObject* sender, vcl::TCloseAction& action) override;
    // Month `index` (oldest first) chosen: marked, its first renegotiation current.
    void MostraMes(int index);
    const std::vector<TMonthTotals>& Meses() const { return months_; }
    int MesEscolhido() const { return chosen_; }

    QChartView* chvPeriodo;
    vcl::TLabel* lblMes;     // the month chosen, or what the chart shows
    vcl::TLabel* lblTotais;  // the totals of the whole list

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Redraw();
    void Mark(int index);

    TfrmRenegociacao& screen_;
    std::unique_ptr<TFollowingLink> link_;
    std::vector<TMonthTotals> months_;
    int chosen_ = -1;
};

// Opens the screen's chart window, or brings it forward when it is open.
void ShowPeriodChart(TfrmRenegociacao& screen, QPointer<TfrmGrafico>& window);
