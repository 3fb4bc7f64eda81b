#pragma once
#include "db/DataSet.h"
#include "vcl/ComCtrls.h"
#include "vcl/DBCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "vcl/StdCtrls.h"

namespace frm {

// The maintenance screen every list-and-detail screen derives from: toolbar,
// Maintenance menu, a list page with the main grid and a detail page, a
// navigator strip, the screen code and a message table. Its events are bound
// to the virtual handlers below; a derived screen replaces a handler by
// overriding it and calls the base's where it still wants its work done.
class TfrmPadrao : public vcl::TForm {
    Q_OBJECT
public:
    explicit TfrmPadrao(QWidget* parent = nullptr, const QString& name = QStringLiteral("frmPadrao"));

    // --- handlers ------------------------------------------------------------
    // Shows the list page.
    void FormCreate(QObject* sender) override;
    // Disposes of the window.
    void FormClose(QObject* sender, vcl::TCloseAction& action) override;
    // Deletes the current row of dtsPadrao's set once the person confirms.
    virtual void sbtExcluirClick(QObject* sender);
    // Re-evaluates the commands and redraws the list; screens that can reload
    // their data replace it.
    virtual void sbtVerificarClick(QObject* sender);
    // Asks for a text and moves to the next row whose shown columns hold it.
    virtual void sbtProcurarClick(QObject* sender);
    // F3: the next row holding the text last searched for; asks as Find does
    // when nothing was searched yet.
    void ProcurarProximo();
    virtual void sbtImprimirClick(QObject* sender);
    virtual void sbtAjudaClick(QObject* sender);
    virtual void sbtFecharClick(QObject* sender);
    // Puts the focus on the page the person switched to.
    virtual void pgcPadraoChange(QObject* sender);
    // Keeps the grids from deleting or inserting rows by keyboard.
    virtual void dbgPadraoKeyDown(QObject* sender, int& key, vcl::TShiftState shift);
    // Delete and Find follow whether the main set has rows.
    virtual void dtsPadraoStateChange(QObject* sender);

    // The screen code shown in the toolbar ("REC22000").
    QString CodTela() const { return lblCodTela->Caption(); }
    void SetCodTela(const QString& code) { lblCodTela->SetCaption(code); }

    // --- components --------------------------------------------------------
    vcl::TMainMenu* mnuMenu;
    vcl::TMenuItem* mnuManutencao;
    vcl::TMenuItem* mnuIncluir;
    vcl::TMenuItem* mnuAlterar;
    vcl::TMenuItem* mnuExcluir;
    vcl::TMenuItem* N2;
    vcl::TMenuItem* mnuProcurar;
    vcl::TMenuItem* mnuVerificar;
    vcl::TMenuItem* N3;
    vcl::TMenuItem* mnuCancelar;
    vcl::TMenuItem* mnuConfirmar;

    vcl::TPanel* panMenu;
    vcl::TSpeedButton* sbtExcluir;
    vcl::TSpeedButton* sbtProcurar;
    vcl::TSpeedButton* sbtVerificar;
    vcl::TSpeedButton* sbtImprimir;
    vcl::TSpeedButton* sbtAjuda;
    vcl::TSpeedButton* sbtFechar;
    vcl::TLabel* lblCodTela;

    vcl::TPageControl* pgcPadrao;
    vcl::TTabSheet* tshFolhaDados;
    vcl::TPanel* panDbgPadrao;
    vcl::TScrollBox* scbFolhaDados;
    vcl::TDBGrid* dbgPadrao;
    vcl::TTabSheet* tshFormulario;
    vcl::TPanel* panFormulario;
    vcl::TScrollBox* scbFormulario;

    vcl::TPanel* panNavigator;
    vcl::TDBText* dbtNome;
    vcl::TDBNavigator* dbnPadrao;

    db::TDataSource* dtsPadrao;
    vcl::TMessages* msgPadrao;

private:
    void FindNext();
    QString lastSearch_;
};

}  // namespace frm
