#pragma once
#include <QString>

#include "host/HostOptions.h"
#include "net/DeviceTokens.h"
#include "net/ServerChoice.h"
#include "net/Tls.h"

namespace host {

// The last login's server, operator and database, kept for the next start.
// Passwords are never written. An empty `file` means the user's settings
// (~/.config/rec22000/rec-host.ini) over the site-wide ones
// (/etc/xdg/rec22000/rec-host.ini): read from the first that has a key, and
// saved to the user's only where they differ from the site's, so that what
// the site's file gives keeps following it. A `file` of its own stands
// alone.
LoginDetails LoadSavedLogin(const QString& file);
void SaveLogin(const QString& file, const LoginDetails& login);
// The same with `file` over the site-wide settings in `siteFile`.
LoginDetails LoadSavedLoginOver(const QString& siteFile, const QString& file);
void SaveLoginOver(const QString& siteFile, const QString& file, const LoginDetails& login);

// Where the desktop starts in its list of servers: `server_order=in-order`
// in the [login] group keeps the list's order; otherwise a server picked at
// random, so that desktops spread over the servers.
net::ServerOrder LoadServerOrder(const QString& file);

// How the application server's certificate is checked: the [tls] group's
// ca_file (PEM of the trusted authorities, or of the server's own
// certificate) and fingerprint (its SHA-256). Neither: plain TCP.
net::TlsClientSettings LoadTlsSettings(const QString& file);

// The device tokens this desktop's logins are given, in the [devices] group
// of the user's own settings (never the site's), one per server list and
// operator; the file is made readable by its owner only before a token is
// written to it.
class DeviceTokenFile final : public net::DeviceTokenKeeper {
public:
    explicit DeviceTokenFile(QString file) : file_(std::move(file)) {}
    std::string Find(const std::string& servers, const std::string& operatorCode) override;
    void Keep(const std::string& servers, const std::string& operatorCode, const std::string& token) override;

private:
    QString file_;
};

}  // namespace host
