/*
 * Drives the filter dialog for the tests and works out from the database what it should give.
 * Dialog steps are queued as an answer before CriaFiltroRenego opens the dialog and run inside
 * that call, so results captured by reference are ready when Open returns; Confirm is built on
 * this. The expected client order and renegotiations come from queries of their own, sorted and
 * filtered in C++, so they can be set against what the screen lists. The fixture points the option
 * folder at a temporary one through an environment variable and puts the old value back at the
 * end.
 */
#include "FilterDialogTest.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include <QTest>

#include "vcl/Handler.h"

namespace filtertest {

// GoogleTest finds this through the argument's namespace, so a failed comparison of sets shows
// entries such as 10/3 instead of raw bytes.
void PrintTo(const Reneg& r, std::ostream* os) { *os << r.cliente << "/" << r.seq; }

void FilterDialogTest::SetUp() {
    // Option sets go to this test's folder, never to the user's settings.
    previousOptionsDir_ = qgetenv("REC_OPTIONS_DIR");
    // Set ahead of the base set-up and the screen's opening, so that whatever they read already
    // comes from the test's folder.
    qputenv("REC_OPTIONS_DIR", QByteArray::fromStdString(optionsDir_.Path().string()));
    moduletest::ModuleTest::SetUp();
    // A failed ASSERT in the base method leaves that method alone; without this check the screen
    // would be opened on a half-prepared fixture.
    if (HasFatalFailure()) return;
    screen = &OpenScreen();
    ASSERT_EQ(ui.ModalCount(), 0) << "opening the screen shows no dialog by itself";
    // The screen has had the focus, as when the person works in it; the
    // keyboard then comes back to the same field when the dialog closes.
    moduletest::FocusInto(screen->medCdEmpresa);
    ui.ClearRecord();
}

void FilterDialogTest::TearDown() {
    moduletest::ModuleTest::TearDown();
    // qgetenv returns an empty array both for an unset variable and for one set to nothing; either
    // way the variable ends up unset.
    if (previousOptionsDir_.isEmpty())
        qunsetenv("REC_OPTIONS_DIR");
    else
        qputenv("REC_OPTIONS_DIR", previousOptionsDir_);
}

void FilterDialogTest::Open(const std::string& company, std::function<void(TfrmFiltroRenego&)> act) {
    if (act)
        ui.QueueModal([act](vcl::TForm& form) {
            // The cast to a reference throws if a form of another type comes up, so the steps
            // cannot run against the wrong dialog.
            auto& dialog = dynamic_cast<TfrmFiltroRenego&>(form);
            // The person works in the dialog's window.
            moduletest::FocusInto(dialog.rbtCliTodos->Checked() ? static_cast<QWidget*>(dialog.rbtCliTodos)
                                                                 : dialog.rbtClieLista);
            act(dialog);
        });
    CriaFiltroRenego(company);
}

void Choose(vcl::TMenuItem* item) {
    vcl::RunGuarded([item] { item->Click(); });
}

void Click(vcl::TRadioButton* radio) {
    // The point is near the left edge because the centre of a wide radio button can lie beyond its
    // caption.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

std::vector<std::string> ClientCodes() {
    // The query reads them by code; the picker shows them by name as a person
    // reads a list, equal names by code.
    const db::RowTable rows = moduletest::Query("SELECT CDCLIENTE, NMRAZSOCCLIE FROM CLIENTE ORDER BY CDCLIENTE");
    // Row positions are sorted, not codes, so the names stay at hand for comparing. Codes A, B, C
    // named Zeca, Ana, Ana give the order 1, 2, 0 and so B, C, A; the stable sort keeps B before
    // C.
    std::vector<std::size_t> order(rows.RowCount());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        return QString::localeAwareCompare(QString::fromStdString(rows.AsString(a, 1)),
                                           QString::fromStdString(rows.AsString(b, 1))) < 0;
    });
    std::vector<std::string> codes;
    for (std::size_t r : order) codes.push_back(rows.AsString(r, 0));
    return codes;
}

std::vector<std::size_t> RowsOf(const std::vector<std::string>& codes) {
    const std::vector<std::string> all = ClientCodes();
    std::vector<std::size_t> rows;
    for (const std::string& code : codes) {
        const auto at = std::find(all.begin(), all.end(), code);
        // The failure is recorded without stopping, so the result is then shorter than `codes`.
        if (at == all.end()) ADD_FAILURE() << "no client " << code;
        else rows.push_back(std::size_t(at - all.begin()));
    }
    // Rows come back ascending whatever the order of `codes`: clients at rows 3 and 0 give {0, 3}.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string Join(const std::vector<std::string>& codes) {
    std::string text;
    for (const std::string& code : codes) text += (text.empty() ? "" : ";") + code;
    return text;
}

namespace {

// Every renegotiation of the company with its client and day; the period and
// client filters are applied here rather than in SQL.
struct Dated {
    Reneg key;
    // A whole number of days, so the time of day plays no part when the period is compared.
    std::int64_t day;
};

std::vector<Dated> RenegotiationsOf(const std::string& company) {
    const db::RowTable rows = moduletest::Query(
        "SELECT CDCLIENTE, NRSEQHISTRENEGO, DTHISTRENEGOFIN FROM HISTRENEGOFIN WHERE CDEMPRESA = ?",
        {rtl::Variant(company)});
    std::vector<Dated> all;
    for (std::size_t r = 0; r < rows.RowCount(); ++r)
        all.push_back({{rows.AsString(r, 0), rows.AsString(r, 1)}, rows.DateTime(r, 2).DayNumber()});
    return all;
}

}  // namespace

std::set<Reneg> RenegotiationsInDatabase(const std::string& company, rtl::TDateTime start, rtl::TDateTime end,
                                         const std::vector<std::string>& clients) {
    std::set<Reneg> found;
    for (const Dated& d : RenegotiationsOf(company)) {
        // Both end days belong to the period.
        if (d.day < start.DayNumber() || d.day > end.DayNumber()) continue;
        if (!clients.empty() && std::find(clients.begin(), clients.end(), d.key.cliente) == clients.end()) continue;
        found.insert(d.key);
    }
    return found;
}

std::vector<std::string> ClientsWithRenegotiations(const std::string& company, rtl::TDateTime start,
                                                   rtl::TDateTime end) {
    // The set leaves one entry for a client with several renegotiations and returns the codes in
    // ascending order.
    std::set<std::string> clients;
    for (const Reneg& r : RenegotiationsInDatabase(company, start, end)) clients.insert(r.cliente);
    return {clients.begin(), clients.end()};
}

std::set<Reneg> Listed(TfrmRenegociacao& screen) {
    std::set<Reneg> listed;
    const db::RowTable& t = screen.cdsRenegociacao->Table();
    const int cliente = t.FieldIndex("CDCLIENTE");
    const int seq = t.FieldIndex("NRSEQHISTRENEGO");
    // A closed list and a missing column both give an empty set, so callers that need rows must
    // check for them first.
    if (!screen.cdsRenegociacao->Active() || cliente < 0 || seq < 0) return listed;
    for (std::size_t r = 0; r < t.RowCount(); ++r)
        listed.insert({t.AsString(r, std::size_t(cliente)), t.AsString(r, std::size_t(seq))});
    return listed;
}

rtl::TDateTime Day(int year, int month, int day) { return rtl::TDateTime::FromDate(year, month, day); }

bool FilterDialogTest::Confirm(const std::string& company, rtl::TDateTime start, rtl::TDateTime end,
                               const std::vector<std::string>& clients) {
    bool closed = false;
    Open(company, [&](TfrmFiltroRenego& d) {
        d.depPeriodoIni->SetDate(start);
        d.depPeriodoFin->SetDate(end);
        if (clients.empty()) {
            Click(d.rbtCliTodos);
        } else {
            Click(d.rbtClieLista);
            // The answer has to be queued before the press, since the picking window opens and is
            // answered while the press runs.
            ui.QueuePickRows(RowsOf(clients));
            Press(d.btnPesqClie);
        }
        Press(d.sbtConfirma);
        // Read while still inside the dialog: one left open is cancelled afterwards and would then
        // look closed too.
        closed = !d.Modal();
    });
    return closed;
}

}  // namespace filtertest
