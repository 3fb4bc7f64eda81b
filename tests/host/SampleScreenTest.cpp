// End to end: log in at a real server on a seeded database, then open the
// sample maintenance screen through the module loader, as the host does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <cstdlib>

#include "GuiApp.h"
#include "SharedServer.h"
#include "TestLog.h"
#include "frm/FrmPadrao.h"
#include "host/HostShell.h"
#include "host/LoginService.h"
#include "sql/DBGeral.h"
#include "vcl/testing/ScriptedInteraction.h"

using ::testing::ElementsAre;

namespace {

// Every test logs in afresh and builds its own shell, while the server and database come from
// hosttest::SharedServer. The entries log and the IniProc failure switch are reached through free
// functions and so outlive a test, which is why SetUp resets both.
class SampleScreenTest : public ::testing::Test {
protected:
    // A failed ASSERT in here returns early; gtest then skips the test body but still runs
    // TearDown, so shell may be null there. GuiApp() precedes the shell because Qt allows no
    // widget without an application object.
    void SetUp() override {
        hosttest::GuiApp();
        hosttest::Clear();
        hosttest::SetIniProcFailure(hosttest::Failure::None);
        auto* shared = hosttest::SharedServer::Get();
        ASSERT_NE(shared, nullptr);

        host::LoginDetails login;
        login.serverHost = QStringLiteral("127.0.0.1");
        login.serverPort = shared->server->Port();
        login.operatorCode = shared->database.fullAccessOperator;
        login.password = shared->database.password;
        login.database.path = shared->database.path;
        const auto session = host::LogIn(login);

        // The catalog has one line: the code given to OpenScreen, then the module file and the
        // title. The tests reuse the file name as the key for Loader().Find, and the title begins
        // the screen's caption. REC_HOST_FIXTURE_DIR must be set, as getenv otherwise returns
        // null.
        shell = std::make_unique<host::HostShell>(
            host::ModuleCatalog::FromText("[screens]\nTST00001=TST00001.so|Tela de Teste\n",
                                          std::getenv("REC_HOST_FIXTURE_DIR")),
            session, QStringLiteral("127.0.0.1:%1").arg(login.serverPort));
        shell->MainWindow().show();
    }
    // Resetting the switch here as well keeps a test that ends early from passing its failure on
    // to the next one.
    void TearDown() override {
        shell.reset();
        hosttest::SetIniProcFailure(hosttest::Failure::None);
    }

    // Searches the main window by object name on every call, so null means that no such screen
    // exists at that moment. The shell must exist.
    frm::TfrmPadrao* Screen() const {
        return shell->MainWindow().findChild<frm::TfrmPadrao*>(QStringLiteral("frmTeste"));
    }
    int SubWindows() const { return static_cast<int>(shell->MainWindow().MdiArea()->subWindowList().size()); }

    // Declared before shell, so it is built first and destroyed after it.
    vcl::ScriptedInteraction ui;
    std::unique_ptr<host::HostShell> shell;
};

TEST_F(SampleScreenTest, OpensTheScreenInsideTheMainWindowWithDataFromTheSharedConnection) {
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001"))) << ui.Errors().join('\n').toStdString();
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("TST00001:Dados:startup", "TST00001:Tela:startup", "TST00001:IniProc"));

    auto* screen = Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Caption(), "Tela de Teste - Empresas");
    EXPECT_EQ(screen->CodTela(), "TST00001");
    EXPECT_EQ(SubWindows(), 1);
    // The frame is sized around the screen, not shrunk to a title bar.
    EXPECT_GE(screen->width(), 400);
    EXPECT_GE(screen->height(), 300);
    // The expected count comes from a query of its own, so the test does not depend on how many
    // rows are seeded. Requiring more than zero keeps an empty table from passing as 0 == 0.
    const auto companies = sql::dtmDBGeral.Current().Select("SELECT CDEMPRESA FROM EMPRESA", {});
    ASSERT_GT(companies.RowCount(), 0u);
    EXPECT_EQ(screen->dtsPadrao->DataSet()->RecordCount(), companies.RowCount());
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
}

// A window whose code is in the module goes before the module does; one that
// will not close stops the unload with a message.
TEST_F(SampleScreenTest, UnloadingTheModuleClosesItsOpenScreenOrRefusesWhileItStaysOpen) {
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    // QPointer turns null when the screen is destroyed, so the later checks never touch a deleted
    // object.
    QPointer<frm::TfrmPadrao> screen = Screen();
    ASSERT_NE(screen, nullptr);

    // Ignoring the close event and returning true stops it before the screen sees it, so the close
    // counts as refused. Every other event passes through.
    struct KeepOpen : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::Close) return false;
            e->ignore();
            return true;
        }
    } keepOpen;
    screen->installEventFilter(&keepOpen);
    auto* unload = shell->MainWindow().findChild<QMenu*>(QStringLiteral("mnuDescarregarModulo"));
    ASSERT_NE(unload, nullptr);
    // Stands in for the user opening the menu; the test expects the module's entry to be there
    // afterwards.
    emit unload->aboutToShow();
    ASSERT_EQ(unload->actions().size(), 1);
    // With a screen open it asks first; "no" keeps everything as it was.
    ui.QueueConfirm(false);
    unload->actions().front()->trigger();
    EXPECT_EQ(ui.Confirmations(),
              QStringList{"Descarregar o módulo fecha as telas abertas dele (Tela de Teste - Empresas). "
                          "Deseja continuar?"});
    EXPECT_EQ(shell->Loader().Find("TST00001.so")->State(), host::ModuleState::Running);
    // The user now agrees, but the filter still refuses the close, so the module must stay Running
    // with its screen alive.
    ui.QueueConfirm(true);
    unload->actions().front()->trigger();
    ASSERT_EQ(ui.Errors().size(), 1);
    EXPECT_EQ(ui.Errors().front(), "Feche a janela \"Tela de Teste - Empresas\" antes de descarregar o módulo dela.");
    ASSERT_NE(shell->Loader().Find("TST00001.so"), nullptr);
    EXPECT_EQ(shell->Loader().Find("TST00001.so")->State(), host::ModuleState::Running);
    ASSERT_FALSE(screen.isNull());

    // From here the screen can close. The log is cleared so that it holds the unload steps alone.
    screen->removeEventFilter(&keepOpen);
    hosttest::Clear();
    emit unload->aboutToShow();
    ui.QueueConfirm(true);
    unload->actions().front()->trigger();
    EXPECT_TRUE(screen.isNull()) << "the screen outlived its module";
    EXPECT_EQ(SubWindows(), 0);
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("TST00001:destroyed", "TST00001:Tela:shutdown", "TST00001:Dados:shutdown"));
    // The unloaded module remains in the loader's list, marked Deleted.
    EXPECT_EQ(shell->Loader().Modules().front()->State(), host::ModuleState::Deleted);

    // Opened again, it is a fresh module with a fresh screen.
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    EXPECT_NE(Screen(), nullptr);
}

TEST_F(SampleScreenTest, OpeningAgainBringsTheSameScreenBackToNormalSize) {
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    auto* first = Screen();
    ASSERT_NE(first, nullptr);
    first->SetWindowState(vcl::wsMaximized);

    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    EXPECT_EQ(Screen(), first);
    EXPECT_EQ(SubWindows(), 1);
    EXPECT_EQ(first->WindowState(), vcl::wsNormal);
    // With IniProc as the last entry, nothing was destroyed or shut down after it.
    EXPECT_EQ(hosttest::Entries().back(), "TST00001:IniProc");
}

TEST_F(SampleScreenTest, AFailureInIniProcIsShownAndOpensNothing) {
    hosttest::SetIniProcFailure(hosttest::Failure::DatabaseError);
    EXPECT_FALSE(shell->OpenScreen(QStringLiteral("TST00001")));
    EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral("Banco de teste indisponível")});
    EXPECT_EQ(Screen(), nullptr);

    // The same shell is used again, so a failed open must leave nothing behind that blocks the
    // next one.
    hosttest::SetIniProcFailure(hosttest::Failure::None);
    EXPECT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    EXPECT_NE(Screen(), nullptr);
}

TEST_F(SampleScreenTest, AtExitWindowsGoFirstThenUnitsShutDownInReverse) {
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    // Drops the startup entries, leaving only the exit order to compare. Shutdown() is called
    // directly, and TearDown then destroys a shell that is already shut down.
    hosttest::Clear();
    EXPECT_TRUE(shell->Shutdown().empty());
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("TST00001:destroyed", "TST00001:Tela:shutdown", "TST00001:Dados:shutdown"));
}

}  // namespace
