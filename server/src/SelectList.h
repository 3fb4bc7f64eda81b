#pragma once
// The columns a SELECT reads for a packet's fields, in the fields' order, so
// that column i of its rows feeds field i.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/RowTable.h"

namespace srv {

// Read `expression` in the place of `field`'s own column.
struct ReadInstead {
    std::string_view field;
    std::string_view expression;
};

// "A.X, A.Y, ...": each field's own column, of `alias` when one is given.
std::string SelectList(const std::vector<db::FieldDef>& fields, std::string_view alias = {},
                       std::initializer_list<ReadInstead> instead = {});

// The place of column `name` in rows a statement gave; throws rtl::Exception
// when the statement read no such column.
std::size_t ColumnOf(const db::RowTable& rows, std::string_view name);

}  // namespace srv
