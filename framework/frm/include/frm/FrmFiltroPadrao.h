#pragma once
#include "db/DataSet.h"
#include "rtl/StringList.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "vcl/StdCtrls.h"

namespace frm {

// The modal filter dialog every filter derives from: the filter's group box,
// a button strip with confirm, cancel and the options menu, the screen code
// and a message table. Option sets: `Opcoes` (name=value) is saved under a
// name and loaded back, per operator and screen code (see OptionStore).
class TfrmFiltroPadrao : public vcl::TForm {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget* parent = nullptr,
                              const QString& name = QStringLiteral("frmFiltroPadrao"));

    // --- handlers ------------------------------------------------------------
    // Starts with no options.
    void FormCreate(QObject* sender) override;
    void FormActivate(QObject* sender) override;
    // Hides the dialog: it keeps its state for the next showing.
    void FormClose(QObject* sender, vcl::TCloseAction& action) override;
    // Closes with the result mrOk; filters replace it with their own checks.
    virtual void sbtConfirmaClick(QObject* sender);
    // Closes without confirming.
    virtual void sbtCancelarClick(QObject* sender);
    // Asks for a name and stores Opcoes under it. Raises rtl::EAbort when the
    // person cancels or refuses to replace a set of that name.
    virtual void btfSaveOpcClick(QObject* sender);
    // Lets the person pick a saved set and fills Opcoes from it. Raises
    // rtl::EAbort, leaving Opcoes as it was, when there is none or the person
    // cancels.
    virtual void btfLoadOpcClick(QObject* sender);
    // Lets the person pick a saved set and removes it.
    virtual void btfDeleteOpcClick(QObject* sender);

    QString CodTela() const { return lblCodTela->Caption(); }
    void SetCodTela(const QString& code) { lblCodTela->SetCaption(code); }

    rtl::TStringList Opcoes;

    // --- components --------------------------------------------------------
    vcl::TGroupBox* grbFiltroPadrao;
    vcl::TPanel* panMenu;
    vcl::TPanel* panBotoes;
    vcl::TSpeedButton* sbtConfirma;
    vcl::TSpeedButton* sbtCancelar;
    vcl::TSpeedButton* btfOpcoes;
    vcl::TLabel* lblCodTela;
    vcl::TMessages* msgPadrao;
    vcl::TPopupMenu* ppmOpcoes;
    vcl::TMenuItem* mnuSalvarOpcoes;
    vcl::TMenuItem* mnuCarregarOpcoes;
    vcl::TMenuItem* mnuExcluirOpcoes;
    vcl::TPopupMenu* PopupMenu1;
    vcl::TMenuItem* mnuSalvarOpcoes1;
    vcl::TMenuItem* mnuCarregarOpcoes1;
    db::TClientDataSet* cdsCarregaOpcoes;
    db::TStringField* cdsCarregaOpcoesNMOPCAO;
    db::TDataSource* dtsCarregaOpcoes;

protected:
    // Enter confirms, as sbtConfirma, unless the focused control is a button
    // (Enter presses it); Esc cancels (an action of the window).
    void keyPressEvent(QKeyEvent* event) override;
    // The strip's buttons come last in the Tab order, after the filter.
    void showEvent(QShowEvent* event) override;

private:
    // Fills cdsCarregaOpcoes with the saved sets and lets the person pick one;
    // raises rtl::EAbort when there is none or the pick is cancelled.
    QString PickSavedSet(const QString& title);
    QString lastSetName_;
};

}  // namespace frm
