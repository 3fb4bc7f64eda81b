/*
 * Drives the real message boxes, pickers, prompts, busy indicator and modal loop behind Desktop().
 * Most calls under test block in a nested event loop, so a test first queues its reaction with
 * WhenModalIsUp and only then makes the call. The queued lambda finds buttons by caption and other
 * controls by object name, acts on them, and so lets the blocked call return the value the test
 * checks. Clients supplies the three rows that both picking tests search and select from.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include "GuiSupport.h"
#include "db/DataSet.h"
#include "vcl/DesktopInteraction.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

// The real windows, driven the way a person would: each test acts on the
// window once it is up (a zero timer runs inside its nested loop).
namespace {

// Call this before the blocking call, since nothing after that call runs until the window closes.
// act is copied into the timer, but what it captures by reference must outlive the modal call. A
// failed ASSERT leaves only the lambda it stands in: the test is marked as failed and carries on.
void WhenModalIsUp(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

// Compares the whole caption, mnemonic included: "&Sim" finds the button, "Sim" would not. Gives
// null when no caption matches.
QAbstractButton* ButtonText(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// cds is declared before the fields because their initialisers already use it. Expected results
// elsewhere are zero-based positions in this list: 0 Padaria Central, 1 Mercado Sul, 2 Padaria
// Norte.
struct Clients {
    db::TClientDataSet cds{nullptr, "cdsCliente"};
    db::TStringField* code = new db::TStringField(&cds, "cdsClienteCDCLIENTE", cds, "CDCLIENTE", 5);
    db::TStringField* name = new db::TStringField(&cds, "cdsClienteNMRAZSOCCLIE", cds, "NMRAZSOCCLIE", 40);
    db::TDataSource dts{nullptr, "dtsCliente"};
    Clients() {
        name->SetDisplayLabel("Razão Social");
        dts.SetDataSet(&cds);
        db::RowTable table({{"CDCLIENTE", db::FieldType::String, 5}, {"NMRAZSOCCLIE", db::FieldType::String, 40}});
        for (auto [c, n] : {std::pair{"001", "Padaria Central"}, {"002", "Mercado Sul"}, {"003", "Padaria Norte"}}) {
            const auto r = table.AppendRow();
            // Columns 0 and 1 follow the order of the RowTable definition above, so the two must
            // change together.
            table.SetText(r, 0, c);
            table.SetText(r, 1, n);
        }
        cds.AssignTable(std::move(table));
    }
};

TEST(DesktopInteraction, MessagesAndQuestionsSpeakPortuguese) {
    QString title;
    WhenModalIsUp([&](QWidget* box) {
        // Copied out while the box is up, because ShowMessage returns nothing the test could check
        // afterwards.
        title = box->windowTitle();
        ASSERT_NE(ButtonText(box, "OK"), nullptr);
        ButtonText(box, "OK")->click();
    });
    Desktop().ShowMessage(MessageKind::Error, "Empresa não cadastrada.");
    EXPECT_EQ(title, "Erro");

    WhenModalIsUp([](QWidget* box) {
        EXPECT_NE(ButtonText(box, "&Não"), nullptr);
        ButtonText(box, "&Sim")->click();
    });
    EXPECT_TRUE(Desktop().Confirm("Confirma a exclusão do registro?"));

    WhenModalIsUp([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_FALSE(Desktop().Confirm("Confirma?"));  // Enter alone answers no
}

TEST(DesktopInteraction, LookupSearchesAndReturnsTheRowOfTheSet) {
    Clients clients;
    WhenModalIsUp([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Cliente");
        auto* search = dialog->findChild<QLineEdit*>("edtProcura");
        ASSERT_NE(search, nullptr);
        // Typed in lower case while the row reads "Padaria Norte", so the single remaining row
        // also shows that the search ignores case.
        QTest::keyClicks(search, "norte");
        auto* view = dialog->findChild<QTableView*>("dbgPesquisa");
        EXPECT_EQ(view->model()->rowCount(), 1);
        ButtonText(dialog, "Selecionar")->click();
    });
    // The chosen row is the first and only one in the filtered view, yet the answer is 2, its
    // position in the data set. An answer of 0 would mean the dialog returned the view's position
    // instead.
    EXPECT_EQ(Desktop().PickRow({"Cliente", &clients.dts}), std::optional<std::size_t>(2));

    WhenModalIsUp([](QWidget* dialog) { ButtonText(dialog, "Cancelar")->click(); });
    EXPECT_EQ(Desktop().PickRow({"Cliente", &clients.dts}), std::nullopt);
}

TEST(DesktopInteraction, ListPickingKeepsTicksAcrossSearches) {
    Clients clients;
    WhenModalIsUp([](QWidget* dialog) {
        auto* search = dialog->findChild<QLineEdit*>("edtProcura");
        auto* view = dialog->findChild<QTableView*>("dbgPesquisa");
        QTest::keyClicks(search, "padaria");
        ASSERT_EQ(view->model()->rowCount(), 2);
        ButtonText(dialog, "Marcar todos")->click();
        search->clear();
        ASSERT_EQ(view->model()->rowCount(), 3);
        // Untick the first row (preselected ones start ticked).
        view->model()->setData(view->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        ButtonText(dialog, "Confirmar")->click();
    });
    const auto picked = Desktop().PickRows({"Cliente", &clients.dts, {1}});
    EXPECT_EQ(picked, (std::optional<std::vector<std::size_t>>{{1, 2}}));
}

TEST(DesktopInteraction, AskTextReturnsTheTextOrNothing) {
    WhenModalIsUp([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        // The third argument of AskText is offered as the starting text.
        EXPECT_EQ(input->textValue(), "anterior");
        input->setTextValue("Clientes do sul");
        input->accept();
    });
    EXPECT_EQ(Desktop().AskText("Salvar opções", "Nome:", "anterior"), std::optional<QString>("Clientes do sul"));
    // A rejected prompt has to come back as nullopt, which callers can tell apart from a text that
    // was confirmed.
    WhenModalIsUp([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(Desktop().AskText("Salvar opções", "Nome:", ""), std::nullopt);
}

TEST(DesktopInteraction, BusyIndicatorShowsOverTheMainWindowWhileOn) {
    TMdiMainForm main;
    main.resize(800, 600);
    main.show();
    // The indicator takes the registered main form as its parent, so this must come before the
    // first BusyChanged.
    Application().SetMainForm(&main);
    Desktop().BusyChanged(true);
    QWidget* busy = Desktop().BusyIndicator();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->parentWidget(), &main);
    Desktop().BusyChanged(true);  // nested: stays up until the last off
    Desktop().BusyChanged(false);
    // The depth so far went 1, 2, 1, so one request is still open and the indicator must exist.
    // The next off brings it to 0 and removes it.
    EXPECT_NE(Desktop().BusyIndicator(), nullptr);
    Desktop().BusyChanged(false);
    EXPECT_EQ(Desktop().BusyIndicator(), nullptr);
    Desktop().BusyChanged(false);  // an extra off is harmless
    // main is a local, so Application() must let go of it before it is destroyed.
    Application().SetMainForm(nullptr);
}

TEST(DesktopInteraction, ModalDialogFromAFocusExitHandlerLeavesNoStrayEvents) {
    TForm screen(nullptr, "frmTela");
    auto* panel = new TPanel(&screen, "panEmpresa");
    auto* code = new TEdit(panel, "medCdEmpresa");
    auto* grid = new TEdit(&screen, "edtFora");
    panel->SetBounds(0, 0, 200, 40);
    code->SetBounds(5, 5, 60, 22);
    grid->SetBounds(0, 60, 80, 22);
    ASSERT_TRUE(guitest::Activate(&screen));
    code->setFocus();

    TForm dialog(nullptr, "frmFiltro");
    auto* date = new TEdit(&dialog, "depPeriodoIni");
    date->SetBounds(5, 5, 80, 22);
    QStringList log;
    // The handlers are set after medCdEmpresa took the focus, so that first entry into the panel
    // is not logged.
    panel->OnEnter = [&](QObject*) { log << "enter"; };
    panel->OnExit = [&](QObject*) {
        log << "exit";
        // Queued inside the handler because RunModal blocks right here, in the middle of the focus
        // change.
        WhenModalIsUp([&](QWidget*) { dialog.SetModalResult(mrOk); });
        log << (Desktop().RunModal(dialog) == mrOk ? "dialog ok" : "dialog not ok");
        guitest::Activate(&screen);
    };
    grid->setFocus();
    // Lets queued focus events run before the log is read. A late "enter" or a second "exit"
    // caused by the dialog would then show up in the list.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (QStringList{"exit", "dialog ok"}));
}

}  // namespace
