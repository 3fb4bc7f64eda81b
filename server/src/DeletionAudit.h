#pragma once
// Audit rows for the accounts of a renegotiation being deleted, written as
// they stand before the deletion changes them: the accounts it replaced
// (table HISTRENEGOCONTA, whose links go) and those it generated (table
// CONTAREC, which go). They carry the renegotiation's audit key and instant,
// which tie them to its own audit row.
#include <string>

#include "rtl/DateTime.h"
#include "sql/Connection.h"

namespace srv {

struct DeletedRenegotiation {
    std::string client, seq, branch, entry;
    std::string auditKey;  // the renegotiation's DSCHAVEAUDIT
};

void AuditDeletedAccounts(sql::Connection& db, const std::string& operatorCode, rtl::TDateTime when,
                          const DeletedRenegotiation& reneg);

// The account rows' DSCHAVEAUDIT begins with the renegotiation's key and this.
inline constexpr const char* kAccountKeyMark = ";CONTA=";

}  // namespace srv
