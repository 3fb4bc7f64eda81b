// Deleting a renegotiation: the two checks, the local removal, the change
// packet the server applies, and where the screen ends up.
#include "ModuleFixture.h"
#include "db/Packet.h"
#include "net/Session.h"
#include "sql/DBGeral.h"

namespace moduletest {
namespace {

// Settled takes precedence: a renegotiation with both a settled account and a real slip counts as
// Settled, not as RealSlip. Free has neither.
enum class Kind { Settled, RealSlip, Free };

// Writes straight to the database, past the screen, so rows the screen has already loaded keep
// their old values.
void Execute(const std::string& sqlText, const std::vector<rtl::Variant>& params) {
    sql::dtmDBGeral.Current().Execute(sqlText, params);
}

// Each test starts with company 01 and its list loaded. It picks a row with MoveTo, presses
// Excluir, and then compares three things: the screen's list, the recorded dialogs and messages,
// and the database read directly through Query.
class DeletionTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        screen = &OpenScreen();
        // Queued before the company is chosen, because leaving the company panel opens the filter.
        // The wide period is there to bring in the demo rows.
        ui.QueueModal(ConfirmPeriod(rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2026, 12, 31)));
        ChooseCompany(*screen, QStringLiteral("01"));
        // A failed assertion leaves only this function, so a derived SetUp has to check for it
        // before going on.
        ASSERT_FALSE(screen->cdsRenegociacao->IsEmpty()) << ui.Errors().join('\n').toStdString();
        ui.ClearRecord();
    }

    static bool Settled(const std::string& branch, const std::string& entry) {
        return Query("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND IDSTATREC = 'B'",
                     {branch, entry})
                   .Integer(0, 0) > 0;
    }
    // The inner join drops accounts without a slip, so only accounts tied to a slip marked as real
    // are counted.
    static bool RealSlip(const std::string& branch, const std::string& entry) {
        return Query("SELECT COUNT(*) FROM CONTAREC C JOIN BOLETOREC B ON B.CDFILIBOLREC = C.CDFILIBOLREC "
                     "AND B.NRLANBOLREC = C.NRLANBOLREC WHERE C.CDFILIALNF = ? AND C.NRLANCTONF = ? "
                     "AND B.IDBOLREAL = 'S'",
                     {branch, entry})
                   .Integer(0, 0) > 0;
    }
    // Asks the database and not the loaded list, which loses its row as soon as the deletion is
    // made locally.
    static bool OnServer(const std::string& branch, const std::string& entry) {
        return Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDFILIALNF = ? AND NRLANCTONF = ?", {branch, entry})
                   .Integer(0, 0) > 0;
    }

    // Makes the first row of that kind current, passing over the rows of
    // `skip`; false when the list has none.
    bool MoveTo(Kind kind, const std::vector<std::string>& skip = {}) {
        // On success the matching row stays current, which is what the tests rely on. On failure
        // the cursor is left on the last row visited.
        db::TClientDataSet& list = *screen->cdsRenegociacao;
        for (std::size_t n = 1; n <= list.RecordCount(); ++n) {
            list.SetRecNo(n);
            // Compared after the move, because Current reads the row the cursor is on. Skipped
            // rows cost no queries.
            if (std::find(skip.begin(), skip.end(), Current()) != skip.end()) continue;
            const std::string branch = screen->cdsRenegociacaoCDFILIALNF->AsString();
            const std::string entry = screen->cdsRenegociacaoNRLANCTONF->AsString();
            const bool settled = Settled(branch, entry);
            const bool slip = RealSlip(branch, entry);
            // A slip row must not be settled as well, or the refusal could carry the message about
            // settled accounts instead.
            if ((kind == Kind::Settled && settled) || (kind == Kind::RealSlip && slip && !settled) ||
                (kind == Kind::Free && !settled && !slip))
                return true;
        }
        return false;
    }

    // The current renegotiation's key, and the list's keys in order.
    std::string Current() const {
        // Client and sequence number together identify a renegotiation, for example "12/3" for the
        // third of client 12.
        return screen->cdsRenegociacaoCDCLIENTE->AsString() + "/" + screen->cdsRenegociacaoNRSEQHISTRENEGO->AsString();
    }
    // Reads by row index, from 0, and never moves the cursor, so taking this snapshot leaves the
    // current row as it was.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (std::size_t r = 0; r < screen->cdsRenegociacao->RecordCount(); ++r)
            rows.push_back(screen->cdsRenegociacaoCDCLIENTE->AsStringAt(r) + "/" +
                           screen->cdsRenegociacaoNRSEQHISTRENEGO->AsStringAt(r));
        return rows;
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
        // A missing kind of row stops the test here, as the checks below would otherwise run
        // against whatever row is current.
        ASSERT_TRUE(MoveTo(c.kind)) << "the demo data holds such a renegotiation";
        const std::size_t rows = screen->cdsRenegociacao->RecordCount();
        // Starting on the detail page gives the later page check its meaning, because a completed
        // deletion ends on the list.
        screen->pgcPadrao->SetActivePage(screen->tshFormulario);
        ui.ClearRecord();
        Press(screen->sbtExcluir);
        EXPECT_EQ(ui.Errors(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(ui.Confirmations().isEmpty()) << "no confirmation for a refused deletion";
        EXPECT_TRUE(ui.Busy().empty()) << "the checks show no busy indication";
        EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), rows);
        // No pending change means that the refusal came before the row was removed locally.
        EXPECT_EQ(screen->cdsRenegociacao->ChangeCount(), 0);
        EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshFormulario) << "the page stays";
        EXPECT_TRUE(OnServer(screen->cdsRenegociacaoCDFILIALNF->AsString(),
                             screen->cdsRenegociacaoNRLANCTONF->AsString()));
    }
}

TEST_F(DeletionTest, AFreeRenegotiationIsDeletedOnTheServerAndTheScreenEndsOnTheList) {
    ASSERT_TRUE(MoveTo(Kind::Free));
    // The keys are copied now, because after the deletion the fields read the row that took its
    // place.
    const std::string branch = screen->cdsRenegociacaoCDFILIALNF->AsString();
    const std::string entry = screen->cdsRenegociacaoNRLANCTONF->AsString();
    const std::string client = screen->cdsRenegociacaoCDCLIENTE->AsString();
    const std::string seq = screen->cdsRenegociacaoNRSEQHISTRENEGO->AsString();
    const std::size_t rows = screen->cdsRenegociacao->RecordCount();
    // Counted beforehand and required to be above zero further down. Otherwise finding none
    // afterwards would not show that the deletion removed them.
    const std::size_t replaced = Query("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND "
                                       "NRSEQHISTRENEGO = ?", {client, seq}).Integer(0, 0);
    screen->pgcPadrao->SetActivePage(screen->tshFormulario);
    ui.ClearRecord();

    ui.QueueConfirm(true);
    Press(screen->sbtExcluir);

    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), rows - 1);
    EXPECT_EQ(screen->cdsRenegociacao->ChangeCount(), 0) << "merged after the server applied it";
    // The header, the generated accounts and the links to the replaced accounts are each checked
    // in the database, since an empty screen would not prove that they are gone there.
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
    // Unlike a refused deletion, which keeps the detail page, a declined one goes back to the
    // list.
    EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshFolhaDados);
}

TEST_F(DeletionTest, DeletingTheOnlyRowLeavesEmptyAccountsAndSwitchesTheListCommandsOff) {
    ASSERT_TRUE(MoveTo(Kind::Free));
    // Narrow the list to that renegotiation alone: its day and its client.
    const std::string client = screen->cdsRenegociacaoCDCLIENTE->AsString();
    // The time of day is cut off, so the same value can serve as the first and the last day of the
    // period.
    const rtl::TDateTime day = screen->cdsRenegociacaoDTHISTRENEGOFIN->AsDateTime().DateOnly();
    // Captures copies, since the script runs later, when the dialog opens.
    ui.QueueModal([client, day](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmFiltroRenego&>(form);
        dialog.depPeriodoIni->SetDate(day);
        dialog.depPeriodoFin->SetDate(day);
        dialog.rbtClieLista->SetChecked(true);
        dialog.stClientes = client;
        Press(dialog.sbtConfirma);
    });
    Press(screen->sbtFiltro);
    // The filter has to leave exactly one row. With a second one for that client and day, the
    // deletion would not empty the list.
    ASSERT_EQ(screen->cdsRenegociacao->RecordCount(), 1u) << ui.Errors().join('\n').toStdString();

    ui.QueueConfirm(true);
    Press(screen->sbtExcluir);
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    // The list ends open but without rows, the state in which only Filtro and Verificar stay
    // enabled.
    EXPECT_TRUE(screen->cdsRenegociacao->IsEmpty());
    EXPECT_TRUE(screen->cdsContaOrigem->IsEmpty());
    EXPECT_TRUE(screen->cdsContasOriginadas->IsEmpty());
    EXPECT_FALSE(screen->sbtExcluir->Enabled());
    EXPECT_FALSE(screen->sbtProcurar->Enabled());
    EXPECT_FALSE(screen->tshFormulario->Enabled());
    EXPECT_TRUE(screen->sbtFiltro->Enabled());
    EXPECT_TRUE(screen->sbtVerificar->Enabled());
}

// What happens between the deletion's checks and its apply is done while the
// person answers the confirmation; the list is noted as it stands whenever a
// message is shown.
class Meanwhile : public vcl::ScriptedInteraction {
public:
    // Holds plain copies taken at the moment of the message. The screen may reload right after it,
    // so reading the datasets later would show something else.
    struct Seen {
        QString text;
        std::size_t rows;
        std::string current;
        int changes;
        std::size_t replaced, generated;
    };
    // The action is taken over and run at most once. An empty one is allowed and then nothing
    // happens at the confirmation.
    Meanwhile(TfrmRenegociacao& screen, std::function<void()> act) : screen_(screen), act_(std::move(act)) {}

    bool Confirm(const QString& text) override {
        // The member is emptied before the action is called, so a second confirmation does not
        // repeat it. The action finishes before the answer is given, which places it after the
        // checks and before the send.
        if (act_) std::exchange(act_, nullptr)();
        return ScriptedInteraction::Confirm(text);
    }
    void ShowMessage(vcl::MessageKind kind, const QString& text) override {
        // Recorded before the base class handles the message, so the entry shows the list exactly
        // as the person would see it behind the message.
        seen.push_back({text, screen_.cdsRenegociacao->RecordCount(),
                        screen_.cdsRenegociacaoCDCLIENTE->AsString() + "/" +
                            screen_.cdsRenegociacaoNRSEQHISTRENEGO->AsString(),
                        screen_.cdsRenegociacao->ChangeCount(), screen_.cdsContaOrigem->RecordCount(),
                        screen_.cdsContasOriginadas->RecordCount()});
        ScriptedInteraction::ShowMessage(kind, text);
    }
    std::vector<Seen> seen;

private:
    TfrmRenegociacao& screen_;
    std::function<void()> act_;
};

// Another operator's desktop deleting rows of the screen's list (the current
// one when none are named), as it loaded them too.
void AnotherOperatorDeletes(const TfrmRenegociacao& screen, int port, std::vector<std::size_t> rows = {}) {
    // Uses a connection and a login of its own, so the screen's connection takes no part and its
    // list stays as it was loaded.
    const support::DemoBackend& backend = Backend();
    net::TNetConnection other(nullptr, "netOutroOperador");
    other.SetServerName("REC22000.rdmRenegociacao");
    other.SetSession(net::Login("127.0.0.1", port, backend.database->FullAccessOperator(), backend.database->Password()));
    // Host and port are set in this handler, which therefore has to be assigned before Open.
    other.BeforeConnect = [port](net::TNetConnection& c) {
        c.SetHost("127.0.0.1");
        c.SetPort(port);
    };
    other.Open();
    const db::RowTable& list = screen.cdsRenegociacao->Table();
    // RecNo counts from 1 and table rows from 0, so record 5 is row 4.
    if (rows.empty()) rows.push_back(screen.cdsRenegociacao->RecNo() - 1);
    // The packet starts with the list's columns and no rows. Rows and kinds run in parallel, so
    // each row appended needs its own kind.
    db::ChangePacket packet{db::RowTable(list.Fields()), {}};
    for (std::size_t row : rows) {
        // The row is copied as the screen loaded it, so the server receives the same values that
        // the screen itself would send.
        packet.rows.AppendRowFrom(list, row);
        packet.kinds.push_back(db::ChangeKind::Deleted);
    }
    const net::ServerResult r = net::ParseServerResult(
        other.AppServer().Call("ExcluiRenegociacao", {rtl::Variant(db::EncodeChangePacket(packet))}));
    // A failed assertion returns only from this helper. The calling test goes on and reports its
    // own failures too.
    ASSERT_TRUE(r.ok) << r.message;
}

// The list of a company no other test deletes from, every renegotiation of
// it made deletable (generated accounts open, no real bank slip), so each
// case has rows of its own.
class DeletionAgainstOthersTest : public DeletionTest {
protected:
    // Used both in the statements that prepare the rows and in the choice on screen, so the two
    // cannot drift apart.
    static constexpr const char* kCompany = "03";
    void SetUp() override {
        DeletionTest::SetUp();
        // The assertion in the base SetUp does not stop this one. Without the check it would go on
        // after a failed start.
        if (HasFatalFailure()) return;
        // Reopens the settled accounts of the company's renegotiations. Together with the next
        // statement it makes each of them count as Free for MoveTo.
        Execute("UPDATE CONTAREC SET IDSTATREC = 'A' WHERE IDSTATREC = 'B' AND EXISTS (SELECT 1 FROM HISTRENEGOFIN H "
                "WHERE H.CDEMPRESA = ? AND H.CDFILIALNF = CONTAREC.CDFILIALNF AND H.NRLANCTONF = CONTAREC.NRLANCTONF)",
                {std::string(kCompany)});
        Execute("UPDATE BOLETOREC SET IDBOLREAL = 'N' WHERE EXISTS (SELECT 1 FROM CONTAREC A JOIN HISTRENEGOFIN H "
                "ON H.CDFILIALNF = A.CDFILIALNF AND H.NRLANCTONF = A.NRLANCTONF WHERE H.CDEMPRESA = ? AND "
                "A.CDFILIBOLREC = BOLETOREC.CDFILIBOLREC AND A.NRLANBOLREC = BOLETOREC.NRLANBOLREC)",
                {std::string(kCompany)});
        // The list is loaded after the two updates, so it does not hold values from before them.
        ui.QueueModal(ConfirmPeriod(rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2026, 12, 31)));
        ChooseCompany(*screen, QString::fromLatin1(kCompany));
        // The longest test takes two rows in each of its four cases, one that fails and one that
        // is then deleted, so it uses eight. At least ten leaves a margin.
        ASSERT_GT(screen->cdsRenegociacao->RecordCount(), 9u) << ui.Errors().join('\n').toStdString();
        ui.ClearRecord();
    }
};

TEST_F(DeletionAgainstOthersTest, AFailedApplyPutsTheRowBackBeforeItsMessageAndTheNextDeletionSendsOnlyItsOwn) {
    const char* const kChanged = "A renegociação foi alterada por outro usuário desde que foi carregada; atualize a lista.";
    const char* const kGone = "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.";
    const support::DemoBackend& backend = Backend();
    enum class Happens { Settled, ConnectionLost, DeletedByOther, ChangedByOther };
    const struct {
        const char* name;
        Happens happens;
        const char* message;  // empty: the connection's own
        bool reloads;
    } cases[] = {
        {"a generated account settled meanwhile", Happens::Settled,
         "Operação Bloqueada. Esta renegociação possui conta(s) baixada(s).", false},
        {"the connection lost", Happens::ConnectionLost, "", false},
        {"deleted by another operator", Happens::DeletedByOther, kGone, true},
        {"changed by another operator", Happens::ChangedByOther, kChanged, true},
    };
    // Holds the keys already used. The rows whose deletion failed are mostly still in the list and
    // would otherwise be picked again.
    std::vector<std::string> tried;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A second server process on the same database, so it can be killed without touching the
        // server that the other cases and tests use.
        std::unique_ptr<support::ServerProcess> doomed;
        if (c.happens == Happens::ConnectionLost) {
            doomed = std::make_unique<support::ServerProcess>(backend.database->Path());
            LogInAt(doomed->Port());
            // An open connection would stay with the old server. Closing and reopening it after
            // the login moves it to the one about to be killed.
            screen->netRenegociacao->Close();
            screen->netRenegociacao->Open();
        }
        ASSERT_TRUE(MoveTo(Kind::Free, tried));
        const std::string key = Current();
        tried.push_back(key);
        const std::string client = screen->cdsRenegociacaoCDCLIENTE->AsString();
        const std::string seq = screen->cdsRenegociacaoNRSEQHISTRENEGO->AsString();
        const std::string branch = screen->cdsRenegociacaoCDFILIALNF->AsString();
        const std::string entry = screen->cdsRenegociacaoNRLANCTONF->AsString();
        const std::size_t replaced = screen->cdsContaOrigem->RecordCount();
        const std::size_t generated = screen->cdsContasOriginadas->RecordCount();
        // Both account lists must have rows, or their being restored could not be told from their
        // being empty.
        ASSERT_GT(replaced, 0u);
        ASSERT_GT(generated, 0u);
        const std::vector<std::string> before = Rows();
        // The position is kept as well as the key, because a restored row must return to its old
        // place and not to the end.
        const std::size_t recNo = screen->cdsRenegociacao->RecNo();
        screen->pgcPadrao->SetActivePage(screen->tshFormulario);

        // The action captures by reference, which holds because it runs inside the button press
        // below, while these locals still exist.
        auto ui2 = std::make_unique<Meanwhile>(*screen, [&] {
            switch (c.happens) {
                case Happens::Settled:
                    // The row was Free when the checks before the confirmation looked at it, so
                    // the refusal can only come from the later apply.
                    Execute("UPDATE CONTAREC SET IDSTATREC = 'B' WHERE CDFILIALNF = ? AND NRLANCTONF = ?", {branch, entry});
                    break;
                case Happens::ConnectionLost: doomed->Kill(); break;
                case Happens::DeletedByOther: AnotherOperatorDeletes(*screen, backend.server->Port()); break;
                case Happens::ChangedByOther:
                    // Changes a column of the row that the screen has already loaded, so what it
                    // sends no longer matches what is stored.
                    Execute("UPDATE HISTRENEGOFIN SET DSHISTRENEGOFIN = ? WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                            {std::string("corrigida por outro operador"), client, seq});
                    break;
            }
        });
        ui2->QueueConfirm(true);
        Press(screen->sbtExcluir);

        // The message comes once the row is back, current, with its
        // accounts and nothing pending.
        ASSERT_EQ(ui2->seen.size(), 1u) << ui2->Errors().join('\n').toStdString();
        // Exactly one message was recorded, so the first entry is the one that reports the failed
        // apply.
        const Meanwhile::Seen& seen = ui2->seen.front();
        // An empty text means that the case does not fix the wording, because it comes from the
        // connection.
        if (*c.message) {
            EXPECT_EQ(seen.text, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(seen.rows, before.size());
        EXPECT_EQ(seen.current, key);
        EXPECT_EQ(seen.changes, 0);
        EXPECT_EQ(seen.replaced, replaced);
        EXPECT_EQ(seen.generated, generated);
        EXPECT_EQ(screen->cdsRenegociacao->ChangeCount(), 0);
        EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshFormulario) << "the page stays";
        // Zero means that each start of the busy indication was matched by an end, also on the
        // path where the send failed.
        EXPECT_EQ(korvane::ShowAviDepth(), 0);
        const auto& events = ui2->Events();
        const auto message = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.what == "message"; });
        // Tells a reload from the send by position: the send is busy before the message, a reload
        // after it. Without any message the range is empty and the answer is false.
        const bool busyAfterMessage = std::any_of(message, events.end(), [](const auto& e) { return e.what == "busy"; });
        if (c.reloads) {
            // After the message, the list as the confirmed filter gives it now.
            EXPECT_TRUE(busyAfterMessage) << "reloaded after the message";
            // A row deleted elsewhere drops out of the reloaded list. A row that was only changed
            // keeps its key, so the expected keys stay the same.
            std::vector<std::string> expected = before;
            if (c.happens == Happens::DeletedByOther) expected.erase(std::find(expected.begin(), expected.end(), key));
            EXPECT_EQ(Rows(), expected);
            // A reload starts again at the first record, unlike a plain restore, which keeps the
            // position.
            EXPECT_EQ(screen->cdsRenegociacao->RecNo(), 1u);
            EXPECT_EQ(screen->sbtExcluir->Enabled(), !expected.empty());
        } else {
            EXPECT_FALSE(busyAfterMessage) << "nothing reloaded";
            EXPECT_EQ(ui2->Busy(), (std::vector<bool>{true, false})) << "only the send";
            EXPECT_EQ(Rows(), before) << "the row back in its place";
            EXPECT_EQ(screen->cdsRenegociacao->RecNo(), recNo);
            EXPECT_EQ(Current(), key);
            EXPECT_EQ(screen->cdsContaOrigem->RecordCount(), replaced);
            EXPECT_EQ(screen->cdsContasOriginadas->RecordCount(), generated);
            // The apply failed as a whole, so the renegotiation is still stored.
            EXPECT_TRUE(OnServer(branch, entry));
        }

        ui2.reset();  // the fixture's script answers again
        // Only the case with the lost connection gets here. The screen has to be back on the
        // shared server before it can delete again.
        if (doomed) {
            LogInAt(backend.server->Port());
            screen->netRenegociacao->Close();
            screen->netRenegociacao->Open();
        }
        // The next deletion carries only its own row: were the failed one
        // still pending, the server would refuse the pair.
        ASSERT_TRUE(MoveTo(Kind::Free, tried));
        // The keys of the second row are read before its deletion, for the same reason as those of
        // the first.
        const std::string nextBranch = screen->cdsRenegociacaoCDFILIALNF->AsString();
        const std::string nextEntry = screen->cdsRenegociacaoNRLANCTONF->AsString();
        tried.push_back(Current());
        const std::size_t rows = screen->cdsRenegociacao->RecordCount();
        ui.ClearRecord();
        ui.QueueConfirm(true);
        Press(screen->sbtExcluir);
        EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
        EXPECT_FALSE(OnServer(nextBranch, nextEntry));
        EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), rows - 1);
        // Deleting the next row must not take the failed one along, so it is still stored unless
        // the other operator had removed it.
        EXPECT_EQ(OnServer(branch, entry), c.happens != Happens::DeletedByOther);
    }
}

TEST_F(DeletionAgainstOthersTest, AStaleListReloadsWithTheConfirmedFilterNotWhatTheDialogHoldsUnconfirmed) {
    ASSERT_TRUE(MoveTo(Kind::Free));
    const std::string key = Current();
    const std::size_t recNo = screen->cdsRenegociacao->RecNo();
    // The other operator deletes this one and the list's last, which only a
    // reload can show.
    const std::size_t last = screen->cdsRenegociacao->RecordCount() - 1;
    // last is a row index and recNo a record number, hence the + 1. Were they the same row, the
    // packet would hold it twice and only one row would be missing afterwards.
    ASSERT_NE(last + 1, recNo);
    std::vector<std::string> expected = Rows();
    // The last row is removed by index first, while the index still fits. The other is then found
    // by its key.
    expected.erase(expected.begin() + std::ptrdiff_t(last));
    expected.erase(std::find(expected.begin(), expected.end(), key));
    // The person narrows the period in the dialog and leaves it with Esc.
    ui.QueueModal([](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmFiltroRenego&>(form);
        dialog.depPeriodoIni->SetDate(rtl::TDateTime::FromDate(2026, 6, 1));
        dialog.depPeriodoFin->SetDate(rtl::TDateTime::FromDate(2026, 6, 2));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    Press(screen->sbtFiltro);
    // expected already lacks the two rows that are about to be deleted, so the untouched list is
    // two longer.
    ASSERT_EQ(screen->cdsRenegociacao->RecordCount(), expected.size() + 2) << "cancelled: the list stays";
    // Sets the cursor again after the dialog, so that the deletion below works on the intended
    // row.
    screen->cdsRenegociacao->SetRecNo(recNo);
    ASSERT_EQ(Current(), key);
    // Both numbers are row indexes, so the record number is lowered by one.
    AnotherOperatorDeletes(*screen, Backend().server->Port(), {recNo - 1, last});

    ui.ClearRecord();
    ui.QueueConfirm(true);
    Press(screen->sbtExcluir);
    EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral(
                               "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.")});
    // The narrow June period left in the dialog must not be used. The result is the list of the
    // confirmed period, less both deleted rows, and the missing last row shows that it was really
    // loaded again.
    EXPECT_EQ(Rows(), expected);
}
}  // namespace
}  // namespace moduletest
