// The history screen as it is built: components, settings, fields, columns,
// menu, messages, query texts and connection.
#include <QMenu>

#include "ModuleFixture.h"
#include "db/Packet.h"
#include "vcl/Interaction.h"

namespace moduletest {
namespace {

// Opens the history screen through the shared fixture and compares what it was built with against
// literal values: names, positions, captions, field order, menu places, messages and query texts.
// Some tests go further, loading rows to see grid text, opening the company query, or clicking the
// filter button and its menu item. GoogleTest builds a new fixture object for each test, so a test
// opens its own screen and takes no values from the one before.
class ScreenDefinitionTest : public ModuleTest {};

// Keeps the order in which the data set holds its fields, so one comparison with a literal list
// catches a missing, extra or moved field.
QStringList FieldNames(const db::TDataSet& set) {
    QStringList names;
    for (const db::TField* f : set.Fields()) names << QString::fromStdString(f->FieldName());
    return names;
}

// findChild matches the Qt object name and searches all descendants, so a component passes when it
// carries its name and has the screen somewhere above it. Data sets, data sources and fields have
// to be parented that way too, not just the visible controls.
TEST_F(ScreenDefinitionTest, WindowAndEveryNamedComponent) {
    TfrmRenegociacao& screen = OpenScreen();
    EXPECT_EQ(screen.Caption(), "Histórico de Renegociação Financeira");
    EXPECT_EQ(screen.CodTela(), "REC22000");
    for (const char* name :
         {"panMenu", "sbtExcluir", "sbtProcurar", "sbtVerificar", "sbtFiltro", "sbtImprimir", "sbtAjuda",
          "sbtFechar", "panEmpresa", "lblEmpresa", "medCdEmpresa", "btnEmpresa", "edtNmEmpresa",
          "pgcPadrao", "tshFolhaDados", "dbgPadrao", "tshFormulario", "dbgContaOrigem", "Panel2", "Label3",
          "dgbContaOriginada", "panNavigator", "dbtNome", "dbnPadrao", "mnuFiltro", "N1", "msgPadrao",
          "netRenegociacao", "cdsRenegociacao", "cdsContaOrigem", "dtsContaOrigem", "cdsContasOriginadas",
          "dtsContasOriginadas", "cdsBolAss", "dtsBolAss", "cdsOriginadasBaixadas", "dtsOriginadasBaixadas",
          "qryEmpresa", "dtsEmpresa", "cdsRenegociacaoNRLANCTONF", "qryEmpresaNMEMPRESA",
          "cdsOriginadasBaixadasNRSEQVENREC", "cdsContasOriginadasVRATUAREC", "cdsBolAssQTD"})
        EXPECT_NE(screen.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(ScreenDefinitionTest, ToolbarPutsFilterBetweenRefreshAndPrint) {
    TfrmRenegociacao& screen = OpenScreen();
    EXPECT_EQ(screen.sbtFiltro->Left(), 183);
    EXPECT_EQ(screen.sbtFiltro->Top(), 3);
    EXPECT_EQ(screen.sbtFiltro->Width(), 20);
    EXPECT_EQ(screen.sbtFiltro->Height(), 21);
    EXPECT_EQ(screen.sbtFiltro->Hint(), "Filtrar");
    EXPECT_TRUE(screen.sbtFiltro->ShowHint());
    EXPECT_EQ(screen.sbtImprimir->Left(), 234);
    EXPECT_FALSE(screen.sbtImprimir->Enabled());
    EXPECT_EQ(screen.sbtAjuda->Left(), 270);
    EXPECT_EQ(screen.sbtFechar->Left(), 306);
    // Strictly less, so at least one free pixel separates the two buttons; sbtVerificar has to end
    // before pixel 183.
    EXPECT_LT(screen.sbtVerificar->Left() + screen.sbtVerificar->Width(), screen.sbtFiltro->Left());
    EXPECT_LT(screen.sbtExcluir->Left(), screen.sbtProcurar->Left());
}

TEST_F(ScreenDefinitionTest, CompanyPanelSitsUnderTheToolbar) {
    TfrmRenegociacao& screen = OpenScreen();
    EXPECT_EQ(screen.panEmpresa->Height(), 35);
    // The stacking is checked relatively, top plus height of the panel above, so a taller toolbar
    // passes as long as the panel and the pages move down with it.
    EXPECT_EQ(screen.panEmpresa->Top(), screen.panMenu->Top() + screen.panMenu->Height());
    EXPECT_EQ(screen.pgcPadrao->Top(), screen.panEmpresa->Top() + screen.panEmpresa->Height());
    EXPECT_EQ(screen.lblEmpresa->Caption(), "Empresa");
    EXPECT_TRUE(screen.lblEmpresa->font().bold());
    // A VCL edit mask has three parts between semicolons: the pattern, whether literals are saved,
    // and the blank character. Here that is two optional digits, literals not saved and a space
    // for blanks, which agrees with the maximum length of 2.
    EXPECT_EQ(screen.medCdEmpresa->EditMask(), "99;0; ");
    EXPECT_EQ(screen.medCdEmpresa->MaxLength(), 2);
    EXPECT_FALSE(screen.edtNmEmpresa->Enabled());
    EXPECT_EQ(screen.edtNmEmpresa->Width(), 325);
    EXPECT_EQ(screen.btnEmpresa->Associate(), screen.medCdEmpresa);
    EXPECT_EQ(screen.btnEmpresa->Title(), "Empresa");
    // First half of the lookup's chain, button to data source; the field test checks the second
    // half, data source to query.
    EXPECT_EQ(screen.btnEmpresa->DataSource(), screen.dtsEmpresa);
    EXPECT_EQ(screen.btnEmpresa->EmptyError(), "Não há empresa cadastrada.");
    EXPECT_EQ(screen.btnEmpresa->Hint(), "Pesquisar");
}

TEST_F(ScreenDefinitionTest, DataSetsExposeExactlyTheirFieldsInOrder) {
    TfrmRenegociacao& screen = OpenScreen();
    // The defined fields in their order, then the amounts the screen adds.
    EXPECT_EQ(FieldNames(*screen.cdsRenegociacao),
              QStringList({"DTHISTRENEGOFIN", "NRINSJURCLIE", "NMRAZSOCCLIE", "NMOPERADOR", "DSHISTRENEGOFIN",
                           "IDTPIJURCLIE", "CDCLIENTE", "NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF", "VRSUBSTITUIDO",
                           "VRGERADO", "VRDIFERENCA"}));
    // Both account sets begin with these five fields in this order, and the generated accounts add
    // three of their own, so a field added to one set alone must not go into this list.
    const QStringList accounts{"DTATUAVENREC", "NRSEQVENREC", "NRPARCELAREC", "DSCONTAREC", "VRATUAREC"};
    EXPECT_EQ(FieldNames(*screen.cdsContaOrigem), accounts);
    EXPECT_EQ(FieldNames(*screen.cdsContasOriginadas),
              accounts + QStringList({"IDSTATREC", "NRLANBOLREC", "CDFILIBOLREC"}));
    EXPECT_EQ(FieldNames(*screen.cdsOriginadasBaixadas), QStringList{"NRSEQVENREC"});
    EXPECT_EQ(FieldNames(*screen.cdsBolAss), QStringList{"QTD"});
    EXPECT_EQ(FieldNames(*screen.qryEmpresa), QStringList({"CDEMPRESA", "NMEMPRESA"}));
    EXPECT_EQ(screen.cdsRenegociacaoDSHISTRENEGOFIN->Size(), 200);
    EXPECT_EQ(screen.cdsRenegociacaoCDCLIENTE->Size(), 21);
    // The raw number is hidden as a field of its own; people read it in the CPF/CNPJ column, which
    // the layout tests expect to be formatted from this field together with IDTPIJURCLIE.
    EXPECT_FALSE(screen.cdsRenegociacaoNRINSJURCLIE->Visible());
    EXPECT_EQ(screen.qryEmpresaCDEMPRESA->DisplayLabel(), "Código");
    EXPECT_EQ(screen.dtsPadrao->DataSet(), screen.cdsRenegociacao);
    // Compares addresses: the data source must point at the very query object that qryEmpresa
    // hands out, not at another one with the same fields.
    EXPECT_EQ(screen.dtsEmpresa->DataSet(), &screen.qryEmpresa->Query());
}

// The defined columns first, with their titles and widths at the designed
// size; the screen's own after them; nothing for fields the packet adds.
TEST_F(ScreenDefinitionTest, GridsShowTheirColumnsWhateverThePacketCarries) {
    TfrmRenegociacao& screen = OpenScreen();
    LoadList(screen, 2);  // the packet carries an extra field
    // Four designed columns plus the four the screen adds. The check stops the test here on a
    // mismatch, because the loops below read columns up to index 7.
    ASSERT_EQ(screen.dbgPadrao->VisibleColumnCount(), 8);
    const struct { const char* title; int width; } list[] = {
        {"Data", 107}, {"Cliente", 215}, {"Operador", 193}, {"Descrição", 350}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(screen.dbgPadrao->ShownTitle(c), QString::fromUtf8(list[c].title));
        EXPECT_EQ(screen.dbgPadrao->ShownWidth(c), list[c].width);
    }
    // Indexed from zero while the grid's columns start at 4, hence the c - 4: column 4 is
    // "Substituído" and column 7 is "CPF/CNPJ".
    const char* added[] = {"Substituído", "Gerado", "Diferença", "CPF/CNPJ"};
    for (int c = 4; c < 8; ++c) EXPECT_EQ(screen.dbgPadrao->ShownTitle(c), QString::fromUtf8(added[c - 4]));
    EXPECT_EQ(screen.dbgPadrao->CellText(0, 1), "Cliente 0");
    // The name below the list follows the current record, which after loading is the first one,
    // the same client as in row 0 of the grid.
    EXPECT_EQ(screen.dbtNome->Caption(), "Cliente 0");

    const char* titles[] = {"Vencimento", "Conta", "Parc.", "Descrição", "Valor"};
    for (vcl::TDBGrid* grid : {screen.dbgContaOrigem, screen.dgbContaOriginada}) {
        // Five is the part the two grids share; their exact counts, 5 and 7, are checked after the
        // loop.
        ASSERT_GE(grid->VisibleColumnCount(), 5) << grid->objectName().toStdString();
        for (int c = 0; c < 5; ++c) EXPECT_EQ(grid->ShownTitle(c), QString::fromUtf8(titles[c]));
        // Options is a set of flags, so each one is tested by itself: whole rows are selected and
        // cells can't be edited in place.
        EXPECT_FALSE(grid->Options() & vcl::dgEditing);
        EXPECT_FALSE(grid->Options() & vcl::dgIndicator);
        EXPECT_TRUE(grid->Options() & vcl::dgRowSelect);
    }
    EXPECT_EQ(screen.dbgContaOrigem->ShownWidth(1), 38);
    EXPECT_EQ(screen.dbgContaOrigem->ShownWidth(2), 33);
    EXPECT_EQ(screen.dbgContaOrigem->ShownWidth(3), 281);
    EXPECT_EQ(screen.dgbContaOriginada->ShownWidth(3), 250);
    EXPECT_EQ(screen.dbgContaOrigem->VisibleColumnCount(), 5);
    // Has to hold before titles 5 and 6 are read, the two columns that the replaced accounts' grid
    // doesn't have.
    ASSERT_EQ(screen.dgbContaOriginada->VisibleColumnCount(), 7);
    EXPECT_EQ(screen.dgbContaOriginada->ShownTitle(5), QStringLiteral("Situação"));
    EXPECT_EQ(screen.dgbContaOriginada->ShownTitle(6), QStringLiteral("Boleto"));
    EXPECT_EQ(screen.Label3->Caption(), "Conta(s) gerada(s) através da renegociação");
}

TEST_F(ScreenDefinitionTest, AmountsShowTwoDecimalsWithBrazilianSeparators) {
    TfrmRenegociacao& screen = OpenScreen();
    // The values that follow are written in the order of these columns, one per column; leaving
    // one out or swapping two would put data under the wrong field.
    db::PacketWriter packet({{"DTATUAVENREC", db::FieldType::DateTime},
                             {"NRSEQVENREC", db::FieldType::String, 2},
                             {"NRPARCELAREC", db::FieldType::String, 2},
                             {"DSCONTAREC", db::FieldType::String, 200},
                             {"VRATUAREC", db::FieldType::Float}});
    packet.DateTime(rtl::TDateTime::FromDate(2026, 3, 10));
    packet.Text("01");
    packet.Text("01");
    packet.Text("Parcela");
    packet.Float(1234.5);
    // Goes straight into the data set, so the grid's formatting is tested on a known amount
    // instead of whatever the database holds.
    screen.cdsContaOrigem->SetData(packet.Finish());
    // 1234.5 becomes "1.234,50": a dot for thousands, a comma for decimals, and a zero added to
    // reach two places.
    EXPECT_EQ(screen.dbgContaOrigem->CellText(0, 4), "1.234,50");
    EXPECT_EQ(screen.dbgContaOrigem->CellText(0, 0), "10/03/2026");
}

TEST_F(ScreenDefinitionTest, MaintenanceMenuPlacesFilterEighthWithItsShortcut) {
    TfrmRenegociacao& screen = OpenScreen();
    vcl::TMenuItem* menu = screen.mnuManutencao;
    // IndexOf counts from zero, so 7 is the eighth place and the separator N1 follows directly at
    // 8. An item inserted above the filter shifts both numbers.
    EXPECT_EQ(menu->IndexOf(screen.mnuFiltro), 7);
    EXPECT_EQ(menu->IndexOf(screen.N1), 8);
    EXPECT_TRUE(screen.N1->IsLine());
    EXPECT_LT(menu->IndexOf(screen.mnuIncluir), 7);
    EXPECT_LT(menu->IndexOf(screen.mnuAlterar), 7);
    EXPECT_GT(menu->IndexOf(screen.mnuCancelar), 8);
    EXPECT_GT(menu->IndexOf(screen.mnuConfirmar), 8);
    EXPECT_EQ(screen.mnuFiltro->Caption(), "&Filtro");
    // A VCL shortcut is the key code plus modifier bits: 16384 for Ctrl plus 76 for L gives 16460.
    EXPECT_EQ(screen.mnuFiltro->ShortCut(), 16460);
    for (vcl::TMenuItem* item : {screen.mnuIncluir, screen.mnuAlterar, screen.mnuCancelar, screen.mnuConfirmar})
        EXPECT_FALSE(item->Enabled()) << item->Name().toStdString();
}

TEST_F(ScreenDefinitionTest, MessageTableInOrder) {
    TfrmRenegociacao& screen = OpenScreen();
    // An entry is a key, a bar and the text. The whole list is compared, so the order counts as
    // well as the wording.
    EXPECT_EQ(screen.msgPadrao->Items(),
              QStringList({"Emp_ni|Empresa deve ser informada.", "Emp_n_cad|Empresa não cadastrada.",
                           "Emp_N_Relac|Empresa não relacionada ao operador logado.",
                           "HistPd_nc|Não há histórico padrão cadastrado para integração contábil.",
                           "Conta_Baixa|Operação Bloqueada. Esta renegociação possui conta(s) baixada(s).",
                           "BOL_ASS|Operação Bloqueada. Esta renegociação possui conta(s) relacionada(s) a um "
                           "boleto real."}));
    // Looking up by key gives the text after the bar, without the key.
    EXPECT_EQ(screen.msgPadrao->Msg(QStringLiteral("Emp_N_Relac")), "Empresa não relacionada ao operador logado.");
}

TEST_F(ScreenDefinitionTest, CompanyQueryCarriesOneTextPerDialect) {
    TfrmRenegociacao& screen = OpenScreen();
    // The lines are joined and compared whole, so line breaks and leading spaces count too. With a
    // null parameter, NVL here and ISNULL below compare CDEMPRESA with itself, which keeps all
    // rows that have a code.
    EXPECT_EQ(screen.qryEmpresa->TextFor(sql::Dialect::Oracle).join('\n'),
              "SELECT CDEMPRESA, NMEMPRESA\nFROM EMPRESA\nWHERE CDEMPRESA = NVL(:P_CDEMPRESA, CDEMPRESA)\n"
              "ORDER BY CDEMPRESA");
    EXPECT_EQ(screen.qryEmpresa->TextFor(sql::Dialect::MSSQL).join('\n'),
              "SELECT CDEMPRESA, NMEMPRESA\n   FROM EMPRESA\nWHERE CDEMPRESA = ISNULL(:P_CDEMPRESA, CDEMPRESA)\n"
              "ORDER BY CDEMPRESA");
    EXPECT_EQ(screen.qryEmpresa->TextFor(sql::Dialect::InterBase).join('\n'),
              "SELECT CDEMPRESA, NMEMPRESA\nFROM EMPRESA,\n     PARAM(:P_CDEMPRESA)P1\n"
              "WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA)\nORDER BY CDEMPRESA");
    // The empty parameter lists every company (what the lookup relies on).
    screen.qryEmpresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString("");
    // Opened after the parameter is set, as the query runs with the value it has at that moment.
    // The first row is "01" because the text orders by CDEMPRESA.
    screen.qryEmpresa->Open();
    EXPECT_GE(screen.qryEmpresa->RecordCount(), 2u);
    EXPECT_EQ(screen.qryEmpresaCDEMPRESA->AsString(), "01");
}

TEST_F(ScreenDefinitionTest, FilterButtonAndCtrlLRunTheSameHandler) {
    TfrmRenegociacao& screen = OpenScreen();
    screen.medCdEmpresa->SetText(QStringLiteral("01"));
    screen.Habilita();
    screen.sbtFiltro->Click();
    // The count adds up over the test: one window after the button, two after the menu item.
    ASSERT_EQ(ui.ModalCount(), 1);
    ASSERT_NE(frmFiltroRenego, nullptr);
    EXPECT_EQ(stEmpresa, "01");
    // A different code before the second click shows that the handler reads the company again; a
    // value left from the first click would still be "01".
    screen.medCdEmpresa->SetText(QStringLiteral("02"));
    // Clicks the menu item rather than pressing the keys; the shortcut's value is checked in the
    // menu test.
    screen.mnuFiltro->Click();
    EXPECT_EQ(ui.ModalCount(), 2);
    EXPECT_EQ(stEmpresa, "02");
}

}  // namespace
}  // namespace moduletest
