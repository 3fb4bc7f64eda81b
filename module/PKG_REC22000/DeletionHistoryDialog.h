#pragma once
// "Exclusões…": the renegotiations of the company deleted in a period, who
// deleted them and when, with the accounts they had replaced and generated;
// exportable like the list. An operator with the right undoes a deletion
// ("Desfazer exclusão"); others do not see the command.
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
    void btnDesfazerClick(QObject* sender);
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
    vcl::TButton* btnDesfazer;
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

    // On the current deletion when it may be undone.
    void HabilitaDesfazer();
    // Back on the deletion `seq` after the list was read again.
    void VoltaPara(const std::string& seq);

    TfrmRenegociacao& screen_;
    db::RowTable accounts_;  // every account of the listed deletions
    bool desfez_ = false;    // some deletion was undone: the screen's list changed
    friend void ShowDeletionHistory(TfrmRenegociacao& screen);
};

// Opens the history for the screen's company, with the period its filter
// holds; after an undo the screen's list is read again.
void ShowDeletionHistory(TfrmRenegociacao& screen);
