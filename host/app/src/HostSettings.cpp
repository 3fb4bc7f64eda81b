#include "host/HostSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "rtl/Exceptions.h"

namespace host {
namespace {

std::unique_ptr<QSettings> Open(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("rec22000"), QStringLiteral("rec-host"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

}  // namespace

LoginDetails LoadSavedLogin(const QString& file) {
    auto s = Open(file);
    LoginDetails login;
    s->beginGroup(QStringLiteral("login"));
    login.serverHost = s->value(QStringLiteral("server_host"), login.serverHost).toString();
    const int port = s->value(QStringLiteral("server_port"), login.serverPort).toInt();
    if (port > 0 && port < 65536) login.serverPort = port;
    login.operatorCode = s->value(QStringLiteral("operator")).toString();
    s->endGroup();

    auto& db = login.database;
    s->beginGroup(QStringLiteral("database"));
    // An unknown name in an old or edited file falls back to the default.
    try {
        db.engine = sql::ParseEngine(s->value(QStringLiteral("engine"), QStringLiteral("sqlite")).toString());
    } catch (const rtl::EDatabaseError&) {
        db.engine = sql::Engine::SQLite;
    }
    db.path = s->value(QStringLiteral("path")).toString();
    db.host = s->value(QStringLiteral("host")).toString();
    const int dbPort = s->value(QStringLiteral("port"), db.port).toInt();
    if (dbPort > 0 && dbPort < 65536) db.port = dbPort;
    db.user = s->value(QStringLiteral("user")).toString();
    db.role = s->value(QStringLiteral("role")).toString();
    s->endGroup();
    return login;
}

net::TlsClientSettings LoadTlsSettings(const QString& file) {
    auto s = Open(file);
    net::TlsClientSettings tls;
    s->beginGroup(QStringLiteral("tls"));
    tls.caFile = s->value(QStringLiteral("ca_file")).toString().toStdString();
    tls.fingerprint = s->value(QStringLiteral("fingerprint")).toString().toStdString();
    s->endGroup();
    return tls;
}

namespace {

QString DeviceKey(const std::string& servers, const std::string& operatorCode) {
    return QStringLiteral("devices/") + QString::fromStdString(operatorCode + "@" + servers);
}

// Owner only, before the secret goes in: a file made now would otherwise
// take the umask's mode, and a rewrite keeps the mode it finds.
bool MakePrivate(const QString& path) {
    QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return ::chmod(name.constData(), 0600) == 0;
}

}  // namespace

std::string DeviceTokenFile::Find(const std::string& servers, const std::string& operatorCode) {
    return Open(file_)->value(DeviceKey(servers, operatorCode)).toString().toStdString();
}

void DeviceTokenFile::Keep(const std::string& servers, const std::string& operatorCode, const std::string& token) {
    auto s = Open(file_);
    if (!MakePrivate(s->fileName())) {
        // The login stands; this desktop is just not known at the next one.
        std::fprintf(stderr, "rec-host: o token do dispositivo não foi gravado: não foi possível deixar %s só para o "
                             "seu dono\n", QFile::encodeName(s->fileName()).constData());
        return;
    }
    s->setValue(DeviceKey(servers, operatorCode), QString::fromStdString(token));
    s->sync();
    // However the settings were rewritten, they stay the owner's only.
    ::chmod(QFile::encodeName(s->fileName()).constData(), 0600);
}

void SaveLogin(const QString& file, const LoginDetails& login) {
    auto s = Open(file);
    s->beginGroup(QStringLiteral("login"));
    s->setValue(QStringLiteral("server_host"), login.serverHost);
    s->setValue(QStringLiteral("server_port"), login.serverPort);
    s->setValue(QStringLiteral("operator"), login.operatorCode);
    s->endGroup();

    const auto& db = login.database;
    s->beginGroup(QStringLiteral("database"));
    s->setValue(QStringLiteral("engine"), QString::fromLatin1(sql::EngineName(db.engine)));
    s->setValue(QStringLiteral("path"), db.path);
    s->setValue(QStringLiteral("host"), db.host);
    s->setValue(QStringLiteral("port"), db.port);
    s->setValue(QStringLiteral("user"), db.user);
    s->setValue(QStringLiteral("role"), db.role);
    s->endGroup();
    s->sync();
}

}  // namespace host
