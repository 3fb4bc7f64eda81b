#pragma once
#include <QString>

#include "host/HostOptions.h"
#include "net/DeviceTokens.h"
#include "net/Tls.h"

namespace host {

// The last login's server, operator and database, kept for the next start.
// Passwords are never written. An empty `file` means the user's settings.
LoginDetails LoadSavedLogin(const QString& file);
void SaveLogin(const QString& file, const LoginDetails& login);

// How the application server's certificate is checked: the [tls] group's
// ca_file (PEM of the trusted authorities, or of the server's own
// certificate) and fingerprint (its SHA-256). Neither: plain TCP.
net::TlsClientSettings LoadTlsSettings(const QString& file);

// The device tokens this desktop's logins are given, in the [devices] group
// of the same settings, one per server list and operator; the file is made
// readable by its owner only before a token is written to it.
class DeviceTokenFile final : public net::DeviceTokenKeeper {
public:
    explicit DeviceTokenFile(QString file) : file_(std::move(file)) {}
    std::string Find(const std::string& servers, const std::string& operatorCode) override;
    void Keep(const std::string& servers, const std::string& operatorCode, const std::string& token) override;

private:
    QString file_;
};

}  // namespace host
