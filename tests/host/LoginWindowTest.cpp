/*
 * Works the login dialog through its widgets and checks what the user gets to see. A window takes
 * details to fill its fields and a callback that does the login: an exception from the callback
 * becomes a message collected by the scripted interaction and the window stays open, a normal
 * return accepts the dialog. Tests about failures pass host::LogIn with the shared server behind
 * it, while those about the fields pass an empty callback. Widgets are found by object name, so
 * renaming one in the window breaks the tests here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>

#include "GuiApp.h"
#include "SharedServer.h"
#include "host/LoginService.h"
#include "host/LoginWindow.h"
#include "frm/Help.h"
#include "korvane/HostContext.h"
#include "net/Session.h"
#include "sql/EngineDialect.h"
#include "vcl/testing/ScriptedInteraction.h"

using ::testing::HasSubstr;

namespace {

// Searches the whole tree below parent, so a field inside a group box is found too. Class and
// object name must both match; the name is printed when they do not.
template <class W>
W* Child(QWidget& parent, const char* name) {
    auto* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class LoginWindowTest : public ::testing::Test {
protected:
    // GuiApp() comes first because Qt widgets need a QApplication before they are built. The
    // operator marker and the cleared session let a test see whether a login went through.
    void SetUp() override {
        hosttest::GuiApp();
        shared = hosttest::SharedServer::Get();
        ASSERT_NE(shared, nullptr);
        korvane::Operador = "NINGUEM";
        net::ClearCurrentSession();
    }

    // Leaves the password out, so a test has to enter it or set it before a login can succeed. The
    // engine is left at its default.
    host::LoginDetails Prefilled() const {
        host::LoginDetails d;
        d.serverHost = QStringLiteral("127.0.0.1");
        d.serverPort = shared->server->Port();
        d.operatorCode = shared->database.fullAccessOperator;
        d.database.path = shared->database.path;
        return d;
    }

    hosttest::SharedServer* shared = nullptr;
    // Collects the messages the window shows. As a fixture member it is new for each test, so the
    // message counts below start from nothing.
    vcl::ScriptedInteraction ui;
};

TEST_F(LoginWindowTest, AWrongPasswordIsShownAndTheWindowStaysOpenUntilTheRightOne) {
    int attempts = 0;
    // The count is raised before the login, so failed attempts are included. What LogIn throws
    // passes through this callback to the window.
    host::LoginWindow window(Prefilled(), [&](const host::LoginDetails& d) {
        ++attempts;
        host::LogIn(d);
    });
    window.show();
    auto* password = Child<QLineEdit>(window, "edtSenha");
    auto* enter = Child<QPushButton>(window, "btnEntrar");

    password->setText(QStringLiteral("errada"));
    // click() runs the connected slots before it returns, so the outcome can be checked on the
    // next line without waiting.
    enter->click();
    ASSERT_EQ(ui.Errors().size(), 1);
    EXPECT_FALSE(ui.Errors().front().isEmpty());
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_EQ(korvane::Operador, "NINGUEM");
    EXPECT_FALSE(net::CurrentSession().has_value());

    password->setText(shared->database.password);
    enter->click();
    EXPECT_EQ(attempts, 2);
    // Messages add up over the test: still one means the second attempt added none.
    EXPECT_EQ(ui.Errors().size(), 1);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(korvane::Operador, shared->database.fullAccessOperator.toStdString());
    EXPECT_TRUE(net::CurrentSession().has_value());
}

TEST_F(LoginWindowTest, AnUnreachableServerIsNamedInTheMessage) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), since a QTcpServer that is not listening reports port 0.
    const int deadPort = closed.serverPort();
    closed.close();
    auto details = Prefilled();
    details.serverPort = deadPort;
    details.password = shared->database.password;
    host::LoginWindow window(details, [](const host::LoginDetails& d) { host::LogIn(d); });
    // Called directly, without showing the window or pressing the button: the failure comes back
    // as false plus a message, not as an exception.
    EXPECT_FALSE(window.TryLogin());
    ASSERT_EQ(ui.Errors().size(), 1);
    EXPECT_THAT(ui.Errors().front().toStdString(), 
                HasSubstr("O servidor de aplicação 127.0.0.1:" + std::to_string(deadPort) + " recusou a conexão"));
}

// What the person at the desk sees: the server and their operator; the
// database and the names of programs are for support, one key away.
TEST_F(LoginWindowTest, TheDatabaseAndTheServicesNameWaitInTheDetailsAndF1ExplainsTheWindow) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    auto details = Prefilled();
    details.serverPort = closed.serverPort();
    closed.close();
    QStringList helped;
    // The viewer is set for the whole program and holds a reference to the local list helped, so
    // it must be taken out before the test ends. One call adds two strings, the code and the page.
    frm::SetHelpViewer([&helped](const QString& code, const QString& page) { helped << code << page; });
    host::LoginWindow window(details, [](const host::LoginDetails& d) { host::LogIn(d); });
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Focus belongs to the active window. Without this wait focusWidget() could be null, and the
    // keys below are sent to whatever it returns.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
    auto* password = Child<QLineEdit>(window, "edtSenha");
    // Nothing has been clicked yet: the window itself must put the cursor in the password, the one
    // thing Prefilled() leaves out.
    ASSERT_EQ(QApplication::focusWidget(), password);
    QTest::keyClicks(password, shared->database.password);
    // Return in the field has to start the login on its own, without the button.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_THAT(ui.Messages()[0].text.toStdString(), HasSubstr("recusou a conexão"));
    EXPECT_THAT(ui.Messages()[0].text.toStdString(), ::testing::Not(HasSubstr("rec-server")));
    EXPECT_THAT(ui.Messages()[0].details.toStdString(), HasSubstr("rec-server"));

    auto* database = Child<QWidget>(window, "grbBanco");
    EXPECT_FALSE(database->isVisible()) << "the database path is not on show";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    // Waits up to two seconds while events are handled, instead of assuming that the group is
    // visible as soon as the key has been sent.
    EXPECT_TRUE(QTest::qWaitFor([database] { return database->isVisible(); }, 2000));
    EXPECT_EQ(Child<QLineEdit>(window, "edtArquivo")->text(), details.database.path);
    // The same key closes the group again, so it is a switch and not just a way in.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([database] { return !database->isVisible(); }, 2000));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    // Two strings, hence exactly one call of the viewer.
    ASSERT_EQ(helped.size(), 2);
    EXPECT_EQ(helped[0], "entrar");
    // The second string is the path of a page that can be opened, and that page must mention the
    // details the window keeps closed.
    QFile page(helped[1]);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("Detalhes")));
    // Takes away the viewer that refers to helped before that list goes out of scope.
    frm::SetHelpViewer({});

    // With nothing known of the database, its fields show at once.
    details.database.path.clear();
    host::LoginWindow first(details, [](const host::LoginDetails&) {});
    first.show();
    EXPECT_TRUE(Child<QWidget>(first, "grbBanco")->isVisible());
}

TEST_F(LoginWindowTest, TheFieldsCarryBothKindsOfDatabase) {
    // The values differ from field to field, such as port 9001 for the server and 3051 for the
    // database, so two fields swapped on the way would show. The operator is text: "0007" must
    // keep its zeros.
    host::LoginDetails d;
    d.serverHost = QStringLiteral("srv");
    d.serverPort = 9001;
    d.operatorCode = QStringLiteral("0007");
    d.database.engine = sql::Engine::Firebird;
    d.database.host = QStringLiteral("fb");
    d.database.port = 3051;
    d.database.path = QStringLiteral("/dados/rec.fdb");
    d.database.user = QStringLiteral("REC");
    d.database.password = QStringLiteral("x");
    host::LoginWindow window(d, [](const host::LoginDetails&) {});

    // Details() is read back from the window, so a value has to survive both the filling of its
    // field and the reading of it.
    auto back = window.Details();
    EXPECT_EQ(back.serverHost, "srv");
    EXPECT_EQ(back.serverPort, 9001);
    EXPECT_EQ(back.operatorCode, "0007");
    EXPECT_EQ(back.database.engine, sql::Engine::Firebird);
    EXPECT_EQ(back.database.host, "fb");
    EXPECT_EQ(back.database.port, 3051);
    EXPECT_EQ(back.database.path, "/dados/rec.fdb");
    EXPECT_EQ(back.database.user, "REC");
    EXPECT_EQ(back.database.password, "x");

    // Switching to SQLite takes the file field, which starts empty.
    QTest::keyClicks(Child<QComboBox>(window, "cmbBanco"), QStringLiteral("SQLite"));
    // The blanks around the path are there to be trimmed: " /tmp/rec.db " must come back as
    // "/tmp/rec.db".
    Child<QLineEdit>(window, "edtArquivo")->setText(QStringLiteral(" /tmp/rec.db "));
    back = window.Details();
    EXPECT_EQ(back.database.engine, sql::Engine::SQLite);
    EXPECT_EQ(back.database.path, "/tmp/rec.db");
}

// The list offers every engine by its dialect's name, and the fields shown
// are a file's or a server's as that engine is.
TEST_F(LoginWindowTest, TheEngineListOffersEveryDialectByName) {
    host::LoginWindow window(host::LoginDetails{}, [](const host::LoginDetails&) {});
    auto* list = Child<QComboBox>(window, "cmbBanco");
    // Together with the lookups in the loop, equal counts mean that no dialect is missing and no
    // extra entry has slipped in.
    ASSERT_EQ(list->count(), static_cast<int>(sql::AllDialects().size()));
    for (const sql::EngineDialect* dialect : sql::AllDialects()) {
        SCOPED_TRACE(dialect->Name());
        const QString title = dialect->Title();
        // Entries carry the dialect's Name() as data and show its Title(). If the name is not
        // found, findData gives -1 and itemText(-1) an empty text, so the comparison fails instead
        // of reading a wrong entry.
        EXPECT_EQ(list->itemText(list->findData(QString::fromLatin1(dialect->Name()))), title);
        // Takes the title up to its first space, or the whole title if it has none. Typing that
        // much must be enough for the list to jump to the entry.
        QTest::keyClicks(list, title.section(QLatin1Char(' '), 0, 0));
        EXPECT_EQ(list->currentText(), title);
        EXPECT_EQ(window.Details().database.engine, dialect->GetEngine());
        // The window is not shown in this test, so isVisible() would be false for both fields.
        // isVisibleTo() tells whether a field would appear once the window does.
        EXPECT_EQ(Child<QLineEdit>(window, "edtArquivo")->isVisibleTo(&window), dialect->IsFileDatabase());
        EXPECT_EQ(Child<QLineEdit>(window, "edtFbServidor")->isVisibleTo(&window), !dialect->IsFileDatabase());
        QTest::qWait(QApplication::keyboardInputInterval() + 50);  // the next title is a search of its own
    }
}

}  // namespace
