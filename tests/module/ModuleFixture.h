#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "Cli_rec22000.h"
#include "Cli_rec22001.h"
#include "host/HostShell.h"
#include "support/DemoBackend.h"
#include "vcl/testing/ScriptedInteraction.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace moduletest {

// The demo database and server the whole program shares; the test fails
// when they could not start.
support::DemoBackend& Backend();

// Logged in as the host does, with the host's shell and module loader, and a
// script answering whatever would wait for a person.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in as the host does at the server on `port` of this machine, as
    // `operatorCode` (the full-access operator when empty).
    net::Session LogInAt(int port, const std::string& operatorCode = {});
    // Opens REC22000 through the host (loading the module on first use).
    TfrmRenegociacao& OpenScreen();
    // Closes the history screen as the person would and runs the disposal.
    void CloseScreen();
    // Types `code` into the company panel and leaves it, as the person does:
    // the panel's exit handling runs (and may open the filter dialog).
    void ChooseCompany(TfrmRenegociacao& screen, const QString& code);
    // A modal action for the filter dialog: set the period, confirm.
    static std::function<void(vcl::TForm&)> ConfirmPeriod(rtl::TDateTime start, rtl::TDateTime end);
    // Opens the screen with company 01's list of 2020 to 2026, as the person
    // loads it; the test fails on any error shown.
    TfrmRenegociacao& ScreenWithCompanyList();
    // Puts a data packet with `rows` renegotiations into the list, one a day
    // from 01/06/2026, with amounts.
    void LoadList(TfrmRenegociacao& screen, int rows);

    vcl::ScriptedInteraction ui;
    std::unique_ptr<host::HostShell> shell;
    // The operator's saved options (the folder files were last saved in)
    // live here, one folder a test.
    QTemporaryDir options;
};

// Runs deferred deletions and pending events.
void FlushEvents();
// Activates the window of `widget` and gives `widget` the focus.
void FocusInto(QWidget* widget);
// Presses a button as the person does: through Qt's event, inside the
// framework's handler boundary (a failure is shown, never raised here).
inline void Press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
// Rows of a query on the shared database connection.
db::RowTable Query(const std::string& sqlText, const std::vector<rtl::Variant>& params = {});

}  // namespace moduletest
