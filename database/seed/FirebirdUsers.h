#pragma once
#include <string>
#include <vector>

#include "sql/ConnectionSettings.h"

namespace seed {

// A database user of the system and the role it works through:
// REC_SERVIDOR for an application server, REC_CLIENTE for desktops.
struct DatabaseUser {
    std::string name;
    std::string password;
    std::string role;
};

// The administrator's credentials from a file of two lines, "user=NAME" and
// "password=SECRET". The file must be readable by its owner only. Throws
// rtl::Exception with a message for the user.
void ReadAdminCredentials(const std::string& path, sql::ConnectionSettings& settings);

// "NAME:PASSWORD_FILE" (the password is the file's first line), for `role`.
DatabaseUser ParseDatabaseUser(const std::string& option, const std::string& role);

// Creates each user (or sets its password when it exists) and grants its
// role, connected as the administrator to the database of `admin`.
void CreateUsersAndGrants(const sql::ConnectionSettings& admin, const std::vector<DatabaseUser>& users);

}  // namespace seed
