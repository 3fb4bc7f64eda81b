/*
 * Asks for a period and a choice of clients, checks them, and loads the matching renegotiations
 * into the main screen. CriaFiltroRenego stores the company in stEmpresa, creates the dialog if
 * there is none and shows it modally. On confirmation, sbtConfirmaClick runs the Vd_ checks, asks
 * the server through the main screen's connection and hands the answer to that screen's data set,
 * so frmRenegociacao must exist by then. stClientes is the list being worked on, while Filtro
 * keeps the last confirmed filter, from which FormActivate restores the dates and the choice of
 * clients.
 */
#include "Cli_rec22001.h"

#include "Cli_rec22000.h"
#include "Glyphs.h"
#include "ServerCall.h"
#include "contract/Renegociacao.h"

TfrmFiltroRenego* frmFiltroRenego = nullptr;
std::string stEmpresa;

using namespace vcl;
using korvane::EmptyString;

namespace {

// The component's name is qryCliente plus the field, as in qryClienteNMFANTCLIE. A null title
// hides the field from the picker but leaves it readable in code.
sql::TADOIBStringField* ClientField(QObject* owner, sql::TADOIBQuery& query, const char* field,
                                    int size, const char* title) {
    auto* f = new sql::TADOIBStringField(owner, QStringLiteral("qryCliente") + QLatin1String(field),
                                         query, field, size);
    // Titles hold accented letters, so they are decoded as UTF-8; read as Latin-1, the ç of
    // Inscrição would turn into two characters.
    if (title)
        f->SetDisplayLabel(QString::fromUtf8(title));
    else
        f->SetVisible(false);
    return f;
}

// Applied to both ends of the period so that they look and behave alike. The day names start on
// Sunday.
void DefineDateField(korvane::TDateEditPlus* field) {
    field->SetWidth(100);
    field->SetValidDateColor(Qt::blue);
    field->SetNomeSemana({QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                          QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                          QStringLiteral("Sábado")});
    field->SetSaveTime(false);
    field->SetBold(false);
}

}  // namespace

// The base is built first, so DefineComponents can use inherited parts such as grbFiltroPadrao,
// lblCodTela and msgPadrao.
TfrmFiltroRenego::TfrmFiltroRenego(QWidget* parent)
    : frm::TfrmFiltroPadrao(parent, QStringLiteral("frmFiltroRenego")) {
    DefineComponents();
}

// Comparing with this keeps the end of some other instance from clearing the pointer to the
// current one. Once it is null, the next CriaFiltroRenego creates a new dialog.
TfrmFiltroRenego::~TfrmFiltroRenego() {
    // Disposed of with the application's windows: nobody may reach it after.
    if (frmFiltroRenego == this) frmFiltroRenego = nullptr;
}

// The handlers are bound near the end, after all the controls exist. rbtCliTodosClick uses
// btnPesqClie, which is created after the radio buttons, so binding it next to them would let it
// run too early.
void TfrmFiltroRenego::DefineComponents() {
    SetCaption(QStringLiteral("Filtro de Histórico de Renegociação Financeira"));
    SetCodTela(QStringLiteral("REC22001"));
    lblCodTela->SetWidth(52);
    grbFiltroPadrao->SetCaption(QStringLiteral("Renegociação"));
    grbFiltroPadrao->SetBold(true);

    grbPeriodoRenego = new TGroupBox(grbFiltroPadrao, QStringLiteral("grbPeriodoRenego"), QStringLiteral("Período"));
    grbPeriodoRenego->SetBounds(6, 18, 146, 88);
    grbPeriodoRenego->SetTabOrder(0);
    Label1 = new TLabel(grbPeriodoRenego, QStringLiteral("Label1"), QStringLiteral("de"));
    Label1->SetBounds(8, 26, 30, 16);
    depPeriodoIni = new korvane::TDateEditPlus(grbPeriodoRenego, QStringLiteral("depPeriodoIni"));
    depPeriodoIni->SetBounds(38, 22, 100, 23);
    depPeriodoIni->SetTabOrder(0);
    Label2 = new TLabel(grbPeriodoRenego, QStringLiteral("Label2"), QStringLiteral("até"));
    Label2->SetBounds(8, 56, 30, 16);
    depPeriodoFin = new korvane::TDateEditPlus(grbPeriodoRenego, QStringLiteral("depPeriodoFin"));
    depPeriodoFin->SetBounds(38, 52, 100, 23);
    depPeriodoFin->SetTabOrder(1);
    DefineDateField(depPeriodoIni);
    DefineDateField(depPeriodoFin);

    grbCliente = new TGroupBox(grbFiltroPadrao, QStringLiteral("grbCliente"), QStringLiteral("Cliente"));
    grbCliente->SetBounds(156, 18, 86, 88);
    grbCliente->SetTabOrder(1);
    rbtCliTodos = new TRadioButton(grbCliente, QStringLiteral("rbtCliTodos"), QStringLiteral("Todos"));
    rbtCliTodos->SetBounds(8, 24, 70, 20);
    rbtCliTodos->SetTabOrder(0);
    rbtCliTodos->SetChecked(true);
    rbtClieLista = new TRadioButton(grbCliente, QStringLiteral("rbtClieLista"), QStringLiteral("Lista"));
    rbtClieLista->SetBounds(8, 54, 52, 20);
    rbtClieLista->SetTabOrder(1);
    btnPesqClie = new korvane::TBtnPesquisa(grbCliente, QStringLiteral("btnPesqClie"));
    btnPesqClie->SetBounds(60, 53, 21, 21);
    // Matches the starting choice of all clients, the same state rbtCliTodosClick produces.
    btnPesqClie->SetEnabled(false);
    btnPesqClie->SetHint(QStringLiteral("Pesquisar"));
    btnPesqClie->SetShowHint(true);
    btnPesqClie->SetGlyph(SearchGlyph(), 2);
    btnPesqClie->SetAssociate(rbtClieLista);
    btnPesqClie->SetTitle(QStringLiteral("Cliente"));
    btnPesqClie->SetEmptyError(QStringLiteral("Não há cliente cadastrado."));
    // The client list is picked by keyboard too: Tab reaches the button and
    // Space presses it.
    btnPesqClie->setFocusPolicy(Qt::TabFocus);
    btnPesqClie->SetTabOrder(2);

    qryCliente = new sql::TADOIBQuery(this, QStringLiteral("qryCliente"));
    // One text is enough here, unlike the company query, because it uses no function that differs
    // between databases.
    qryCliente->SQL = {
        QStringLiteral("SELECT IDTPIJURCLIE, NRINSJURCLIE, NMFANTCLIE,"),
        QStringLiteral("       NMRAZSOCCLIE, CDCLIENTE"),
        QStringLiteral("FROM CLIENTE"),
        QStringLiteral("ORDER BY CDCLIENTE"),
        QStringLiteral(" "),
    };
    // Hidden but needed: the registration number is formatted according to this value. CDCLIENTE,
    // also hidden, is the column whose codes the picker collects.
    qryClienteIDTPIJURCLIE = ClientField(this, *qryCliente, "IDTPIJURCLIE", 1, nullptr);
    qryClienteNRINSJURCLIE = ClientField(this, *qryCliente, "NRINSJURCLIE", 20, "Inscrição Jurídica");
    qryClienteNMFANTCLIE = ClientField(this, *qryCliente, "NMFANTCLIE", 50, "Nome Fantasia");
    qryClienteNMRAZSOCCLIE = ClientField(this, *qryCliente, "NMRAZSOCCLIE", 50, "Razão Social");
    qryClienteCDCLIENTE = ClientField(this, *qryCliente, "CDCLIENTE", 21, nullptr);
    // The picker lists the clients by name (ties by code, as read); the
    // query's text stays as defined.
    qryCliente->SortBy("NMRAZSOCCLIE");
    dtsCliente = new db::TDataSource(this, QStringLiteral("dtsCliente"));
    dtsCliente->SetDataSet(&qryCliente->Query());
    btnPesqClie->SetDataSource(dtsCliente);

    // Most keys are errors for ShowMessage; Cliente is the caption of the list picker.
    msgPadrao->SetItems({
        QStringLiteral("PerIni_ninf|Data inicial deve ser informada."),
        QStringLiteral("PerFim_ninf|Data final deve ser informada."),
        QStringLiteral("Data_Inv|Data inicial deve ser menor que a data final."),
        QStringLiteral("Clie_ncad|Não há cliente cadastrado."),
        QStringLiteral("Cliente|Cliente"),
        QStringLiteral("Clie_inf|Cliente deve ser informado."),
    });

    depPeriodoIni->OnExit = [this](QObject* s) { depPeriodoIniExit(s); };
    depPeriodoFin->OnExit = [this](QObject* s) { depPeriodoFinExit(s); };
    // Both radio buttons use one handler, which reads the resulting state and does not care which
    // was clicked.
    rbtCliTodos->OnClick = [this](QObject* s) { rbtCliTodosClick(s); };
    rbtClieLista->OnClick = [this](QObject* s) { rbtCliTodosClick(s); };
    btnPesqClie->OnClick = [this](QObject* s) { btnPesqClieClick(s); };
    qryClienteNRINSJURCLIE->OnGetText = [this](db::TField& f, QString& text, bool display) {
        qryClienteNRINSJURCLIEGetText(f, text, display);
    };
    SetActiveControl(depPeriodoIni);
}

// The Vd_ checks return nothing and their caller does not test for failure, so a failed check can
// stop a confirmation only by an exception that leaves this call. For that reason the callers move
// the focus before calling it.
void TfrmFiltroRenego::ShowMessage(const char* key) {
    korvane::MensErro(msgPadrao->Msg(QString::fromLatin1(key)), true);
}

// --- window ----------------------------------------------------------------------

void TfrmFiltroRenego::FormCreate(QObject* sender) {
    // The first filter covers all clients and today alone. It has to be set before FormActivate,
    // which copies it to the controls.
    frm::TfrmFiltroPadrao::FormCreate(sender);
    Filtro.Cliente.Todos = true;
    Filtro.Cliente.Lista.clear();
    Filtro.PeriodoIni = rtl::Date();
    Filtro.PeriodoFin = rtl::Date();
}

// Puts the last confirmed filter back on the controls, so dates typed and then abandoned by
// closing the dialog are gone when it is next shown.
void TfrmFiltroRenego::FormActivate(QObject*) {
    repaint();
    rbtCliTodos->SetChecked(Filtro.Cliente.Todos);
    rbtClieLista->SetChecked(!Filtro.Cliente.Todos);
    depPeriodoIni->SetDate(Filtro.PeriodoIni);
    depPeriodoFin->SetDate(Filtro.PeriodoFin);
}

// Hiding keeps the object, and with it Filtro, for the next use. The query is closed because
// btnPesqClieClick opens it afresh for each pick.
void TfrmFiltroRenego::FormClose(QObject*, TCloseAction& action) {
    action = caHide;
    qryCliente->Close();
}

void TfrmFiltroRenego::depPeriodoIniExit(QObject*) { depPeriodoIni->CheckValidDate(); }

void TfrmFiltroRenego::depPeriodoFinExit(QObject*) { depPeriodoFin->CheckValidDate(); }

// The list goes into Opcoes before the base handler runs, so that handler already finds it there.
void TfrmFiltroRenego::btfSaveOpcClick(QObject* sender) {
    Opcoes.SetValue("stCliente", stClientes);
    frm::TfrmFiltroPadrao::btfSaveOpcClick(sender);
}

void TfrmFiltroRenego::btfLoadOpcClick(QObject* sender) {
    // Loading reverses the order. If the base changes the radio buttons, rbtCliTodosClick may run
    // and clear stClientes, so the list is read afterwards.
    frm::TfrmFiltroPadrao::btfLoadOpcClick(sender);
    stClientes = Opcoes.Value("stCliente");
}

// Uses the type and number of the query's current row and ignores the field passed in. Only the
// text shown changes, not the stored value.
void TfrmFiltroRenego::qryClienteNRINSJURCLIEGetText(db::TField&, QString& text, bool) {
    text = ger::FormatInscricao(qryClienteIDTPIJURCLIE->AsString(), qryClienteNRINSJURCLIE->AsString());
}

// --- validation and confirmation ----------------------------------------------------

void TfrmFiltroRenego::rbtCliTodosClick(QObject*) {
    btnPesqClie->SetEnabled(rbtClieLista->Checked());
    // Any click drops the picked clients, even one on the list option when it is already selected,
    // so they must be picked again. An empty list is also what the server receives for all
    // clients.
    stClientes.clear();
}

void TfrmFiltroRenego::btnPesqClieClick(QObject*) {
    // Reopening reads the clients again, so one registered since the last pick appears.
    qryCliente->Close();
    qryCliente->Open();
    if (qryCliente->IsEmpty()) {
        rbtCliTodos->SetFocus();
        ShowMessage("Clie_ncad");
    }
    // The codes picked from CDCLIENTE end up in stClientes, which Vd_Cliente and the server call
    // read.
    korvane::PesquisaLista(dtsCliente, "CDCLIENTE", msgPadrao->Msg(QStringLiteral("Cliente")), false,
                           stClientes);
}

// Both dates or neither: when one is missing, the focus goes to the empty field and the message
// names it.
void TfrmFiltroRenego::Vd_Perido() {
    const bool iniEmpty = EmptyString(depPeriodoIni->Text());
    const bool finEmpty = EmptyString(depPeriodoFin->Text());
    if (!iniEmpty && finEmpty) {
        depPeriodoFin->SetFocus();
        ShowMessage("PerFim_ninf");
    } else if (iniEmpty && !finEmpty) {
        depPeriodoIni->SetFocus();
        ShowMessage("PerIni_ninf");
    }
    // Equal dates pass, so a single day is a valid period: the 10th to the 10th is accepted, the
    // 10th to the 9th is not.
    if (!(depPeriodoFin->GetDate() >= depPeriodoIni->GetDate())) {
        depPeriodoIni->SetFocus();
        ShowMessage("Data_Inv");
    }
    depPeriodoIni->CheckValidDate();
    depPeriodoFin->CheckValidDate();
}

// Choosing the list without picking anyone is refused, since an empty list would otherwise ask for
// all clients.
void TfrmFiltroRenego::Vd_Cliente() {
    if (rbtClieLista->Checked() && EmptyString(stClientes)) ShowMessage("Clie_inf");
}

// All checks come before the main screen is touched, so a check that stops the confirmation leaves
// its present list as it was.
void TfrmFiltroRenego::sbtConfirmaClick(QObject*) {
    depPeriodoIni->CheckValidDate();
    depPeriodoFin->CheckValidDate();
    Vd_Perido();
    Vd_Cliente();

    TfrmRenegociacao& screen = *frmRenegociacao;
    // Emptied so that accounts of the former list do not stay on view. EmptyDataSet needs an open
    // set, hence CreateDataSet for one that has not been opened yet.
    for (db::TClientDataSet* accounts : {screen.cdsContaOrigem, screen.cdsContasOriginadas}) {
        if (!accounts->Active()) accounts->CreateDataSet();
        accounts->EmptyDataSet();
    }
    screen.cdsRenegociacao->SetData(Ask<contract::GetRenegociacao>(
        *screen.netRenegociacao, depPeriodoIni->GetDate(), depPeriodoFin->GetDate(), stClientes, stEmpresa));

    // Remembered after the server has answered; if the call throws, Filtro still holds the last
    // filter that worked.
    Filtro.Cliente.Todos = rbtCliTodos->Checked();
    Filtro.Cliente.Lista = stClientes;
    Filtro.PeriodoIni = depPeriodoIni->GetDate();
    Filtro.PeriodoFin = depPeriodoFin->GetDate();
    // A modal dialog ends through its result; otherwise Close leads to FormClose, which hides it.
    if (Modal())
        SetModalResult(mrOk);
    else
        Close();
}

// --- factory ---------------------------------------------------------------------------

void CriaFiltroRenego(std::string empresa) {
    if (!frmFiltroRenego) frmFiltroRenego = CreateForm<TfrmFiltroRenego>(&Application());
    // Set before the dialog is shown, because confirming reads it. The same dialog serves every
    // company, so this has to be renewed on each call.
    stEmpresa = std::move(empresa);
    frmFiltroRenego->ShowModal();
}

namespace Cli_rec22001 {

// The module may be loaded again in the same process (the library can stay
// mapped), so nothing of an earlier load may be taken for the dialog.
void Initialization() { frmFiltroRenego = nullptr; }

// The swap hands the buffer to a temporary that frees it at once, whereas clear() may keep the
// memory allocated.
void Finalization() {
    // Release the text; the dialog itself belongs to the application object.
    std::string().swap(stEmpresa);
}

}  // namespace Cli_rec22001
