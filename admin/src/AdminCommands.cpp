/*
 * Runs one parsed admin command and words its outcome in Portuguese. RunAdminRequest sends status
 * to an application server, and gives the other commands an engine object made from the request's
 * database settings. Backup, Restore and Check call that object and describe the result; failures
 * leave as exceptions, so a returned text means the command succeeded.
 */
#include "AdminCommands.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "DatabaseAdministration.h"
#include "DatedBackups.h"
#include "net/ServerList.h"
#include "net/ServerStatus.h"
#include "net/Tls.h"
#include "rtl/Exceptions.h"

namespace admin {
namespace {

// The size is only for the report: when stat fails the text is "?" and the finished backup still
// counts as done. 1572864 bytes divided by 1048576 gives "1.5 MB".
std::string SizeOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "?";
    const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", mb);
    return text;
}

std::string Backup(const AdminRequest& r, DatabaseAdministration& admin) {
    if (r.folder.empty()) {
        admin.Backup(r.file);
        return "Cópia de segurança gravada em " + r.file + " (" + SizeOf(r.file) + ").";
    }
    const DatedBackups dated(r.folder, r.database.path.toStdString(), admin.BackupSuffix());
    dated.MakeFolder();
    const std::string file = dated.PathFor(std::time(nullptr));
    admin.Backup(file);
    // Older copies go only once the new one is whole.
    const auto removed = dated.KeepNewest(r.keep);
    std::string text = "Cópia de segurança gravada em " + file + " (" + SizeOf(file) + ").";
    if (removed.size() == 1)
        text += "\nApagada a cópia mais antiga, " + removed.front() + ".";
    else if (!removed.empty())
        text += "\nApagadas as " + std::to_string(removed.size()) + " cópias mais antigas.";
    // KeepNewest removes something only when more than r.keep copies exist, the new one included:
    // with 8 copies and a keep of 7, one goes and 7 stay.
    if (!removed.empty()) text += " Ficam as " + std::to_string(r.keep) + " mais novas em " + r.folder + ".";
    return text;
}

std::string Restore(const AdminRequest& r, DatabaseAdministration& admin) {
    const int version = admin.Restore(r.file);
    return "Banco " + r.database.path.toStdString() + " restaurado da cópia " + r.file +
           ": integridade conferida, versão " + std::to_string(version) + " do esquema.";
}

std::string Check(const AdminRequest& r, DatabaseAdministration& admin) {
    const int version = admin.Check();
    return "Banco " + r.database.path.toStdString() + ": integridade conferida, versão " + std::to_string(version) +
           " do esquema.";
}

// "1 h 02 min 03 s", "45 s".
std::string Duration(std::int64_t seconds) {
    // Each unit is cut to what the larger ones leave: 90061 seconds is 1 day, 25 % 24 = 1 hour,
    // 1501 % 60 = 1 minute and 1 second. Zeros after a larger unit are written, so 3600 gives "1 h
    // 0 min 0 s".
    const std::int64_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
    std::string text;
    if (days > 0) text += std::to_string(days) + (days == 1 ? " dia " : " dias ");
    if (days > 0 || hours > 0) text += std::to_string(hours) + " h ";
    if (days > 0 || hours > 0 || minutes > 0) text += std::to_string(minutes) + " min ";
    return text + std::to_string(seconds % 60) + " s";
}

std::string Status(const AdminRequest& r) {
    net::TlsClientSettings tls;
    tls.caFile = r.caFile;
    tls.fingerprint = r.fingerprint;
    // AskServerStatus is not handed the TLS settings, so they have to be in place before it is
    // called.
    net::SetClientTls(tls);
    const std::string where = net::ServerAddress{r.serverHost, r.serverPort}.Text();
    const net::ServerStatus s = net::AskServerStatus(r.serverHost, r.serverPort);
    const std::string up = "no ar há " + Duration(s.uptimeSeconds);
    // A server that answers but cannot reach its database counts as a failure, and the message
    // still tells how long it has been up.
    if (!s.databaseAnswers)
        throw rtl::Exception("Servidor de aplicação " + where + " " + up +
                             ", mas o banco de dados não responde a ele: veja o registro do servidor.");
    return "Servidor de aplicação " + where + " " + up + "; o banco de dados responde, na versão " +
           (s.schemaVersion ? std::to_string(*s.schemaVersion) : std::string("?")) + " do esquema.";
}

}  // namespace

std::string RunAdminRequest(const AdminRequest& request) {
    // Status leaves before AdministrationOf because its request carries only default database
    // settings.
    if (request.command == Command::Status) return Status(request);
    const auto admin = AdministrationOf(request.database);
    switch (request.command) {
    case Command::Backup: return Backup(request, *admin);
    case Command::Restore: return Restore(request, *admin);
    case Command::Check: return Check(request, *admin);
    case Command::Status: break;
    }
    return {};
}

}  // namespace admin
