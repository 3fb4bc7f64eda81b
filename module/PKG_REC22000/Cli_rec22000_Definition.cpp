// The history screen's component tree: every component, setting, data set,
// field, column, menu item and event binding of the window, in one place.
#include "AccountFields.h"
#include "Cli_rec22000.h"
#include "Glyphs.h"
#include "contract/DataSetFields.h"
#include "contract/Renegociacao.h"
#include "ger/AmountText.h"

using namespace vcl;

namespace {

// Links a new data source to its set. The set is taken as a pointer to something that exists
// already, so each caller creates the data set or query first.
db::TDataSource* Source(QObject* owner, const char* name, db::TDataSet* set) {
    auto* source = new db::TDataSource(owner, QString::fromLatin1(name));
    source->SetDataSet(set);
    return source;
}

// Shared by both account grids. dgEditing is left out, so cells are not opened for typing;
// dgRowSelect marks whole rows, and dgAlwaysShowSelection keeps the mark visible while the focus
// is elsewhere.
constexpr TDBGridOptions kAccountGridOptions = dgTitles | dgColumnResize | dgColLines | dgRowLines |
                                               dgTabs | dgRowSelect | dgAlwaysShowSelection |
                                               dgConfirmDelete;

}  // namespace

// The order of the steps matters. The data sets come first because the company panel and the
// account grids link to their data sources, and BindEvents comes last because it dereferences
// components made by all the earlier steps. A new component belongs in the step that creates its
// neighbours, before anything that uses it.
void TfrmRenegociacao::DefineComponents() {
    SetCaption(QStringLiteral("Histórico de Renegociação Financeira"));
    resize(kDesignedWidth, 400);
    SetCodTela(QStringLiteral("REC22000"));
    DefineDataSets();
    DefineToolbarAndMenu();
    DefineCompanyPanel();
    DefineAccountGrids();

    // The empty second argument passes no title, since the titles are set on the fields in
    // DefineDataSets. The three amount fields defined there get no column here. Widths are in
    // pixels.
    dbgPadrao->AddColumn(QStringLiteral("DTHISTRENEGOFIN"), {}, 107);
    dbgPadrao->AddColumn(QStringLiteral("NMRAZSOCCLIE"), {}, 215);
    dbgPadrao->AddColumn(QStringLiteral("NMOPERADOR"), {}, 193);
    dbgPadrao->AddColumn(QStringLiteral("DSHISTRENEGOFIN"), {}, 350);
    // dtsPadrao is not created here, only pointed at this screen's list, which exists once
    // DefineDataSets has run.
    dtsPadrao->SetDataSet(cdsRenegociacao);
    dbtNome->SetDataField(QStringLiteral("NMRAZSOCCLIE"));

    // Tab walks from the menu to the company panel, the pages and the navigator, but the focus
    // starts on the company code, the second stop, and not on the menu.
    panMenu->SetTabOrder(0);
    panEmpresa->SetTabOrder(1);
    pgcPadrao->SetTabOrder(2);
    panNavigator->SetTabOrder(3);
    SetActiveControl(medCdEmpresa);

    // Each entry is a key, a bar and the text for the user. Code looks a message up by its key, so
    // a key changed here must change in the handlers too, while the text can be reworded freely.
    msgPadrao->SetItems({
        QStringLiteral("Emp_ni|Empresa deve ser informada."),
        QStringLiteral("Emp_n_cad|Empresa não cadastrada."),
        QStringLiteral("Emp_N_Relac|Empresa não relacionada ao operador logado."),
        QStringLiteral("HistPd_nc|Não há histórico padrão cadastrado para integração contábil."),
        QStringLiteral("Conta_Baixa|Operação Bloqueada. Esta renegociação possui conta(s) baixada(s)."),
        QStringLiteral("BOL_ASS|Operação Bloqueada. Esta renegociação possui conta(s) relacionada(s) a um boleto real."),
    });

    // Nothing is connected here. BindEvents, called next, attaches the BeforeConnect handler, so
    // it is in place before a first call can open the connection.
    netRenegociacao = new net::TNetConnection(this, QStringLiteral("netRenegociacao"));
    netRenegociacao->SetServerName(contract::kRenegociacaoModule);
    netRenegociacao->SetThrowException(false);

    BindEvents();
}

// Each block follows one pattern: create the set, attach its typed fields from the packet's
// definition, then wrap it in a data source where a control or handler needs one. Field names must
// match the packet's, because they are looked up by name.
void TfrmRenegociacao::DefineDataSets() {
    // Names, types and sizes are the packets'; titles and visibility the screen's.
    cdsRenegociacao = new db::TClientDataSet(this, QStringLiteral("cdsRenegociacao"));
    contract::DataSetFields<contract::RenegotiationList> reneg(this, *cdsRenegociacao);
    cdsRenegociacaoDTHISTRENEGOFIN = reneg.DateTime("DTHISTRENEGOFIN", "Data");
    // Given a title but kept out of sight by the last argument.
    cdsRenegociacaoNRINSJURCLIE = reneg.Text("NRINSJURCLIE", "Inscrição", false);
    cdsRenegociacaoNMRAZSOCCLIE = reneg.Text("NMRAZSOCCLIE", "Cliente");
    cdsRenegociacaoNMOPERADOR = reneg.Text("NMOPERADOR", "Operador");
    cdsRenegociacaoDSHISTRENEGOFIN = reneg.Text("DSHISTRENEGOFIN", "Descrição");
    // These five are hidden and so need no title; they are in the set for code to read from the
    // current row.
    cdsRenegociacaoIDTPIJURCLIE = reneg.Text("IDTPIJURCLIE", nullptr, false);
    cdsRenegociacaoCDCLIENTE = reneg.Text("CDCLIENTE", nullptr, false);
    cdsRenegociacaoNRSEQHISTRENEGO = reneg.Text("NRSEQHISTRENEGO", nullptr, false);
    cdsRenegociacaoCDFILIALNF = reneg.Text("CDFILIALNF", nullptr, false);
    cdsRenegociacaoNRLANCTONF = reneg.Text("NRLANCTONF", nullptr, false);
    // Beyond the definition: the amounts of each renegotiation's accounts.
    cdsRenegociacaoVRSUBSTITUIDO = reneg.Float("VRSUBSTITUIDO", "Substituído");
    cdsRenegociacaoVRGERADO = reneg.Float("VRGERADO", "Gerado");
    cdsRenegociacaoVRDIFERENCA = reneg.Float("VRDIFERENCA", "Diferença");
    // One loop gives the three amounts the same format, so they cannot drift apart on screen.
    for (db::TFloatField* amount : {cdsRenegociacaoVRSUBSTITUIDO, cdsRenegociacaoVRGERADO, cdsRenegociacaoVRDIFERENCA})
        amount->SetDisplayFormat(QString::fromLatin1(ger::kFormatoValor));

    cdsContaOrigem = new db::TClientDataSet(this, QStringLiteral("cdsContaOrigem"));
    // The five members are filled by position, so their order must match the tuple that
    // DefineAccountFields returns: the description is fourth, the amount last. Where two fields
    // share a type, swapping them would still compile and leave each member reading the other's
    // column.
    std::tie(cdsContaOrigemDTATUAVENREC, cdsContaOrigemNRSEQVENREC, cdsContaOrigemNRPARCELAREC, cdsContaOrigemDSCONTAREC,
             cdsContaOrigemVRATUAREC) = DefineAccountFields<contract::ReplacedAccounts>(this, *cdsContaOrigem);
    dtsContaOrigem = Source(this, "dtsContaOrigem", cdsContaOrigem);

    cdsContasOriginadas = new db::TClientDataSet(this, QStringLiteral("cdsContasOriginadas"));
    std::tie(cdsContasOriginadasDTATUAVENREC, cdsContasOriginadasNRSEQVENREC, cdsContasOriginadasNRPARCELAREC,
             cdsContasOriginadasDSCONTAREC, cdsContasOriginadasVRATUAREC) =
        DefineAccountFields<contract::GeneratedAccounts>(this, *cdsContasOriginadas);
    // A second builder on the same set adds three fields that the replaced accounts do not have.
    // It runs after the shared five, so those keep the same positions in both sets. The grid does
    // not list the three as columns.
    contract::DataSetFields<contract::GeneratedAccounts> geradas(this, *cdsContasOriginadas);
    cdsContasOriginadasIDSTATREC = geradas.Text("IDSTATREC");
    cdsContasOriginadasNRLANBOLREC = geradas.Text("NRLANBOLREC");
    cdsContasOriginadasCDFILIBOLREC = geradas.Text("CDFILIBOLREC");
    dtsContasOriginadas = Source(this, "dtsContasOriginadas", cdsContasOriginadas);

    cdsBolAss = new db::TClientDataSet(this, QStringLiteral("cdsBolAss"));
    // The whole set is this one number, so the builder is a temporary and only the field is kept.
    cdsBolAssQTD = contract::DataSetFields<contract::RealSlips>(this, *cdsBolAss).Float("QTD");
    dtsBolAss = Source(this, "dtsBolAss", cdsBolAss);

    cdsOriginadasBaixadas = new db::TClientDataSet(this, QStringLiteral("cdsOriginadasBaixadas"));
    cdsOriginadasBaixadasNRSEQVENREC =
        contract::DataSetFields<contract::SettledAccounts>(this, *cdsOriginadasBaixadas).Text("NRSEQVENREC");
    dtsOriginadasBaixadas = Source(this, "dtsOriginadasBaixadas", cdsOriginadasBaixadas);

    qryEmpresa = new sql::TADOIBQuery(this, QStringLiteral("qryEmpresa"));
    // The same query in three dialects, all returning the two columns that the fields below
    // expect, so a change to one must be made in all three. With a null parameter, NVL compares
    // CDEMPRESA with itself and every company is listed; with '05' only that company comes back.
    qryEmpresa->SQL_ORACLE = {
        QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"),
        QStringLiteral("FROM EMPRESA"),
        QStringLiteral("WHERE CDEMPRESA = NVL(:P_CDEMPRESA, CDEMPRESA)"),
        QStringLiteral("ORDER BY CDEMPRESA"),
    };
    // ISNULL plays the part of NVL here: a null parameter makes the condition compare the column
    // with itself.
    qryEmpresa->SQL_MSSQL = {
        QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"),
        QStringLiteral("   FROM EMPRESA"),
        QStringLiteral("WHERE CDEMPRESA = ISNULL(:P_CDEMPRESA, CDEMPRESA)"),
        QStringLiteral("ORDER BY CDEMPRESA"),
    };
    // Here the parameter goes through PARAM, joined as P1, and the condition reads it back as
    // P1.PARAM. PARAM and NVLSTR are not standard SQL, so the database itself has to provide them.
    qryEmpresa->SQL_IB = {
        QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"),
        QStringLiteral("FROM EMPRESA,"),
        QStringLiteral("     PARAM(:P_CDEMPRESA)P1"),
        QStringLiteral("WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA)"),
        QStringLiteral("ORDER BY CDEMPRESA"),
    };
    // The size of 2 agrees with the two-digit mask and length limit of medCdEmpresa; widening the
    // code means changing all of them.
    qryEmpresaCDEMPRESA = new sql::TADOIBStringField(this, QStringLiteral("qryEmpresaCDEMPRESA"), *qryEmpresa, "CDEMPRESA", 2);
    qryEmpresaCDEMPRESA->SetDisplayLabel(QStringLiteral("Código"));
    qryEmpresaNMEMPRESA = new sql::TADOIBStringField(this, QStringLiteral("qryEmpresaNMEMPRESA"), *qryEmpresa, "NMEMPRESA", 40);
    qryEmpresaNMEMPRESA->SetDisplayLabel(QStringLiteral("Nome"));
    // The data source needs a plain data set, so it is given the one inside the query wrapper and
    // not the wrapper itself.
    dtsEmpresa = Source(this, "dtsEmpresa", &qryEmpresa->Query());
}

// Creates just the filter button and two menu items. The other buttons and items used here exist
// already and are only moved or disabled.
void TfrmRenegociacao::DefineToolbarAndMenu() {
    sbtFiltro = new korvane::TButtonFlat(panMenu, QStringLiteral("sbtFiltro"));
    sbtFiltro->SetBounds(183, 3, 20, 21);
    sbtFiltro->setAutoRaise(true);
    sbtFiltro->SetGlyph(FilterGlyph(), 2);
    sbtFiltro->SetHint(QStringLiteral("Filtrar"));
    sbtFiltro->SetShowHint(true);
    sbtImprimir->SetEnabled(false);
    // The three buttons stand 36 pixels apart, at 234, 270 and 306, clear of the filter button,
    // which ends at 183 + 20 = 203.
    sbtImprimir->SetLeft(234);
    sbtAjuda->SetLeft(270);
    sbtFechar->SetLeft(306);

    mnuFiltro = new TMenuItem(this, QStringLiteral("mnuFiltro"), QStringLiteral("&Filtro"));
    // The value is the Ctrl flag plus the key code: 16384 + 76, where 76 is the letter L.
    mnuFiltro->SetShortCut(16460);  // Ctrl+L
    N1 = new TMenuItem(this, QStringLiteral("N1"), QStringLiteral("-"));
    // The menu must already hold seven items. The filter goes in at 7 and its separator at 8, so
    // the item that was at 7 ends up at 9; inserting in the other order with these indexes would
    // not give that result.
    mnuManutencao->Insert(7, mnuFiltro);
    mnuManutencao->Insert(8, N1);
    for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuCancelar, mnuConfirmar})
        item->SetEnabled(false);
}

void TfrmRenegociacao::DefineCompanyPanel() {
    panEmpresa = new TPanel(this, QStringLiteral("panEmpresa"));
    panEmpresa->SetCaption({});
    panEmpresa->SetHeight(35);
    panEmpresa->SetAlign(alTop);

    lblEmpresa = new TLabel(panEmpresa, QStringLiteral("lblEmpresa"), QStringLiteral("Empresa"));
    // Bold is set before the label is measured, because bold text is wider and the controls to its
    // right are placed from this width.
    lblEmpresa->SetBold(true);
    lblEmpresa->move(8, 10);
    lblEmpresa->adjustSize();
    // With a label 55 pixels wide, left is 8 + 55 + 6 = 69: the code runs from 69 to 97, the
    // button from 100 to 123 and the name starts at 126, which leaves gaps of 3.
    const int left = lblEmpresa->Left() + lblEmpresa->Width() + 6;

    medCdEmpresa = new TMaskEdit(panEmpresa, QStringLiteral("medCdEmpresa"));
    // Two optional digits; the 0 keeps mask literals out of the text, and the final space is the
    // character shown for an empty position.
    medCdEmpresa->SetEditMask(QStringLiteral("99;0; "));
    medCdEmpresa->SetMaxLength(2);
    medCdEmpresa->SetColor(clInfoBk());
    medCdEmpresa->SetBounds(left, 6, 28, 23);
    medCdEmpresa->SetTabOrder(0);

    btnEmpresa = new korvane::TBtnPesquisa(panEmpresa, QStringLiteral("btnEmpresa"));
    btnEmpresa->SetBounds(left + 31, 6, 23, 23);
    btnEmpresa->SetHint(QStringLiteral("Pesquisar"));
    btnEmpresa->SetGlyph(SearchGlyph(), 2);
    btnEmpresa->SetAssociate(medCdEmpresa);
    btnEmpresa->SetTitle(QStringLiteral("Empresa"));
    // dtsEmpresa comes from DefineDataSets, which therefore has to run before this panel is built.
    btnEmpresa->SetDataSource(dtsEmpresa);
    btnEmpresa->SetEmptyError(QStringLiteral("Não há empresa cadastrada."));
    btnEmpresa->SetTabOrder(1);

    edtNmEmpresa = new TEdit(panEmpresa, QStringLiteral("edtNmEmpresa"));
    edtNmEmpresa->SetBounds(left + 57, 6, 325, 23);
    // The name is for display: being disabled, it takes no focus, and its button-face colour shows
    // that it cannot be typed in.
    edtNmEmpresa->SetEnabled(false);
    edtNmEmpresa->SetColor(clBtnFace());
    edtNmEmpresa->SetTabOrder(2);
}

// The upper grid and the caption bar have fixed heights, and the lower grid takes the rest with
// alClient, so it is the one that grows when the window does.
void TfrmRenegociacao::DefineAccountGrids() {
    dbgContaOrigem = new TDBGrid(scbFormulario, QStringLiteral("dbgContaOrigem"));
    dbgContaOrigem->SetHeight(123);
    dbgContaOrigem->SetAlign(alTop);
    dbgContaOrigem->SetTabOrder(0);
    dbgContaOrigem->SetDataSource(dtsContaOrigem);

    Panel2 = new TPanel(scbFormulario, QStringLiteral("Panel2"));
    Panel2->SetHeight(22);
    Panel2->SetAlign(alTop);
    Panel2->SetBevelOuter(bvLowered);
    Panel2->SetBorderWidth(4);
    Panel2->SetTabOrder(1);
    Label3 = new TLabel(Panel2, QStringLiteral("Label3"),
                        QStringLiteral("Conta(s) gerada(s) através da renegociação"));
    Label3->SetBold(true);
    Label3->SetAlign(alBottom);

    dgbContaOriginada = new TDBGrid(scbFormulario, QStringLiteral("dgbContaOriginada"));
    dgbContaOriginada->SetAlign(alClient);
    dgbContaOriginada->SetTabOrder(2);
    dgbContaOriginada->SetDataSource(dtsContasOriginadas);

    // One table drives both grids, so they show the same fields in the same order. A width of -1
    // means none is chosen here: NRSEQVENREC gets 38 in the upper grid and -1 in the lower,
    // DSCONTAREC gets 281 and 250.
    struct Column { const char* field; int origemWidth; int originadaWidth; };
    static constexpr Column kColumns[] = {
        {"DTATUAVENREC", -1, -1}, {"NRSEQVENREC", 38, -1}, {"NRPARCELAREC", 33, -1},
        {"DSCONTAREC", 281, 250}, {"VRATUAREC", -1, -1},
    };
    for (const Column& c : kColumns) {
        dbgContaOrigem->AddColumn(QString::fromLatin1(c.field), {}, c.origemWidth);
        dgbContaOriginada->AddColumn(QString::fromLatin1(c.field), {}, c.originadaWidth);
    }
    for (TDBGrid* grid : {dbgContaOrigem, dgbContaOriginada}) {
        grid->SetOptions(kAccountGridOptions);
        grid->SetBorderStyle(false);
        grid->SetColor(clInfoBk());
    }
}

// Until this runs, values set on the controls reach none of these handlers, so building the window
// does not set them off. The lambdas hold this, so the form has to outlive any event from its
// components.
void TfrmRenegociacao::BindEvents() {
    netRenegociacao->BeforeConnect = [this](net::TNetConnection& c) { netRenegociacaoBeforeConnect(c); };
    panEmpresa->OnEnter = [this](QObject* s) { panEmpresaEnter(s); };
    panEmpresa->OnExit = [this](QObject* s) { panEmpresaExit(s); };
    medCdEmpresa->OnChange = [this](QObject* s) { medCdEmpresaChange(s); };
    // proceed is passed by reference, so the handler can change whether the search goes on.
    btnEmpresa->OnBeforePesq = [this](QObject* s, bool& proceed) { btnEmpresaBeforePesq(s, proceed); };
    btnEmpresa->OnAfterPesq = [this](QObject* s) { btnEmpresaAfterPesq(s); };
    sbtFiltro->OnClick = [this](QObject* s) { sbtFiltroClick(s); };
    // Menu item and button share one handler, so both ways to the filter behave the same.
    mnuFiltro->OnClick = [this](QObject* s) { sbtFiltroClick(s); };
    cdsRenegociacao->AfterScroll = [this](db::TDataSet& d) { cdsRenegociacaoAfterScroll(d); };
    cdsRenegociacao->AfterDelete = [this](db::TDataSet& d) { cdsRenegociacaoAfterDelete(d); };
    // Both account grids reuse the key handler named after the main grid; the sender tells it
    // which grid had the key, and key is a reference so the handler can change it.
    for (TDBGrid* grid : {dbgContaOrigem, dgbContaOriginada})
        grid->OnKeyDown = [this](QObject* s, int& key, TShiftState shift) { dbgPadraoKeyDown(s, key, shift); };
}
