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

// The user's own settings over the site-wide ones: a key is read from the
// first that has it, and written to the user's only, and only when it is
// not what the site's already give, so that a later change of the site's
// file still reaches the user.
class LayeredSettings {
public:
    LayeredSettings(std::unique_ptr<QSettings> own, std::unique_ptr<QSettings> site)
        : own_(std::move(own)), site_(std::move(site)) {}

    QVariant Value(const QString& key, const QVariant& fallback = {}) const {
        if (own_->contains(key)) return own_->value(key);
        if (site_ && site_->contains(key)) return site_->value(key);
        return fallback;
    }
    void Keep(const QString& key, const QVariant& value) {
        if (site_ && site_->contains(key) && site_->value(key).toString() == value.toString())
            own_->remove(key);
        else
            own_->setValue(key, value);
    }
    void Sync() { own_->sync(); }
    // The user's own file, for what never comes from the site's (secrets).
    QVariant OwnValue(const QString& key) const { return own_->value(key); }
    void SetOwn(const QString& key, const QVariant& value) { own_->setValue(key, value); }
    QString OwnFile() const { return own_->fileName(); }

private:
    std::unique_ptr<QSettings> own_;
    std::unique_ptr<QSettings> site_;
};

// The user's settings over the site's (/etc/xdg/rec22000/rec-host.ini), or
// a file of its own with nothing under it.
LayeredSettings Open(const QString& file) {
    if (!file.isEmpty()) return LayeredSettings(std::make_unique<QSettings>(file, QSettings::IniFormat), nullptr);
    auto own = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("rec22000"),
                                           QStringLiteral("rec-host"));
    own->setFallbacksEnabled(false);
    return LayeredSettings(std::move(own),
                           std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                                       QStringLiteral("rec22000"), QStringLiteral("rec-host")));
}

LayeredSettings Open(const QString& file, const QString& siteFile) {
    return LayeredSettings(std::make_unique<QSettings>(file, QSettings::IniFormat),
                           std::make_unique<QSettings>(siteFile, QSettings::IniFormat));
}

LoginDetails Load(const LayeredSettings& s) {
    LoginDetails login;
    login.serverHost = s.Value(QStringLiteral("login/server_host"), login.serverHost).toString();
    const int port = s.Value(QStringLiteral("login/server_port"), login.serverPort).toInt();
    if (port > 0 && port < 65536) login.serverPort = port;
    login.operatorCode = s.Value(QStringLiteral("login/operator")).toString();

    auto& db = login.database;
    // An unknown name in an old or edited file falls back to the default.
    try {
        db.engine = sql::ParseEngine(s.Value(QStringLiteral("database/engine"), QStringLiteral("sqlite")).toString());
    } catch (const rtl::EDatabaseError&) {
        db.engine = sql::Engine::SQLite;
    }
    db.path = s.Value(QStringLiteral("database/path")).toString();
    db.host = s.Value(QStringLiteral("database/host")).toString();
    const int dbPort = s.Value(QStringLiteral("database/port"), db.port).toInt();
    if (dbPort > 0 && dbPort < 65536) db.port = dbPort;
    db.user = s.Value(QStringLiteral("database/user")).toString();
    db.role = s.Value(QStringLiteral("database/role")).toString();
    return login;
}

void Save(LayeredSettings& s, const LoginDetails& login) {
    s.Keep(QStringLiteral("login/server_host"), login.serverHost);
    s.Keep(QStringLiteral("login/server_port"), login.serverPort);
    s.Keep(QStringLiteral("login/operator"), login.operatorCode);
    const auto& db = login.database;
    s.Keep(QStringLiteral("database/engine"), QString::fromLatin1(sql::EngineName(db.engine)));
    s.Keep(QStringLiteral("database/path"), db.path);
    s.Keep(QStringLiteral("database/host"), db.host);
    s.Keep(QStringLiteral("database/port"), db.port);
    s.Keep(QStringLiteral("database/user"), db.user);
    s.Keep(QStringLiteral("database/role"), db.role);
    s.Sync();
}

}  // namespace

LoginDetails LoadSavedLogin(const QString& file) { return Load(Open(file)); }

LoginDetails LoadSavedLoginOver(const QString& siteFile, const QString& file) { return Load(Open(file, siteFile)); }

void SaveLogin(const QString& file, const LoginDetails& login) {
    LayeredSettings s = Open(file);
    Save(s, login);
}

void SaveLoginOver(const QString& siteFile, const QString& file, const LoginDetails& login) {
    LayeredSettings s = Open(file, siteFile);
    Save(s, login);
}

net::ServerOrder LoadServerOrder(const QString& file) {
    const QString order = Open(file).Value(QStringLiteral("login/server_order")).toString().trimmed();
    return order == QLatin1String("in-order") ? net::ServerOrder::Listed : net::ServerOrder::Random;
}

net::TlsClientSettings LoadTlsSettings(const QString& file) {
    const LayeredSettings s = Open(file);
    net::TlsClientSettings tls;
    tls.caFile = s.Value(QStringLiteral("tls/ca_file")).toString().toStdString();
    tls.fingerprint = s.Value(QStringLiteral("tls/fingerprint")).toString().toStdString();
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
    return Open(file_).OwnValue(DeviceKey(servers, operatorCode)).toString().toStdString();
}

void DeviceTokenFile::Keep(const std::string& servers, const std::string& operatorCode, const std::string& token) {
    LayeredSettings s = Open(file_);
    const QByteArray path = QFile::encodeName(s.OwnFile());
    if (!MakePrivate(s.OwnFile())) {
        // The login stands; this desktop is just not known at the next one.
        std::fprintf(stderr, "rec-host: o token do dispositivo não foi gravado: não foi possível deixar %s só para o "
                             "seu dono\n", path.constData());
        return;
    }
    s.SetOwn(DeviceKey(servers, operatorCode), QString::fromStdString(token));
    s.Sync();
    // However the settings were rewritten, they stay the owner's only.
    ::chmod(path.constData(), 0600);
}

}  // namespace host
