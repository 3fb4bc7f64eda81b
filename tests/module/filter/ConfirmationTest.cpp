// Confirming the filter: the history screen's list comes from the server for
// the dialog's company, period and client list, and the filter is recorded.
#include "FilterDialogTest.h"

namespace filtertest {
namespace {

// Adds a count taken straight from the database, to compare with the accounts that the screen has
// loaded.
class ConfirmationTest : public FilterDialogTest {
protected:
    // Accounts the current renegotiation replaced, as the database holds them.
    std::size_t ReplacedAccountsOfCurrent() {
        // The key comes from the current row of cdsRenegociacao, so the result changes when that
        // row does. COUNT(*) gives one row even when nothing matches, so reading cell 0, 0 holds
        // for a renegotiation without replaced accounts too.
        return moduletest::Query(
                   "SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                   {rtl::Variant(screen->cdsRenegociacaoCDCLIENTE->AsString()),
                    rtl::Variant(screen->cdsRenegociacaoNRSEQHISTRENEGO->AsString())})
            .Integer(0, 0);
    }
};

// Runs five filters through one dialog, which keeps its state from pass to pass. The expected set
// comes from the database, filtered in the test's own code, so it does not depend on the query
// behind the screen.
TEST_F(ConfirmationTest, LoadsTheListForTheDialogsCompanyPeriodAndClients) {
    const rtl::TDateTime wide = Day(2022, 1, 1), seedDay = Day(2026, 6, 15);
    const std::vector<std::string> clients02 = ClientsWithRenegotiations("02", wide, seedDay);
    const std::vector<std::string> clients03 = ClientsWithRenegotiations("03", wide, seedDay);
    // The third case picks clients 0 and 2 and leaves out the one between them, so a result that
    // took in the skipped client would show.
    ASSERT_GE(clients02.size(), 3u);
    ASSERT_GE(clients03.size(), 1u);
    const struct {
        const char* company;
        rtl::TDateTime start, end;
        std::vector<std::string> clients;
    } cases[] = {
        {"02", wide, seedDay, {}},
        {"02", Day(2026, 6, 15), Day(2026, 6, 15), {}},
        {"02", wide, seedDay, {clients02[0], clients02[2]}},
        {"03", wide, seedDay, {clients03[0]}},
        {"01", Day(2026, 1, 1), seedDay, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.company << " " << c.start.ToString() << "-" << c.end.ToString()
                                        << " [" << Join(c.clients) << "]");
        const std::set<Reneg> expected = RenegotiationsInDatabase(c.company, c.start, c.end, c.clients);
        ASSERT_FALSE(expected.empty()) << "the seeded data has renegotiations to find";
        // The screen's company field says something else: the dialog's code counts.
        screen->medCdEmpresa->SetText(QStringLiteral("05"));
        // If company 05 had the same renegotiations, the test could not tell which of the two
        // codes was used.
        ASSERT_NE(RenegotiationsInDatabase("05", c.start, c.end, c.clients), expected);
        ui.ClearRecord();

        // Between the third and fourth case the dialog reopens with "Lista" already on. Clicking
        // it again changes nothing; the new pick is what replaces the two former clients with one.
        Confirm(c.company, c.start, c.end, c.clients);

        EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
        TfrmFiltroRenego& d = *frmFiltroRenego;
        EXPECT_TRUE(d.isHidden());
        EXPECT_EQ(Listed(*screen), expected);
        EXPECT_EQ(screen->cdsRenegociacao->RecNo(), 1u);
        // The helper reads the current row, which the check above has just shown to be the first.
        EXPECT_EQ(screen->cdsContaOrigem->RecordCount(), ReplacedAccountsOfCurrent())
            << "the first renegotiation's accounts are loaded";
        EXPECT_EQ(d.Filtro.Cliente.Todos, c.clients.empty());
        // RowsOf() sorts the picks by row, in name order, while c.clients is sorted by code. The
        // texts are equal only while both orders agree for the clients chosen in the table.
        EXPECT_EQ(d.Filtro.Cliente.Lista, Join(c.clients));
        EXPECT_EQ(d.Filtro.PeriodoIni, c.start);
        EXPECT_EQ(d.Filtro.PeriodoFin, c.end);
    }
}

TEST_F(ConfirmationTest, AnAnswerWithoutRowsLeavesBothAccountListsEmpty) {
    Confirm("02", Day(2022, 1, 1), Day(2026, 6, 15), {});
    // There must be accounts on the screen first, or finding the lists empty afterwards would
    // prove nothing.
    ASSERT_GT(screen->cdsContaOrigem->RecordCount() + screen->cdsContasOriginadas->RecordCount(), 0u);
    // Depends on the day of the run: a seeded renegotiation dated today would stop the test here.
    ASSERT_TRUE(RenegotiationsInDatabase("02", rtl::Date(), rtl::Date()).empty())
        << "the seeded renegotiations end before today";

    // The initial filter, today to today, confirmed as it stands.
    Open("02", [](TfrmFiltroRenego& d) {
        d.depPeriodoIni->SetDate(rtl::Date());
        d.depPeriodoFin->SetDate(rtl::Date());
        Press(d.sbtConfirma);
    });
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_TRUE(screen->cdsRenegociacao->Active());
    EXPECT_TRUE(screen->cdsRenegociacao->IsEmpty());
    // Empty means open with no rows; a closed data set would fail the first check.
    for (db::TClientDataSet* accounts : {screen->cdsContaOrigem, screen->cdsContasOriginadas}) {
        EXPECT_TRUE(accounts->Active()) << accounts->objectName().toStdString();
        EXPECT_EQ(accounts->RecordCount(), 0u) << accounts->objectName().toStdString();
    }

    // Account lists that were closed are created empty.
    screen->cdsContaOrigem->Close();
    screen->cdsContasOriginadas->Close();
    Confirm("02", rtl::Date(), rtl::Date(), {});
    for (db::TClientDataSet* accounts : {screen->cdsContaOrigem, screen->cdsContasOriginadas}) {
        EXPECT_TRUE(accounts->Active()) << accounts->objectName().toStdString();
        EXPECT_EQ(accounts->RecordCount(), 0u) << accounts->objectName().toStdString();
    }
}

TEST_F(ConfirmationTest, ARefusalOfTheServerKeepsTheListAndTheDialogOpen) {
    const rtl::TDateTime start = Day(2022, 1, 1), end = Day(2026, 6, 15);
    // Gives the screen a list, accounts and a recorded filter, so that each can be compared after
    // the refusal.
    Confirm("02", start, end, {});
    const std::set<Reneg> listed = Listed(*screen);
    ASSERT_FALSE(listed.empty());
    ASSERT_GT(screen->cdsContaOrigem->RecordCount() + screen->cdsContasOriginadas->RecordCount(), 0u);
    ui.ClearRecord();

    // No such company: the server answers with a failure.
    Open("99", [&](TfrmFiltroRenego& d) {
        // Only the start changes, from 2022 to 2023. A filter recorded despite the refusal would
        // then show in PeriodoIni.
        d.depPeriodoIni->SetDate(Day(2023, 1, 1));
        Press(d.sbtConfirma);
        EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral("Empresa não relacionada ao operador logado.")});
        EXPECT_TRUE(d.Modal()) << "the dialog stays open";
    });
    EXPECT_EQ(Listed(*screen), listed) << "the previous list stays";
    // Here the accounts do not survive, unlike the list. A refusal by the dialog itself, for
    // "Lista" with nothing picked, leaves them as they were.
    EXPECT_EQ(screen->cdsContaOrigem->RecordCount(), 0u);
    EXPECT_EQ(screen->cdsContasOriginadas->RecordCount(), 0u);
    EXPECT_EQ(frmFiltroRenego->Filtro.PeriodoIni, start) << "the filter is recorded only after a load";

    ui.ClearRecord();
    // The same period with a valid company loads, so the refusal has not blocked the dialog for
    // later use.
    Confirm("02", Day(2023, 1, 1), end, {});
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(Listed(*screen), RenegotiationsInDatabase("02", Day(2023, 1, 1), end));
}

TEST_F(ConfirmationTest, UnderTodosNoClientListIsSentEvenAfterPicking) {
    const rtl::TDateTime start = Day(2022, 1, 1), end = Day(2026, 6, 15);
    const std::vector<std::string> clients = ClientsWithRenegotiations("02", start, end);
    ASSERT_FALSE(clients.empty());
    const std::set<Reneg> all = RenegotiationsInDatabase("02", start, end);
    // The picked client alone must give a different set, or a client list sent by mistake would go
    // unnoticed.
    ASSERT_NE(RenegotiationsInDatabase("02", start, end, {clients[0]}), all);

    Open("02", [&](TfrmFiltroRenego& d) {
        d.depPeriodoIni->SetDate(start);
        d.depPeriodoFin->SetDate(end);
        Click(d.rbtClieLista);
        ui.QueuePickRows(RowsOf({clients[0]}));
        Press(d.btnPesqClie);
        ASSERT_EQ(d.stClientes, clients[0]);
        Click(d.rbtCliTodos);
        Press(d.sbtConfirma);
    });
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(Listed(*screen), all);
    // What is recorded follows the choice at the moment of confirming, not the earlier pick.
    EXPECT_TRUE(frmFiltroRenego->Filtro.Cliente.Todos);
    EXPECT_EQ(frmFiltroRenego->Filtro.Cliente.Lista, "");
}

}  // namespace
}  // namespace filtertest
