// Deleting a renegotiation: the two checks, the local removal, the change
// packet the server applies, and where the screen ends up.
#include "ModuleFixture.h"

namespace moduletest {
namespace {

enum class Kind { Settled, RealSlip, Free };

class DeletionTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        screen = &OpenScreen();
        ui.QueueModal(ConfirmPeriod(rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2026, 12, 31)));
        ChooseCompany(*screen, QStringLiteral("01"));
        ASSERT_FALSE(screen->cdsRenegociacao->IsEmpty()) << ui.Errors().join('\n').toStdString();
        ui.ClearRecord();
    }

    static bool Settled(const std::string& branch, const std::string& entry) {
        return Query("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND IDSTATREC = 'B'",
                     {branch, entry})
                   .Integer(0, 0) > 0;
    }
    static bool RealSlip(const std::string& branch, const std::string& entry) {
        return Query("SELECT COUNT(*) FROM CONTAREC C JOIN BOLETOREC B ON B.CDFILIBOLREC = C.CDFILIBOLREC "
                     "AND B.NRLANBOLREC = C.NRLANBOLREC WHERE C.CDFILIALNF = ? AND C.NRLANCTONF = ? "
                     "AND B.IDBOLREAL = 'S'",
                     {branch, entry})
                   .Integer(0, 0) > 0;
    }
    static bool OnServer(const std::string& branch, const std::string& entry) {
        return Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDFILIALNF = ? AND NRLANCTONF = ?", {branch, entry})
                   .Integer(0, 0) > 0;
    }

    // Makes the first row of that kind current; false when the list has none.
    bool MoveTo(Kind kind) {
        db::TClientDataSet& list = *screen->cdsRenegociacao;
        for (std::size_t n = 1; n <= list.RecordCount(); ++n) {
            list.SetRecNo(n);
            const std::string branch = screen->cdsRenegociacaoCDFILIALNF->AsString();
            const std::string entry = screen->cdsRenegociacaoNRLANCTONF->AsString();
            const bool settled = Settled(branch, entry);
            const bool slip = RealSlip(branch, entry);
            if ((kind == Kind::Settled && settled) || (kind == Kind::RealSlip && slip && !settled) ||
                (kind == Kind::Free && !settled && !slip))
                return true;
        }
        return false;
    }

    TfrmRenegociacao* screen = nullptr;
};

TEST_F(DeletionTest, BlockedRenegotiationsAreRefusedBeforeAnythingIsDeleted) {
    const struct {
        Kind kind;
        const char* message;
    } cases[] = {
        {Kind::Settled, "Operação Bloqueada. Esta renegociação possui conta(s) baixada(s)."},
        {Kind::RealSlip, "Operação Bloqueada. Esta renegociação possui conta(s) relacionada(s) a um boleto real."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(MoveTo(c.kind)) << "the demo data holds such a renegotiation";
        const std::size_t rows = screen->cdsRenegociacao->RecordCount();
        screen->pgcPadrao->SetActivePage(screen->tshFormulario);
        ui.ClearRecord();
        Press(screen->sbtExcluir);
        EXPECT_EQ(ui.Errors(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(ui.Confirmations().isEmpty()) << "no confirmation for a refused deletion";
        EXPECT_TRUE(ui.Busy().empty()) << "the checks show no busy indication";
        EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), rows);
        EXPECT_EQ(screen->cdsRenegociacao->ChangeCount(), 0);
        EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshFormulario) << "the page stays";
        EXPECT_TRUE(OnServer(screen->cdsRenegociacaoCDFILIALNF->AsString(),
                             screen->cdsRenegociacaoNRLANCTONF->AsString()));
    }
}

TEST_F(DeletionTest, AFreeRenegotiationIsDeletedOnTheServerAndTheScreenEndsOnTheList) {
    ASSERT_TRUE(MoveTo(Kind::Free));
    const std::string branch = screen->cdsRenegociacaoCDFILIALNF->AsString();
    const std::string entry = screen->cdsRenegociacaoNRLANCTONF->AsString();
    const std::string client = screen->cdsRenegociacaoCDCLIENTE->AsString();
    const std::string seq = screen->cdsRenegociacaoNRSEQHISTRENEGO->AsString();
    const std::size_t rows = screen->cdsRenegociacao->RecordCount();
    const std::size_t replaced = Query("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND "
                                       "NRSEQHISTRENEGO = ?", {client, seq}).Integer(0, 0);
    screen->pgcPadrao->SetActivePage(screen->tshFormulario);
    ui.ClearRecord();

    ui.QueueConfirm(true);
    Press(screen->sbtExcluir);

    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), rows - 1);
    EXPECT_EQ(screen->cdsRenegociacao->ChangeCount(), 0) << "merged after the server applied it";
    EXPECT_FALSE(OnServer(branch, entry));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?", {branch, entry})
                  .Integer(0, 0), 0);
    EXPECT_GT(replaced, 0u);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                    {client, seq}).Integer(0, 0), 0);
    EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshFolhaDados);
    // The send, then the account load for the row that became current.
    EXPECT_EQ(ui.Busy(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(DeletionTest, DecliningTheConfirmationDeletesNothingAndReturnsToTheList) {
    ASSERT_TRUE(MoveTo(Kind::Free));
    const std::size_t rows = screen->cdsRenegociacao->RecordCount();
    screen->pgcPadrao->SetActivePage(screen->tshFormulario);
    ui.QueueConfirm(false);
    Press(screen->sbtExcluir);
    EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), rows);
    EXPECT_TRUE(OnServer(screen->cdsRenegociacaoCDFILIALNF->AsString(), screen->cdsRenegociacaoNRLANCTONF->AsString()));
    EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshFolhaDados);
}

TEST_F(DeletionTest, DeletingTheOnlyRowLeavesEmptyAccountsAndSwitchesTheListCommandsOff) {
    ASSERT_TRUE(MoveTo(Kind::Free));
    // Narrow the list to that renegotiation alone: its day and its client.
    const std::string client = screen->cdsRenegociacaoCDCLIENTE->AsString();
    const rtl::TDateTime day = screen->cdsRenegociacaoDTHISTRENEGOFIN->AsDateTime().DateOnly();
    ui.QueueModal([client, day](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmFiltroRenego&>(form);
        dialog.depPeriodoIni->SetDate(day);
        dialog.depPeriodoFin->SetDate(day);
        dialog.rbtClieLista->SetChecked(true);
        dialog.stClientes = client;
        Press(dialog.sbtConfirma);
    });
    Press(screen->sbtFiltro);
    ASSERT_EQ(screen->cdsRenegociacao->RecordCount(), 1u) << ui.Errors().join('\n').toStdString();

    ui.QueueConfirm(true);
    Press(screen->sbtExcluir);
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_TRUE(screen->cdsRenegociacao->IsEmpty());
    EXPECT_TRUE(screen->cdsContaOrigem->IsEmpty());
    EXPECT_TRUE(screen->cdsContasOriginadas->IsEmpty());
    EXPECT_FALSE(screen->sbtExcluir->Enabled());
    EXPECT_FALSE(screen->sbtProcurar->Enabled());
    EXPECT_FALSE(screen->tshFormulario->Enabled());
    EXPECT_TRUE(screen->sbtFiltro->Enabled());
    EXPECT_TRUE(screen->sbtVerificar->Enabled());
}

}  // namespace
}  // namespace moduletest
