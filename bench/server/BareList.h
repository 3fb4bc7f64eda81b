#pragma once
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <map>
#include <vector>

#include "rtl/DateTime.h"

namespace bench {

// The floor of the whole history list, in two bare parts: stepping the
// server's own list statement through sqlite3 (every cell read, the date
// parsed, the operator's name looked up), and writing the same rows with the
// packet writer, the values in hand. The server does both in one pass.
class BareList {
public:
    BareList(const std::string& dbPath, const std::string& company);
    ~BareList();
    BareList(const BareList&) = delete;
    BareList& operator=(const BareList&) = delete;

    // One pass of each; the rows stepped, and the packet's bytes.
    std::size_t Step();
    std::size_t Write();
    // Both in one pass, as the server does them.
    std::size_t StepAndWrite();
    std::size_t Rows() const { return rows_.size(); }

private:
    using Amounts = std::array<double, 3>;  // replaced, generated, difference
    // Steps the statement once, each row's date, texts and amounts to `onRow`.
    template <class OnRow>
    std::size_t Pass(OnRow&& onRow);
    void Keep();  // the rows into rows_, texts_ and arena_

    struct Row {
        rtl::TDateTime date;
        std::size_t texts;  // the first of the row's nine texts in texts_
        Amounts amounts;
    };
    sqlite3* db_ = nullptr;
    sqlite3_stmt* list_ = nullptr;
    std::map<std::string, std::string, std::less<>> operators_;  // a few operators
    // The rows as read once at the start, for Write.
    std::vector<Row> rows_;
    std::vector<std::string_view> texts_;  // views into arena_
    std::string arena_;
};

}  // namespace bench
