#pragma once
#include <QString>

#include "host/HostOptions.h"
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

}  // namespace host
