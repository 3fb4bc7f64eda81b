/*
 * Exercises the message, server-result, list-picking, busy-indication and operator routines with
 * no person at the screen. ScriptedInteraction stands in for the dialogs: answers are queued
 * before a call, and the messages and pick requests it records are read afterwards, with
 * ClearRecord between the steps of one test. Failures travel as exceptions, and vcl::RunGuarded is
 * the boundary that turns them into a message, or into silence for an abort, and returns false.
 * The busy depth, the override cursor and the operator name outlive a single call, so the tests
 * that change them put them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include "Fixtures.h"
#include "frm/OptionStore.h"
#include "korvane/HostContext.h"
#include "korvane/BusyIndicator.h"
#include "korvane/ErrorMessage.h"
#include "korvane/ListPicker.h"
#include "korvane/ServerResult.h"
#include "net/ServerResult.h"
#include "rtl/Exceptions.h"
#include "vcl/Handler.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/ScriptedInteraction.h"

namespace {

using korvane_test::TextSet;

TEST(MensErro, ShowsTheErrorThenAbortsSilently) {
    vcl::ScriptedInteraction ui;
    bool after = false;
    // RunGuarded returns false because the callback was left by an exception; the untouched flag
    // shows that control never came back from MensErro.
    const bool finished = vcl::RunGuarded([&] {
        korvane::MensErro("Empresa deve ser informada.", true);
        after = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(after);
    // One message: the abort itself adds nothing at the boundary.
    EXPECT_EQ(ui.Errors(), QStringList{"Empresa deve ser informada."});

    // Errors() accumulates, so without this the first text would still be in the list compared
    // below.
    ui.ClearRecord();
    EXPECT_NO_THROW(korvane::MensErro(QStringLiteral("Só aviso."), false));
    EXPECT_EQ(ui.Errors(), QStringList{"Só aviso."});
}

TEST(CheckResultServ, OkGivesThePayload) {
    vcl::ScriptedInteraction ui;
    const rtl::Variant payload = rtl::VarArrayOf({"a", 2});
    EXPECT_EQ(korvane::CheckResultServ(net::MakeOkResult(payload), true, 0), payload);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(CheckResultServ, FailureIsShownAndRaised) {
    vcl::ScriptedInteraction ui;
    const auto failure = net::MakeFailResult("Renegociação não encontrada.");
    // The failure text is shown first and then EAbort unwinds the caller, so code after a failed
    // call does not run on a missing payload.
    EXPECT_THROW(korvane::CheckResultServ(failure, true, 0), rtl::EAbort);
    EXPECT_EQ(ui.Errors(), QStringList{"Renegociação não encontrada."});

    ui.ClearRecord();
    // With false and 1 the same failure comes back without a throw and is shown as a warning, so
    // the caller goes on.
    EXPECT_NO_THROW(korvane::CheckResultServ(failure, false, 1));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].kind, vcl::MessageKind::Warning);

    ui.ClearRecord();
    EXPECT_THROW(korvane::CheckResultServ(net::MakeFailResult(""), true, 0), rtl::EAbort);
    ASSERT_EQ(ui.Errors().size(), 1u);
    EXPECT_FALSE(ui.Errors()[0].trimmed().isEmpty()) << "a failure without text still says so";
}

// A database that is away for now is a state to wait out: shown as a
// warning, whether the server says it in the result or refuses the call.
TEST(CheckResultServ, AnUnavailableDatabaseIsAWarningNotAnError) {
    vcl::ScriptedInteraction ui;
    const std::string away = "O banco de dados está indisponível no momento; nada foi feito.";
    // The status alone changes the kind of message: with the same true and 0 as an ordinary
    // failure it is a warning here, but the call is still aborted.
    EXPECT_THROW(korvane::CheckResultServ(net::MakeFailResult(away, net::kStatusDatabaseUnavailable), true, 0),
                 rtl::EAbort);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].kind, vcl::MessageKind::Warning);
    EXPECT_EQ(ui.Messages()[0].text.toStdString(), away);

    ui.ClearRecord();
    // The second route: no result arrives, and the boundary picks the kind from the exception
    // type. EUnavailable gives a warning, while the ENetError below stays an error.
    EXPECT_FALSE(vcl::RunGuarded([&] { throw rtl::EUnavailable(away); }));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].kind, vcl::MessageKind::Warning);
    ui.ClearRecord();
    EXPECT_FALSE(vcl::RunGuarded([] { throw rtl::ENetError("Falha de rede."); }));
    ASSERT_EQ(ui.Errors(), QStringList{"Falha de rede."});
}

// A bare string or an empty variant does not have the shape of a result, so it raises ENetError
// instead of being handed back as a payload.
TEST(CheckResultServ, MalformedResultIsNeverSuccess) {
    vcl::ScriptedInteraction ui;
    EXPECT_THROW(korvane::CheckResultServ(rtl::Variant("ok"), true, 0), rtl::ENetError);
    EXPECT_THROW(korvane::CheckResultServ(rtl::Variant(), true, 0), rtl::ENetError);
}

// Three clients at rows 0, 1 and 2. The key is the second column, so it has to be found by field
// name and not by position.
class PesquisaListaTest : public ::testing::Test {
protected:
    PesquisaListaTest()
        : clients({"NMFANTCLIE", "CDCLIENTE"},
                  {{"Padaria", "000123"}, {"Mercado", "000456"}, {"Oficina", "000789"}}) {}
    vcl::ScriptedInteraction ui;
    TextSet clients;
};

// The blank after the semicolon is tolerated: 000789 and 000123 match rows 2 and 0, preselected in
// row order as {0, 2}. Rows picked as {1, 0} come back as 000123;000456.
TEST_F(PesquisaListaTest, PreselectsListedKeysAndReturnsPickedOnes) {
    std::string list = "000789; 000123";
    ui.QueuePickRows(std::vector<std::size_t>{1, 0});
    EXPECT_TRUE(korvane::PesquisaLista(&clients.source, "CDCLIENTE", "Cliente", false, list));
    ASSERT_EQ(ui.MultiPickRequests().size(), 1u);
    EXPECT_EQ(ui.MultiPickRequests()[0].preselected, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(ui.MultiPickRequests()[0].title, "Cliente");
    EXPECT_EQ(ui.MultiPickRequests()[0].source, &clients.source);
    EXPECT_EQ(list, "000123;000456");  // in the set's order
}

TEST_F(PesquisaListaTest, CancelKeepsTheList) {
    std::string list = "000456";
    // nullopt is a cancelled dialog; an empty vector, as in the next test, is a confirmed dialog
    // with nothing ticked and does change the list.
    ui.QueuePickRows(std::nullopt);
    EXPECT_FALSE(korvane::PesquisaLista(&clients.source, "CDCLIENTE", "Cliente", false, list));
    EXPECT_EQ(list, "000456");
}

TEST_F(PesquisaListaTest, NothingTickedEmptiesTheList) {
    std::string list = "000456";
    ui.QueuePickRows(std::vector<std::size_t>{});
    EXPECT_TRUE(korvane::PesquisaLista(&clients.source, "CDCLIENTE", "Cliente", false, list));
    EXPECT_EQ(list, "");
}

// Row 2 is 000789. 000456 has a row but is not ticked, so it goes in both cases; 999999 has no row
// to tick, so the flag drops it or appends it after the picked keys.
TEST_F(PesquisaListaTest, FlagDecidesAboutKeysTheSetDoesNotHave) {
    std::string dropped = "999999;000456";
    std::string kept = dropped;
    ui.QueuePickRows(std::vector<std::size_t>{2});
    ui.QueuePickRows(std::vector<std::size_t>{2});
    korvane::PesquisaLista(&clients.source, "CDCLIENTE", "Cliente", false, dropped);
    korvane::PesquisaLista(&clients.source, "CDCLIENTE", "Cliente", true, kept);
    EXPECT_EQ(dropped, "000789");
    EXPECT_EQ(kept, "000789;999999");
}

TEST_F(PesquisaListaTest, MissingSetOrFieldIsAnError) {
    std::string list;
    // The wrong field is tried while the set is still open; after Close the call would fail for
    // that reason instead.
    EXPECT_THROW(korvane::PesquisaLista(&clients.source, "NAOEXISTE", "Cliente", false, list), rtl::Exception);
    clients.set.Close();
    EXPECT_THROW(korvane::PesquisaLista(&clients.source, "CDCLIENTE", "Cliente", false, list), rtl::Exception);
    EXPECT_THROW(korvane::PesquisaLista(nullptr, "CDCLIENTE", "Cliente", false, list), rtl::Exception);
    EXPECT_TRUE(ui.MultiPickRequests().empty());
}

TEST(ShowAvi, NestedCallsKeepTheIndicationUntilTheOutermostOff) {
    vcl::ScriptedInteraction ui;
    QWidget main;
    ASSERT_EQ(korvane::ShowAviDepth(), 0);

    korvane::ActiveShowAvi(&main, 6);
    korvane::ActiveShowAvi(&main, 6);
    EXPECT_EQ(korvane::ShowAviDepth(), 2);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    korvane::DeactiveShowAvi();
    EXPECT_EQ(korvane::ShowAviDepth(), 1);
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "still busy after the inner off";

    korvane::DeactiveShowAvi();
    EXPECT_EQ(korvane::ShowAviDepth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    korvane::DeactiveShowAvi();  // one off too many
    EXPECT_EQ(korvane::ShowAviDepth(), 0);
    // Five calls leave four entries: an inner off is recorded too, but the surplus one is not.
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, true, false, false}));

    korvane::ActiveShowAvi(&main, 6);  // the count did not go below zero
    EXPECT_EQ(korvane::ShowAviDepth(), 1);
    korvane::DeactiveShowAvi();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

TEST(HostContext, SavedOptionsBelongToTheOperatorLoggedIn) {
    // The name is a global that CurrentOperator reads at each call, so the old value is put back
    // for the tests that follow.
    const std::string before = korvane::Operador;
    korvane::Operador = "maria";
    EXPECT_EQ(frm::CurrentOperator(), "maria");
    korvane::Operador = "joao";
    EXPECT_EQ(frm::CurrentOperator(), "joao");
    korvane::Operador = before;
}
