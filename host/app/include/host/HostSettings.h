#pragma once
#include <QString>

#include "host/HostOptions.h"

namespace host {

// The last login's server, operator and database, kept for the next start.
// Passwords are never written. An empty `file` means the user's settings.
LoginDetails LoadSavedLogin(const QString& file);
void SaveLogin(const QString& file, const LoginDetails& login);

}  // namespace host
