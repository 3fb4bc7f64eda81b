/*
 * Plays one clerk as a state machine that the load generator drives from outside. Next builds the
 * frame for the current step, and Answer reads the reply and alone moves the step on, so the two
 * must alternate. A loaded list feeds the rows to look at, and the last row looked at decides
 * between a deletion and a new list. Random choices come from the desktop's own generator, seeded
 * by the caller.
 */
#include "Desktop.h"

#include "Calls.h"
#include "db/Packet.h"
#include "net/ServerResult.h"

namespace bench {
namespace {

constexpr const char* kModule = "REC22000.rdmRenegociacao";
constexpr const char* kCompany = "01";
// How a deletion the data forbid begins (settled or slipped accounts).
constexpr std::string_view kBlocked = "Operação Bloqueada";

// A missing field and a null value both come back as an empty string, so a request can be built
// from any row.
std::string Cell(const db::RowTable& t, std::size_t row, const char* field) {
    const int c = t.FieldIndex(field);
    return c < 0 || t.IsNull(row, static_cast<std::size_t>(c)) ? std::string()
                                                                 : std::string(t.Text(row, static_cast<std::size_t>(c)));
}

}  // namespace

// The session and the months are kept by reference and must outlive the desktop; the habits are
// copied.
Desktop::Desktop(int index, const net::Session& session, const std::vector<Month>& months,
                 const DesktopHabits& habits, std::uint32_t seed)
    : index_(index), session_(session), months_(months), habits_(habits), rng_(seed) {}

// The exponential distribution takes a rate, hence one over the mean: a mean of 1,000,000 us gives
// 0.000001 and pauses averaging a second. A zero mean returns early, before the division.
std::chrono::microseconds Desktop::Think() {
    if (habits_.meanThink.count() <= 0) return std::chrono::microseconds(0);
    std::exponential_distribution<double> pause(1.0 / static_cast<double>(habits_.meanThink.count()));
    return std::chrono::microseconds(static_cast<long long>(pause(rng_)));
}

bool Desktop::Next(NextCall& call) {
    call.connect = false;
    call.think = Think();
    switch (step_) {
        case Step::Hello:
            // Only the very first call is spread over firstCallWithin. A Hello repeated after a
            // failure waits an ordinary think time and opens a new connection.
            if (!started_) {
                std::uniform_int_distribution<long long> at(0, habits_.firstCallWithin.count());
                call.think = std::chrono::microseconds(at(rng_));
                started_ = true;
            }
            call.frame = HelloFrame(++id_, kModule, session_);
            call.label = "Hello";
            call.connect = true;
            return true;
        case Step::List: {
            // The list of months must not be empty, or size() - 1 would wrap around.
            const Month& m = months_[std::uniform_int_distribution<std::size_t>(0, months_.size() - 1)(rng_)];
            call.frame = RequestFrame(++id_, "GetRenegociacao", {m.first, m.last, "", kCompany});
            call.label = "GetRenegociacao";
            return true;
        }
        case Step::Accounts: {
            // The row is only read here; Answer removes it once the reply is in.
            const std::size_t r = looked_.back();
            call.frame = RequestFrame(++id_, "GetContasRenegociacao",
                                      {Cell(*list_, r, "CDCLIENTE"), Cell(*list_, r, "NRSEQHISTRENEGO"),
                                       Cell(*list_, r, "CDFILIALNF"), Cell(*list_, r, "NRLANCTONF")});
            call.label = "GetContasRenegociacao";
            return true;
        }
        case Step::Delete: {
            // The list has rows here, since this step is reached only after looking at one. The
            // row is drawn from the whole list, not just from those looked at.
            const std::size_t r = std::uniform_int_distribution<std::size_t>(0, list_->RowCount() - 1)(rng_);
            db::ChangePacket changes{db::RowTable(list_->Fields()), {db::ChangeKind::Deleted}};
            changes.rows.AppendRowFrom(*list_, r);
            // As the screen sends it: a key of its own, so a resend deletes nothing twice.
            const std::string key = "office-" + std::to_string(index_) + "-" + std::to_string(++deletions_) + "-" +
                                    std::to_string(rng_());
            call.frame = RequestFrame(++id_, "ExcluiRenegociacao",
                                      {rtl::Variant(db::EncodeChangePacket(changes)), rtl::Variant(key)});
            call.label = "ExcluiRenegociacao";
            return true;
        }
    }
    return false;
}

void Desktop::AfterList() {
    looked_.clear();
    const std::size_t rows = list_ ? list_->RowCount() : 0;
    // With no rows the upper bound stays 0 instead of wrapping, and the loop then draws nothing.
    // With 40 rows and accountsLooked 3, it draws three indices from 0 to 39, which may repeat.
    std::uniform_int_distribution<std::size_t> any(0, rows ? rows - 1 : 0);
    for (int i = 0; rows > 0 && i < habits_.accountsLooked; ++i) looked_.push_back(any(rng_));
    step_ = looked_.empty() ? Step::List : Step::Accounts;
}

bool Desktop::Answer(const net::Response& response, std::string& why) {
    switch (step_) {
        case Step::Hello:
            if (!CallSucceeded(response, why)) return false;
            step_ = Step::List;
            return true;
        case Step::List:
            if (!WorkSucceeded(response, why)) return false;
            list_ = db::DecodePacket(net::ParseServerResult(response.result).payload.AsBinary());
            AfterList();
            return true;
        case Step::Accounts: {
            // Removed before the result is judged, so a failed look is not tried again.
            looked_.pop_back();
            const bool ok = WorkSucceeded(response, why);
            if (looked_.empty())
                step_ = std::bernoulli_distribution(habits_.deleteShare)(rng_) ? Step::Delete : Step::List;
            return ok;
        }
        case Step::Delete: {
            // Set before the checks, so a deletion that fails is followed by a new list and not by
            // another deletion.
            step_ = Step::List;
            if (!CallSucceeded(response, why)) return false;
            const net::ServerResult r = net::ParseServerResult(response.result);
            if (r.ok) return true;
            // Refusals return true and are counted apart, which keeps them out of the failures. A
            // message shorter than the prefix simply compares unequal.
            if (r.status == net::kStatusOutOfDate || std::string_view(r.message).substr(0, kBlocked.size()) == kBlocked) {
                ++refusals_;
                return true;
            }
            why = "status " + std::to_string(r.status) + ": " + r.message;
            return false;
        }
    }
    return false;
}

}  // namespace bench
