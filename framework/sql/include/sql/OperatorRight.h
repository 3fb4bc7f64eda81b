#pragma once

namespace sql {

// The rule that lets an operator do what a right allows: a row of
// OPERADORDIREITO gives the operator the right, and the operator is active
// (read through the view of active operators, as the company access is).
//
// A query giving one row when operator `?` (its first placeholder) holds
// right `?` (its second), none otherwise.
inline constexpr char kOperatorRightSql[] =
    "SELECT R.CDDIREITO FROM OPERADORDIREITO R JOIN OPERADORATIVO O ON O.CDOPERADOR = R.CDOPERADOR "
    "WHERE R.CDOPERADOR = ? AND R.CDDIREITO = ?";

}  // namespace sql
