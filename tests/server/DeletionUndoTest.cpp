// DesfazExclusao: a deletion undone gives the database back row for row, and
// only while nothing it writes back has changed; refused, it changes nothing.
#include <atomic>
#include <functional>
#include <thread>

#include "ServerSuite.h"
#include "net/NetConnection.h"

namespace servertest {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Common tail of the refusals that name an obstacle; it opens with the semicolon because each case
// puts its own text in front, as in "A conta substituída F/L/S não existe mais" followed by this.
const char* const kCannot = "; a exclusão não pode ser desfeita.";
// Expected both for a number that no deletion has and for a deletion of company 04 asked for under
// 05, so the answer does not tell the two apart.
const char* const kNotFound = "Exclusão não encontrada; consulte as exclusões de novo.";

// Two comparisons run through the cases. Snapshots that leave out kAudit, taken before the
// deletion and after the undo, show that the data came back. Snapshots that leave out
// kLoginTables, taken around a refused or repeated call, show that the call itself wrote nothing.
class DeletionUndo : public ServerSuite {
protected:
    // Left out of "the database as it was": what the deletion and the undo
    // write of themselves, what the logins of the calls write, and the
    // access version, which a case's change of access moves for good.
    static inline const std::set<std::string> kAudit = {"AUDITEXCLUSAO",  "AUDITEXCRENEGO", "AUDITEXCVINCULO",
                                                         "AUDITEXCCONTA",  "AUDITDESFAZEXC", "CHAMADAIDEMP",
                                                         "SESSAOOPER",     "DISPOSITIVOOPER", "VERSAOACESSO"};

    // Deletes `k` as the screen does; the number of the deletion's audit row.
    static std::string Delete(net::TNetConnection& c, const std::string& company, const Key& k) {
        // The order matters: the number is looked up by the renegotiation's key once the deletion
        // has succeeded, so after a second deletion of the same `k` it is the later one's number.
        Ok(c, "ExcluiRenegociacao", {DeletionPacket(c, company, {k})});
        return LastDeletionOf(k);
    }
    static std::int64_t Exists(const Key& k) {
        // Looks at the renegotiation's own row only, so the cases expect 0 while it is deleted and
        // 1 once it is restored; the accounts and links are left to the whole-database comparison.
        return Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                     {Variant(k.client), Variant(k.seq)});
    }
    // The first account of kind "S" or "G" the deletion kept, as F/L/S, by key.
    static std::vector<std::string> FirstKept(const std::string& id, const char* kind) {
        // The order by key makes the choice repeatable: a case's change and its put-back each call
        // this and must get the same account. It reads the deletion's kept rows, so it still
        // answers when the account is gone from CONTAREC.
        const db::RowTable t = Query(
            "SELECT CDFILIALNF, NRLANCTONF, NRSEQVENREC FROM AUDITEXCCONTA WHERE NRSEQAUDITEXC = ? AND IDTIPOCONTA = ? "
            "ORDER BY CDFILIALNF, NRLANCTONF, NRSEQVENREC",
            {Number(id), Variant(kind)});
        EXPECT_GT(t.RowCount(), 0u) << kind;
        // EXPECT_GT records the failure but does not leave the function; three empty strings keep
        // the callers' a[0] to a[2] in range.
        if (t.RowCount() == 0) return {"", "", ""};
        return {t.AsString(0, 0), t.AsString(0, 1), t.AsString(0, 2)};
    }
    static std::string Shown(const std::vector<std::string>& account) {
        // Joins the parts in the form the server's messages use; `account` must have the three
        // parts FirstKept returns.
        return account[0] + "/" + account[1] + "/" + account[2];
    }
    static rtl::VariantArray Today(const std::string& company) {
        // TDateTime counts in days, so the range runs from yesterday to tomorrow. A deletion
        // recorded just before midnight and listed just after it is still inside.
        return {TDateTime(rtl::Date().Value() - 1), TDateTime(rtl::Date().Value() + 1), company};
    }
};

TEST_F(DeletionUndo, DeleteThenUndoGivesBackEveryRowAsItWasAndIsAuditedOnce) {
    auto admin = ConnectAs("admin");
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "with an idempotency key" : "without a key");
        const Key k = Take(Kind::Free, "05");
        // Taken after the renegotiation is chosen and before it is deleted, so an empty difference
        // later means that the deletion and the undo cancel out.
        const AllRows before = RowsOfEveryTable(kAudit);
        const std::string id = Delete(*admin, "05", k);
        ASSERT_EQ(Exists(k), 0);

        const TDateTime start = rtl::Now();
        const std::string key = net::NewIdempotencyKey();
        // The key is an optional third argument: the keyless round sends two values and the other
        // sends three.
        rtl::VariantArray args{id, "05"};
        if (withKey) args.push_back(key);
        Ok(*admin, "DesfazExclusao", args);
        // Compares every table but those in kAudit, so a row left missing, added or altered
        // anywhere else shows up here.
        EXPECT_EQ(Difference(before, RowsOfEveryTable(kAudit)), "");

        const db::RowTable undo =
            Query("SELECT CDOPERADOR, DTDESFAZ FROM AUDITDESFAZEXC WHERE NRSEQAUDITEXC = ?", {Number(id)});
        ASSERT_EQ(undo.RowCount(), 1u);
        EXPECT_EQ(undo.AsString(0, 0), "admin");
        // A minute as a fraction of a day: the time recorded for the undo must lie within 60
        // seconds of the time read just before the call.
        EXPECT_NEAR(undo.DateTime(0, 1).Value(), start.Value(), 60.0 / 86400.0);

        // Again: with the key the first outcome and nothing more; without it,
        // refused. Either way once.
        const AllRows after = RowsOfEveryTable(kLoginTables);
        // Sends the very same arguments, key included, and expects success although the deletion
        // is already undone: the key brings back the recorded outcome and no new attempt is made.
        if (withKey) Ok(*admin, "DesfazExclusao", args);
        // Sent without the key in both rounds, since a call that carried it would be answered with
        // the first success and would not reach this refusal.
        const std::string again = Refused(*admin, "DesfazExclusao", {id, "05"});
        // The time of the first undo stands in the middle of the message and is not known here, so
        // only its start and its end are compared; rfind with position 0 tests for a prefix.
        EXPECT_EQ(again.rfind("Esta exclusão já foi desfeita em ", 0), 0u) << again;
        EXPECT_TRUE(again.ends_with(" por Administrador do Sistema.")) << again;
        // kAudit would not do here, as it leaves out AUDITDESFAZEXC and a second record of the
        // undo would go unnoticed.
        EXPECT_EQ(Difference(after, RowsOfEveryTable(kLoginTables)), "");
    }
}

// The history says which deletions were undone and by whom; a renegotiation
// deleted again after its undo is a deletion of its own, with its own
// accounts, undone in turn.
TEST_F(DeletionUndo, AnUndoneDeletionIsListedSoAndTheRenegotiationMayBeDeletedAndRestoredAgain) {
    auto admin = ConnectAs("admin");
    const Key k = Take(Kind::Free, "03");
    // Links to the replaced accounts plus the accounts generated under the renegotiation's entry,
    // counted while the rows are still there. With two replaced and three generated, each deletion
    // below has to list five accounts.
    const std::int64_t accounts =
        Count("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?", {Variant(k.client), Variant(k.seq)}) +
        Count("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?", {Variant(k.branch), Variant(k.entry)});
    const AllRows before = RowsOfEveryTable(kAudit);
    const std::string first = Delete(*admin, "03", k);
    Ok(*admin, "DesfazExclusao", {first, "03"});
    const std::string second = Delete(*admin, "03", k);
    // The audit number is the key of everything below; were the two equal, the map would hold a
    // single entry and the checks on one deletion would read the other's.
    ASSERT_NE(first, second);

    const Variant v = Ok(*admin, "GetExclusoes", Today("03"));
    // The answer carries two packets: the deletions, and the accounts they kept. They are tied
    // together by NRSEQAUDITEXC, which both have.
    const db::RowTable deletions = Packet(v[0]), kept = Packet(v[1]);
    // Reads a field by its name, so the checks do not depend on the order of the packet's columns.
    auto field = [](const db::RowTable& t, std::size_t r, const char* f) {
        return std::string(t.Text(r, std::size_t(t.FieldIndex(f))));
    };
    std::map<std::string, std::pair<std::string, std::string>> situation;
    for (std::size_t r = 0; r < deletions.RowCount(); ++r)
        situation[field(deletions, r, "NRSEQAUDITEXC")] = {field(deletions, r, "IDDESFAZIVEL"),
                                                           field(deletions, r, "DSSITDESFAZ")};
    // Has to come before the lookups: operator[] on a missing number would add an empty pair, and
    // the failure would look like a wrong text and not like a missing deletion.
    ASSERT_TRUE(situation.count(first) && situation.count(second));
    EXPECT_EQ(situation[first].first, "N");
    EXPECT_EQ(situation[first].second.rfind("Desfeita em ", 0), 0u) << situation[first].second;
    EXPECT_TRUE(situation[first].second.ends_with(" por Administrador do Sistema.")) << situation[first].second;
    // The first undo used up only the first deletion; the second, of the same renegotiation, is
    // still open to be undone.
    EXPECT_EQ(situation[second], std::make_pair(std::string("S"), std::string("Pode ser desfeita.")));
    for (const std::string& id : {first, second}) {
        std::int64_t listed = 0;
        // Each comparison adds 0 or 1, so this counts the rows bearing the deletion's number. An
        // account listed twice, or filed under the other deletion, makes one of the totals differ
        // from `accounts`.
        for (std::size_t r = 0; r < kept.RowCount(); ++r) listed += field(kept, r, "NRSEQAUDITEXC") == id;
        EXPECT_EQ(listed, accounts) << "the accounts of deletion " << id << ", each once";
    }

    Ok(*admin, "DesfazExclusao", {second, "03"});
    // `before` dates from ahead of the first deletion, so this covers both rounds of deleting and
    // undoing together.
    EXPECT_EQ(Difference(before, RowsOfEveryTable(kAudit)), "");
}

// Each case goes the same way: delete, change something, see the undo refused with the exact text
// and nothing written, put the change back, undo, and compare with the state before the deletion.
// A put-back must therefore restore its rows exactly, or the last comparison fails.
TEST_F(DeletionUndo, EachRefusalNamesWhatStandsInTheWayAndChangesNothing) {
    // What the changes and put-backs work from: the deleted renegotiation's key and the number of
    // the deletion's audit row.
    struct Undoing {
        Key k;
        std::string id;
    };
    struct Case {
        const char* name;
        // The operator who tries the undo meant to be refused; the deletion and the final undo are
        // done by admin in every case.
        const char* who;
        // Makes the change since the deletion; returns the refusal expected.
        std::function<std::string(const Undoing&)> change;
        // Puts it back, after which the undo goes through; none for a refusal
        // that stays.
        std::function<void(const Undoing&)> putBack;
    };
    // The changes go straight to the database and not through a server call, so they can produce
    // states such as a reused number at will.
    sql::Connection& db = DirectDb(Db());
    // Changes the first replaced account (deletes it, with no `set`); `set`
    // may take values.
    auto replacedAccount = [&](const Undoing& u, const std::string& set, std::vector<Variant> values = {}) {
        const auto a = FirstKept(u.id, "S");
        // The key goes after the values of `set`, in the order of the placeholders. For
        // "DSCONTAREC = ?" the statement gets four values: the description, then the branch, the
        // entry and the sequence.
        values.insert(values.end(), {Variant(a[0]), Variant(a[1]), Variant(a[2])});
        // An empty `set` turns the statement into a DELETE. `set` is joined into the SQL as it is,
        // and the cases pass only literals in it; values read from the data go through
        // placeholders.
        db.Execute((set.empty() ? std::string("DELETE FROM CONTAREC") : "UPDATE CONTAREC SET " + set) +
                       " WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND NRSEQVENREC = ?",
                   values);
        // Returns the start of the refusal, to which the case adds its reason; the put-backs
        // ignore it.
        return "A conta substituída " + Shown(a);
    };
    auto keptDescription = [&](const Undoing& u) {
        const auto a = FirstKept(u.id, "S");
        // The description the deletion kept is untouched by the update of CONTAREC, so the
        // put-back can take the original text from here.
        return Query("SELECT DSCONTAREC FROM AUDITEXCCONTA WHERE NRSEQAUDITEXC = ? AND CDFILIALNF = ? AND NRLANCTONF = ? "
                     "AND NRSEQVENREC = ?",
                     {Number(u.id), Variant(a[0]), Variant(a[1]), Variant(a[2])})
            .AsString(0, 0);
    };
    // A row that takes a number the undo would write back: `insert` and
    // `remove` take the deletion's audit row.
    auto usedAgain = [&](const char* name, std::string insert, std::string remove,
                         std::string (*what)(const Undoing&)) {
        // `insert` and `remove` are captured by copy because they are parameters, gone before the
        // case runs. `what` is a plain function pointer, so only lambdas that capture nothing can
        // be passed for it.
        return Case{name, "admin",
                    [&db, insert, what](const Undoing& u) {
                        // Both statements have a single placeholder, the audit number, and find
                        // the renegotiation's numbers through the rows the deletion kept.
                        db.Execute(insert, {Number(u.id)});
                        return what(u) + kCannot;
                    },
                    [&db, remove](const Undoing& u) { db.Execute(remove, {Number(u.id)}); }};
    };
    const Case cases[] = {
        {"an operator without the right", "maria",
         [](const Undoing&) { return std::string("O operador maria não tem o direito de desfazer exclusões."); }, nullptr},
        {"the operator no longer works for the company", "admin",
         [&](const Undoing&) {
             // Runs after the deletion, which needs the link, and before the operator connects for
             // the undo. The company is the one the loop below uses for each case, so the two have
             // to change together.
             db.Execute("DELETE FROM OPERADOREMPRESA WHERE CDOPERADOR = 'admin' AND CDEMPRESA = '05'", {});
             // Like the refusal for the missing right, this one is about the operator and not
             // about the state of the data, so it does not end in kCannot.
             return std::string("Empresa não relacionada ao operador logado.");
         },
         [&](const Undoing&) { db.Execute("INSERT INTO OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES ('admin', '05')", {}); }},
        {"a replaced account settled since", "admin",
         [&](const Undoing& u) { return replacedAccount(u, "IDSTATREC = 'B'") + " não está mais em aberto" + kCannot; },
         [&](const Undoing& u) { replacedAccount(u, "IDSTATREC = 'A'"); }},
        {"a replaced account renegotiated again", "admin",
         [&](const Undoing& u) { return replacedAccount(u, "IDSTATREC = 'R'") + " não está mais em aberto" + kCannot; },
         [&](const Undoing& u) { replacedAccount(u, "IDSTATREC = 'A'"); }},
        {"a replaced account's description corrected", "admin",
         [&](const Undoing& u) {
             // The account's status is left alone, so the reason expected is a change since the
             // deletion and not that the account is no longer open.
             return replacedAccount(u, "DSCONTAREC = 'corrigida depois da exclusão'") + " foi alterada depois da exclusão" +
                    kCannot;
         },
         [&](const Undoing& u) { replacedAccount(u, "DSCONTAREC = ?", {Variant(keptDescription(u))}); }},
        {"a replaced account's amount changed", "admin",
         [&](const Undoing& u) {
             // A single cent is enough for the refusal; the put-back takes the same cent off
             // again.
             return replacedAccount(u, "VRATUAREC = VRATUAREC + 0.01") + " foi alterada depois da exclusão" + kCannot;
         },
         [&](const Undoing& u) { replacedAccount(u, "VRATUAREC = VRATUAREC - 0.01"); }},
        {"a replaced account deleted since", "admin",
         [&](const Undoing& u) { return replacedAccount(u, "") + " não existe mais" + kCannot; },
         [&](const Undoing& u) {
             const auto a = FirstKept(u.id, "S");
             // Rebuilds the account from the row the deletion kept, but with status 'A' written
             // out: an open account is what the undo expects to find, as the cases with 'B' and
             // 'R' show.
             db.Execute("INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC, "
                        "DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC, CDFILIBOLREC, NRLANBOLREC) SELECT CDFILIALNF, "
                        "NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC, DTATUAVENREC, DSCONTAREC, VRATUAREC, "
                        "'A', CDFILIBOLREC, NRLANBOLREC FROM AUDITEXCCONTA WHERE NRSEQAUDITEXC = ? AND CDFILIALNF = ? "
                        "AND NRLANCTONF = ? AND NRSEQVENREC = ?",
                        {Number(u.id), Variant(a[0]), Variant(a[1]), Variant(a[2])});
         }},
        usedAgain("a generated account's number used again",
                  "INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC, "
                  "DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC) SELECT CDFILIALNF, NRLANCTONF, '09', CDEMPRESA, "
                  "CDCLIENTE, '09', DTATUAVENREC, 'outro lançamento', 10, 'A' FROM AUDITEXCCONTA "
                  "WHERE NRSEQAUDITEXC = ? AND IDTIPOCONTA = 'G' AND NRSEQVENREC = '01'",
                  "DELETE FROM CONTAREC WHERE NRSEQVENREC = '09' AND EXISTS (SELECT 1 FROM AUDITEXCRENEGO K WHERE "
                  "K.NRSEQAUDITEXC = ? AND K.CDFILIALNF = CONTAREC.CDFILIALNF AND K.NRLANCTONF = CONTAREC.NRLANCTONF)",
                  [](const Undoing& u) {
                      // The 09 is the sequence the insert gives to its copy of generated account
                      // 01, on the same branch and entry. The refusal names the account found
                      // there now, not the one the deletion kept.
                      return "O número da conta gerada " + u.k.branch + "/" + u.k.entry + "/09 já foi usado de novo";
                  }),
        usedAgain("the renegotiation's number used again",
                  "INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR, "
                  "DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) SELECT CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, "
                  "DTHISTRENEGOFIN, CDOPERADOR, 'outra', CDFILIALNF, '9999999999' FROM AUDITEXCRENEGO "
                  "WHERE NRSEQAUDITEXC = ?",
                  "DELETE FROM HISTRENEGOFIN WHERE NRLANCTONF = '9999999999' AND EXISTS (SELECT 1 FROM AUDITEXCRENEGO K "
                  "WHERE K.NRSEQAUDITEXC = ? AND K.CDCLIENTE = HISTRENEGOFIN.CDCLIENTE "
                  "AND K.NRSEQHISTRENEGO = HISTRENEGOFIN.NRSEQHISTRENEGO)",
                  [](const Undoing& u) {
                      // The inserted row repeats the client and the sequence but has entry
                      // 9999999999. The message still shows the entry the deletion kept, because
                      // one text covers both the renegotiation and its entry being taken.
                      return "A renegociação " + u.k.client + "/" + u.k.seq + " ou o seu lançamento " + u.k.branch +
                             "/" + u.k.entry + " já existe de novo";
                  }),
    };
    auto admin = ConnectAs("admin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes a renegotiation anew for each case, before the snapshot; the deletion and the undo
        // are then measured from that point.
        const Key k = Take(Kind::Free, "05");
        const AllRows original = RowsOfEveryTable(kAudit);
        const Undoing deleted{k, Delete(*admin, "05", k)};
        // The change comes before the `before` snapshot, so it does not count as something the
        // refused undo wrote.
        const std::string expected = c.change(deleted);
        auto who = ConnectAs(c.who);
        const AllRows before = RowsOfEveryTable(kLoginTables);
        EXPECT_EQ(Refused(*who, "DesfazExclusao", {deleted.id, "05"}), expected);
        EXPECT_EQ(Difference(before, RowsOfEveryTable(kLoginTables)), "");
        // The case without a put-back leaves this empty. Its obstacle is the operator, so admin's
        // undo right after goes through with nothing to restore.
        if (c.putBack) c.putBack(deleted);
        Ok(*admin, "DesfazExclusao", {deleted.id, "05"});
        // Covers the put-back as well as the undo, and shows that the refused attempt did not use
        // up the deletion.
        EXPECT_EQ(Difference(original, RowsOfEveryTable(kAudit)), "");
    }
}

// The bank slip a generated account was on, gone since the deletion.
TEST_F(DeletionUndo, AGeneratedAccountsSlipGoneSinceIsNamed) {
    // Finds a renegotiation of company 06 with an account on a provisional slip. It rules out
    // entries with a settled account, with an account on a real slip, or with one that was itself
    // renegotiated. There is one row per account; columns 0 to 3 form the key, 4 is the account's
    // sequence, and 5 and 6 name the slip.
    const db::RowTable found = Query(
        "SELECT H.CDCLIENTE, H.NRSEQHISTRENEGO, H.CDFILIALNF, H.NRLANCTONF, A.NRSEQVENREC, A.CDFILIBOLREC, A.NRLANBOLREC "
        "FROM HISTRENEGOFIN H JOIN CONTAREC A ON A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF "
        "JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC AND B.NRLANBOLREC = A.NRLANBOLREC "
        "WHERE H.CDEMPRESA = '06' AND B.IDBOLREAL = 'N' AND NOT EXISTS (SELECT 1 FROM CONTAREC X LEFT JOIN BOLETOREC Y "
        "ON Y.CDFILIBOLREC = X.CDFILIBOLREC AND Y.NRLANBOLREC = X.NRLANBOLREC WHERE X.CDFILIALNF = H.CDFILIALNF "
        "AND X.NRLANCTONF = H.NRLANCTONF AND (X.IDSTATREC = 'B' OR Y.IDBOLREAL = 'S')) AND NOT EXISTS (SELECT 1 FROM "
        "HISTRENEGOCONTA L WHERE L.CDFILIALNF = H.CDFILIALNF AND L.NRLANCTONF = H.NRLANCTONF) "
        "ORDER BY H.CDCLIENTE, H.NRSEQHISTRENEGO, A.NRSEQVENREC");
    ASSERT_GT(found.RowCount(), 0u) << "the seeded data has no renegotiation on a provisional slip in company 06";
    const Key k{found.AsString(0, 0), found.AsString(0, 1), found.AsString(0, 2), found.AsString(0, 3)};
    const std::string slipBranch = found.AsString(0, 5), slipEntry = found.AsString(0, 6);
    // The date and the amount have to be read while the slip still exists; the insert at the end
    // needs them to give back the same row.
    const db::RowTable slip = Query("SELECT DTEMISBOL, VRBOLETO FROM BOLETOREC WHERE CDFILIBOLREC = ? AND NRLANBOLREC = ?",
                                    {Variant(slipBranch), Variant(slipEntry)});
    auto admin = ConnectAs("admin");
    const AllRows original = RowsOfEveryTable(kAudit);
    const std::string id = Delete(*admin, "06", k);
    sql::Connection& db = DirectDb(Db());
    // Removed after the deletion and behind the server's back, so the kept account points at a
    // slip that is no longer there.
    db.Execute("DELETE FROM BOLETOREC WHERE CDFILIBOLREC = ? AND NRLANBOLREC = ?", {Variant(slipBranch), Variant(slipEntry)});
    const AllRows before = RowsOfEveryTable(kLoginTables);
    // The refusal names the slip first and then the account that was on it, with the sequence
    // taken from the same row of the query as the slip.
    EXPECT_EQ(Refused(*admin, "DesfazExclusao", {id, "06"}),
              "O boleto " + slipBranch + "/" + slipEntry + " da conta gerada " + k.branch + "/" + k.entry + "/" +
                  found.AsString(0, 4) + " não existe mais" + kCannot);
    EXPECT_EQ(Difference(before, RowsOfEveryTable(kLoginTables)), "");
    // 'N' can be written out because the query accepts only slips with that value; the other
    // columns come from what was read before.
    db.Execute("INSERT INTO BOLETOREC (CDFILIBOLREC, NRLANBOLREC, IDBOLREAL, DTEMISBOL, VRBOLETO) VALUES (?, ?, 'N', ?, ?)",
               {Variant(slipBranch), Variant(slipEntry), slip.Value(0, 0), slip.Value(0, 1)});
    Ok(*admin, "DesfazExclusao", {id, "06"});
    EXPECT_EQ(Difference(original, RowsOfEveryTable(kAudit)), "");
}

// A deletion as the server wrote it before deletions kept their rows: listed
// as not undoable, with why, and refused in the same words. Numbers that
// name no deletion of the company are not found.
TEST_F(DeletionUndo, ADeletionWithoutItsRowsAndOnesNotThereAreRefused) {
    // The same words are expected in the list's DSSITDESFAZ and in the refusal, so both checks
    // share this constant.
    const char* const kNotKeptWhole =
        "Esta exclusão foi registrada antes de as exclusões guardarem a renegociação inteira e não pode ser desfeita.";
    sql::Connection& db = DirectDb(Db());
    // Writes only the general audit row, with none in the tables that keep the renegotiation and
    // its accounts. The company stands nowhere but inside the DSDADOSAUDIT text, as CDEMPRESA=05.
    // The time is now, so that the range of Today covers it.
    db.Execute("INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT, DSDADOSAUDIT) VALUES (?, 'maria', "
               "'HISTRENEGOFIN', 'CDCLIENTE=1;NRSEQHISTRENEGO=900;CDFILIALNF=0501;NRLANCTONF=900', "
               "'CDEMPRESA=05;DTHISTRENEGOFIN=02/01/2027 10:00:00;CONTASGERADAS=1;CONTASREABERTAS=1;DSHISTRENEGOFIN=antiga')",
               {Variant(rtl::Now())});
    // The insert gives no number, so it is read back by the key text; MAX takes the newest should
    // there be several matches.
    const std::string old = Query("SELECT MAX(NRSEQAUDITEXC) FROM AUDITEXCLUSAO WHERE DSCHAVEAUDIT LIKE ?",
                                  {Variant("CDCLIENTE=1;NRSEQHISTRENEGO=900;%")})
                                .AsString(0, 0);
    auto admin = ConnectAs("admin");
    const Variant v = Ok(*admin, "GetExclusoes", Today("05"));
    const db::RowTable deletions = Packet(v[0]);
    bool listed = false;
    for (std::size_t r = 0; r < deletions.RowCount(); ++r) {
        if (deletions.Text(r, std::size_t(deletions.FieldIndex("NRSEQAUDITEXC"))) != old) continue;
        listed = true;
        EXPECT_EQ(deletions.Text(r, std::size_t(deletions.FieldIndex("IDDESFAZIVEL"))), "N");
        EXPECT_EQ(deletions.Text(r, std::size_t(deletions.FieldIndex("DSSITDESFAZ"))), kNotKeptWhole);
    }
    // Without this the loop would pass when the deletion is not in the list at all, as its checks
    // run only on the matching row.
    EXPECT_TRUE(listed);

    // A complete deletion that can be undone, so being asked for under the wrong company is the
    // one reason left for refusing it.
    const std::string otherCompanys = Delete(*admin, "04", Take(Kind::Free, "04"));
    const struct {
        std::string number, company, message;
    } cases[] = {
        {old, "05", kNotKeptWhole},
        {"999999999", "05", kNotFound},
        {otherCompanys, "05", kNotFound},
        {"12a", "05", "Exclusão inválida: informe o número da exclusão, como a lista de exclusões o mostra."},
        {"", "05", "Exclusão inválida: informe o número da exclusão, como a lista de exclusões o mostra."},
        {otherCompanys, "", "Empresa deve ser informada."},
    };
    // One snapshot serves all the cases: the refusals one after another must leave no trace, which
    // is compared once after the loop.
    const AllRows before = RowsOfEveryTable(kLoginTables);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number + " of " + c.company);
        EXPECT_EQ(Refused(*admin, "DesfazExclusao", {c.number, c.company}), c.message);
    }
    EXPECT_EQ(Difference(before, RowsOfEveryTable(kLoginTables)), "");
    // Undone under its own company, which also shows that the earlier refusals did not spend it.
    Ok(*admin, "DesfazExclusao", {otherCompanys, "04"});
}

// An undo's key binds the request it was first recorded for, as a
// deletion's does: sent with another deletion to undo, or the same one of
// another company, it is refused, changes nothing and leaves the key's
// outcome as it was.
TEST_F(DeletionUndo, AKeySentWithAnotherUndoIsRefusedAndChangesNothing) {
    // Only the start of the refusal: the check below is for a prefix, so the server's text may go
    // on after it.
    const std::string kBound = "Chave de idempotência já usada em outro pedido, com outros dados: nada foi alterado.";
    auto admin = ConnectAs("admin");
    const Key first = Take(Kind::Free, "05"), other = Take(Kind::Free, "05");
    const std::string firstId = Delete(*admin, "05", first), otherId = Delete(*admin, "05", other);
    const std::string key = net::NewIdempotencyKey();
    // The first use ties the key to this deletion and this company; both cases below change one of
    // the two.
    Ok(*admin, "DesfazExclusao", {firstId, "05", key});
    ASSERT_EQ(Exists(first), 1);
    struct Case {
        const char* name;
        rtl::VariantArray request;
    };
    // In the first case the other deletion could be undone, so only the key stands in the way. In
    // the second the deletion is already undone and the company is wrong, yet the refusal expected
    // is the key's, so the key has to be judged before either.
    const Case cases[] = {{"another deletion", {otherId, "05", key}},
                          {"the same deletion, another company", {firstId, "04", key}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AllRows before = RowsOfEveryTable(kLoginTables);
        const std::string refusal = Refused(*admin, "DesfazExclusao", c.request);
        EXPECT_EQ(refusal.rfind(kBound, 0), 0u) << refusal;
        EXPECT_EQ(Difference(before, RowsOfEveryTable(kLoginTables)), "");
        EXPECT_EQ(Exists(other), 0);
    }
    // The refusals are not the key's outcome: its own request still gets it.
    Ok(*admin, "DesfazExclusao", {firstId, "05", key});
    // The repeated request succeeded, but from the recorded outcome, so there is still one record
    // of the undo.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AUDITDESFAZEXC WHERE NRSEQAUDITEXC = ?", {Number(firstId)}), 1);
    // Under a key of its own the other undo goes through.
    Ok(*admin, "DesfazExclusao", {otherId, "05", net::NewIdempotencyKey()});
    EXPECT_EQ(Exists(other), 1);
}

TEST_F(DeletionUndo, TwoUndosAtOnceOneWinsAndTheOtherIsToldWhoDidIt) {
    // How the two calls overlap is up to the scheduler, so the race is run three times, each with
    // a deletion and a starting gate of its own.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // One connection for each thread; the two calls could not run side by side on a single
        // one.
        auto a = ConnectAs("admin");
        auto b = ConnectAs("admin");
        const Key k = Take(Kind::Free, "06");
        const AllRows original = RowsOfEveryTable(kAudit);
        const std::string id = Delete(*a, "06", k);
        std::atomic<int> ready{0};
        // Each thread writes only its own result, and the results are read after both joins, so
        // they need no lock.
        net::ServerResult ra, rb;
        auto run = [&](net::TNetConnection& c, net::ServerResult& out) {
            // A starting gate: each thread reports in and spins until both have, so that the calls
            // leave as close together as possible.
            ++ready;
            while (ready < 2) std::this_thread::yield();
            // Calls the server directly and not through Ok or Refused, since either thread may be
            // the one refused.
            out = net::ParseServerResult(c.AppServer().Call("DesfazExclusao", {id, "06"}));
        };
        // std::thread copies its arguments; std::ref is what lets `run` take the connection and
        // fill in the result by reference.
        std::thread ta(run, std::ref(*a), std::ref(ra));
        std::thread tb(run, std::ref(*b), std::ref(rb));
        ta.join();
        tb.join();
        // Fails both when two undos succeed and when neither does; the messages show which it was.
        EXPECT_NE(ra.ok, rb.ok) << ra.message << " / " << rb.message;
        const std::string& loser = ra.ok ? rb.message : ra.message;
        EXPECT_EQ(loser.rfind("Esta exclusão já foi desfeita em ", 0), 0u) << loser;
        EXPECT_EQ(Difference(original, RowsOfEveryTable(kAudit)), "") << "restored once, whole";
        EXPECT_EQ(Count("SELECT COUNT(*) FROM AUDITDESFAZEXC WHERE NRSEQAUDITEXC = ?", {Number(id)}), 1);
    }
}

}  // namespace
}  // namespace servertest
