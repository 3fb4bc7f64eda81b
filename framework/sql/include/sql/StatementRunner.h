#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "db/RowTable.h"
#include "rtl/DateTime.h"
#include "rtl/Variant.h"

namespace sql {

// One row of a result as it is read, valid only while the callback that got
// it runs. Text comes without trailing blanks; a null reads as the empty
// text or 0. Throws rtl::EDatabaseError for a value that is not of the type
// asked (a date column holding something else).
class ResultRow {
public:
    virtual ~ResultRow() = default;
    virtual const std::vector<db::FieldDef>& Fields() const = 0;
    virtual bool IsNull(std::size_t col) const = 0;
    virtual std::string_view Text(std::size_t col) const = 0;
    // Text, or nothing for a null, in one read.
    virtual std::optional<std::string_view> TextOrNull(std::size_t col) const = 0;
    virtual rtl::TDateTime DateTime(std::size_t col) const = 0;
    virtual double Float(std::size_t col) const = 0;
    virtual std::int64_t Integer(std::size_t col) const = 0;
    virtual bool Boolean(std::size_t col) const = 0;
};

// How one open connection runs its statements, made for it by its engine's
// dialect (EngineDialect::Runner). Connection adds what every engine shares
// (the statement hook, the guard against reading one text twice); callers
// use Connection, whose comments tell what each call gives.
class StatementRunner {
public:
    virtual ~StatementRunner() = default;
    virtual db::RowTable Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) = 0;
    virtual void ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                            const std::function<void(const ResultRow&)>& onRow) = 0;
    virtual long long Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) = 0;
    // Readies `sqlText` for its first run, where the engine keeps prepared
    // statements; nothing elsewhere.
    virtual void Prepare(std::string_view /*sqlText*/) {}
};

}  // namespace sql
