#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>

#include "Cli_rec22000.h"
#include "Cli_rec22001.h"
#include "host/HostShell.h"
#include "support/SeededDatabase.h"
#include "support/ServerProcess.h"
#include "vcl/testing/ScriptedInteraction.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace moduletest {

// One seeded database and one application server for the whole program.
struct Backend {
    std::unique_ptr<support::SeededDatabase> database;
    std::unique_ptr<support::ServerProcess> server;
    std::string fullAccessOperator;  // may work for every company
    static Backend& Get();            // fails the test when it cannot start
};

// Logged in as the host does, with the host's shell and module loader, and a
// script answering whatever would wait for a person.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in as the host does at the server on `port` of this machine.
    net::Session LogInAt(int port);
    // Opens REC22000 through the host (loading the module on first use).
    TfrmRenegociacao& OpenScreen();
    // Closes the history screen as the person would and runs the disposal.
    void CloseScreen();
    // Puts a data packet with `rows` renegotiations into the list.
    void LoadList(TfrmRenegociacao& screen, int rows);

    vcl::ScriptedInteraction ui;
    std::unique_ptr<host::HostShell> shell;
};

// Runs deferred deletions and pending events.
void FlushEvents();

}  // namespace moduletest
