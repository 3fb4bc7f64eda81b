// Loading the renegotiation list and, for its current row, the accounts the
// renegotiation replaced and generated.
#include "ModuleFixture.h"

namespace moduletest {
namespace {

const rtl::TDateTime kStart = rtl::TDateTime::FromDate(2026, 1, 1);
// The last day counts in full, which is why the tests query the database up to, but not including,
// 16 June.
const rtl::TDateTime kEnd = rtl::TDateTime::FromDate(2026, 6, 15);

class LoadingTest : public ModuleTest {
protected:
    // The upper bound is exclusive. With "2026-06-16" a renegotiation made at 18:30 on 15 June is
    // counted, which a comparison with the bare date of the 15th would miss.
    static std::size_t RenegotiationsOf(const std::string& company, const char* from, const char* dayAfter) {
        return Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = ? AND DTHISTRENEGOFIN >= ? "
                     "AND DTHISTRENEGOFIN < ?",
                     {company, std::string(from), std::string(dayAfter)})
            .Integer(0, 0);
    }
    // Takes the keys from the list's current row, so the answer changes as the cursor moves.
    static std::size_t ReplacedOf(TfrmRenegociacao& s) {
        return Query("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                     {s.cdsRenegociacaoCDCLIENTE->AsString(), s.cdsRenegociacaoNRSEQHISTRENEGO->AsString()})
            .Integer(0, 0);
    }
    static std::size_t GeneratedOf(TfrmRenegociacao& s) {
        return Query("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
                     {s.cdsRenegociacaoCDFILIALNF->AsString(), s.cdsRenegociacaoNRLANCTONF->AsString()})
            .Integer(0, 0);
    }
    // The last check keeps the comparison from passing on 0 = 0 when neither side has any account.
    static void ExpectAccountsOfCurrentRow(TfrmRenegociacao& s) {
        EXPECT_EQ(s.cdsContaOrigem->RecordCount(), ReplacedOf(s));
        EXPECT_EQ(s.cdsContasOriginadas->RecordCount(), GeneratedOf(s));
        EXPECT_GT(s.cdsContasOriginadas->RecordCount(), 0u);
    }
    TfrmRenegociacao& ScreenWithList() {
        TfrmRenegociacao& screen = OpenScreen();
        // Queued ahead of the company, since leaving that field opens the filter dialog and the
        // answer must be there by then.
        ui.QueueModal(ConfirmPeriod(kStart, kEnd));
        ChooseCompany(screen, QStringLiteral("01"));
        return screen;
    }
};

TEST_F(LoadingTest, ConfirmingTheFilterLoadsTheListAndTheFirstRenegotiationsAccounts) {
    TfrmRenegociacao& screen = ScreenWithList();
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    const std::size_t expected = RenegotiationsOf("01", "2026-01-01", "2026-06-16");
    ASSERT_GT(expected, 1u);
    EXPECT_EQ(screen.cdsRenegociacao->RecordCount(), expected);
    EXPECT_EQ(screen.cdsRenegociacao->RecNo(), 1u);
    ExpectAccountsOfCurrentRow(screen);
    // Only the account load shows the busy indication, not the filter's call.
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, false}));
    // These depend on the list having rows; the test with an empty answer checks the opposite.
    EXPECT_TRUE(screen.sbtExcluir->Enabled());
    EXPECT_TRUE(screen.sbtProcurar->Enabled());
    EXPECT_TRUE(screen.tshFormulario->Enabled());
}

TEST_F(LoadingTest, MovingThroughTheListFetchesEachRowsAccountsAfresh) {
    TfrmRenegociacao& screen = ScreenWithList();
    // Drops the busy calls of the first load, so that the two moves below account for exactly two
    // on/off pairs.
    ui.ClearRecord();
    screen.cdsRenegociacao->Next();
    ExpectAccountsOfCurrentRow(screen);
    screen.cdsRenegociacao->Prior();
    ExpectAccountsOfCurrentRow(screen);
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(LoadingTest, RefreshReloadsWithTheBusyIndicationAroundBothCalls) {
    TfrmRenegociacao& screen = ScreenWithList();
    // Leaves the first row on purpose, to show that a refresh returns to it.
    screen.cdsRenegociacao->Last();
    ui.ClearRecord();
    Press(screen.sbtVerificar);
    EXPECT_EQ(screen.cdsRenegociacao->RecNo(), 1u);
    EXPECT_EQ(screen.cdsRenegociacao->RecordCount(), RenegotiationsOf("01", "2026-01-01", "2026-06-16"));
    ExpectAccountsOfCurrentRow(screen);
    // The calls are nested: on for the list, on again for the accounts of its first row, then off
    // twice. The depth must be back at 0, or the indication would stay on the screen.
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(korvane::ShowAviDepth(), 0);
}

TEST_F(LoadingTest, RefreshUsesWhatTheDialogHoldsNowAndAnEmptyAnswerKeepsTheAccounts) {
    TfrmRenegociacao& screen = ScreenWithList();
    const std::size_t accountsBefore = screen.cdsContasOriginadas->RecordCount();
    ASSERT_GT(accountsBefore, 0u);
    // Reopened and closed without confirming, with a period that holds nothing.
    ui.QueueModal([](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmFiltroRenego&>(form);
        // The dates are set but sbtConfirma is not pressed. The list stays as it was, while the
        // dialog keeps the new period for the next refresh to read.
        dialog.depPeriodoIni->SetDate(rtl::TDateTime::FromDate(2030, 1, 1));
        dialog.depPeriodoFin->SetDate(rtl::TDateTime::FromDate(2030, 1, 2));
    });
    Press(screen.sbtFiltro);
    EXPECT_GT(screen.cdsRenegociacao->RecordCount(), 0u) << "closing without confirming loads nothing";

    ui.ClearRecord();
    Press(screen.sbtVerificar);
    EXPECT_TRUE(screen.cdsRenegociacao->IsEmpty());
    // An empty list has no current row to fetch accounts for, so the earlier ones remain. The
    // single on/off pair below confirms that no second call was made.
    EXPECT_EQ(screen.cdsContasOriginadas->RecordCount(), accountsBefore);
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(screen.sbtExcluir->Enabled());
    EXPECT_FALSE(screen.sbtProcurar->Enabled());
    EXPECT_FALSE(screen.tshFormulario->Enabled());
    // Filter and refresh have to stay available, as they are the way out of an empty list.
    EXPECT_TRUE(screen.sbtFiltro->Enabled());
    EXPECT_TRUE(screen.sbtVerificar->Enabled());
}

TEST_F(LoadingTest, RefreshSendsTheCompanyInTheFieldAndAFailureLeavesEverything) {
    TfrmRenegociacao& screen = ScreenWithList();
    const std::size_t rowsBefore = screen.cdsRenegociacao->RecordCount();
    const support::DemoBackend& backend = Backend();
    // The operator may not work for this company: the server refuses the list.
    LogInAt(backend.server->Port(), backend.database->RestrictedOperator());
    // The connection is reopened after the new login, so that the refresh goes out under the
    // restricted operator.
    screen.netRenegociacao->Close();
    screen.netRenegociacao->Open();
    // Only the text changes and the focus stays put, so no filter dialog opens; the refresh has to
    // read the field itself.
    screen.medCdEmpresa->SetText(QString::fromStdString(backend.database->ForbiddenCompany()));
    ui.ClearRecord();
    Press(screen.sbtVerificar);
    ASSERT_EQ(ui.Errors().size(), 1);
    EXPECT_EQ(screen.cdsRenegociacao->RecordCount(), rowsBefore);
    EXPECT_EQ(korvane::ShowAviDepth(), 0);
    // The indication must be switched off on the failure path too. There is one pair because the
    // accounts are never reached.
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace moduletest
