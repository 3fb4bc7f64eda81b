/*
 * Logs in through host::LogIn against a server shared between tests and checks what that leaves
 * behind: the address and operator in the korvane globals, the current net session, the shared
 * sql::dtmDBGeral connection and the stored device token. A test takes valid details, spoils a
 * field where it wants a failure, and compares the globals with the marker values set before it
 * began. Globals, token keeper, umask and effective user belong to the whole process, so a test
 * that changes the last three puts them back for those that follow.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <sys/stat.h>
#include <unistd.h>

#include "SharedServer.h"
#include "host/HostSettings.h"
#include "host/LoginService.h"
#include "korvane/HostContext.h"
#include "net/DeviceTokens.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"
#include "sql/Connection.h"
#include "sql/DBGeral.h"
#include "support/TempDir.h"

using ::testing::HasSubstr;

namespace {

class LoginServiceTest : public ::testing::Test {
protected:
    // The markers differ from what a login with Good() would write, so a rewritten context can be
    // told from an untouched one. The session is cleared because an earlier test in the same
    // process may have logged in. If the server is missing, the fatal assertion also keeps the
    // test body from running.
    void SetUp() override {
        shared = hosttest::SharedServer::Get();
        ASSERT_NE(shared, nullptr);
        korvane::WebURL = "antes";
        korvane::WebPort = 1;
        korvane::Operador = "ANTES";
        net::ClearCurrentSession();
    }

    // Builds a new value at each call, so a test may spoil its copy without touching the next one.
    // The port is asked of the running server and the operator, password and path come from the
    // seeded database, so nothing here has to be kept in step by hand.
    host::LoginDetails Good() const {
        host::LoginDetails d;
        d.serverHost = QStringLiteral("127.0.0.1");
        d.serverPort = shared->server->Port();
        d.operatorCode = shared->database.fullAccessOperator;
        d.password = shared->database.password;
        d.database.engine = sql::Engine::SQLite;
        d.database.path = shared->database.path;
        return d;
    }

    // Turns a login into text that can be compared: the exception's message, or the marker
    // "(logged in)" when nothing was thrown. Just rtl::Exception is caught; another type leaves
    // the helper and fails the test.
    std::string FailureOf(const host::LoginDetails& d) {
        try {
            host::LogIn(d);
        } catch (const rtl::Exception& e) {
            return e.Message();
        }
        return "(logged in)";
    }

    // Compares with the markers of SetUp, so it holds only in a test where no login has succeeded
    // yet. The shared database connection is not part of this check.
    void ExpectContextUntouched() {
        EXPECT_EQ(korvane::WebURL, "antes");
        EXPECT_EQ(korvane::WebPort, 1);
        EXPECT_EQ(korvane::Operador, "ANTES");
        EXPECT_FALSE(net::CurrentSession().has_value());
    }

    // Borrowed from SharedServer::Get(); the fixture does not delete it.
    hosttest::SharedServer* shared = nullptr;
};

TEST_F(LoginServiceTest, ALoginSetsTheHostContextSessionAndSharedDatabase) {
    const auto details = Good();
    const auto session = host::LogIn(details);
    EXPECT_EQ(session.operatorCode, details.operatorCode.toStdString());
    EXPECT_FALSE(session.token.empty());

    EXPECT_EQ(korvane::WebURL, "127.0.0.1");
    EXPECT_EQ(korvane::WebPort, details.serverPort);
    EXPECT_EQ(korvane::Operador, details.operatorCode.toStdString());
    ASSERT_TRUE(net::CurrentSession().has_value());
    EXPECT_EQ(net::CurrentSession()->token, session.token);

    // Asserted before Settings() and Current() are used, as both need a configured connection to
    // mean something.
    ASSERT_TRUE(sql::dtmDBGeral.Configured());
    EXPECT_EQ(sql::dtmDBGeral.Settings().path, details.database.path);
    // The shared connection reads the seeded database.
    const auto rows = sql::dtmDBGeral.Current().Select("SELECT COUNT(*) FROM EMPRESA", {});
    // COUNT(*) gives one row even for an empty table, so this proves that EMPRESA can be read, not
    // that it holds companies.
    ASSERT_EQ(rows.RowCount(), 1u);
}

TEST_F(LoginServiceTest, FailuresLeaveTheHostContextAsItWas) {
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Closing the listener afterwards leaves a number
    // on which a connection is refused, without relying on a fixed port being unused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int deadPort = closed.serverPort();
    closed.close();

    // One way to spoil a login: change alters a fresh copy of Good(), what labels the case in the
    // output, and messagePart must occur in the resulting message.
    struct Case {
        const char* what;
        std::function<void(host::LoginDetails&)> change;
        std::string messagePart;
    };
    // The operator made of two spaces must be reported as missing just like the cleared password,
    // so blanks do not count as a code.
    const std::vector<Case> cases = {
        {"wrong password", [](auto& d) { d.password = QStringLiteral("errada"); }, ""},
        {"unknown operator", [](auto& d) { d.operatorCode = QStringLiteral("NINGUEM"); }, ""},
        {"server down", [&](auto& d) { d.serverPort = deadPort; },
         "O servidor de aplicação 127.0.0.1:" + std::to_string(deadPort) + " recusou a conexão"},
        {"missing database", [](auto& d) { d.database.path = QStringLiteral("/nao/existe/rec.db"); },
         "O arquivo do banco de dados /nao/existe/rec.db não existe"},
        {"blank password", [](auto& d) { d.password.clear(); }, "Informe a senha."},
        {"blank operator", [](auto& d) { d.operatorCode = QStringLiteral("  "); }, "Informe o operador."},
        {"blank database", [](auto& d) { d.database.path.clear(); }, "Informe o arquivo do banco de dados."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = Good();
        c.change(d);
        const auto message = FailureOf(d);
        EXPECT_NE(message, "(logged in)");
        EXPECT_FALSE(message.empty());
        EXPECT_THAT(message, HasSubstr(c.messagePart));
        ExpectContextUntouched();
    }
}

// The packaged server's database sits in a folder only its own user enters:
// a desktop of another user on the same machine is told it may not read it,
// not that it is missing.
TEST_F(LoginServiceTest, ADatabaseThisUserMayNotReadIsSaidSo) {
    // The process id in the name keeps two test runs on one machine apart. QFile::copy does not
    // overwrite, so a leftover rec.db in this folder would stop the test at the copy.
    const QString folder = QDir::tempPath() + QStringLiteral("/rec-host-closed-") + QString::number(::getpid());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/rec.db");
    ASSERT_TRUE(QFile::copy(Good().database.path, file));
    auto d = Good();
    d.database.path = file;
    std::string message;
    if (::geteuid() == 0) {
        // Permissions do not hold the superuser back: as an ordinary user for the login.
        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0700), 0);
        // Only the effective user changes; the real one stays root, which is what lets the process
        // switch back. With mode 0700 on a folder owned by root, the login cannot enter it.
        ASSERT_EQ(::seteuid(65534), 0);
        message = FailureOf(d);
        // Has to come before the clean-up and the checks: the ordinary user could not remove the
        // folder, and later tests would go on without root's rights.
        ASSERT_EQ(::seteuid(0), 0);
    } else {
        // The folder belongs to this very user, so even the owner's bits must go to shut it. They
        // are given back after the login because removing the contents needs them.
        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0), 0);
        message = FailureOf(d);
        ::chmod(folder.toLocal8Bit().constData(), 0700);
    }
    // Removed ahead of the expectations, which do not depend on the folder any more.
    QDir(folder).removeRecursively();
    EXPECT_THAT(message, HasSubstr("Sem permissão para ler o banco de dados " + file.toStdString()));
    // A file inside a folder that cannot be entered also fails a plain existence test, so the
    // login must tell the two situations apart.
    EXPECT_THAT(message, ::testing::Not(HasSubstr("não existe")));
    ExpectContextUntouched();
}

// The desktop keeps the device token a login gives in its settings, which
// only their owner may read, and presents it at the next login, which gets
// a new one in its place.
TEST_F(LoginServiceTest, ALoginKeepsItsDeviceTokenInSettingsOnlyTheirOwnerReads) {
    support::TempDir dir;
    const QString file = QString::fromStdString((dir / "rec-host.ini").string());
    const mode_t umaskBefore = ::umask(022);  // a file made the usual way would be readable by all
    net::SetDeviceTokenKeeper(std::make_shared<host::DeviceTokenFile>(file));
    // Undoes the two process-wide changes in its destructor, so they are undone even when an
    // ASSERT leaves the test early. Being declared after dir and file, it is destroyed before
    // them.
    struct Restore {
        mode_t umaskBefore;
        ~Restore() {
            net::SetDeviceTokenKeeper(nullptr);
            ::umask(umaskBefore);
        }
    } restore{umaskBefore};
    const auto details = Good();
    const std::string servers = "127.0.0.1:" + std::to_string(details.serverPort);
    const std::string op = details.operatorCode.toStdString();
    // A second object on the same file, apart from the one registered as keeper, so that Find does
    // not answer from that keeper's own members.
    host::DeviceTokenFile kept(file);
    sql::Connection db(details.database, QStringLiteral("device-rows"));
    db.Execute("DELETE FROM DISPOSITIVOOPER WHERE CDOPERADOR = ?", {rtl::Variant(op)});  // what other logins left
    // Queries again at each call, so the count shows the table as it stands after the login just
    // made.
    const auto rows = [&] {
        return db.Select("SELECT COUNT(*) FROM DISPOSITIVOOPER WHERE CDOPERADOR = ?", {rtl::Variant(op)}).Integer(0, 0);
    };

    const auto first = host::LogIn(details);
    EXPECT_TRUE(first.deviceToken.empty()) << "kept in the settings, not carried in the session";
    // Tokens are looked up by server and operator together, the server written as host:port.
    const std::string token = kept.Find(servers, op);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(rows(), 1);
    host::SaveLogin(file, details);  // the host rewrites the same settings after a login
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask 0777 drops the file type bits and leaves the permissions. Under the umask 022 set
    // above, a file created with 0666 would end as 0644, so 0600 shows that the mode was set on
    // purpose.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    host::LogIn(details);
    const std::string next = kept.Find(servers, op);
    EXPECT_EQ(next.size(), 64u);
    EXPECT_NE(next, token);
    // The token presented was recognised and replaced, not added to.
    EXPECT_EQ(rows(), 1);
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoginServiceTest, WrongCredentialsGetTheSameMessageAsAnUnknownOperator) {
    auto wrongPassword = Good();
    wrongPassword.password = QStringLiteral("errada");
    auto unknown = Good();
    unknown.operatorCode = QStringLiteral("NINGUEM");
    // Telling them apart would tell a stranger which operator codes exist.
    EXPECT_EQ(FailureOf(wrongPassword), FailureOf(unknown));
}

}  // namespace
