#pragma once
#include <string>
#include <string_view>

namespace sql {

// The rule that lets an operator work for a company: an access row ties
// them and the operator is active. Read through the view of active
// operators, which the desktops' role may read (password hashes stay with
// the server's).
//
// A query giving the companies operator `?` (its one placeholder) may work
// for, one per row.
inline std::string OperatorCompanies() {
    return "SELECT A.CDEMPRESA FROM OPERADOREMPRESA A JOIN OPERADORATIVO O ON O.CDOPERADOR = A.CDOPERADOR "
           "WHERE A.CDOPERADOR = ?";
}

// A query giving one row when operator `?` (its one placeholder) may work
// for `company`, none otherwise. `company` is SQL of the caller's own text
// (a placeholder, or a column of an enclosing query), never outside input.
inline std::string OperatorCompanyAccess(std::string_view company) {
    return OperatorCompanies() + " AND A.CDEMPRESA = " + std::string(company);
}

}  // namespace sql
