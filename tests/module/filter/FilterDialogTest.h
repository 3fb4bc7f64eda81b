#pragma once
// The filter dialog's suite: the history screen open, option sets kept in a
// folder of the test's own, and what the database holds to compare with.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "support/TempDir.h"

namespace filtertest {

// A renegotiation as the list identifies it: client and sequence.
struct Reneg {
    std::string cliente;
    std::string seq;
    auto operator<=>(const Reneg&) const = default;
};
void PrintTo(const Reneg& r, std::ostream* os);

class FilterDialogTest : public moduletest::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the dialog as the screen does, for `company`, and runs `act` inside
    // it; the dialog is then cancelled when still open. Without `act` it is
    // cancelled at once.
    void Open(const std::string& company, std::function<void(TfrmFiltroRenego&)> act = {});
    // Opens the dialog for `company`, sets the period, chooses all clients
    // (`clients` empty) or picks `clients`, and confirms. True when the
    // confirmation closed the dialog.
    bool Confirm(const std::string& company, rtl::TDateTime start, rtl::TDateTime end,
                 const std::vector<std::string>& clients);

    TfrmRenegociacao* screen = nullptr;

private:
    support::TempDir optionsDir_;
    QByteArray previousOptionsDir_;
};

using moduletest::Press;
// A person's choice of a menu item: through the handler boundary, so a
// refusal shows its message and ends only that choice.
void Choose(vcl::TMenuItem* item);
// A mouse click on a radio button: it takes the focus and turns on.
void Click(vcl::TRadioButton* radio);

// Client codes in the order the picker lists them.
std::vector<std::string> ClientCodes();
// Row of each code in ClientCodes().
std::vector<std::size_t> RowsOf(const std::vector<std::string>& codes);
std::string Join(const std::vector<std::string>& codes);

// Renegotiations of `company` dated on the days start..end, of `clients`
// (every client when empty), as the database holds them.
std::set<Reneg> RenegotiationsInDatabase(const std::string& company, rtl::TDateTime start, rtl::TDateTime end,
                                         const std::vector<std::string>& clients = {});
// Clients that have renegotiations of `company` in the days start..end.
std::vector<std::string> ClientsWithRenegotiations(const std::string& company, rtl::TDateTime start,
                                                   rtl::TDateTime end);
// What the history screen's list holds.
std::set<Reneg> Listed(TfrmRenegociacao& screen);

rtl::TDateTime Day(int year, int month, int day);

}  // namespace filtertest
