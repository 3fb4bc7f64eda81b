/*
 * Checks how the start-up options are put together from the command line, the environment and the
 * last login, and how a login is written to settings files and read back. SetUp removes the REC_
 * variables first, so a test sees only the values it sets through env. Parse supplies the last
 * login from memory, and ErrorOf turns a refusal into its text for comparison. The files that are
 * written live in a temporary directory owned by the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "host/HostOptions.h"
#include "host/HostSettings.h"
#include "rtl/Exceptions.h"

using ::testing::HasSubstr;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    ~EnvGuard() {
        for (const auto& [name, old] : saved_) {
            if (old.isNull()) qunsetenv(name.constData());
            else qputenv(name.constData(), old);
        }
    }
    // Remember has to come first, because it reads the value that the next call overwrites.
    void Set(const char* name, const QByteArray& value) {
        Remember(name);
        qputenv(name, value);
    }
    void Unset(const char* name) {
        Remember(name);
        qunsetenv(name);
    }

private:
    void Remember(const char* name) {
        // A null QByteArray marks a variable that was not set, which is different from one set to
        // some text; the destructor tells the two apart with isNull.
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    std::vector<std::pair<QByteArray, QByteArray>> saved_;
};

class HostOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A value from the developer's own shell would otherwise win over the saved login and
        // change the results.
        for (const char* name : {"REC_SERVER", "REC_OPERATOR", "REC_DB_ENGINE", "REC_DB_PATH", "REC_DB_HOST",
                                 "REC_DB_PORT", "REC_DB_USER", "REC_DB_PASSWORD", "REC_DB_PASSWORD_FILE"})
            env.Unset(name);
    }

    // The program name goes in front, as in argv, so that the first real argument is not taken for
    // it. The callback ignores the name it is given and returns the saved login, which keeps real
    // settings files out of the test.
    host::HostOptions Parse(QStringList args, host::LoginDetails saved = {}) {
        args.prepend(QStringLiteral("rec-host"));
        return host::ParseHostOptions(args, [saved](const QString&) { return saved; });
    }

    // Catches only rtl::Exception, so any other exception still fails the test. The text
    // "(accepted)" stands for arguments that were let through.
    std::string ErrorOf(const QStringList& args) {
        try {
            Parse(args);
        } catch (const rtl::Exception& e) {
            return e.Message();
        }
        return "(accepted)";
    }

    // The file is closed when f goes out of scope, so the content is on disk before the caller
    // uses the returned path.
    QString WriteFile(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    EnvGuard env;
    QTemporaryDir dir;
};

// The three sources are laid over each other field by field, so a source that is silent about a
// field lets the one below show through.
TEST_F(HostOptionsTest, CommandLineBeatsEnvironmentWhichBeatsTheLastLogin) {
    host::LoginDetails saved;
    saved.serverHost = QStringLiteral("salvo");
    saved.serverPort = 1111;
    saved.operatorCode = QStringLiteral("OPSALVO");
    saved.database.path = QStringLiteral("/salvo.db");

    auto fromSaved = Parse({}, saved);
    EXPECT_EQ(fromSaved.login.serverHost, "salvo");
    EXPECT_EQ(fromSaved.login.operatorCode, "OPSALVO");
    EXPECT_EQ(fromSaved.login.database.path, "/salvo.db");

    // One variable replaces both host and port: "ambiente:2222" gives "ambiente" and 2222 in place
    // of "salvo" and 1111. The operator has no variable here and stays "OPSALVO".
    env.Set("REC_SERVER", "ambiente:2222");
    env.Set("REC_DB_PATH", "/ambiente.db");
    auto fromEnv = Parse({}, saved);
    EXPECT_EQ(fromEnv.login.serverHost, "ambiente");
    EXPECT_EQ(fromEnv.login.serverPort, 2222);
    EXPECT_EQ(fromEnv.login.database.path, "/ambiente.db");
    EXPECT_EQ(fromEnv.login.operatorCode, "OPSALVO");

    auto fromArgs = Parse({"--server", "linha:3333", "--db-path", "/linha.db", "--operator", "OP1",
                           "--open", "rec22000", "--auto-login"},
                          saved);
    EXPECT_EQ(fromArgs.login.serverHost, "linha");
    EXPECT_EQ(fromArgs.login.serverPort, 3333);
    EXPECT_EQ(fromArgs.login.operatorCode, "OP1");
    EXPECT_EQ(fromArgs.login.database.path, "/linha.db");
    EXPECT_EQ(fromArgs.openCode, "rec22000");
    EXPECT_TRUE(fromArgs.autoLogin);
}

TEST_F(HostOptionsTest, PasswordsComeOnlyFromAFileOrTheEnvironment) {
    // Only the first line is the password. The line break and the second line are dropped, while
    // the spaces and the accent within the first line are kept.
    const QString file = WriteFile(QStringLiteral("senha"), "s3gr3d0 com espaço\nsegunda linha\n");
    EXPECT_EQ(Parse({"--password-file", file}).login.password, "s3gr3d0 com espaço");

    // The option takes the name of a variable, so the password itself does not appear among the
    // arguments.
    env.Set("REC_TEST_SENHA", "da-variavel");
    EXPECT_EQ(Parse({"--password-env", "REC_TEST_SENHA"}).login.password, "da-variavel");

    env.Set("REC_TEST_FB", "fb-secreta");
    EXPECT_EQ(Parse({"--db-password-env", "REC_TEST_FB"}).login.database.password, "fb-secreta");
    // This variable is read without any option naming it.
    env.Set("REC_DB_PASSWORD", "fb-ambiente");
    EXPECT_EQ(Parse({}).login.database.password, "fb-ambiente");

    // What the last login handed over never carries a password.
    host::LoginDetails saved;
    saved.password = QStringLiteral("vazou");
    saved.database.password = QStringLiteral("vazou");
    // Left set, it would fill the database password and hide whether the saved one was dropped.
    env.Unset("REC_DB_PASSWORD");
    const auto options = Parse({}, saved);
    EXPECT_TRUE(options.login.password.isEmpty());
    EXPECT_TRUE(options.login.database.password.isEmpty());
}

TEST_F(HostOptionsTest, RefusesBadArgumentsWithPortugueseMessages) {
    // Each part is a fragment of the expected message. A missing host or port, as in ":7420" or
    // "host:", makes the whole address invalid; a port that is there but is not a number from 1 to
    // 65535, such as 0, 70000 or "abc", is reported as an invalid port.
    const struct {
        QStringList args;
        std::string part;
    } cases[] = {
        {{"--password", "x"}, "não é aceita na linha de comando"},
        {{"--password=x"}, "Use --password-file ARQUIVO ou --password-env VARIAVEL"},
        {{"--db-password", "x"}, "--db-password-file"},
        {{"--password-file", "/nao/existe"}, "Não foi possível ler o arquivo de senha do operador"},
        {{"--password-env", "REC_VARIAVEL_QUE_NAO_EXISTE"}, "REC_VARIAVEL_QUE_NAO_EXISTE (senha do operador) não está definida"},
        {{"--password-env", "A", "--password-file", "B"}, "não os dois"},
        {{"--server", "semporta"}, "Endereço do servidor inválido: \"semporta\""},
        {{"--server", ":7420"}, "Endereço do servidor inválido"},
        {{"--server", "host:"}, "Endereço do servidor inválido"},
        {{"--server", "host:0"}, "Porta inválida"},
        {{"--server", "host:70000"}, "Porta inválida"},
        {{"--server", "host:abc"}, "Porta inválida"},
        {{"--db-port", "x"}, "Porta inválida para o Firebird"},
        {{"--db-engine", "oracle"}, ""},
        {{"--desconhecida"}, "Opção desconhecida: desconhecida"},
        {{"solto"}, "Argumento inesperado: solto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto message = ErrorOf(c.args);
        // Needed beside the fragment check: the engine case has an empty fragment, which every
        // text contains, even "(accepted)".
        EXPECT_NE(message, "(accepted)");
        EXPECT_THAT(message, HasSubstr(c.part));
    }
}

TEST_F(HostOptionsTest, ServerAddressesIncludingIPv6) {
    QString host;
    int port = 0;
    // An IPv6 address has colons of its own, so brackets mark where it ends: "[::1]:7420" gives
    // "::1" and 7420. The brackets and the outer spaces are removed.
    host::ParseServerAddress(QStringLiteral(" [::1]:7420 "), host, port);
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 7420);
    host::ParseServerAddress(QStringLiteral("servidor.local:1"), host, port);
    EXPECT_EQ(host, "servidor.local");
    EXPECT_EQ(port, 1);
}

TEST_F(HostOptionsTest, TheLastLoginIsKeptWithoutItsPasswords) {
    const QString file = dir.filePath(QStringLiteral("host.ini"));
    host::LoginDetails login;
    login.serverHost = QStringLiteral("10.0.0.5");
    login.serverPort = 9000;
    login.operatorCode = QStringLiteral("0042");
    login.password = QStringLiteral("senha-do-operador");
    login.database.engine = sql::Engine::Firebird;
    login.database.path = QStringLiteral("/dados/rec.fdb");
    login.database.host = QStringLiteral("fb.local");
    login.database.port = 3051;
    login.database.user = QStringLiteral("REC");
    login.database.password = QStringLiteral("senha-do-banco");
    host::SaveLogin(file, login);

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Searches the raw bytes, so a password would be found under any key. Loading alone could not
    // show this, because a loader may simply ignore what is stored.
    const QByteArray text = written.readAll();
    EXPECT_FALSE(text.contains("senha-do-operador"));
    EXPECT_FALSE(text.contains("senha-do-banco"));

    const auto back = host::LoadSavedLogin(file);
    EXPECT_EQ(back.serverHost, "10.0.0.5");
    EXPECT_EQ(back.serverPort, 9000);
    EXPECT_EQ(back.operatorCode, "0042");
    EXPECT_TRUE(back.password.isEmpty());
    EXPECT_EQ(back.database.engine, sql::Engine::Firebird);
    EXPECT_EQ(back.database.path, "/dados/rec.fdb");
    EXPECT_EQ(back.database.host, "fb.local");
    EXPECT_EQ(back.database.port, 3051);
    EXPECT_EQ(back.database.user, "REC");
    EXPECT_TRUE(back.database.password.isEmpty());
}

// What the site-wide file gives stays the site's: a login keeps in the
// user's own file only what differs from it, so a later change of the
// site's file still reaches the user, and the user's own choices stay.
TEST_F(HostOptionsTest, ALoginKeepsOnlyWhatTheUserChoseOverTheSiteWideFile) {
    const QString site = dir.filePath(QStringLiteral("site.ini")), own = dir.filePath(QStringLiteral("own.ini"));
    // The settings object is destroyed when the lambda ends, which writes the file out, so the
    // next load sees the new values.
    const auto setSite = [&](const QString& servers, const QString& dbHost) {
        QSettings s(site, QSettings::IniFormat);
        s.setValue(QStringLiteral("login/server_host"), servers);
        s.setValue(QStringLiteral("login/server_port"), 7420);
        s.setValue(QStringLiteral("database/engine"), QStringLiteral("firebird"));
        s.setValue(QStringLiteral("database/host"), dbHost);
        s.setValue(QStringLiteral("database/path"), QStringLiteral("/dados/rec.fdb"));
        s.setValue(QStringLiteral("database/role"), QStringLiteral("REC_CLIENTE"));
    };
    setSite(QStringLiteral("app1:7420,app2:7420"), QStringLiteral("db1"));
    host::LoginDetails login = host::LoadSavedLoginOver(site, own);
    EXPECT_EQ(login.serverHost, "app1:7420,app2:7420");
    EXPECT_EQ(login.database.host, "db1");
    login.operatorCode = QStringLiteral("maria");          // typed at the login
    login.database.user = QStringLiteral("TERM_MARIA");    // given by the user
    // Compares the login with the site's file: only operator and user differ from it, so only
    // these two belong in the user's own file.
    host::SaveLoginOver(site, own, login);
    {
        QSettings written(own, QSettings::IniFormat);
        // The keys must be absent, not just equal. A copied "db1" would look right now but would
        // hide the site's later change to "db2".
        for (const char* key : {"login/server_host", "login/server_port", "database/engine", "database/host",
                                "database/path", "database/role"})
            EXPECT_FALSE(written.contains(QString::fromLatin1(key))) << key << " copied from the site's file";
        EXPECT_EQ(written.value(QStringLiteral("login/operator")).toString(), "maria");
        EXPECT_EQ(written.value(QStringLiteral("database/user")).toString(), "TERM_MARIA");
    }

    setSite(QStringLiteral("app3:7420"), QStringLiteral("db2"));
    login = host::LoadSavedLoginOver(site, own);
    EXPECT_EQ(login.serverHost, "app3:7420") << "the site's change did not reach the user";
    EXPECT_EQ(login.database.host, "db2");
    EXPECT_EQ(login.operatorCode, "maria");
    EXPECT_EQ(login.database.user, "TERM_MARIA");

    // A server the user picked that the site's file does not give stays the user's.
    login.serverHost = QStringLiteral("app9:7420");
    // "app9" differs from the site's "app3", so it is stored as the user's choice and still wins
    // after the site moves on to "app4".
    host::SaveLoginOver(site, own, login);
    setSite(QStringLiteral("app4:7420"), QStringLiteral("db2"));
    EXPECT_EQ(host::LoadSavedLoginOver(site, own).serverHost, "app9:7420");
}

}  // namespace
