// GetExclusoes: one company's deletions in a period, with the accounts as
// they were, authorised like the other methods.
#include <cmath>

#include "ServerSuite.h"

namespace servertest {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Deletes a renegotiation through ExcluiRenegociacao and checks that GetExclusoes then reports it.
// What the history must show is read from the live tables before the deletion, since those rows
// are gone or changed afterwards. Today supplies the arguments and History splits the answer into
// two tables, joined by NRSEQAUDITEXC. The other tests cover who may ask: a company the operator
// lacks, an empty one, and wildcard text.
class DeletionHistory : public ServerSuite {
protected:
    static rtl::VariantArray Today(const std::string& company) {
        return {TDateTime(rtl::Date().Value() - 1), TDateTime(rtl::Date().Value() + 1), company};
    }
    // (deletions, accounts) of a call that must succeed.
    static std::pair<db::RowTable, db::RowTable> History(net::TNetConnection& c, const rtl::VariantArray& args) {
        const Variant v = Ok(c, "GetExclusoes", args);
        return {Packet(v[0]), Packet(v[1])};
    }
};

TEST_F(DeletionHistory, ADeletionIsListedWithWhoWhenAndItsAccountsAsTheyWere) {
    auto c = ConnectAs("maria");
    const Key k = Take(Kind::Free);
    const db::RowTable reneg = Query(
        "SELECT H.DSHISTRENEGOFIN, C.NMRAZSOCCLIE FROM HISTRENEGOFIN H JOIN CLIENTE C ON C.CDCLIENTE = H.CDCLIENTE "
        "WHERE H.CDCLIENTE = ? AND H.NRSEQHISTRENEGO = ?",
        {Variant(k.client), Variant(k.seq)});
    // Both account queries must keep the same column order, because the loop below reads them by
    // position: 0 is the number, 1 the amount, 2 the description, 3 the date.
    const db::RowTable replaced = Query(
        "SELECT A.NRSEQVENREC, A.VRATUAREC, A.DSCONTAREC, A.DTATUAVENREC FROM HISTRENEGOCONTA L JOIN CONTAREC A "
        "ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = L.NRLANCTONF AND A.NRSEQVENREC = L.NRSEQVENREC "
        "WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ?",
        {Variant(k.client), Variant(k.seq)});
    const db::RowTable generated = Query(
        "SELECT NRSEQVENREC, VRATUAREC, DSCONTAREC, DTATUAVENREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
        {Variant(k.branch), Variant(k.entry)});
    // With no rows on either side the loop below would compare nothing and still pass.
    ASSERT_GT(replaced.RowCount(), 0u);
    ASSERT_GT(generated.RowCount(), 0u);
    const auto [before, ignored] = History(*c, Today("01"));

    const TDateTime start = rtl::Now();
    Ok(*c, "ExcluiRenegociacao", {DeletionPacket(*c, "01", {k})});
    const auto [deletions, accounts] = History(*c, Today("01"));
    ASSERT_EQ(deletions.RowCount(), before.RowCount() + 1);
    // The new deletion is expected in the last row; every check below reads that row.
    const std::size_t d = deletions.RowCount() - 1;
    auto text = [](const db::RowTable& t, std::size_t r, const char* f) {
        return std::string(t.Text(r, std::size_t(t.FieldIndex(f))));
    };
    EXPECT_EQ(text(deletions, d, "CDCLIENTE"), k.client);
    EXPECT_EQ(text(deletions, d, "NRSEQHISTRENEGO"), k.seq);
    EXPECT_EQ(text(deletions, d, "CDFILIALNF"), k.branch);
    EXPECT_EQ(text(deletions, d, "NRLANCTONF"), k.entry);
    EXPECT_EQ(text(deletions, d, "CDOPERADOR"), "maria");
    EXPECT_FALSE(text(deletions, d, "NMOPERADOR").empty());
    EXPECT_EQ(text(deletions, d, "NMRAZSOCCLIE"), reneg.Text(0, 1));
    EXPECT_EQ(text(deletions, d, "DSHISTRENEGOFIN"), reneg.Text(0, 0));
    EXPECT_FALSE(deletions.IsNull(d, std::size_t(deletions.FieldIndex("DTHISTRENEGOFIN"))));
    // Date values count days, so 60.0 / 86400.0 is one minute: the recorded time may lie that far
    // from the moment just before the call.
    const double when = deletions.DateTime(d, std::size_t(deletions.FieldIndex("DTAUDITEXC"))).Value();
    EXPECT_NEAR(when, start.Value(), 60.0 / 86400.0);

    const std::string seq = text(deletions, d, "NRSEQAUDITEXC");
    // Kind S marks the accounts that were replaced, G those that were generated; each is held
    // against the rows read before the deletion.
    for (const auto& [kind, expected] : {std::pair{"S", &replaced}, std::pair{"G", &generated}}) {
        double sum = 0;
        std::size_t found = 0;
        for (std::size_t r = 0; r < accounts.RowCount(); ++r) {
            if (text(accounts, r, "NRSEQAUDITEXC") != seq || text(accounts, r, "IDTIPOCONTA") != kind) continue;
            ++found;
            const std::string number = text(accounts, r, "NRSEQVENREC");
            // Pairs rows by NRSEQVENREC, so the order in which the history returns its accounts
            // does not matter.
            for (std::size_t e = 0; e < expected->RowCount(); ++e) {
                if (expected->Text(e, 0) != number) continue;
                EXPECT_NEAR(accounts.Float(r, std::size_t(accounts.FieldIndex("VRATUAREC"))), expected->Float(e, 1), 1e-9);
                EXPECT_EQ(text(accounts, r, "DSCONTAREC"), expected->Text(e, 2));
                EXPECT_EQ(accounts.DateTime(r, std::size_t(accounts.FieldIndex("DTATUAVENREC"))).DateOnly(),
                          expected->DateTime(e, 3).DateOnly());
            }
            // Adds up the amounts as the history reports them, for comparison with the total in
            // the deletion's own row.
            sum += accounts.Float(r, std::size_t(accounts.FieldIndex("VRATUAREC")));
        }
        EXPECT_EQ(found, expected->RowCount()) << kind;
        const char* total = *kind == 'S' ? "VRSUBSTITUIDO" : "VRGERADO";
        EXPECT_NEAR(deletions.Float(d, std::size_t(deletions.FieldIndex(total))), sum, 0.005) << kind;
    }

    // Another company's history and another period do not show it.
    const auto [other, none] = History(*c, Today("02"));
    for (std::size_t r = 0; r < other.RowCount(); ++r) EXPECT_NE(text(other, r, "CDCLIENTE") + text(other, r, "NRSEQHISTRENEGO"), k.client + k.seq);
    // The period ends two days ago, so a deletion made just now falls outside it.
    const auto [earlier, nothing] =
        History(*c, {TDateTime(rtl::Date().Value() - 30), TDateTime(rtl::Date().Value() - 2), "01"});
    for (std::size_t r = 0; r < earlier.RowCount(); ++r) EXPECT_NE(text(earlier, r, "NRSEQAUDITEXC"), seq);
}

TEST_F(DeletionHistory, AnOperatorWithoutTheCompanyGetsTheSameRefusalAsForTheList) {
    auto ana = ConnectAs("ana");
    // The list's own refusal serves as the expected text, so the two methods must agree whatever
    // the wording is.
    const std::string listRefusal = Refused(*ana, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "03"});
    EXPECT_EQ(Refused(*ana, "GetExclusoes", Today("03")), listRefusal);
    // "3" without its leading zero is refused just like "03".
    EXPECT_EQ(Refused(*ana, "GetExclusoes", Today("3")), listRefusal);
    // The same operator must succeed for company 02, which shows that the refusals concern the
    // company and not the method.
    History(*ana, Today("02"));
    EXPECT_EQ(Refused(*ana, "GetExclusoes", Today("")), "Empresa deve ser informada.");
}

TEST_F(DeletionHistory, WildcardsInTheCompanyAreNotAPattern) {
    auto admin = ConnectAs("admin");
    net::TNetConnection& c = *admin;
    // As LIKE patterns, all three would match "01"; the call has to fail instead of returning that
    // company's history.
    for (const char* company : {"%", "0%", "_1"}) {
        try {
            c.AppServer().Call("GetExclusoes", Today(company));
            // Reached only if the call did not throw; it records the failure and the loop goes on
            // with the next text.
            ADD_FAILURE() << company << " accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("GetExclusoes"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace servertest
