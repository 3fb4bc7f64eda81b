/*
 * Tests the filter dialog and the named option sets that can be saved, loaded, replaced and
 * deleted from its menu. FiltroFixture points the settings at a temporary folder, names the
 * operator "ana" and creates the form. A test fills Opcoes, queues the answers the dialog will ask
 * for, triggers the menu action, and then looks at the form or reads the stored sets through its
 * own OptionStore. Answers must be queued before the action, because the prompts are answered
 * while it runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include "GuiSupport.h"
#include "frm/FrmFiltroPadrao.h"
#include "frm/OptionStore.h"
#include "vcl/testing/ScriptedInteraction.h"

using namespace vcl;
using frm::TfrmFiltroPadrao;

namespace {

class TfrmFiltro : public TfrmFiltroPadrao {
public:
    TfrmFiltro() : TfrmFiltroPadrao(nullptr, "frmFiltro") {
        SetCodTela("REC99001");
        SetCaption("Filtro de teste");
    }
    void FormActivate(QObject*) override { ++activations; }
    // Copies the loaded value only if the base handler returns. When there is nothing to load the
    // base raises, so working keeps its starting "antes", which is how tests tell that this step
    // was skipped.
    void btfLoadOpcClick(QObject* sender) override {
        TfrmFiltroPadrao::btfLoadOpcClick(sender);
        working = QString::fromStdString(Opcoes.Value("stCliente"));
    }
    int activations = 0;
    QString working = "antes";
};

// Each test gets its own settings folder and operator.
struct FiltroFixture : ::testing::Test {
    QTemporaryDir folder;
    TfrmFiltro* form = nullptr;
    ScriptedInteraction ui;
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The folder and the operator are set before the form is created, so no step of the form
        // runs with the settings of the machine.
        qputenv("REC_OPTIONS_DIR", folder.path().toUtf8());
        frm::SetOperatorSource([] { return QString("ana"); });
        form = CreateForm<TfrmFiltro>(nullptr);
    }
    void TearDown() override {
        // The form goes first, while the operator and folder it was created under are still in
        // force.
        delete form;
        frm::SetOperatorSource(nullptr);
        qunsetenv("REC_OPTIONS_DIR");
    }
    // Saves the current Opcoes under the given name through the menu. If that name is already
    // stored, a confirmation must have been queued as well.
    void Save(const QString& name) {
        ui.QueueText(name);
        form->mnuSalvarOpcoes->Action()->trigger();
    }
};

TEST_F(FiltroFixture, ModalConfirmAndCancelHideTheDialogAndKeepIt) {
    ui.QueueModal([](TForm& f) { f.findChild<TSpeedButton*>("sbtConfirma")->click(); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    // Escape is sent to the button rather than to the form, so the key has to cancel the dialog
    // even from a focused control.
    ui.QueueModal([](TForm& f) { QTest::keyClick(f.findChild<TSpeedButton*>("sbtConfirma"), Qt::Key_Escape); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    ui.QueueModal([](TForm& f) { f.close(); });  // the window's close button
    EXPECT_EQ(form->ShowModal(), mrCancel);
    guitest::FlushDeletes();
    EXPECT_TRUE(form->isHidden());
    // One form served all three runs, so three activations show that neither confirming nor
    // closing disposed of it.
    EXPECT_EQ(form->activations, 3);
    EXPECT_EQ(ui.Titles(), (QStringList{"Filtro de teste", "Filtro de teste", "Filtro de teste"}));
}

TEST_F(FiltroFixture, SavedOptionsLoadBackByName) {
    form->Opcoes.SetValue("stCliente", "'001','002'");
    form->Opcoes.SetValue("stPeriodo", "mes");
    Save("Clientes do sul");
    // Emptied so that the values checked below can only have come from the stored set.
    form->Opcoes.Clear();

    ui.QueuePickRow(0);
    form->mnuCarregarOpcoes->Action()->trigger();
    EXPECT_EQ(form->Opcoes.Value("stCliente"), "'001','002'");
    EXPECT_EQ(form->Opcoes.Value("stPeriodo"), "mes");
    EXPECT_EQ(form->working, "'001','002'");
    ASSERT_EQ(ui.PickRequests().size(), 1u);
    EXPECT_EQ(ui.PickRequests()[0].source, form->dtsCarregaOpcoes);
    EXPECT_EQ(form->cdsCarregaOpcoes->RecordCount(), 1u);
    EXPECT_TRUE(ui.Errors().isEmpty());
}

TEST_F(FiltroFixture, LoadWithNothingSavedOrCancelledLeavesEverythingAsItWas) {
    form->Opcoes.SetValue("stCliente", "x");
    // No row is queued for this load: with nothing saved, the handler shows its message and stops
    // before asking for a choice.
    form->mnuCarregarOpcoes->Action()->trigger();
    EXPECT_EQ(ui.Texts(MessageKind::Information), QStringList{"Não há opções salvas para esta tela."});
    EXPECT_EQ(form->working, "antes");  // the base raised: the derived step did not run

    Save("um");
    ui.QueuePickRow(std::nullopt);
    form->mnuCarregarOpcoes->Action()->trigger();
    EXPECT_EQ(form->working, "antes");
    EXPECT_EQ(form->Opcoes.Value("stCliente"), "x");
    EXPECT_TRUE(ui.Errors().isEmpty());
}

TEST_F(FiltroFixture, ReplacingASavedSetAsksFirst) {
    form->Opcoes.SetValue("stCliente", "primeiro");
    Save("Lista");
    form->Opcoes.SetValue("stCliente", "segundo");
    // Answers the question about replacing; Save then queues the name. Declining must leave
    // "primeiro" stored.
    ui.QueueConfirm(false);
    Save("Lista");
    frm::OptionStore store("REC99001", "ana");
    // Loads the set again at each call, so the two checks compare what is stored at that moment,
    // not the form's own Opcoes.
    auto stored = [&store] {
        rtl::TStringList list;
        list.SetText(store.Load("Lista").value_or("").toStdString());
        return list.Value("stCliente");
    };
    EXPECT_EQ(stored(), "primeiro");
    ui.QueueConfirm(true);
    Save("Lista");
    EXPECT_EQ(stored(), "segundo");
    EXPECT_EQ(store.Names(), QStringList{"Lista"});
}

TEST_F(FiltroFixture, SetsAreKeptPerOperatorAndScreenAndNamesCannotLeaveTheFolder) {
    form->Opcoes.SetValue("stCliente", "da ana");
    // The name looks like a path but is treated as plain data: it is listed back unchanged and
    // creates no file of its own.
    Save("../../fora/x");
    frm::OptionStore ana("REC99001", "ana");
    EXPECT_EQ(ana.Names(), QStringList{"../../fora/x"});
    EXPECT_TRUE(frm::OptionStore("REC99001", "bruno").Names().isEmpty());
    // The operator is the same, so the file is too, yet the sets of another screen must not
    // appear.
    EXPECT_TRUE(frm::OptionStore("REC99002", "ana").Names().isEmpty());
    // One settings file for the operator, inside the folder, nothing else.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"opcoes_ana.ini"});
    // The operator's name becomes part of the file name, so it must stay behind the "opcoes_"
    // prefix and add no parent-folder step.
    EXPECT_TRUE(frm::OptionStore("REC99001", "../evil").FilePath().startsWith(folder.path() + "/opcoes_"));
    EXPECT_FALSE(frm::OptionStore("REC99001", "../evil").FilePath().contains("/../"));
}

TEST_F(FiltroFixture, DeletingASavedSetRemovesOnlyThatOne) {
    Save("a");
    Save("b");
    // Row 0 is "a". Both sets were saved without any options filled in, and still count as saved
    // sets.
    ui.QueuePickRow(0);
    ui.QueueConfirm(true);
    form->mnuExcluirOpcoes->Action()->trigger();
    EXPECT_EQ(frm::OptionStore("REC99001", "ana").Names(), QStringList{"b"});
}

}  // namespace
