#pragma once
#include <string>

#include "AdminRequest.h"

namespace admin {

// Runs `request` and returns what was done, in one Portuguese line or a few.
// Throws rtl::Exception with one sentence when it fails.
std::string RunAdminRequest(const AdminRequest& request);

}  // namespace admin
