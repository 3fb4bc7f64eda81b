/*
 * Builds a maintenance screen over a client data set, fills it from the EMPRESA table when the
 * form is created, and shows it through CriaTeste. The flag boCriado, not the pointer frmTeste,
 * decides whether a new form is made: CriaTeste sets it after creating one and FormClose clears
 * it, so a call after a close builds another form.
 */
#include "FrmTeste.h"

#include "TestLog.h"
#include "sql/DBGeral.h"
#include "vcl/Application.h"

TfrmTeste* frmTeste = nullptr;
bool boCriado = false;

TfrmTeste::TfrmTeste(QWidget* parent) : frm::TfrmPadrao(parent, QStringLiteral("frmTeste")) {
    SetCaption(QStringLiteral("Tela de Teste - Empresas"));
    SetCodTela(QStringLiteral("TST00001"));
    cdsEmpresa = new db::TClientDataSet(this, QStringLiteral("cdsEmpresa"));
    cdsEmpresaCDEMPRESA = new db::TStringField(this, QStringLiteral("cdsEmpresaCDEMPRESA"), *cdsEmpresa,
                                               "CDEMPRESA", 2);
    cdsEmpresaCDEMPRESA->SetDisplayLabel(QStringLiteral("Empresa"));
    cdsEmpresaNMEMPRESA = new db::TStringField(this, QStringLiteral("cdsEmpresaNMEMPRESA"), *cdsEmpresa,
                                               "NMEMPRESA", 40);
    cdsEmpresaNMEMPRESA->SetDisplayLabel(QStringLiteral("Nome"));
    dtsPadrao->SetDataSet(cdsEmpresa);
}

TfrmTeste::~TfrmTeste() { hosttest::Append("TST00001:destroyed"); }

void TfrmTeste::FormCreate(QObject* sender) {
    frm::TfrmPadrao::FormCreate(sender);
    cdsEmpresa->AssignTable(sql::dtmDBGeral.Current().Select(
        "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA", {}));
}

void TfrmTeste::FormClose(QObject* sender, vcl::TCloseAction& action) {
    boCriado = false;
    frm::TfrmPadrao::FormClose(sender, action);
}

void CriaTeste() {
    vcl::Screen().SetCursor(vcl::crHourGlass);
    if (!boCriado) {
        frmTeste = vcl::CreateForm<TfrmTeste>(&vcl::Application());
        boCriado = true;
    }
    // This runs for a form that was already open too, so a second call brings the same form back
    // in its normal window state.
    frmTeste->Show();
    frmTeste->SetWindowState(vcl::wsNormal);
    vcl::Screen().SetCursor(vcl::crDefault);
}
