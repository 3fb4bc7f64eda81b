// ExcluiRenegociacao: all or nothing, re-checked under lock.
#include <algorithm>
#include <atomic>
#include <thread>

#include "Bystander.h"
#include "IdempotencyLog.h"
#include "ServerSuite.h"
#include "net/NetConnection.h"
#include "net/ServerResult.h"
#include "rtl/DateTime.h"

namespace servertest {
namespace {

using rtl::Variant;

// The tests compare whole messages, so a change of wording on the server has to be made here too.
const char* const kSettled = "Operação Bloqueada. Esta renegociação possui conta(s) baixada(s).";
const char* const kRealSlip = "Operação Bloqueada. Esta renegociação possui conta(s) relacionada(s) a um boleto real.";

class Deletion : public ServerSuite {
protected:
    // Client and sequence together identify a renegotiation: the tests expect 1 while it is there
    // and 0 once it is deleted.
    static std::int64_t Exists(const Key& k) {
        return Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                     {Variant(k.client), Variant(k.seq)});
    }
};

TEST_F(Deletion, RemovesGeneratedAccountsReopensReplacedOnesAndAudits) {
    auto c = ConnectAs("maria");
    const Key k = Take(Kind::Free);
    // Read before the deletion, which removes these rows: they name the replaced accounts and hold
    // the status each had earlier, needed for the comparison below.
    db::RowTable links = Query(
        "SELECT L.CDFILIALNF, L.NRLANCTONF, L.NRSEQVENREC, L.IDSTATANTREC FROM HISTRENEGOCONTA L "
        "WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ?",
        {Variant(k.client), Variant(k.seq)});
    // Without links the loop below would check nothing and the test would pass for no reason.
    ASSERT_GT(links.RowCount(), 0u);
    // Generated accounts are found by the branch and entry the renegotiation carries, replaced
    // ones through the links.
    const std::int64_t generated = Count("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
                                         {Variant(k.branch), Variant(k.entry)});
    ASSERT_GT(generated, 0);
    const Totals before = Snapshot();

    const rtl::Bytes packet = DeletionPacket(*c, "01", {k});
    Ok(*c, "ExcluiRenegociacao", {packet});

    EXPECT_EQ(Exists(k), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
                    {Variant(k.branch), Variant(k.entry)}),
              0);
    // Replaced accounts must still exist, one row for each link, with the status that the link
    // recorded.
    for (std::size_t l = 0; l < links.RowCount(); ++l) {
        db::RowTable acc = Query("SELECT IDSTATREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND NRSEQVENREC = ?",
                                 {Variant(std::string(links.Text(l, 0))), Variant(std::string(links.Text(l, 1))),
                                  Variant(std::string(links.Text(l, 2)))});
        ASSERT_EQ(acc.RowCount(), 1u);
        EXPECT_EQ(acc.Text(0, 0), links.Text(l, 3)) << "replaced account gets its earlier status back";
    }
    // Totals also reveal rows lost beyond this renegotiation. With 3 links and 5 generated
    // accounts, for instance, hist falls by 1, links by 3 and accounts by 5, while audit grows by
    // 1; reopened accounts stay in the count.
    const Totals after = Snapshot();
    EXPECT_EQ(after.hist, before.hist - 1);
    EXPECT_EQ(after.links, before.links - static_cast<std::int64_t>(links.RowCount()));
    EXPECT_EQ(after.accounts, before.accounts - generated);
    EXPECT_EQ(after.audit, before.audit + 1);
    // The audit key joins all four parts of the renegotiation's key in this fixed order, so it
    // must be built exactly as the server writes it.
    db::RowTable audit = Query("SELECT CDOPERADOR, NMTABELA, DSCHAVEAUDIT FROM AUDITEXCLUSAO WHERE DSCHAVEAUDIT = ?",
                               {Variant("CDCLIENTE=" + k.client + ";NRSEQHISTRENEGO=" + k.seq + ";CDFILIALNF=" +
                                        k.branch + ";NRLANCTONF=" + k.entry)});
    ASSERT_EQ(audit.RowCount(), 1u);
    EXPECT_EQ(audit.Text(0, 0), "maria");
    EXPECT_EQ(audit.Text(0, 1), "HISTRENEGOFIN");

    // The same packet again: refused clearly, nothing more changes.
    EXPECT_EQ(Refused(*c, "ExcluiRenegociacao", {packet}),
              "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.");
    EXPECT_EQ(Snapshot(), after);
    // An empty change packet deletes nothing and succeeds.
    Ok(*c, "ExcluiRenegociacao", {DeletionPacket(*c, "01", {})});
}

TEST_F(Deletion, BlockedRenegotiationsChangeNothing) {
    auto c = ConnectAs("admin");
    // The free renegotiation serves two cases below. That works because each case has to leave it
    // in place.
    const Key settled = Take(Kind::Settled), slip = Take(Kind::RealSlipOnly), free = Take(Kind::Free);
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string message;
        std::string alteredDescription;
    };
    // In the third case the deletable one comes first: if the server kept its work up to the
    // blocked one, the free one would be gone and the totals would differ.
    const Case cases[] = {
        {"settled account", {settled}, kSettled, ""},
        {"real bank slip", {slip}, kRealSlip, ""},
        {"a blocked one after a free one", {free, settled}, kSettled, ""},
        {"changed since loaded", {free}, "A renegociação foi alterada por outro usuário desde que foi carregada; atualize a lista.",
         "descrição diferente da gravada"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fourth case gives a description that differs from the stored one, which simulates
        // another user's change since loading; the others pass an empty text and are refused for
        // their accounts.
        const rtl::Bytes packet = DeletionPacket(*c, "01", k.keys, k.alteredDescription);
        const Totals before = Snapshot();
        EXPECT_EQ(Refused(*c, "ExcluiRenegociacao", {packet}), k.message);
        // Checked twice over: the totals must be the same, and each renegotiation named in the
        // packet must still be there.
        EXPECT_EQ(Snapshot(), before);
        for (const Key& key : k.keys) EXPECT_EQ(Exists(key), 1);
    }
}

// Texts are cut to their columns on whole characters, and only when too
// long: a text that fits and ends in an accented letter is stored whole.
TEST_F(Deletion, TextsEndingInAnAccentedLetterAreStoredWhole) {
    auto c = ConnectAs("maria");
    const Key k = Take(Kind::Free);
    // Ends in a letter of two bytes in UTF-8, so a cut that removes a trailing partial character
    // without first checking the length would damage it.
    const std::string description = "Acordo fechado no café";
    // Changed before the packet is built: a packet whose description differs from the stored one
    // is refused, as the test above shows.
    DirectDb(Db()).Execute("UPDATE HISTRENEGOFIN SET DSHISTRENEGOFIN = ? WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                           {Variant(description), Variant(k.client), Variant(k.seq)});
    Ok(*c, "ExcluiRenegociacao", {DeletionPacket(*c, "01", {k})});
    const db::RowTable audit = Query("SELECT DSDADOSAUDIT FROM AUDITEXCLUSAO WHERE DSCHAVEAUDIT = ?",
                                     {Variant("CDCLIENTE=" + k.client + ";NRSEQHISTRENEGO=" + k.seq + ";CDFILIALNF=" +
                                              k.branch + ";NRLANCTONF=" + k.entry)});
    ASSERT_EQ(audit.RowCount(), 1u);
    const std::string data(audit.Text(0, 0));
    // The description closes the audit data, so losing even its last byte makes this fail.
    EXPECT_TRUE(data.ends_with(";DSHISTRENEGOFIN=" + description)) << data;

    // A refused deletion, recorded under its key as the server records one,
    // is replayed as it was recorded: cut to the column (2000 bytes) only
    // when longer, and then on a whole character.
    const std::string padding(1993, 'x');
    // An empty change packet would succeed if it were carried out, so a refusal below can come
    // only from the recorded outcome.
    const rtl::Bytes noChanges = DeletionPacket(*c, "01", {});
    // "caféé" takes 7 bytes, which with 1993 of padding makes 2000. "cafaéé" takes 8, so its last
    // é fills bytes 2000 and 2001; half of it cannot be kept, and the stored text ends at 1999
    // bytes.
    const struct {
        std::string message, stored;
    } refusals[] = {
        {"Exclusão recusada: a conta já está no café", "Exclusão recusada: a conta já está no café"},
        {padding + "caféé", padding + "caféé"},      // exactly 2000 bytes
        {padding + "cafééa", padding + "caféé"},     // one byte more: the 'a' goes
        {padding + "cafaéé", padding + "cafaé"},     // the last é across byte 2000
    };
    // Long texts are shown by their size and last bytes.
    const auto shown = [](std::string_view t) {
        // The minimum keeps the subtraction from wrapping around for texts shorter than 12 bytes.
        // The tail is counted in bytes, so it may begin inside a character.
        const std::string_view end = t.substr(t.size() - std::min<std::size_t>(t.size(), 12));
        return std::to_string(t.size()) + " bytes ending \"" + std::string(end) + "\"";
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(shown(r.message));
        // A new key for each text, or the outcome recorded for the one before would be in the way.
        const std::string key = net::NewIdempotencyKey();
        // Written straight to the database, without the server. Operator, method and digest have
        // to be those of the call made below, so that the server takes it for the same request and
        // replays the outcome.
        srv::IdempotentCall(DirectDb(Db()), "maria", "ExcluiRenegociacao", key,
                            srv::RequestDigest("ExcluiRenegociacao", {Variant(noChanges)}))
            .RecordFailure(r.message, 1);
        // The stored row is checked apart from the replay, which shows whether a wrong text was
        // cut when recorded or when answered.
        const db::RowTable row = Query("SELECT DSMENSAGEM FROM CHAMADAIDEMP WHERE DSCHAVEIDEMP = ?", {Variant(key)});
        ASSERT_EQ(row.RowCount(), 1u);
        EXPECT_TRUE(row.Text(0, 0) == r.stored) << "stored " << shown(row.Text(0, 0)) << ", want " << shown(r.stored);
        const std::string replayed = Refused(*c, "ExcluiRenegociacao", {Variant(noChanges), Variant(key)});
        EXPECT_TRUE(replayed == r.stored) << "replayed " << shown(replayed) << ", want " << shown(r.stored);
    }
}

// A key binds the request it was first recorded for: the same key with
// another deletion is refused, deletes nothing, and leaves the key's
// outcome as it was; a key recorded before keys were bound is answered as
// before.
TEST_F(Deletion, AKeySentWithAnotherRequestIsRefusedAndChangesNothing) {
    // Compared as a prefix below, so the server may add more text after it.
    const std::string kBound = "Chave de idempotência já usada em outro pedido, com outros dados: nada foi alterado.";
    Bystander bystander(ConnectAs("ana"));
    auto c = ConnectAs("maria");
    struct Case {
        const char* name;
        Kind first;  // what the key was first used for
        const char* company;
    };
    // Both kinds of outcome have to bind their key: a deletion that was carried out and one that
    // was refused.
    const Case cases[] = {{"a deletion that succeeded", Kind::Free, "03"},
                          {"one that was refused", Kind::Settled, "06"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The other renegotiation is free, so nothing but the reused key can cause its refusal;
        // the last step of the round proves it by deleting it.
        const Key firstKey = Take(k.first, k.company), other = Take(Kind::Free, "03");
        const rtl::Bytes firstPacket = DeletionPacket(*c, k.company, {firstKey});
        const rtl::Bytes otherPacket = DeletionPacket(*c, "03", {other});
        const std::string key = net::NewIdempotencyKey();
        const net::ServerResult first =
            net::ParseServerResult(c->AppServer().Call("ExcluiRenegociacao", {Variant(firstPacket), Variant(key)}));
        // The free one must succeed and the settled one must be refused, otherwise the case would
        // not test the outcome it is named for.
        EXPECT_EQ(first.ok, k.first == Kind::Free) << first.message;
        // Taken after the first call, whose own deletion must not show up as a difference.
        const Totals before = Snapshot();

        const std::string refusal = Refused(*c, "ExcluiRenegociacao", {Variant(otherPacket), Variant(key)});
        EXPECT_EQ(refusal.rfind(kBound, 0), 0u) << refusal;
        EXPECT_EQ(Exists(other), 1);
        EXPECT_EQ(Snapshot(), before);
        // The refusal is not the key's outcome: the first request still gets its own.
        const net::ServerResult again =
            net::ParseServerResult(c->AppServer().Call("ExcluiRenegociacao", {Variant(firstPacket), Variant(key)}));
        // In the first case the renegotiation is already gone, so carrying the request out again
        // would be refused. A second success with the same message means the recorded outcome was
        // replayed.
        EXPECT_EQ(again.ok, first.ok);
        EXPECT_EQ(again.message, first.message);
        EXPECT_EQ(Snapshot(), before);
        // Under a key of its own the other deletion goes through.
        Ok(*c, "ExcluiRenegociacao", {Variant(otherPacket), Variant(net::NewIdempotencyKey())});
        EXPECT_EQ(Exists(other), 0);
    }

    // Recorded before keys were bound: no digest, answered as before.
    const std::string old = net::NewIdempotencyKey();
    // Inserted by hand with the operator and method of the call below, and a recorded success for
    // the server to answer with.
    DirectDb(Db()).Execute("INSERT INTO CHAMADAIDEMP (DSCHAVEIDEMP, CDOPERADOR, NMMETODO, NRSITUACAO, DTREGISTRO) "
                           "VALUES (?, 'maria', 'ExcluiRenegociacao', 0, ?)",
                           {Variant(old), Variant(rtl::Now())});
    // Free to be deleted, so its surviving the call tells a replayed answer from a deletion really
    // carried out.
    const Key untouched = Take(Kind::Free, "03");
    Ok(*c, "ExcluiRenegociacao", {Variant(DeletionPacket(*c, "03", {untouched})), Variant(old)});
    EXPECT_EQ(Exists(untouched), 1) << "the recorded outcome answers; nothing is deleted";
    EXPECT_EQ(bystander.Finish(), 0);
}

TEST_F(Deletion, ConcurrentDeletesOfOneRenegotiationLetExactlyOneSucceed) {
    // Repeated because a single race may happen to run one call after the other; each round needs
    // a fresh renegotiation, as the last one is deleted.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Key k = Take(Kind::Free, "02");
        auto a = ConnectAs("admin");
        auto b = ConnectAs("maria");
        // Both packets are built before the threads start, so each side holds the renegotiation as
        // loaded while it still existed.
        const rtl::Bytes pa = DeletionPacket(*a, "02", {k}), pb = DeletionPacket(*b, "02", {k});
        // Counted beforehand because the winner deletes these rows, and the totals below need
        // their numbers.
        const std::int64_t links = Count("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                                         {Variant(k.client), Variant(k.seq)});
        const std::int64_t generated = Count("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
                                             {Variant(k.branch), Variant(k.entry)});
        const Totals before = Snapshot();
        std::atomic<int> ready{0};
        net::ServerResult ra, rb;
        auto run = [&](net::TNetConnection& c, const rtl::Bytes& p, net::ServerResult& out) {
            // Each thread reports itself and then waits for the other, so the two calls leave as
            // close together as possible. The counter belongs to the round and starts again at 0.
            ++ready;
            while (ready < 2) std::this_thread::yield();
            out = net::ParseServerResult(c.AppServer().Call("ExcluiRenegociacao", {p}));
        };
        // std::thread copies its arguments unless they are wrapped, hence ref and cref. Each
        // thread uses its own connection and result, and the results are read only after both
        // joins, so no lock is needed.
        std::thread ta(run, std::ref(*a), std::cref(pa), std::ref(ra));
        std::thread tb(run, std::ref(*b), std::cref(pb), std::ref(rb));
        ta.join();
        tb.join();
        // Different outcomes mean exactly one success: two successes or two refusals would compare
        // equal.
        EXPECT_NE(ra.ok, rb.ok) << ra.message << " / " << rb.message;
        const std::string& loser = ra.ok ? rb.message : ra.message;
        // The loser must get the message for a renegotiation already deleted, not an error about
        // locks or a conflict.
        EXPECT_EQ(loser, "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.");
        EXPECT_EQ(Exists(k), 0);
        // Applied once, whole: not twice, not half.
        const Totals after = Snapshot();
        // Had both calls been applied, audit would have grown by 2; had one been applied in part,
        // links or accounts would be off.
        EXPECT_EQ(after.hist, before.hist - 1);
        EXPECT_EQ(after.links, before.links - links);
        EXPECT_EQ(after.accounts, before.accounts - generated);
        EXPECT_EQ(after.audit, before.audit + 1);
    }
}

}  // namespace
}  // namespace servertest
