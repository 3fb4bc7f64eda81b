// A session the server refuses brings back the login window, by real keys;
// the refused call is then repeated. Cancelling leaves one message only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "GuiApp.h"
#include "SharedServer.h"
#include "host/LoginService.h"
#include "host/LoginWindow.h"
#include "host/SessionRenewer.h"
#include "net/NetConnection.h"
#include "net/ServerResult.h"
#include "rtl/Exceptions.h"
#include "sql/Connection.h"
#include "vcl/testing/ScriptedInteraction.h"

namespace {

// Runs `answer` on the login window once it is shown modally, looking for it
// for at most `maxWaitMs`.
void WhenLoginWindowOpens(std::function<void(host::LoginWindow&)> answer, bool* opened = nullptr,
                          int maxWaitMs = 10'000) {
    // A modal window blocks its caller in a nested event loop, so the answer has to come from a
    // timer started beforehand. The timer has no parent because it must outlive this function, and
    // it deletes itself.
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, opened, tries, maxWaitMs] {
        auto* window = qobject_cast<host::LoginWindow*>(QApplication::activeModalWidget());
        // Only ticks without a window count. With maxWaitMs at 300, the 15th such tick gives 15 *
        // 20 = 300, which is no longer below the limit, and the timer gives up.
        if (!window && ++*tries * 20 < maxWaitMs) return;
        // Stopped before the answer runs, so that events handled during the answer cannot start it
        // a second time. deleteLater is needed because this code runs inside the timer's own
        // signal.
        timer->stop();
        timer->deleteLater();
        if (!window) return;
        if (opened) *opened = true;
        answer(*window);
    });
    timer->start();
}

// The server process is private to each test, but it works on the shared seeded database, so
// changes to the session table go beyond this fixture. SetUp therefore logs in anew each time.
class SessionRenewal : public ::testing::Test {
protected:
    void SetUp() override {
        hosttest::GuiApp();
        shared = hosttest::SharedServer::Get();
        ASSERT_NE(shared, nullptr);
        // Its own server, checking the session at every call.
        server = std::make_unique<support::ServerProcess>(shared->seeded->Path(),
                                                          std::vector<std::string>{"--session-recheck-s", "0"});
        details.serverHost = QStringLiteral("127.0.0.1");
        details.serverPort = server->Port();
        details.operatorCode = shared->database.fullAccessOperator;
        details.password = shared->database.password;
        details.database.path = shared->database.path;
        // Kept so that a test can tell the first token from the one a renewal brings.
        session = host::LogIn(details);
        conn = std::make_unique<net::TNetConnection>(nullptr, QStringLiteral("netTeste"));
        conn->SetServerName("REC22000.rdmRenegociacao");
        conn->SetHost("127.0.0.1");
        conn->SetPort(server->Port());
        conn->Open();
    }
    void TearDown() override { net::ClearCurrentSession(); }

    // What an idle night does to a session: its expiry passes.
    void ExpireSessions() {
        // Goes straight to the database on a connection of its own, behind the server's back. The
        // commit matters: the server is another process and sees committed data only.
        sql::ConnectionSettings s;
        s.path = shared->database.path;
        sql::Connection db(s, QStringLiteral("expire"));
        ASSERT_TRUE(db.Database().transaction());
        // TDateTime counts days from the end of 1899, and 40000 days are about 109 years, so the
        // expiry is long past. Without a WHERE clause this expires every session in the table.
        db.Execute("UPDATE SESSAOOPER SET DTEXPIRA = ?", {rtl::Variant(rtl::TDateTime(40000.0))});
        ASSERT_TRUE(db.Database().commit());
    }
    // Gives the server's ok flag. When the user cancels the login, the call throws rtl::EAbort
    // instead of returning false.
    bool Call() {
        return net::ParseServerResult(conn->AppServer().Call("GetVdBolAs", {"", ""}, net::Repeat::Safe)).ok;
    }

    hosttest::SharedServer* shared = nullptr;
    std::unique_ptr<support::ServerProcess> server;
    host::LoginDetails details;
    net::Session session;
    std::unique_ptr<net::TNetConnection> conn;
    vcl::ScriptedInteraction ui;
};

TEST_F(SessionRenewal, AnExpiredSessionAsksForThePasswordAndRepeatsTheCall) {
    host::SessionRenewer renewer(details);
    // Succeeding once first shows that the later refusal comes from the expiry and not from the
    // setup.
    ASSERT_TRUE(Call());
    ExpireSessions();

    // Filled in by the lambda while Call() is still waiting on the login window, and checked after
    // it returns.
    QString shownOperator, notice;
    bool operatorLocked = false;
    WhenLoginWindowOpens([&](host::LoginWindow& w) {
        auto* op = w.findChild<QLineEdit*>(QStringLiteral("edtOperador"));
        auto* password = w.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
        shownOperator = op->text();
        // Greyed out: it does not invite typing, which would land in the password.
        operatorLocked = !op->isEnabled() && password->hasFocus();
        notice = w.findChild<QLabel*>(QStringLiteral("lblAviso"))->text();
        EXPECT_TRUE(password->text().isEmpty()) << "the password is never kept";
        QTest::keyClicks(password, shared->database.password);
        QTest::keyClick(password, Qt::Key_Return);
    });
    EXPECT_TRUE(Call()) << "the refused call is repeated after the login";
    EXPECT_EQ(shownOperator, details.operatorCode);
    EXPECT_TRUE(operatorLocked);
    EXPECT_EQ(notice, QStringLiteral("Sessão inválida ou expirada: entre no sistema novamente."));
    ASSERT_TRUE(net::CurrentSession());
    // A different token proves that a new login took place.
    EXPECT_NE(net::CurrentSession()->token, session.token);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_TRUE(Call());
}

TEST_F(SessionRenewal, CancellingShowsOneMessageAndLaterCallsAskNothingUntilTheUserLogsInAgain) {
    host::SessionRenewer renewer(details);
    ExpireSessions();

    WhenLoginWindowOpens([](host::LoginWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); });
    EXPECT_THROW(Call(), rtl::EAbort);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_TRUE(ui.Messages()[0].text.contains(QStringLiteral("Entrar novamente")));

    // Rows moved afterwards: no window, no further message.
    bool reopened = false;
    // This one is expected to find no window, so it waits 300 ms instead of the default ten
    // seconds.
    WhenLoginWindowOpens([](host::LoginWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, &reopened, 300);
    for (int row = 0; row < 3; ++row) EXPECT_THROW(Call(), rtl::EAbort);
    // Runs the event loop so that the timer can tick at all. 400 ms also outlasts its 300 ms
    // limit, so it has stopped before `reopened`, which it writes through a pointer, goes out of
    // scope.
    QTest::qWait(400);
    EXPECT_FALSE(reopened);
    EXPECT_EQ(ui.Messages().size(), 1u);

    // "Entrar novamente...": the same window, and work goes on.
    WhenLoginWindowOpens([&](host::LoginWindow& w) {
        auto* password = w.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
        QTest::keyClicks(password, shared->database.password);
        QTest::keyClick(password, Qt::Key_Return);
    });
    // Logging in by hand lifts the silence left by the cancel: the next call succeeds, and the
    // message count stays at one.
    EXPECT_TRUE(renewer.LogInAgain());
    EXPECT_TRUE(Call());
    EXPECT_EQ(ui.Messages().size(), 1u);
}

}  // namespace
