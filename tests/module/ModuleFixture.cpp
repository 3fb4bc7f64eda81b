#include "ModuleFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdlib>

#include "db/Packet.h"
#include "host/LoginService.h"
#include "host/ModuleCatalog.h"

namespace moduletest {
namespace {

std::string FullAccessOperator(const std::string& report) {
    // "  CODE (Name): empresas 01 02 ..." without "sem acesso".
    static const QRegularExpression line(QStringLiteral("^  (\\S+) \\(.*\\): empresas(.*)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromStdString(report)); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(2).contains(QStringLiteral("sem acesso"))) return m.captured(1).toStdString();
    }
    return {};
}

}  // namespace

Backend& Backend::Get() {
    static Backend backend;
    static bool tried = false;
    if (!tried) {
        tried = true;
        try {
            backend.database = std::make_unique<support::SeededDatabase>(
                std::vector<std::string>{"--accounts", "400", "--today", "2026-06-15"});
            backend.fullAccessOperator = FullAccessOperator(backend.database->SeedReport());
            backend.server = std::make_unique<support::ServerProcess>(backend.database->Path());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    if (!backend.server) ADD_FAILURE() << "no application server for this test";
    return backend;
}

void FlushEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

net::Session ModuleTest::LogInAt(int port) {
    const Backend& backend = Backend::Get();
    host::LoginDetails login;
    login.serverHost = QStringLiteral("127.0.0.1");
    login.serverPort = port;
    login.operatorCode = QString::fromStdString(backend.fullAccessOperator);
    login.password = QString::fromStdString(backend.database->Password());
    login.database.path = QString::fromStdString(backend.database->Path().string());
    return host::LogIn(login);
}

void ModuleTest::SetUp() {
    Backend& backend = Backend::Get();
    ASSERT_NE(backend.server, nullptr);
    const net::Session session = LogInAt(backend.server->Port());

    const std::string catalog = "[screens]\nREC22000=PKG_REC22000.so|Histórico de Renegociação Financeira\n";
    shell = std::make_unique<host::HostShell>(host::ModuleCatalog::FromText(catalog, std::getenv("REC_LIB_DIR")),
                                              session, QStringLiteral("127.0.0.1:%1").arg(backend.server->Port()));
    shell->MainWindow().show();
}

void ModuleTest::TearDown() {
    if (shell) shell->Shutdown();
    shell.reset();
    FlushEvents();
    // In the host the module's library is unmapped at shut-down and its
    // globals go with it; this program keeps it mapped to read them.
    frmFiltroRenego = nullptr;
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

void ModuleTest::LoadList(TfrmRenegociacao& screen, int rows) {
    db::PacketWriter packet({{"DTHISTRENEGOFIN", db::FieldType::DateTime},
                             {"NMRAZSOCCLIE", db::FieldType::String, 50},
                             {"NMOPERADOR", db::FieldType::String, 40},
                             {"DSHISTRENEGOFIN", db::FieldType::String, 200},
                             {"CDCLIENTE", db::FieldType::String, 21},
                             {"NRSEQHISTRENEGO", db::FieldType::String, 10},
                             {"CDFILIALNF", db::FieldType::String, 4},
                             {"NRLANCTONF", db::FieldType::String, 10},
                             {"EXTRA", db::FieldType::String, 10}});
    for (int i = 0; i < rows; ++i) {
        packet.DateTime(rtl::TDateTime::FromDate(2026, 6, 1 + i));
        packet.Text("Cliente " + std::to_string(i));
        packet.Text("Operador");
        packet.Text("Renegociação " + std::to_string(i));
        packet.Text("");  // keys that match nothing on the server: no accounts
        packet.Text("");
        packet.Text("");
        packet.Text("");
        packet.Text("x");
    }
    screen.cdsRenegociacao->SetData(packet.Finish());
}

}  // namespace moduletest
