#pragma once
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"

namespace admin {

enum class Command { Backup, Restore, Check, Status };

// What one run of rec-admin is asked to do.
struct AdminRequest {
    Command command = Command::Check;
    std::string file;    // backup: the copy to write; restore: the copy to read
    std::string folder;  // backup --dir: dated copies in this folder
    int keep = 7;        // with --dir: the newest copies kept there
    sql::ConnectionSettings database;
    // status: the application server asked, and how its certificate is
    // checked (as the desktop does; REC_NET_TLS_* override them).
    std::string serverHost;
    int serverPort = 0;
    std::string caFile, fingerprint;
};

// A command line that cannot be run: the message, then the usage.
class EUsage : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};
struct HelpRequested {};
struct VersionRequested {};

// `args` without the program's name: a command, then options. Options come
// from the command line first, then from the [backup] group of the file
// --settings names (keys as the long options without the dashes). Throws
// EUsage, HelpRequested, or rtl::Exception for database settings it cannot use.
AdminRequest ParseAdminRequest(const std::vector<std::string>& args);
std::string AdminUsage();

}  // namespace admin
