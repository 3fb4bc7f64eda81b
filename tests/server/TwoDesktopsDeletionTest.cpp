// Two desktops on one server deleting from lists loaded at different times:
// each list is the real client data set, applied the way the screen applies
// it (send the change packet, merge on success, cancel on failure).
#include <QObject>
#include <QSqlDatabase>
#include <thread>

#include "ServerSuite.h"
#include "db/DataSet.h"

namespace servertest {
namespace {

using rtl::Variant;

// Compared for equality with the server's answers, so a change of wording there has to be made
// here too. The first two come with the out-of-date status, the third does not.
const char* const kGone = "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.";
const char* const kChanged = "A renegociação foi alterada por outro usuário desde que foi carregada; atualize a lista.";
const char* const kSettled = "Operação Bloqueada. Esta renegociação possui conta(s) baixada(s).";

// One desktop's renegotiation list of a company.
class Desktop {
public:
    Desktop(const std::string& op, const std::string& company, int port = ServerSuite::Port())
        : net_(Connect(port, op, ServerSuite::Db().password)), company_(company), list_(&owner_, "cdsRenegociacao") {
        Load();
    }

    // Only the company is given as a selection. Nothing but the constructor and an explicit call
    // loads the list, so it goes stale as soon as someone else changes the data, which these tests
    // depend on.
    void Load() {
        list_.SetData(ServerSuite::Ok(*net_, "GetRenegociacao",
                                      {rtl::TDateTime(0.0), rtl::TDateTime(0.0), "", company_})
                          .AsBinary());
    }

    // Record numbers run from 1 to the count, unlike the zero-based rows read in Rows. The cursor
    // really moves: on success it rests on the row found, otherwise on the last one, and an empty
    // list gives false.
    bool MoveTo(const ServerSuite::Key& k) {
        for (std::size_t r = 1; r <= list_.RecordCount(); ++r) {
            list_.SetRecNo(r);
            if (Current() == k.client + "/" + k.seq) return true;
        }
        return false;
    }
    std::string Current() const {
        return list_.FieldByName("CDCLIENTE").AsString() + "/" + list_.FieldByName("NRSEQHISTRENEGO").AsString();
    }
    // Reads by row index without moving the cursor, so a test can compare the contents and the
    // current row separately.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        const db::TField& client = list_.FieldByName("CDCLIENTE");
        const db::TField& seq = list_.FieldByName("NRSEQHISTRENEGO");
        for (std::size_t r = 0; r < list_.RecordCount(); ++r)
            rows.push_back(client.AsStringAt(r) + "/" + seq.AsStringAt(r));
        return rows;
    }

    // Deletes the current row; returns the server's answer and the number of
    // rows the change packet carried.
    std::pair<net::ServerResult, std::size_t> DeleteCurrent() {
        // The row goes from the local list first, and the server hears of it only through the
        // packet taken from the change log. The count is decoded from that packet, so it tells
        // what really travels. If the call throws, neither branch below runs and the deletion
        // stays in the log.
        list_.Delete();
        const rtl::Bytes delta = list_.Delta();
        const std::size_t sent = db::DecodeChangePacket(delta).rows.RowCount();
        net::ServerResult r = net::ParseServerResult(net_->AppServer().Call("ExcluiRenegociacao", {Variant(delta)}));
        if (r.ok)
            list_.MergeChangeLog();
        else
            list_.CancelUpdates();
        return {r, sent};
    }

    db::TClientDataSet& List() { return list_; }

private:
    std::unique_ptr<net::TNetConnection> net_;
    std::string company_;
    // Declared before the list, which is given its address: members are built in this order and
    // destroyed in reverse, so the owner outlives the list.
    QObject owner_;
    db::TClientDataSet list_;
};

class DeletionByTwoDesktops : public ServerSuite {
protected:
    static std::int64_t Exists(const Key& k) {
        return Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                     {Variant(k.client), Variant(k.seq)});
    }
    // The same form as Desktop::Current and Desktop::Rows, so the results can be compared
    // directly.
    static std::string Name(const Key& k) { return k.client + "/" + k.seq; }
};

TEST_F(DeletionByTwoDesktops, AStaleDeletionIsRefusedAsOutOfDateAndTheNextFreeOneSucceedsAlone) {
    // Operator A deletes a renegotiation, or changes it, after B loaded it.
    const struct {
        const char* name;
        const char* message;
        bool byDeletion;
    } cases[] = {{"deleted by the other desktop", kGone, true}, {"changed since it was loaded", kChanged, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh keys for each case, since the first pass deletes both of its renegotiations.
        const Key shared = Take(Kind::Free, "03"), other = Take(Kind::Free, "03");
        // Both lists are loaded before the change below, which is what makes B's copy stale.
        Desktop a("admin", "03"), b("maria", "03");
        if (c.byDeletion) {
            ASSERT_TRUE(a.MoveTo(shared));
            ASSERT_TRUE(a.DeleteCurrent().first.ok);
        } else {
            // Only the description changes. The key still finds the row, so the server can notice
            // the change only by comparing the values B loaded.
            DirectDb(Db()).Execute("UPDATE HISTRENEGOFIN SET DSHISTRENEGOFIN = ? WHERE CDCLIENTE = ? AND "
                                   "NRSEQHISTRENEGO = ?",
                                   {Variant("corrigida por outro operador"), Variant(shared.client), Variant(shared.seq)});
        }

        ASSERT_TRUE(b.MoveTo(shared));
        const std::vector<std::string> before = b.Rows();
        // Taken after A's change, so the comparison below measures B's refused attempt alone.
        const Totals totals = Snapshot();
        const auto [refused, sentRefused] = b.DeleteCurrent();
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.status, net::kStatusOutOfDate);
        EXPECT_EQ(refused.message, c.message);
        EXPECT_EQ(sentRefused, 1u);
        EXPECT_EQ(Snapshot(), totals);
        EXPECT_EQ(b.Rows(), before) << "B's list as it was, until it reloads";
        EXPECT_EQ(b.Current(), Name(shared));

        // B deletes another, free renegotiation: only that row travels.
        ASSERT_TRUE(b.MoveTo(other));
        // B has not reloaded. Had the refused deletion stayed in the change log, this packet would
        // carry two rows instead of one.
        const auto [applied, sentApplied] = b.DeleteCurrent();
        EXPECT_TRUE(applied.ok) << applied.message;
        EXPECT_EQ(sentApplied, 1u);
        EXPECT_EQ(b.List().ChangeCount(), 0);
        EXPECT_EQ(Exists(other), 0);
        // The shared row is gone only where A deleted it; after a mere change it is still there.
        EXPECT_EQ(Exists(shared), c.byDeletion ? 0 : 1);
        EXPECT_EQ(Snapshot().audit, totals.audit + 1);
    }
}

TEST_F(DeletionByTwoDesktops, ARefusedDeletionLeavesTheListTheCurrentRowAndTheChangeLogAsTheyWere) {
    // B's checks passed, then A settled a generated account: the server
    // refuses under its lock and B's list must not lose the row.
    const Key k = Take(Kind::Free, "03");
    // Loaded before the account is settled, so B's list knows nothing of it.
    Desktop b("maria", "03");
    ASSERT_TRUE(b.MoveTo(k));
    // The subquery picks the lowest sequence number, so a single account is settled. One is enough
    // to block the deletion. Branch and entry are bound twice because the subquery has
    // placeholders of its own.
    DirectDb(Db()).Execute("UPDATE CONTAREC SET IDSTATREC = 'B' WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND "
                           "NRSEQVENREC = (SELECT MIN(NRSEQVENREC) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?)",
                           {Variant(k.branch), Variant(k.entry), Variant(k.branch), Variant(k.entry)});
    const std::vector<std::string> before = b.Rows();
    const std::size_t recNo = b.List().RecNo();
    const Totals totals = Snapshot();

    const auto [r, sent] = b.DeleteCurrent();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.status, net::kStatusOutOfDate) << "a blocked deletion is no reason to reload";
    EXPECT_EQ(r.message, kSettled);
    EXPECT_EQ(sent, 1u);
    // Contents, position and current key are checked apart: a row put back at another place could
    // keep some of them right and not the others.
    EXPECT_EQ(b.Rows(), before);
    EXPECT_EQ(b.List().RecNo(), recNo);
    EXPECT_EQ(b.Current(), Name(k));
    EXPECT_EQ(b.List().ChangeCount(), 0);
    // The packet built from the log must be empty too, or the next deletion would send this row
    // again.
    EXPECT_EQ(db::DecodeChangePacket(b.List().Delta()).rows.RowCount(), 0u);
    EXPECT_EQ(Snapshot(), totals);
    EXPECT_EQ(Exists(k), 1);
}

// A failure after the delete statements, made by the database itself: a
// trigger refusing the audit row of one renegotiation.
class AuditRefusal {
public:
    // The engine is remembered because the destructor has to know whether there is an exception
    // object to drop as well.
    explicit AuditRefusal(const ServerSuite::Key& k) : firebird_(DirectDb(ServerSuite::Db()).GetEngine() == sql::Engine::Firebird) {
        // The trigger compares for equality, so this text must match the server's audit key in its
        // fields, their order and their separators. It is joined into the statement because a
        // trigger body takes no bound parameters.
        const std::string key = "CDCLIENTE=" + k.client + ";NRSEQHISTRENEGO=" + k.seq + ";CDFILIALNF=" + k.branch +
                                ";NRLANCTONF=" + k.entry;
        sql::Connection& db = DirectDb(ServerSuite::Db());
        if (firebird_) {
            // Firebird raises named exceptions, so the exception has to exist before the trigger
            // that refers to it.
            db.Execute("CREATE EXCEPTION E_TESTE_AUDITORIA 'auditoria recusada pelo teste'", {});
            db.Execute("CREATE TRIGGER TG_TESTE_AUDITORIA FOR AUDITEXCLUSAO BEFORE INSERT AS BEGIN "
                       "IF (NEW.DSCHAVEAUDIT = '" + key + "') THEN EXCEPTION E_TESTE_AUDITORIA; END", {});
        } else {
            // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so
            // earlier deletions vanish only if the server rolls back.
            db.Execute("CREATE TRIGGER TG_TESTE_AUDITORIA BEFORE INSERT ON AUDITEXCLUSAO WHEN NEW.DSCHAVEAUDIT = '" +
                           key + "' BEGIN SELECT RAISE(ABORT, 'auditoria recusada pelo teste'); END",
                       {});
        }
    }
    ~AuditRefusal() {
        sql::Connection& db = DirectDb(ServerSuite::Db());
        // The trigger goes first, since Firebird does not drop an exception that a trigger still
        // uses.
        db.Execute("DROP TRIGGER TG_TESTE_AUDITORIA", {});
        if (firebird_) db.Execute("DROP EXCEPTION E_TESTE_AUDITORIA", {});
    }

private:
    bool firebird_;
};

TEST_F(DeletionByTwoDesktops, TheAuditLineIsWrittenOnlyForCommittedDeletions) {
    const Key first = Take(Kind::Free, "04"), refused = Take(Kind::Free, "04"), gone = Take(Kind::Free, "04"),
              later = Take(Kind::Free, "04");
    auto c = ConnectAs("admin");
    // Reads the log afresh on each call and looks for the key only up to the end of the line that
    // holds the phrase. The closing semicolon keeps sequence 1 from matching 12.
    auto logged = [](const Key& k) {
        const std::string log = Server().Log();
        std::size_t n = 0;
        for (std::size_t at = log.find("renegociação excluída"); at != std::string::npos;
             at = log.find("renegociação excluída", at + 1)) {
            const std::size_t eol = log.find('\n', at);
            if (log.substr(at, eol - at).find("CDCLIENTE=" + k.client + ";NRSEQHISTRENEGO=" + k.seq + ";") !=
                std::string::npos)
                ++n;
        }
        return n;
    };
    Ok(*c, "ExcluiRenegociacao", {DeletionPacket(*c, "04", {gone})});
    ASSERT_EQ(logged(gone), 1u) << "a committed deletion is logged once";

    // Taken after the first deletion, which therefore plays no part in the totals compared below.
    const Totals totals = Snapshot();
    {
        // The database fails the second row's audit insert, after the first
        // row's delete statements have run.
        AuditRefusal failure(refused);
        // The order matters: the free row comes first, so its statements have run when the second
        // row fails and there is something to undo.
        const rtl::Bytes packet = DeletionPacket(*c, "04", {first, refused});
        net::ServerResult r = net::ParseServerResult(c->AppServer().Call("ExcluiRenegociacao", {packet}));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.status, net::kStatusOutOfDate);
        // The engine's own text goes to the server log, not to the desktop.
        EXPECT_EQ(r.message.find("auditoria recusada"), std::string::npos) << r.message;
        EXPECT_NE(Server().Log().find("auditoria recusada"), std::string::npos);
    }
    // A renegotiation deleted meanwhile, after a free one in the same packet.
    {
        db::ChangePacket changes = db::DecodeChangePacket(DeletionPacket(*c, "04", {first}));
        // This packet is used twice: sent alone it deletes its row, and its row is then added to
        // the other packet, where it is out of date.
        db::ChangePacket stale = db::DecodeChangePacket(DeletionPacket(*c, "04", {later}));
        Ok(*c, "ExcluiRenegociacao", {db::EncodeChangePacket(stale)});
        changes.rows.AppendRowFrom(stale.rows, 0);
        // Kinds run parallel to rows, so an appended row needs its own entry.
        changes.kinds.push_back(db::ChangeKind::Deleted);
        EXPECT_EQ(Refused(*c, "ExcluiRenegociacao", {db::EncodeChangePacket(changes)}), kGone);
    }
    Totals expected = totals;
    expected.hist -= 1;  // `later` alone
    EXPECT_EQ(Snapshot().hist, expected.hist);
    // One audit row more, from the deletion sent alone; neither refused packet left any behind.
    EXPECT_EQ(Snapshot().audit, totals.audit + 1);
    EXPECT_EQ(Exists(first), 1);
    EXPECT_EQ(Exists(refused), 1);
    EXPECT_EQ(logged(first), 0u) << Server().Log();
    EXPECT_EQ(logged(refused), 0u);
    EXPECT_EQ(logged(later), 1u);
    // The pattern ends in a wildcard because the audit key goes on with branch and entry after the
    // sequence.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AUDITEXCLUSAO WHERE DSCHAVEAUDIT LIKE ?",
                    {Variant("CDCLIENTE=" + first.client + ";NRSEQHISTRENEGO=" + first.seq + ";%")}),
              0);

    // Without the fault both go through and are logged once each.
    Ok(*c, "ExcluiRenegociacao", {DeletionPacket(*c, "04", {first, refused})});
    // The same two rows go through once the trigger is gone, so it was the injected fault and not
    // their own state that stopped them.
    EXPECT_EQ(logged(first), 1u);
    EXPECT_EQ(logged(refused), 1u);
}

TEST_F(DeletionByTwoDesktops, AnIncompleteChangePacketIsRefusedAsChangedAndDeletesNothing) {
    auto c = ConnectAs("admin");
    const Key k = Take(Kind::Free, "04");
    const db::ChangePacket whole = db::DecodeChangePacket(DeletionPacket(*c, "04", {k}));
    // Without one field, or with it null.
    auto without = [&](const char* field) {
        // Rebuilds the packet with one column fewer; `kept` maps each new column to its old index.
        // Of three columns without the second, it holds 0 and 2, so new column 1 takes its value
        // from old column 2. A name that matches no column would leave the packet whole, and the
        // server would then carry out the deletion.
        std::vector<db::FieldDef> fields;
        std::vector<std::size_t> kept;
        for (std::size_t f = 0; f < whole.rows.FieldCount(); ++f)
            if (whole.rows.Fields()[f].name != field) {
                fields.push_back(whole.rows.Fields()[f]);
                kept.push_back(f);
            }
        db::ChangePacket p{db::RowTable(fields), whole.kinds};
        const std::size_t row = p.rows.AppendRow();
        for (std::size_t i = 0; i < kept.size(); ++i) p.rows.SetValue(row, i, whole.rows.Value(0, kept[i]));
        return db::EncodeChangePacket(p);
    };
    auto nulled = [&](const char* field) {
        // Works on a copy, because the untouched packet is sent at the end.
        db::ChangePacket p = whole;
        p.rows.SetNull(0, static_cast<std::size_t>(p.rows.FieldIndex(field)));
        return db::EncodeChangePacket(p);
    };
    const char* const fields[] = {"DTHISTRENEGOFIN", "DSHISTRENEGOFIN", "CDCLIENTE",
                                  "NRSEQHISTRENEGO", "CDFILIALNF",     "NRLANCTONF"};
    const Totals totals = Snapshot();
    for (const char* field : fields) {
        // Six fields in two forms make twelve packets. The totals are compared after each, so the
        // trace names the one that did harm.
        for (const bool missing : {false, true}) {
            SCOPED_TRACE(std::string(field) + (missing ? " missing" : " null"));
            const rtl::Bytes packet = missing ? without(field) : nulled(field);
            net::ServerResult r = net::ParseServerResult(c->AppServer().Call("ExcluiRenegociacao", {packet}));
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.status, net::kStatusOutOfDate);
            EXPECT_EQ(r.message, kChanged);
            EXPECT_EQ(Snapshot(), totals);
        }
    }
    EXPECT_EQ(Exists(k), 1);
    // The whole packet still deletes it.
    Ok(*c, "ExcluiRenegociacao", {db::EncodeChangePacket(whole)});
    EXPECT_EQ(Exists(k), 0);
}

TEST_F(DeletionByTwoDesktops, ARowHeldByAnotherTransactionGivesAPortugueseMessageAndDeletesNothing) {
    // Another writer holds what the deletion needs: on SQLite the database's
    // write lock, past the server's busy timeout; on Firebird an uncommitted
    // change of the row, committed while the server waits for its lock.
    sql::Connection& holder = DirectDb(Db());
    const bool firebird = holder.GetEngine() == sql::Engine::Firebird;
    std::vector<std::string> env = Db().env;
    env.push_back("REC_DB_BUSY_TIMEOUT_MS=300");
    // A server of its own, because the short busy timeout of 300 ms is set through its environment
    // and must not affect the suite's shared server.
    support::ServerProcess server(WithSuiteTls(Db(), {"--workers", "2"}), env, Db().dir + "/server-locks.log");
    const Key k = Take(Kind::Free, "04");
    Desktop b("maria", "04", server.Port());
    ASSERT_TRUE(b.MoveTo(k));
    const std::vector<std::string> before = b.Rows();
    const Totals totals = Snapshot();

    if (firebird) {
        // An open transaction keeps the update uncommitted, and with it the lock on the row.
        ASSERT_TRUE(holder.Database().transaction());
        holder.Execute("UPDATE HISTRENEGOFIN SET DSHISTRENEGOFIN = ? WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                       {Variant("em revisão por outro operador"), Variant(k.client), Variant(k.seq)});
    } else {
        // Takes SQLite's write lock at once, while a plain BEGIN would take it only at the first
        // write.
        holder.Execute("BEGIN IMMEDIATE", {});
    }
    std::pair<net::ServerResult, std::size_t> answer;
    // The call blocks while the lock is held, so it runs on its own thread and leaves this one
    // free to commit. Until the join, this thread must touch neither `b` nor `answer`.
    std::thread deleting([&] { answer = b.DeleteCurrent(); });
    if (firebird) {
        // Let the server reach the row's lock first; committing earlier
        // makes it a plain "changed since loaded", also answered below.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // An EXPECT and not an ASSERT: returning here would destroy a thread that is still
        // joinable, which ends the program.
        EXPECT_TRUE(holder.Database().commit());
    }
    deleting.join();
    // Released only after the join, so on SQLite the lock is held for the whole call and the
    // server has to run into its timeout.
    if (!firebird) holder.Execute("ROLLBACK", {});

    const net::ServerResult& r = answer.first;
    EXPECT_FALSE(r.ok);
    if (firebird) {
        EXPECT_EQ(r.status, net::kStatusOutOfDate);
        // Either text will do, since the row was changed but the server may report the conflict as
        // a row it no longer finds.
        EXPECT_TRUE(r.message == kGone || r.message == kChanged) << r.message;
    } else {
        // Held past the busy timeout: unavailable for now, nothing done.
        EXPECT_EQ(r.status, net::kStatusDatabaseUnavailable);
        EXPECT_NE(r.message.find("bloqueado por outro programa ou outra alteração"), std::string::npos) << r.message;
    }
    // The search is case-sensitive and aims at the engine's English words and the table name; the
    // Portuguese "bloqueado" does not contain "lock".
    for (const char* engineWord : {"lock", "database", "conflict", "deadlock", "HISTRENEGOFIN", "SQL"})
        EXPECT_EQ(r.message.find(engineWord), std::string::npos) << r.message;
    EXPECT_EQ(b.Rows(), before);
    EXPECT_EQ(b.Current(), Name(k));
    EXPECT_EQ(b.List().ChangeCount(), 0);
    EXPECT_EQ(Exists(k), 1);
    Totals now = Snapshot();
    // Holds on Firebird too, where the other writer's new description was committed: the totals
    // are not expected to reflect a changed text.
    EXPECT_EQ(now, totals);

    // Once the other writer is done, the deletion goes through (after a
    // reload where the row had changed).
    if (r.status == net::kStatusOutOfDate) b.Load();
    // Needed after a reload, which replaces the rows; without one the cursor is already on this
    // row.
    ASSERT_TRUE(b.MoveTo(k));
    EXPECT_TRUE(b.DeleteCurrent().first.ok);
    EXPECT_EQ(Exists(k), 0);
}

}  // namespace
}  // namespace servertest
