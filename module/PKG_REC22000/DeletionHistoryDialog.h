#pragma once
// "Exclusões…": the renegotiations of the company deleted in a period, who
// deleted them and when, with the accounts they had replaced and generated;
// exportable like the list.
#include <optional>

#include "ExportBook.h"
#include "host/Framework.h"

class TfrmRenegociacao;

class TfrmExclusoes : public vcl::TForm {
    Q_OBJECT
public:
    explicit TfrmExclusoes(TfrmRenegociacao& screen);

    // Opening lists the deletions of the period at once.
    void FormActivate(QObject* sender) override;
    void btnConsultarClick(QObject* sender);
    void btnExportarClick(QObject* sender);
    void cdsExclusoesAfterScroll(db::TDataSet& dataSet);
    // What an export of the deletions holds.
    TExportBook ExportContent() const;

    vcl::TPanel* panFiltro;
    vcl::TLabel* lblPeriodo;
    korvane::TDateEditPlus* depPeriodoIni;
    vcl::TLabel* lblAte;
    korvane::TDateEditPlus* depPeriodoFin;
    vcl::TButton* btnConsultar;
    vcl::TButton* btnExportar;
    vcl::TButton* btnFechar;
    vcl::TLabel* lblSituacao;  // how many deletions the period holds, or that it holds none
    vcl::TDBGrid* dbgExclusoes;
    vcl::TLabel* lblSubstituidas;
    vcl::TDBGrid* dbgSubstituidas;
    vcl::TLabel* lblGeradas;
    vcl::TDBGrid* dbgGeradas;

    db::TClientDataSet* cdsExclusoes;
    db::TDataSource* dtsExclusoes;
    db::TClientDataSet* cdsSubstituidas;
    db::TDataSource* dtsSubstituidas;
    db::TClientDataSet* cdsGeradas;
    db::TDataSource* dtsGeradas;

private:
    void DefineDataSets();
    void DefineControls();
    // The accounts of deletion `seq` of kind `kind` ("S" or "G").
    db::RowTable AccountsOf(const std::string& seq, const char* kind) const;

    TfrmRenegociacao& screen_;
    db::RowTable accounts_;  // every account of the listed deletions
};

// Opens the history for the screen's company, with the period its filter holds.
void ShowDeletionHistory(TfrmRenegociacao& screen);
