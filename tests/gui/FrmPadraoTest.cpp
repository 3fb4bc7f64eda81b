/*
 * Drives a small list screen built on TfrmPadrao through its buttons, menu items and keys, then
 * checks the dataset and a log of the handlers that ran. Load fills the dataset, Rows reads it
 * back, and log shows in which order the derived handler and the dataset event ran. Where a
 * question is expected, the answer is queued before the click, because the handler takes it while
 * the click is still running. Each form is made by CreateForm within its test and destroyed there,
 * by delete or, in the closing test, by its own button.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>

#include "GuiSupport.h"
#include "frm/FrmPadrao.h"
#include "rtl/Exceptions.h"
#include "vcl/testing/ScriptedInteraction.h"

using namespace vcl;
using frm::TfrmPadrao;

namespace {

// A screen as the history screen builds one: its own list on dtsPadrao, a
// Filter item inserted in the Maintenance menu and Delete replaced by name.
class TfrmLista : public TfrmPadrao {
public:
    TfrmLista() : TfrmPadrao(nullptr, "frmLista") {
        SetCodTela("REC99999");
        cdsLista = new db::TClientDataSet(this, "cdsLista");
        // The field carries the same name, type and width as the column Load puts in its table.
        new db::TStringField(this, "cdsListaNOME", *cdsLista, "NOME", 20);
        dtsPadrao->SetDataSet(cdsLista);
        mnuFiltro = new TMenuItem(this, "mnuFiltro", "&Filtro");
        mnuFiltro->SetShortCut(16460);
        // Positions count from zero and include separators. The base menu fills 0 to 6, from
        // mnuIncluir to N3, so 7 puts the filter right behind N3, and the separator at 8 parts it
        // from mnuCancelar and mnuConfirmar.
        mnuManutencao->Insert(7, mnuFiltro);
        mnuManutencao->Insert(8, new TMenuItem(this, "N1", "-"));
        // Runs only when a row is really deleted, so its entry in log tells a confirmed deletion
        // from a declined one.
        cdsLista->AfterDelete = [this](db::TDataSet&) { log << "after delete"; };
    }
    // Creation leaves "create" in log, which is why the deletion tests clear it before they click.
    void FormCreate(QObject* sender) override {
        TfrmPadrao::FormCreate(sender);
        log << "create";
    }
    // "done" is logged only if the base handler returns normally. A declined question returns
    // normally; an abort leaves through this method and skips it.
    void sbtExcluirClick(QObject* sender) override {
        log << "check";
        TfrmPadrao::sbtExcluirClick(sender);
        log << "done";
    }
    // Hands over a complete table instead of inserting rows, so loading is not counted as a change
    // and the first row is current afterwards.
    void Load(std::initializer_list<const char*> names) {
        db::RowTable table({{"NOME", db::FieldType::String, 20}});
        for (const char* n : names)
            table.SetText(table.AppendRow(), 0, n);
        cdsLista->AssignTable(std::move(table));
    }
    // Reads by row index and leaves the current row alone, so a test can look at the contents
    // between two steps that depend on the position.
    QStringList Rows() const {
        QStringList rows;
        for (std::size_t r = 0; r < cdsLista->RecordCount(); ++r)
            rows << QString::fromStdString(cdsLista->Fields()[0]->AsStringAt(r));
        return rows;
    }
    db::TClientDataSet* cdsLista;
    TMenuItem* mnuFiltro;
    QStringList log;
};

TEST(FrmPadrao, ComponentTreeKeepsItsNamesAndNesting) {
    auto* form = CreateForm<TfrmLista>(nullptr);
    // A name that is not found gives false instead of a crash, and isAncestorOf accepts any depth,
    // so widgets in between do not matter.
    auto has = [form](const char* parent, const char* child) {
        QWidget* p = form->findChild<QWidget*>(parent);
        QWidget* c = form->findChild<QWidget*>(child);
        return p && c && p->isAncestorOf(c);
    };
    for (const char* button : {"sbtExcluir", "sbtProcurar", "sbtVerificar", "sbtImprimir", "sbtAjuda", "sbtFechar"})
        EXPECT_TRUE(has("panMenu", button)) << button;
    EXPECT_TRUE(has("panMenu", "lblCodTela"));
    EXPECT_TRUE(has("pgcPadrao", "tshFolhaDados"));
    EXPECT_TRUE(has("tshFolhaDados", "panDbgPadrao"));
    EXPECT_TRUE(has("panDbgPadrao", "scbFolhaDados"));
    EXPECT_TRUE(has("scbFolhaDados", "dbgPadrao"));
    EXPECT_TRUE(has("tshFormulario", "panFormulario"));
    EXPECT_TRUE(has("panFormulario", "scbFormulario"));
    EXPECT_TRUE(has("panNavigator", "dbtNome"));
    EXPECT_TRUE(has("panNavigator", "dbnPadrao"));
    // These three are checked only for being there with the right type and name, not for their
    // nesting.
    EXPECT_NE(form->findChild<TMessages*>("msgPadrao"), nullptr);
    EXPECT_NE(form->findChild<db::TDataSource*>("dtsPadrao"), nullptr);
    EXPECT_NE(form->findChild<TMainMenu*>("mnuMenu"), nullptr);
    EXPECT_EQ(form->findChild<TDBGrid*>("dbgPadrao")->DataSource(), form->dtsPadrao);

    EXPECT_EQ(form->lblCodTela->Caption(), "REC99999");
    EXPECT_EQ(form->tshFolhaDados->Caption(), "Lista");
    EXPECT_EQ(form->tshFormulario->Caption(), "Detalhe");
    EXPECT_EQ(form->mnuManutencao->Caption(), "&Manutenção");
    EXPECT_EQ(form->sbtVerificar->Hint(), "Atualizar (F5)");
    EXPECT_EQ(form->sbtFechar->Hint(), "Fechar");
    EXPECT_FALSE(form->sbtImprimir->Enabled());
    EXPECT_EQ(form->pgcPadrao->ActivePage(), form->tshFolhaDados);
    // Exactly one entry: CreateForm ran the overridden FormCreate, and ran it once.
    EXPECT_EQ(form->log, QStringList{"create"});
    delete form;
}

TEST(FrmPadrao, MaintenanceMenuTakesItemsAtAPosition) {
    auto* form = CreateForm<TfrmLista>(nullptr);
    QStringList names;
    for (int i = 0; i < form->mnuManutencao->Count(); ++i)
        names << form->mnuManutencao->Items(i)->Name();
    EXPECT_EQ(names, (QStringList{"mnuIncluir", "mnuAlterar", "mnuExcluir", "N2", "mnuProcurar", "mnuVerificar",
                                  "N3", "mnuFiltro", "N1", "mnuCancelar", "mnuConfirmar"}));
    // The Qt menu must have the same order as Items, separators included, or index 7 would mean
    // two different entries.
    EXPECT_EQ(form->mnuManutencao->SubMenu()->actions().at(7), form->mnuFiltro->Action());
    for (TMenuItem* item : {form->mnuIncluir, form->mnuAlterar, form->mnuCancelar, form->mnuConfirmar})
        EXPECT_FALSE(item->Enabled()) << item->Name().toStdString();
    delete form;
}

TEST(FrmPadrao, DeleteAsksFirstAndDeletesNothingWhenDeclined) {
    ScriptedInteraction ui;
    auto* form = CreateForm<TfrmLista>(nullptr);
    form->Load({"Ana", "Bruno", "Carla"});
    // Moves from "Ana" to "Bruno", so that deleting the first or the last row by mistake would
    // show.
    form->cdsLista->Next();
    form->log.clear();

    // The handler still runs to its end after a "no": "check" and "done" are logged without "after
    // delete" between them.
    ui.QueueConfirm(false);
    form->sbtExcluir->click();
    EXPECT_EQ(ui.Confirmations(), QStringList{"Confirma a exclusão do registro?"});
    EXPECT_EQ(form->Rows(), (QStringList{"Ana", "Bruno", "Carla"}));
    EXPECT_EQ(form->log, (QStringList{"check", "done"}));

    ui.QueueConfirm(true);
    form->log.clear();
    form->mnuExcluir->Action()->trigger();  // the menu item runs the same replaced handler
    EXPECT_EQ(form->Rows(), (QStringList{"Ana", "Carla"}));
    EXPECT_EQ(form->log, (QStringList{"check", "after delete", "done"}));
    // One change for one deletion; the three loaded rows add nothing to the count.
    EXPECT_EQ(form->cdsLista->ChangeCount(), 1);
    EXPECT_TRUE(ui.Errors().isEmpty());
    delete form;
}

// Nothing is loaded and no answer is queued, so the handler has to stop before it reaches the
// question.
TEST(FrmPadrao, DeleteOnAnEmptyListSaysSoAndStops) {
    ScriptedInteraction ui;
    auto* form = CreateForm<TfrmLista>(nullptr);
    form->log.clear();
    form->sbtExcluir->click();
    EXPECT_EQ(ui.Texts(MessageKind::Information), QStringList{"Não há registro para excluir."});
    EXPECT_EQ(form->log, QStringList{"check"});  // the abort ended the derived handler too
    EXPECT_TRUE(ui.Confirmations().isEmpty());
    delete form;
}

TEST(FrmPadrao, FindMovesToTheNextRowHoldingTheTextOrSaysItIsNotThere) {
    ScriptedInteraction ui;
    auto* form = CreateForm<TfrmLista>(nullptr);
    form->Load({"Ana Souza", "Bruno", "Carla Souza"});
    // Row 1 is current and holds "Souza" too, so landing on row 3 shows that the search starts
    // behind the current row. It also shows that case is ignored.
    ui.QueueText(QString("souza"));
    form->sbtProcurar->click();
    EXPECT_EQ(form->cdsLista->RecNo(), 3u);  // the next match after the current row
    ui.QueueText(QString("souza"));
    form->mnuProcurar->Action()->trigger();
    EXPECT_EQ(form->cdsLista->RecNo(), 1u);  // round again from the top

    // A miss leaves the current row where it was, and the message quotes the text as typed.
    ui.QueueText(QString("Zeca"));
    form->sbtProcurar->click();
    EXPECT_EQ(form->cdsLista->RecNo(), 1u);
    EXPECT_EQ(ui.Texts(MessageKind::Information), QStringList{"\"Zeca\" não foi encontrado."});
    delete form;
}

TEST(FrmPadrao, F3FindsTheLastTextAgainWithoutAskingAndAsksWhenThereIsNone) {
    ScriptedInteraction ui;
    auto* form = CreateForm<TfrmLista>(nullptr);
    form->Load({"Ana Souza", "Bruno", "Carla Souza", "Davi"});
    // Qt gives keyboard focus and shortcuts only to an active window, so the key presses below
    // mean nothing unless this succeeds.
    ASSERT_TRUE(guitest::Activate(form));
    form->dbgPadrao->setFocus();

    // One answer serves three presses: the first takes it, and the next two must reuse the
    // remembered text.
    ui.QueueText(QString("souza"));
    QTest::keyClick(form->dbgPadrao, Qt::Key_F3);  // nothing searched yet: asks
    EXPECT_EQ(form->cdsLista->RecNo(), 3u);
    QTest::keyClick(form->dbgPadrao, Qt::Key_F3);
    EXPECT_EQ(form->cdsLista->RecNo(), 1u);  // round again from the top
    QTest::keyClick(form->dbgPadrao, Qt::Key_F3);
    EXPECT_EQ(form->cdsLista->RecNo(), 3u);
    EXPECT_EQ(ui.Titles(), QStringList{"Procurar"}) << "asked once";

    // Off with Find: F3 does nothing.
    form->mnuProcurar->SetEnabled(false);
    // From row 3 a repeated search would go round to row 1, so staying on 3 proves that none ran.
    QTest::keyClick(form->dbgPadrao, Qt::Key_F3);
    EXPECT_EQ(form->cdsLista->RecNo(), 3u);
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    delete form;
}

TEST(FrmPadrao, CloseDisposesOfTheWindow) {
    // QPointer turns null when the object dies. Closing only schedules the deletion, so the check
    // has to wait until FlushDeletes has run it.
    QPointer<TfrmLista> form = CreateForm<TfrmLista>(nullptr);
    form->Show();
    form->sbtFechar->click();
    guitest::FlushDeletes();
    EXPECT_TRUE(form.isNull());
}

TEST(FrmPadrao, BaseStateChangeFollowsTheListUnlessReplaced) {
    auto* form = CreateForm<TfrmLista>(nullptr);
    form->Load({"Ana"});
    EXPECT_TRUE(form->sbtExcluir->Enabled());
    // Nobody touches the buttons here: closing the dataset changes the state of dtsPadrao, and its
    // handler turns them off.
    form->cdsLista->Close();
    EXPECT_FALSE(form->sbtExcluir->Enabled());
    EXPECT_FALSE(form->mnuProcurar->Enabled());
    delete form;

    // With the handler emptied nothing turns Delete on again, so the value set by hand survives
    // the loading that would enable it in TfrmLista.
    struct TfrmQuieto : TfrmLista {
        void dtsPadraoStateChange(QObject*) override {}
    };
    auto* quiet = CreateForm<TfrmQuieto>(nullptr);
    quiet->sbtExcluir->SetEnabled(false);
    quiet->Load({"Ana"});
    EXPECT_FALSE(quiet->sbtExcluir->Enabled());
    delete quiet;
}

TEST(FrmPadrao, GridKeyHandlerKeepsRowsFromBeingDeletedByKeyboard) {
    auto* form = CreateForm<TfrmLista>(nullptr);
    // The key goes in by reference, and zero on return means it was swallowed. Ctrl+Delete comes
    // back as 0, while the down arrow comes back unchanged and still moves through the rows.
    int key = VK_DELETE;
    form->dbgPadraoKeyDown(form->dbgPadrao, key, ssCtrl);
    EXPECT_EQ(key, 0);
    key = VK_DOWN;
    form->dbgPadraoKeyDown(form->dbgPadrao, key, {});
    EXPECT_EQ(key, VK_DOWN);
    delete form;
}

}  // namespace
