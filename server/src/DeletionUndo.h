#pragma once
// What the deletion history and the undo say of a deletion that was undone
// or cannot be.
#include <optional>
#include <string>

#include "rtl/DateTime.h"
#include "sql/Connection.h"

namespace srv {

struct Undone {
    rtl::TDateTime when;
    std::string by;  // the operator's name, or code when it has none
};
// The undo of deletion `auditRow`, if it was undone.
std::optional<Undone> UndoneOf(sql::Connection& db, std::int64_t auditRow);

// "em dd/mm/aaaa hh:mm:ss por Nome".
std::string WhenAndWho(const Undone& undone);

// A deletion recorded before deletions kept their rows whole.
inline constexpr const char* kNotKeptWhole =
    "Esta exclusão foi registrada antes de as exclusões guardarem a renegociação inteira e não pode ser desfeita.";

}  // namespace srv
