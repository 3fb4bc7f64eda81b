#pragma once
// One clerk at a desktop of the history screen: connects and presents its
// token, loads a month of renegotiations, looks at the accounts of a few of
// them, now and then deletes one, with a pause to think before each call.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LoadGenerator.h"
#include "db/RowTable.h"
#include "net/Session.h"
#include "rtl/DateTime.h"

namespace bench {

struct Month {
    rtl::TDateTime first, last;  // days
};

struct DesktopHabits {
    std::chrono::microseconds meanThink{1'000'000};  // between calls, exponential
    std::chrono::microseconds firstCallWithin{10'000'000};  // desktops start spread over this
    int accountsLooked = 3;       // GetContasRenegociacao per list
    double deleteShare = 0.1;     // of the lists, those that end with a deletion
};

class Desktop : public Script {
public:
    Desktop(int index, const net::Session& session, const std::vector<Month>& months, const DesktopHabits& habits,
            std::uint32_t seed);
    bool Next(NextCall& call) override;
    bool Answer(const net::Response& response, std::string& why) override;
    // Deletions the server refused as a clerk is refused (settled or
    // slipped accounts, or someone else's change first): not errors.
    long Refusals() const { return refusals_; }

private:
    enum class Step { Hello, List, Accounts, Delete };
    std::chrono::microseconds Think();
    void AfterList();

    int index_;
    const net::Session& session_;
    const std::vector<Month>& months_;
    DesktopHabits habits_;
    std::mt19937 rng_;
    Step step_ = Step::Hello;
    bool started_ = false;
    std::uint32_t id_ = 0;
    long refusals_ = 0, deletions_ = 0;
    std::optional<db::RowTable> list_;
    std::vector<std::size_t> looked_;  // rows of the list still to look at
};

}  // namespace bench
