/*
 * Stands up the environment a screen test runs in and drives the history screen the way an
 * operator would. SetUp logs in against the shared demo backend and builds a host shell;
 * OpenScreen loads the screen through that shell, and ScreenWithCompanyList goes on to fill it.
 * Dialogs are answered by actions queued in the scripted interaction, so an answer has to be
 * queued before the step that opens its dialog. The backend outlives each test, while the shell
 * and the options folder belong to one test.
 */
#include "ModuleFixture.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>

#include "db/Packet.h"
#include "host/LoginService.h"
#include "host/ModuleCatalog.h"
#include "support/DemoLogin.h"
#include "sql/DBGeral.h"
#include <QApplication>

namespace moduletest {
support::DemoBackend& Backend() {
    support::DemoBackend& backend = support::DemoBackend::Shared();
    // Records the failure but still returns, so a caller has to check backend.server before using
    // it, as SetUp does.
    if (!backend.server) ADD_FAILURE() << "no application server for this test: " << backend.failure;
    return backend;
}

// Called outside a running event loop, processEvents leaves deleteLater objects alone, so their
// deletion is sent explicitly first.
void FlushEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

net::Session ModuleTest::LogInAt(int port, const std::string& operatorCode) {
    const support::DemoBackend& backend = Backend();
    return host::LogIn(support::DemoLogin(backend, port,
                                          operatorCode.empty() ? backend.database->FullAccessOperator() : operatorCode));
}

void FocusInto(QWidget* widget) {
    QWidget* window = widget->window();
    // The window is activated first because setFocus takes effect only in an active window; the
    // events processed at the end let focus handlers run before returning.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    widget->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

db::RowTable Query(const std::string& sqlText, const std::vector<rtl::Variant>& params) {
    return sql::dtmDBGeral.Current().Select(sqlText, params);
}

void ModuleTest::ChooseCompany(TfrmRenegociacao& screen, const QString& code) {
    FocusInto(screen.medCdEmpresa);
    screen.medCdEmpresa->SetText(code);
    // Setting the text does not leave the field; moving the focus to the grid does.
    FocusInto(screen.dbgPadrao);
}

std::function<void(vcl::TForm&)> ModuleTest::ConfirmPeriod(rtl::TDateTime start, rtl::TDateTime end) {
    // The dates are captured by value because the action runs later, when the dialog opens. If
    // another form opens instead, the reference cast throws std::bad_cast.
    return [start, end](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmFiltroRenego&>(form);
        dialog.depPeriodoIni->SetDate(start);
        dialog.depPeriodoFin->SetDate(end);
        Press(dialog.sbtConfirma);
    };
}

void ModuleTest::SetUp() {
    // Set before the login and the shell, so that options are looked up in this test's own folder
    // from the start.
    qputenv("REC_OPTIONS_DIR", options.path().toUtf8());
    support::DemoBackend& backend = Backend();
    ASSERT_NE(backend.server, nullptr);
    const net::Session session = LogInAt(backend.server->Port());

    // The catalogue the built host reads: the screen and the libraries it requires.
    const std::filesystem::path catalog = std::filesystem::path(std::getenv("REC_BIN_DIR")) / "modules.ini";
    shell = std::make_unique<host::HostShell>(host::ModuleCatalog::FromFile(catalog),
                                              session, QStringLiteral("127.0.0.1:%1").arg(backend.server->Port()));
    shell->MainWindow().show();
}

void ModuleTest::TearDown() {
    // The shell is null when SetUp stopped early. Otherwise it shuts down before it is destroyed,
    // and the flush then runs the deletions that this left pending.
    if (shell) shell->Shutdown();
    shell.reset();
    FlushEvents();
    // In the host the module's library is unmapped at shut-down and its
    // globals go with it; this program keeps it mapped to read them.
    frmFiltroRenego = nullptr;
    qunsetenv("REC_OPTIONS_DIR");
}

TfrmRenegociacao& ModuleTest::OpenScreen() {
    EXPECT_TRUE(shell->OpenScreen(QStringLiteral("REC22000"))) << ui.Errors().join('\n').toStdString();
    EXPECT_TRUE(boIdCriado);
    return *frmRenegociacao;
}

void ModuleTest::CloseScreen() {
    frmRenegociacao->Close();
    FlushEvents();
}

TfrmRenegociacao& ModuleTest::ScreenWithCompanyList() {
    TfrmRenegociacao& screen = OpenScreen();
    // Queued before the company is chosen, since leaving the company field is what brings up the
    // filter dialog.
    ui.QueueModal(ConfirmPeriod(rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2026, 12, 31)));
    ChooseCompany(screen, QStringLiteral("01"));
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    return screen;
}

void ModuleTest::LoadList(TfrmRenegociacao& screen, int rows) {
    // Values are written by position: each row below supplies twelve, in the order of these
    // fields.
    db::PacketWriter packet({{"DTHISTRENEGOFIN", db::FieldType::DateTime},
                             {"NMRAZSOCCLIE", db::FieldType::String, 50},
                             {"NMOPERADOR", db::FieldType::String, 40},
                             {"DSHISTRENEGOFIN", db::FieldType::String, 200},
                             {"CDCLIENTE", db::FieldType::String, 21},
                             {"NRSEQHISTRENEGO", db::FieldType::String, 10},
                             {"CDFILIALNF", db::FieldType::String, 4},
                             {"NRLANCTONF", db::FieldType::String, 10},
                             {"VRSUBSTITUIDO", db::FieldType::Float},
                             {"VRGERADO", db::FieldType::Float},
                             {"VRDIFERENCA", db::FieldType::Float},
                             {"EXTRA", db::FieldType::String, 10}});
    for (int i = 0; i < rows; ++i) {
        packet.DateTime(rtl::TDateTime(rtl::TDateTime::FromDate(2026, 6, 1).Value() + i));  // a day each, from June
        packet.Text("Cliente " + std::to_string(i));
        packet.Text("Operador");
        packet.Text("Renegociação " + std::to_string(i));
        packet.Text("");  // keys that match nothing on the server: no accounts
        packet.Text("");
        packet.Text("");
        packet.Text("");
        // The third amount is the second minus the first: row 2 has 1002, 1104.5 and 102.5.
        packet.Float(1000.0 + i);
        packet.Float(1100.5 + 2 * i);
        packet.Float(100.5 + i);
        packet.Text("x");
    }
    screen.cdsRenegociacao->SetData(packet.Finish());
}

}  // namespace moduletest
