/*
 * Builds the column list of a SELECT from field definitions and finds a column's index in the rows
 * read, turning a negative lookup into an exception.
 */
#include "SelectList.h"

#include "rtl/Exceptions.h"

namespace srv {

std::string SelectList(const std::vector<db::FieldDef>& fields, std::string_view alias,
                       std::initializer_list<ReadInstead> instead) {
    std::string out;
    for (const db::FieldDef& f : fields) {
        if (!out.empty()) out += ", ";
        const ReadInstead* other = nullptr;
        // Scanned to the end: when two entries name the same field, the last one wins.
        for (const ReadInstead& r : instead)
            if (r.field == f.name) other = &r;
        if (other) {
            // Goes in as given, without the alias: the expression must qualify its own columns.
            out += other->expression;
        } else {
            if (!alias.empty()) out.append(alias).append(".");
            out += f.name;
        }
    }
    return out;
}

std::size_t ColumnOf(const db::RowTable& rows, std::string_view name) {
    const int c = rows.FieldIndex(name);
    if (c < 0) throw rtl::Exception("A consulta não leu a coluna " + std::string(name) + ".");
    return static_cast<std::size_t>(c);
}

}  // namespace srv
