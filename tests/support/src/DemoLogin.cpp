/*
 * Combines the caller's port and operator code with the backend's database path and password.
 */
#include "support/DemoLogin.h"

namespace support {

host::LoginDetails DemoLogin(const DemoBackend& backend, int port, const std::string& operatorCode) {
    host::LoginDetails login;
    login.serverHost = QStringLiteral("127.0.0.1");
    login.serverPort = port;
    login.operatorCode = QString::fromStdString(operatorCode);
    // `database` must be set; it stays null when seeding failed.
    login.password = QString::fromStdString(backend.database->Password());
    login.database.path = QString::fromStdString(backend.database->Path().string());
    return login;
}

}  // namespace support
