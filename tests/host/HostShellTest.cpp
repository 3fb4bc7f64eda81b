/*
 * Runs the host's main window with small test modules and checks its menus, messages, shutdown and
 * status bar. The modules write their start, IniProc and stop into a common log, which the tests
 * compare in order. Messages and answers go through ui, and SetIniProcFailure makes a screen fail
 * on demand. Log and failure mode outlive a single test, so SetUp resets both before it builds the
 * shell.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTcpServer>
#include <cstdlib>

#include "GuiApp.h"
#include "SharedServer.h"
#include "TestLog.h"
#include "host/HostShell.h"
#include "host/SessionRenewer.h"
#include "net/NetConnection.h"
#include "net/ServerChoice.h"
#include "net/Session.h"
#include "vcl/Application.h"
#include "vcl/testing/ScriptedInteraction.h"

using ::testing::ElementsAre;
using hosttest::Failure;

namespace {

// Separators have no text worth comparing and are skipped. The texts keep their "&" marks, and a
// submenu counts as one entry under its title.
QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const auto* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

class HostShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the shell, because Qt widgets cannot be created without an application
        // object.
        hosttest::GuiApp();
        hosttest::Clear();
        hosttest::SetIniProcFailure(Failure::None);
        session.operatorCode = "0001";
        session.operatorName = "Maria Teste";
        // The three screens differ in how they load: TST00001 opens, TST00002 needs a module that
        // is not available, and TST00003 pulls in _tstextra from the modules section.
        shell = std::make_unique<host::HostShell>(
            host::ModuleCatalog::FromText("[screens]\n"
                                          "TST00001=tst_units_a.so|Tela de teste\n"
                                          "TST00002=tst_missing_required.so|Tela que falta\n"
                                          "TST00003=tst_needs_extra.so|Tela com biblioteca\n"
                                          "[modules]\n"
                                          "_tstextra=_tstextra.so|1.4\n",
                                          std::getenv("REC_HOST_FIXTURE_DIR")),
            session, QStringLiteral("127.0.0.1:7420"));
    }
    void TearDown() override {
        // The shell goes first, while the session and ui, which it was set up with, still exist.
        shell.reset();
        hosttest::SetIniProcFailure(Failure::None);
    }

    vcl::ScriptedInteraction ui;
    net::Session session;
    std::unique_ptr<host::HostShell> shell;
};

TEST_F(HostShellTest, TheMainWindowNamesTheSystemAndOperatorAndListsTheScreens) {
    auto& window = shell->MainWindow();
    EXPECT_EQ(window.windowTitle(), "Contas a Receber - Operador: Maria Teste (0001)");
    EXPECT_EQ(vcl::Application().MainForm(), &window);

    const auto* modules = window.menuBar()->findChild<QMenu*>(QStringLiteral("mnuModulos"));
    ASSERT_NE(modules, nullptr);
    // The screens come in the order of the catalogue, each as code and title, followed by the
    // fixed entries.
    EXPECT_EQ(ActionTexts(modules),
              (QStringList{"TST00001 - Tela de teste", "TST00002 - Tela que falta", "TST00003 - Tela com biblioteca",
                           "&Abrir tela...",
                           "&Situação dos módulos", "&Descarregar módulo"}));
    const auto* windows = window.menuBar()->findChild<QMenu*>(QStringLiteral("mnuJanela"));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(ActionTexts(windows), (QStringList{"Em &cascata", "&Lado a lado", "&Fechar todas"}));
    EXPECT_NE(window.findChild<QAction*>(QStringLiteral("mnuSair")), nullptr);
}

TEST_F(HostShellTest, TheSessionMenuComesBeforeQuitting) {
    // A local of the test, so it is destroyed before TearDown destroys the window it is attached
    // to.
    host::SessionRenewer renewer{host::LoginDetails{}};
    renewer.AttachTo(shell->MainWindow());
    QStringList bar;
    for (const QAction* action : shell->MainWindow().menuBar()->actions()) bar << action->text();
    // The session menu has to be put in front of "&Sair", not added at the end.
    EXPECT_EQ(bar, (QStringList{"Mó&dulos", "&Janela", "S&essão", "&Sair"}));
}

TEST_F(HostShellTest, TheMenuOpensAScreenThroughItsModule) {
    auto* item = shell->MainWindow().findChild<QAction*>(QStringLiteral("mnuTelaTST00001"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    // The second opening reuses the running module: the two start entries appear once, but IniProc
    // appears twice.
    item->trigger();
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup",
                            "tst_units_a:IniProc", "tst_units_a:IniProc"));
    EXPECT_TRUE(ui.Errors().isEmpty());
}

TEST_F(HostShellTest, FailuresAreShownAsMessagesAndTheHostCarriesOn) {
    const struct {
        QString code;
        Failure failure;
        QStringList errors;
    } cases[] = {
        {"TST00001", Failure::RtlException, {"Falha de teste em tst_units_a"}},
        {"TST00001", Failure::Unknown, {"Falha não identificada na tela do módulo \"tst_units_a.so\"."}},
        {"TST00001", Failure::Abort, {}},  // already shown by whoever raised it
        {"REC99999", Failure::None, {"Tela \"REC99999\" não cadastrada."}},
        {"TST00002", Failure::None,
         {"O módulo \"tst_missing_required.so\" requer o módulo \"_inexistente\", que não está disponível."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " " + std::to_string(static_cast<int>(c.failure)));
        // Without this the messages of the earlier cases would be counted for this one too.
        ui.ClearRecord();
        hosttest::SetIniProcFailure(c.failure);
        // Starts from a busy cursor, so that finding the default one afterwards shows that a
        // failed opening puts it back.
        vcl::Screen().SetCursor(vcl::crHourGlass);
        EXPECT_FALSE(shell->OpenScreen(c.code));
        EXPECT_EQ(ui.Errors(), c.errors);
        EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    }
    hosttest::SetIniProcFailure(Failure::None);
    // The same module has just failed three times in IniProc and still opens once the failure is
    // switched off.
    EXPECT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
}

// The menu lists every module tried, a failed one with its error.
TEST_F(HostShellTest, TheModulesMenuShowsEachModulesStateAndAFailedOnesError) {
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    EXPECT_FALSE(shell->OpenScreen(QStringLiteral("TST00002")));
    // Drops the error shown for TST00002, so the status message is the only one left to count.
    ui.ClearRecord();
    auto* status = shell->MainWindow().findChild<QAction*>(QStringLiteral("mnuSituacaoModulos"));
    ASSERT_NE(status, nullptr);
    status->trigger();
    // The person reads the screens; file names and the error are the details.
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "TST00001 - Tela de teste: em execução\n"
                                     "TST00002 - Tela que falta: falhou (veja os detalhes)");
    EXPECT_EQ(ui.Messages()[0].details,
              "tst_units_a.so: em execução\n"
              "tst_missing_required.so: falhou depois de lido - O módulo \"tst_missing_required.so\" "
              "requer o módulo \"_inexistente\", que não está disponível.");

    // A library a screen needs is counted, and named in the details only.
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00003")));
    ui.ClearRecord();
    status->trigger();
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_TRUE(ui.Messages()[0].text.endsWith("TST00003 - Tela com biblioteca: em execução\n"
                                               "Mais 1 módulo de apoio (veja os detalhes).")) << ui.Messages()[0].text.toStdString();
    EXPECT_FALSE(ui.Messages()[0].text.contains(".so"));
    EXPECT_TRUE(ui.Messages()[0].details.contains("_tstextra.so"));
    ASSERT_TRUE(shell->Loader().Find("tst_needs_extra.so"));
    // Taken out again so that TST00001 is the only screen left for the unload menu to offer.
    shell->Loader().Unload("tst_needs_extra.so");

    // Only started modules can be unloaded from the menu.
    auto* unload = shell->MainWindow().findChild<QMenu*>(QStringLiteral("mnuDescarregarModulo"));
    ASSERT_NE(unload, nullptr);
    // The entries are made when the menu is about to open. Emitting the signal stands in for the
    // user opening it and has to be repeated after each change.
    emit unload->aboutToShow();
    EXPECT_EQ(ActionTexts(unload), QStringList{"TST00001 - Tela de teste"});
    hosttest::Clear();
    unload->actions().front()->trigger();
    // The units stop in the reverse of their starting order: second before first.
    EXPECT_THAT(hosttest::Entries(), ElementsAre("tst_units_a:second:shutdown", "tst_units_a:first:shutdown"));
    emit unload->aboutToShow();
    EXPECT_EQ(ActionTexts(unload), QStringList{"(nenhum)"});
}

TEST_F(HostShellTest, OpenScreenAsksForACode) {
    // Outer spaces and case do not matter: " tst00001 " opens TST00001.
    ui.QueueText(QStringLiteral(" tst00001 "));
    shell->AskAndOpenScreen();
    // No text means the question was cancelled. The answer is used up, but the log gains no second
    // IniProc.
    ui.QueueText(std::nullopt);
    shell->AskAndOpenScreen();
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    EXPECT_THAT(hosttest::Entries(),
                ElementsAre("tst_units_a:first:startup", "tst_units_a:second:startup", "tst_units_a:IniProc"));
}

TEST_F(HostShellTest, ShutdownStopsTheModulesOnce) {
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("TST00001")));
    // Removes the start entries, so the log below holds only what the shutdown did.
    hosttest::Clear();
    EXPECT_TRUE(shell->Shutdown().empty());
    // The second call has nothing left to stop: it reports no errors and adds no entries to the
    // log.
    EXPECT_TRUE(shell->Shutdown().empty());
    EXPECT_THAT(hosttest::Entries(), ElementsAre("tst_units_a:second:shutdown", "tst_units_a:first:shutdown"));
    EXPECT_EQ(vcl::Application().MainForm(), nullptr);
}

// The status bar names the server the connections use, after a failover
// too, and which servers before it failed.
TEST_F(HostShellTest, TheStatusBarShowsTheServerInUseAndWhichOnesFailed) {
    hosttest::SharedServer* shared = hosttest::SharedServer::Get();
    ASSERT_NE(shared, nullptr);
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Once the socket is closed nothing listens there,
    // which gives an address that refuses connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const std::string dead = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    const std::string live = "127.0.0.1:" + std::to_string(shared->server->Port());
    auto* label = shell->MainWindow().statusBar()->findChild<QLabel*>(QStringLiteral("lblServidor"));
    ASSERT_NE(label, nullptr);

    // In listed order the dead address is tried first, so its failure is certain to happen before
    // the live one answers.
    net::SetServerOrder(net::ServerOrder::Listed);
    const net::Session loggedIn = net::Login(dead + "," + live, 0, shared->database.fullAccessOperator.toStdString(),
                                             shared->database.password.toStdString());
    // The label is checked only after pending events have run, so an update that arrives through
    // the event queue is included.
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text().toStdString(), "Servidor: " + live + " (falhou: " + dead + ")");
    EXPECT_THAT(label->toolTip().toStdString(), ::testing::HasSubstr(dead + " recusou a conexão"));

    net::TNetConnection c(nullptr, QStringLiteral("netRenegociacao"));
    c.SetServerName("REC22000.rdmRenegociacao");
    c.SetSession(loggedIn);
    // Only the live address is given, so this opening has no failures before it, and both the note
    // in the label and the tooltip must disappear.
    c.SetHost(live);
    c.Open();
    net::SetServerOrder(net::ServerOrder::Random);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text().toStdString(), "Servidor: " + live);
    EXPECT_TRUE(label->toolTip().isEmpty());

    // Gone with the window: later openings tell nobody.
    shell.reset();
    c.Close();
    // The connection outlives the label. Nothing is compared here: the test passes if this opening
    // and the events after it do not touch the destroyed window.
    c.Open();
    QCoreApplication::processEvents();
}

}  // namespace
