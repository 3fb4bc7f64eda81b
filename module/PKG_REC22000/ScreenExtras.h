#pragma once
// The history screen's commands beyond its definition: "Exportar…",
// "Relatório…", "Exclusões…" and "Gráfico do período…" after the defined
// items of "Manutenção", and the grids' context menu.
#include <QObject>
#include <QPointer>

#include "vcl/Menus.h"

class TfrmRenegociacao;
class TfrmGrafico;

class TRenegociacaoComandos : public QObject {
    Q_OBJECT
public:
    explicit TRenegociacaoComandos(TfrmRenegociacao& screen);

    void mnuExportarClick(QObject* sender);
    void mnuRelatorioClick(QObject* sender);
    void mnuExclusoesClick(QObject* sender);
    void mnuGraficoClick(QObject* sender);
    // Commands that need a list are on only while it has rows; the deletion
    // history needs a company accepted. They follow the list and the
    // company, so their keys work whenever their items would.
    void Habilita();

    vcl::TMenuItem* N4;
    vcl::TMenuItem* mnuExportar;
    vcl::TMenuItem* mnuRelatorio;
    vcl::TMenuItem* mnuExclusoes;
    vcl::TMenuItem* mnuGrafico;
    vcl::TPopupMenu* ppmGrade;
    vcl::TMenuItem* ppmExportar;
    vcl::TMenuItem* ppmRelatorio;
    vcl::TMenuItem* ppmGrafico;
    QPointer<TfrmGrafico> grafico;  // the chart window while it is open

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopupOn(QWidget* grid, QPoint at);
    TfrmRenegociacao& screen_;
};
