#pragma once
#include "host/HostOptions.h"
#include "net/Session.h"

namespace host {

// Logs in the way the host does: checks that everything was given, logs in at
// the application server, opens the shared database connection, and only
// then sets the host context (korvane::WebURL, WebPort, Operador) and the
// process's current session. Throws rtl::Exception with a message for the
// user; after a failure the host context is as it was before.
net::Session LogIn(const LoginDetails& login);

// The first thing missing for a login, or empty when nothing is.
QString MissingForLogin(const LoginDetails& login);

}  // namespace host
