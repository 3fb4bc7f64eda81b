#include "BareList.h"

#include <stdexcept>

#include "Bare.h"
#include "ListQuery.h"
#include "Period.h"
#include "RenegotiationPacket.h"
#include "db/Packet.h"
#include "sql/Values.h"

namespace bench {
namespace {

constexpr int kOperatorColumn = 3;
constexpr int kColumns = 10;  // the date, then texts; the amounts after them

std::string_view Cell(sqlite3_stmt* st, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string_view();
}

}  // namespace

BareList::BareList(const std::string& dbPath, const std::string& company) : db_(OpenLikeTheServer(dbPath)) {
    sqlite3_stmt* names = nullptr;
    sqlite3_prepare_v2(db_, "SELECT CDOPERADOR, NMOPERADOR FROM OPERADOR", -1, &names, nullptr);
    while (sqlite3_step(names) == SQLITE_ROW) operators_.emplace(Cell(names, 0), Cell(names, 1));
    sqlite3_finalize(names);
    const std::string text = srv::ListSql(0);
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &list_, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    // The whole history, as a call with both dates open binds it.
    const srv::Period all = srv::MakePeriod(rtl::TDateTime(), rtl::TDateTime());
    const std::string from = sql::ToIsoText(all.from), to = sql::ToIsoText(all.dayAfterTo);
    sqlite3_bind_text(list_, 1, company.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(list_, 2, from.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(list_, 3, to.c_str(), -1, SQLITE_TRANSIENT);
    Keep();
}

BareList::~BareList() {
    sqlite3_finalize(list_);
    sqlite3_close(db_);
}

template <class OnRow>
std::size_t BareList::Pass(OnRow&& onRow) {
    std::size_t n = 0;
    std::string_view cells[kColumns];
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    while (sqlite3_step(list_) == SQLITE_ROW) {
        const auto date = sql::ParseIsoDateTime(Cell(list_, 0));
        for (int c = 1; c < kColumns; ++c) cells[c] = Cell(list_, c);
        if (auto name = operators_.find(cells[kOperatorColumn]); name != operators_.end())
            cells[kOperatorColumn] = name->second;
        Amounts amounts;
        for (std::size_t a = 0; a < amounts.size(); ++a)
            amounts[a] = sqlite3_column_double(list_, kColumns + static_cast<int>(a));
        onRow(date.value_or(rtl::TDateTime()), cells, amounts);
        ++n;
    }
    sqlite3_reset(list_);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return n;
}

void BareList::Keep() {
    std::vector<std::size_t> at;  // offsets into arena_, which moves as it grows
    Pass([&](rtl::TDateTime date, const std::string_view* cells, const Amounts& amounts) {
        rows_.push_back({date, at.size(), amounts});
        for (int c = 1; c < kColumns; ++c) {
            at.push_back(arena_.size());
            arena_.append(cells[c]);
        }
    });
    at.push_back(arena_.size());
    for (std::size_t i = 0; i + 1 < at.size(); ++i) texts_.emplace_back(arena_.data() + at[i], at[i + 1] - at[i]);
}

std::size_t BareList::Step() {
    volatile std::size_t sink = 0;
    return Pass([&](rtl::TDateTime date, const std::string_view* cells, const Amounts& amounts) {
        std::size_t bytes = static_cast<std::size_t>(date.Value());
        for (int c = 1; c < kColumns; ++c) bytes += cells[c].size();
        for (double a : amounts) bytes += static_cast<std::size_t>(a);
        sink = sink + bytes;
    });
}

std::size_t BareList::StepAndWrite() {
    db::PacketWriter w(benchpacket::RenegotiationFields());
    Pass([&](rtl::TDateTime date, const std::string_view* cells, const Amounts& amounts) {
        w.DateTime(date);
        for (int c = 1; c < kColumns; ++c) w.Text(cells[c]);
        for (double a : amounts) w.Float(a);
    });
    return w.Finish().Size();
}

std::size_t BareList::Write() {
    db::PacketWriter w(benchpacket::RenegotiationFields());
    for (const Row& r : rows_) {
        w.DateTime(r.date);
        for (std::size_t c = 0; c + 1 < kColumns; ++c) w.Text(texts_[r.texts + c]);
        for (double a : r.amounts) w.Float(a);
    }
    return w.Finish().Size();
}

}  // namespace bench
