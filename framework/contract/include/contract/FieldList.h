#pragma once
// How a packet's fields are declared: each is a column of the schema, whose
// type and size it takes, or a value the server computes. Names are checked
// when the code is compiled; types and sizes are read from the schema once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "db/RowTable.h"

namespace contract {

struct FieldDecl {
    std::string_view name;
    std::string_view table;  // the column's table; empty for a computed value
    db::FieldType type = db::FieldType::String;  // of a computed value, or a number sent as text
    int size = 0;
    bool numberAsText = false;  // the column holds a number the packet carries as its digits
};

// The column `column` of `table`, under its own name.
constexpr FieldDecl Column(std::string_view table, std::string_view column) { return {column, table}; }
// A number column carried as text: twenty characters hold any 64-bit number.
constexpr FieldDecl NumberAsText(std::string_view table, std::string_view column) {
    return {column, table, db::FieldType::String, 20, true};
}
constexpr FieldDecl Computed(std::string_view name, db::FieldType type, int size = 0) { return {name, {}, type, size}; }

// Columns of one table, each under its own name.
template <std::size_t N>
constexpr std::array<FieldDecl, N> Columns(std::string_view table, const std::string_view (&columns)[N]) {
    std::array<FieldDecl, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = Column(table, columns[i]);
    return out;
}

// Field lists one after another.
template <std::size_t... N>
constexpr auto Join(const std::array<FieldDecl, N>&... lists) {
    std::array<FieldDecl, (N + ...)> out{};
    std::size_t at = 0;
    ((std::copy(lists.begin(), lists.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    return out;
}

constexpr bool DistinctNames(std::span<const FieldDecl> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j)
            if (fields[i].name == fields[j].name) return false;
    return true;
}

// A packet: a type with `static constexpr std::array<FieldDecl, N> kFields`.
template <class P>
concept Packet = DistinctNames(P::kFields);

// The definitions of `specs` as the schema gives them. Throws rtl::Exception
// naming a column the schema does not have.
std::vector<db::FieldDef> Resolve(std::span<const FieldDecl> specs);

template <Packet P>
const std::vector<db::FieldDef>& Fields() {
    static const std::vector<db::FieldDef> fields = Resolve(P::kFields);
    return fields;
}

// The place of field `name` in P; a name P lacks does not compile.
template <Packet P>
consteval std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < P::kFields.size(); ++i)
        if (P::kFields[i].name == name) return i;
    throw "the packet has no field of this name";
}

// A field of P named in the code, e.g. a parameter that takes "CDCLIENTE".
template <Packet P>
struct FieldName {
    consteval FieldName(const char* name) : index(IndexOf<P>(name)) {}
    std::size_t index;
    const db::FieldDef& Def() const { return Fields<P>()[index]; }
};

}  // namespace contract
