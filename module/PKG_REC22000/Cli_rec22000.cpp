/*
 * Runs a screen that lists one company's renegotiations, shows the accounts tied to the selected
 * row and deletes a renegotiation through the server. Leaving the company panel validates the
 * code, prepares the filter dialog and recomputes the commands; loading replaces the list, and
 * scrolling fetches both account sets for the new row. A deletion first passes the server checks
 * in Vd_Originados, then the after-delete handler sends the pending change and either merges it or
 * rolls it back. Server work runs under a shared busy indication, and boIdCriado keeps
 * CriaRenegocicao to one window at a time.
 */
#include "Cli_rec22000.h"

#include "Cli_rec22001.h"
#include "ServerCall.h"
#include "contract/Renegociacao.h"

// FormClose leaves this pointer as it is, so a non-null value does not prove that a window exists.
TfrmRenegociacao* frmRenegociacao = nullptr;
bool boIdCriado = false;

using korvane::CheckResultServ;
using korvane::EmptyString;
using korvane::MensErro;
using rtl::Variant;

TfrmRenegociacao::TfrmRenegociacao(QWidget* parent)
    : frm::TfrmPadrao(parent, QStringLiteral("frmRenegociacao")) {
    DefineComponents();
    DefineExtras();
}

// Runs the steps before returning, so callers can capture locals by reference. Nothing is
// returned: results leave through captures or data sets, and exceptions reach the caller.
template <class Steps>
void TfrmRenegociacao::WithBusyIndication(Steps&& steps) {
    korvane::ActiveShowAvi(vcl::Application().MainForm(), 6);
    try {
        steps();
    } catch (...) {
        korvane::DeactiveShowAvi();
        throw;
    }
    korvane::DeactiveShowAvi();
}

// --- window --------------------------------------------------------------------

void TfrmRenegociacao::FormCreate(QObject* sender) {
    frm::TfrmPadrao::FormCreate(sender);
    netRenegociacao->SetConnected(true);
}

void TfrmRenegociacao::FormClose(QObject* sender, vcl::TCloseAction& action) {
    // With the flag cleared, the next CriaRenegocicao builds a new window instead of showing this
    // closed one.
    boIdCriado = false;
    netRenegociacao->SetConnected(false);
    frm::TfrmPadrao::FormClose(sender, action);
}

void TfrmRenegociacao::netRenegociacaoBeforeConnect(net::TNetConnection& sender) {
    sender.SetHost(korvane::WebURL);
    sender.SetPort(korvane::WebPort);
}

// The empty override keeps the base's reaction to state changes from running; Habilita sets the
// command states here.
void TfrmRenegociacao::dtsPadraoStateChange(QObject*) {}

// --- company selection ---------------------------------------------------------

void TfrmRenegociacao::medCdEmpresaChange(QObject*) { edtNmEmpresa->SetText({}); }

void TfrmRenegociacao::btnEmpresaBeforePesq(QObject*, bool&) {
    qryEmpresa->Close();
    qryEmpresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString("");
    qryEmpresa->Open();
}

void TfrmRenegociacao::btnEmpresaAfterPesq(QObject*) {
    // The code goes in before the name, because medCdEmpresaChange clears the name whenever the
    // code changes.
    medCdEmpresa->SetText(QString::fromStdString(qryEmpresaCDEMPRESA->AsString()));
    edtNmEmpresa->SetText(QString::fromStdString(qryEmpresaNMEMPRESA->AsString()));
}

// The checks rely on MensErro with true not returning: each one assumes that those before it
// passed. The name is filled in last, after the rewrite of the code that would clear it.
void TfrmRenegociacao::Vd_Empresa() {
    try {
        if (EmptyString(medCdEmpresa->Text())) MensErro(msgPadrao->Msg(QStringLiteral("Emp_ni")), true);
        medCdEmpresa->SetText(korvane::Ajusta(medCdEmpresa->Text(), 2));
        qryEmpresa->Close();
        qryEmpresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(medCdEmpresa->Text());
        qryEmpresa->Open();
        if (qryEmpresa->IsEmpty()) MensErro(msgPadrao->Msg(QStringLiteral("Emp_n_cad")), true);
        if (!korvane::AcessoOperEmpresa(korvane::Operador, medCdEmpresa->Text()))
            MensErro(msgPadrao->Msg(QStringLiteral("Emp_N_Relac")), true);
        edtNmEmpresa->SetText(QString::fromStdString(qryEmpresaNMEMPRESA->AsString()));
    } catch (...) {
        // Focus returns to the code, and the rethrow keeps panEmpresaExit from preparing a filter
        // or enabling commands for a rejected company.
        medCdEmpresa->SetFocus();
        throw;
    }
}

void TfrmRenegociacao::panEmpresaExit(QObject*) {
    Vd_Empresa();
    CriaFiltroRenego(medCdEmpresa->Text().toStdString());
    Habilita();
}

// --- command states ----------------------------------------------------------------

void TfrmRenegociacao::Habilita() {
    // The conditions are read at call time, so Habilita must run again after the company, page or
    // rows change. With a company given, the list page active and no rows, filter and reload are
    // enabled while delete, search and the form tab are not.
    const auto companyGiven = [this] { return !EmptyString(medCdEmpresa->Text()); };
    const auto listPageActive = [this] { return pgcPadrao->ActivePage() == tshFolhaDados; };
    const auto listHasRows = [this] { return !cdsRenegociacao->IsEmpty(); };

    sbtExcluir->SetEnabled(companyGiven() && listHasRows());
    mnuExcluir->SetEnabled(sbtExcluir->Enabled());
    sbtFiltro->SetEnabled(companyGiven() && listPageActive());
    mnuFiltro->SetEnabled(sbtFiltro->Enabled());
    sbtVerificar->SetEnabled(companyGiven());
    mnuVerificar->SetEnabled(sbtVerificar->Enabled());
    sbtProcurar->SetEnabled(companyGiven() && listPageActive() && listHasRows());
    mnuProcurar->SetEnabled(sbtProcurar->Enabled());
    tshFormulario->SetEnabled(sbtExcluir->Enabled());
}

void TfrmRenegociacao::panEmpresaEnter(QObject*) {
    // The rows belong to the company chosen before, so they go as soon as the choice is reopened.
    cdsRenegociacao->Close();
    // Habilita would not do here: the edit still holds the old code, which would leave filter and
    // reload enabled.
    sbtExcluir->SetEnabled(false);
    sbtFiltro->SetEnabled(false);
    mnuFiltro->SetEnabled(false);
    mnuExcluir->SetEnabled(false);
    sbtVerificar->SetEnabled(false);
    mnuVerificar->SetEnabled(false);
    sbtProcurar->SetEnabled(false);
    mnuProcurar->SetEnabled(false);
    tshFormulario->SetEnabled(false);
    medCdEmpresa->SetFocus();
}

void TfrmRenegociacao::pgcPadraoChange(QObject* sender) {
    frm::TfrmPadrao::pgcPadraoChange(sender);
    Habilita();
}

// --- loading -------------------------------------------------------------------------

void TfrmRenegociacao::sbtVerificarClick(QObject*) {
    // Period and clients live in the filter dialog, which exists once a
    // company has been accepted; before that there is nothing to reload.
    if (!frmFiltroRenego) {
        Habilita();
        return;
    }
    WithBusyIndication([this] {
        const std::string empresa = medCdEmpresa->Text().toStdString();
        const std::string clientes = frmFiltroRenego->stClientes;
        // The dates come from the dialog's controls as they stand now, whether confirmed or not.
        const rtl::TDateTime periodoIni = frmFiltroRenego->depPeriodoIni->GetDate();
        const rtl::TDateTime periodoFin = frmFiltroRenego->depPeriodoFin->GetDate();
        cdsRenegociacao->SetData(Ask<contract::GetRenegociacao>(*netRenegociacao, periodoIni, periodoFin, clientes, empresa));
    });
    Habilita();
}

void TfrmRenegociacao::cdsRenegociacaoAfterScroll(db::TDataSet&) {
    WithBusyIndication([this] {
        const std::string nrLancto = cdsRenegociacaoNRLANCTONF->AsString();
        const std::string cdFilial = cdsRenegociacaoCDFILIALNF->AsString();
        const std::string nrSeq = cdsRenegociacaoNRSEQHISTRENEGO->AsString();
        const std::string cdCliente = cdsRenegociacaoCDCLIENTE->AsString();
        // One call brings both account sets for the row. All four keys are strings, so their order
        // needs care when this call changes.
        const auto [origem, originadas] =
            Ask<contract::GetContasRenegociacao>(*netRenegociacao, cdCliente, nrSeq, cdFilial, nrLancto);
        cdsContaOrigem->SetData(origem);
        cdsContasOriginadas->SetData(originadas);
    });
}

void TfrmRenegociacao::sbtFiltroClick(QObject*) {
    CriaFiltroRenego(medCdEmpresa->Text().toStdString());
    Habilita();
}

// --- deleting ----------------------------------------------------------------------

void TfrmRenegociacao::sbtExcluirClick(QObject* sender) {
    // Runs before the base handler, so a refused renegotiation is never removed from the list.
    Vd_Originados();
    frm::TfrmPadrao::sbtExcluirClick(sender);
    pgcPadrao->SetActivePage(tshFolhaDados);
    Habilita();
}

void TfrmRenegociacao::Vd_Originados() {
    std::string nrLancto = cdsRenegociacaoNRLANCTONF->AsString();
    std::string cdFilial = cdsRenegociacaoCDFILIALNF->AsString();
    cdsOriginadasBaixadas->SetData(Ask<contract::GetOriginadasBaixadas>(*netRenegociacao, cdFilial, nrLancto));
    if (!EmptyString(cdsOriginadasBaixadasNRSEQVENREC->AsString()))
        MensErro(msgPadrao->Msg(QStringLiteral("Conta_Baixa")), true);

    nrLancto = cdsRenegociacaoNRLANCTONF->AsString();
    cdFilial = cdsRenegociacaoCDFILIALNF->AsString();
    cdsBolAss->SetData(Ask<contract::GetVdBolAs>(*netRenegociacao, cdFilial, nrLancto));
    // Here the presence of a row decides; the value in cdsBolAssQTD is not read.
    if (!cdsBolAss->IsEmpty()) MensErro(msgPadrao->Msg(QStringLiteral("BOL_ASS")), true);
}

void TfrmRenegociacao::cdsRenegociacaoAfterDelete(db::TDataSet&) {
    // An empty change log means there is nothing to send.
    if (cdsRenegociacao->ChangeCount() <= 0) return;
    // A deletion the server has not applied is undone before its message is
    // shown: the list keeps showing what the database holds, and the next
    // deletion sends only its own row.
    Variant result;
    // Both outlive the try block: answer selects the branch, while CheckResultServ needs the raw
    // result.
    net::ServerResult answer;
    try {
        WithBusyIndication([this, &result] {
            // The key makes a resend after a lost answer safe: the server
            // answers it with the first outcome and deletes nothing twice.
            result = contract::Call<contract::ExcluiRenegociacao>(netRenegociacao->AppServer(), cdsRenegociacao->Delta(),
                                                                  net::NewIdempotencyKey());
        });
        answer = net::ParseServerResult(result);
    } catch (...) {
        // Covers a failed call as well as an answer that cannot be parsed.
        cdsRenegociacao->CancelUpdates();
        throw;
    }
    if (answer.ok) {
        // Merging makes the deletion part of the base data; otherwise it would stay in Delta and
        // be sent again with the next one.
        if (cdsRenegociacao->LogChanges()) cdsRenegociacao->MergeChangeLog();
        return;
    }
    cdsRenegociacao->CancelUpdates();
    // Passing true is relied on to end the handler here. The out-of-date case passes false below,
    // so that control comes back for the reload.
    if (answer.status != net::kStatusOutOfDate) CheckResultServ(result, true, 0);
    // Deleted or changed by someone else since it was loaded: after the
    // message the list shows what the database holds now.
    CheckResultServ(result, false, 0);
    RecarregaFiltroConfirmado();
    // Raises a silent exception, since a normal return would let the deletion carry on as if it
    // had succeeded.
    rtl::Abort();
}

void TfrmRenegociacao::RecarregaFiltroConfirmado() {
    if (!frmFiltroRenego) return;
    // Uses the stored filter, not the date controls: a period changed in the dialog but not
    // confirmed has no effect here, though sbtVerificarClick would use it.
    const TFILTRO& filtro = frmFiltroRenego->Filtro;
    for (db::TClientDataSet* accounts : {cdsContaOrigem, cdsContasOriginadas}) {
        // EmptyDataSet needs an open data set. Clearing before the load means no accounts of the
        // old row remain if the list comes back empty or the call fails.
        if (!accounts->Active()) accounts->CreateDataSet();
        accounts->EmptyDataSet();
    }
    WithBusyIndication([this, &filtro] {
        const std::string clientes = filtro.Cliente.Todos ? std::string() : filtro.Cliente.Lista;
        cdsRenegociacao->SetData(
            Ask<contract::GetRenegociacao>(*netRenegociacao, filtro.PeriodoIni, filtro.PeriodoFin, clientes, stEmpresa));
    });
    Habilita();
}

// --- factory and entry point ---------------------------------------------------------

void CriaRenegocicao() {
    vcl::Screen().SetCursor(vcl::crHourGlass);
    // An open window is reused with its current company and list.
    if (!boIdCriado) {
        frmRenegociacao = vcl::CreateForm<TfrmRenegociacao>(&vcl::Application());
        boIdCriado = true;
    }
    frmRenegociacao->Show();
    frmRenegociacao->BringToFront();
    frmRenegociacao->SetWindowState(vcl::wsNormal);
    vcl::Screen().SetCursor(vcl::crDefault);
}

namespace Cli_rec22000 {
void Initialization() { boIdCriado = false; }
void Finalization() {}
}  // namespace Cli_rec22000

REC_MODULE_EXPORT void IniProc() { CriaRenegocicao(); }
