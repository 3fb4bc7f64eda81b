// The five methods against the seeded database.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "ServerSuite.h"
#include "contract/Packets.h"
#include "rtl/Exceptions.h"

namespace servertest {
namespace {

using rtl::TDateTime;
using rtl::Variant;

// Where the list's fields are, by name as the contract declares them.
using List = contract::RenegotiationList;
// Tables are read by column number, so each position is worked out from the contract by field
// name. A field that moves within the contract moves its constant too, and no test below needs its
// numbers changed.
constexpr std::size_t kDate = contract::IndexOf<List>("DTHISTRENEGOFIN"),
                      kDocument = contract::IndexOf<List>("NRINSJURCLIE"),
                      kName = contract::IndexOf<List>("NMRAZSOCCLIE"), kOperator = contract::IndexOf<List>("NMOPERADOR"),
                      kDescription = contract::IndexOf<List>("DSHISTRENEGOFIN"),
                      kType = contract::IndexOf<List>("IDTPIJURCLIE"), kClient = contract::IndexOf<List>("CDCLIENTE"),
                      kSeq = contract::IndexOf<List>("NRSEQHISTRENEGO"),
                      kBranch = contract::IndexOf<List>("CDFILIALNF"), kEntry = contract::IndexOf<List>("NRLANCTONF"),
                      kReplaced = contract::IndexOf<List>("VRSUBSTITUIDO"), kGenerated = contract::IndexOf<List>("VRGERADO"),
                      kDifference = contract::IndexOf<List>("VRDIFERENCA");

// Adds nothing to ServerSuite: the class only gives these tests a suite name of their own.
class Methods : public ServerSuite {};

// Compares each row with the one before it as a pair of date and name, so the name decides only
// between equal dates. Equal pairs pass: the order among rows of one client at one instant is not
// checked here. The loop starts at 1, so an empty or one-row table passes. A failed ASSERT leaves
// this helper only, and the calling test goes on.
void ExpectListOrder(const db::RowTable& t) {
    for (std::size_t r = 1; r < t.RowCount(); ++r) {
        // Names compare byte by byte, with no rules for case or accents, so the list must come in
        // that same binary order.
        const auto prev = std::make_pair(t.DateTime(r - 1, kDate).Value(), std::string(t.Text(r - 1, kName)));
        const auto cur = std::make_pair(t.DateTime(r, kDate).Value(), std::string(t.Text(r, kName)));
        ASSERT_LE(prev, cur) << "row " << r << " out of order";
    }
}

TEST_F(Methods, GetRenegociacaoListsTheCompanyWithEveryFieldInOrder) {
    auto c = ConnectAs("admin");
    // A zero date leaves its end of the period open and an empty client list means every client,
    // so only the company narrows the result. The count below therefore filters on CDEMPRESA
    // alone.
    db::RowTable t = Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "01"}));
    EXPECT_EQ(t.Fields(), contract::Fields<List>());
    ASSERT_EQ(static_cast<std::int64_t>(t.RowCount()), Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = '01'"));
    // Enough rows for the order check to mean something and for the middle row, taken below, to
    // exist.
    ASSERT_GT(t.RowCount(), 10u);
    ExpectListOrder(t);

    // The joined values are the client's and the operator's.
    const std::size_t r = t.RowCount() / 2;
    // Client and sequence together are the key of a renegotiation, so the query must find exactly
    // one row to compare with.
    db::RowTable truth = Query(
        "SELECT C.NRINSJURCLIE, C.NMRAZSOCCLIE, O.NMOPERADOR, C.IDTPIJURCLIE, H.DSHISTRENEGOFIN FROM HISTRENEGOFIN H "
        "JOIN CLIENTE C ON C.CDCLIENTE = H.CDCLIENTE JOIN OPERADOR O ON O.CDOPERADOR = H.CDOPERADOR "
        "WHERE H.CDCLIENTE = ? AND H.NRSEQHISTRENEGO = ?",
        {Variant(std::string(t.Text(r, kClient))), Variant(std::string(t.Text(r, kSeq)))});
    ASSERT_EQ(truth.RowCount(), 1u);
    EXPECT_EQ(t.Text(r, kDocument), truth.Text(0, 0));
    EXPECT_EQ(t.Text(r, kName), truth.Text(0, 1));
    EXPECT_EQ(t.Text(r, kOperator), truth.Text(0, 2));
    EXPECT_EQ(t.Text(r, kType), truth.Text(0, 3));
    EXPECT_EQ(t.Text(r, kDescription), truth.Text(0, 4));
}

// Lists name operators apart from their rows: each row must still carry
// its own operator's name, as it is at the call, for the whole company and
// for chosen clients.
TEST_F(Methods, ListsNameEachRowsOperatorAsNamedAtTheCall) {
    auto c = ConnectAs("admin");
    // The operator to rename must own rows in this company's list, or the new name would never
    // show up in it.
    const db::RowTable used = Query("SELECT DISTINCT CDOPERADOR FROM HISTRENEGOFIN WHERE CDEMPRESA = '01'");
    // With a single operator, a list that put one name on all its rows would pass unnoticed.
    ASSERT_GT(used.RowCount(), 1u) << "the seed's list has one operator only";
    const std::string renamed(used.Text(used.RowCount() - 1, 0));
    // Read before the first update, because the second round of the loop writes this name back.
    const std::string name(Query("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?", {Variant(renamed)}).Text(0, 0));
    sql::Connection& db = DirectDb(Db());
    // Round one sets a new name, round two the old one. The second round thus restores the
    // database and also shows that a later change is seen by the same open connection, so a name
    // remembered from an earlier call would fail.
    for (const std::string& now : {std::string("Operadora Renomeada"), name}) {
        db.Execute("UPDATE OPERADOR SET NMOPERADOR = ? WHERE CDOPERADOR = ?", {Variant(now), Variant(renamed)});
        const db::RowTable truth = Query(
            "SELECT H.CDCLIENTE, H.NRSEQHISTRENEGO, O.NMOPERADOR FROM HISTRENEGOFIN H "
            "JOIN OPERADOR O ON O.CDOPERADOR = H.CDOPERADOR WHERE H.CDEMPRESA = '01'");
        // Keyed by client and sequence, since two clients may use the same sequence number.
        std::map<std::pair<std::string, std::string>, std::string> want;
        for (std::size_t r = 0; r < truth.RowCount(); ++r)
            want[{std::string(truth.Text(r, 0)), std::string(truth.Text(r, 1))}] = truth.Text(r, 2);
        // The whole company, then its renamed operator's clients (under one chunk).
        const db::RowTable whole = Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "01"}));
        // Map keys are unique, so equal sizes also show that no two rows of the company share a
        // key.
        ASSERT_EQ(whole.RowCount(), want.size());
        std::string clients;
        // Gathers up to 20 different clients that have a row by the renamed operator. Each code is
        // stored with its closing semicolon, and that same text is searched for to skip a client
        // already taken. The counter moves only when a code is added, so it counts clients, not
        // rows.
        for (std::size_t r = 0, listed = 0; r < whole.RowCount() && listed < 20; ++r)
            if (whole.Text(r, kOperator) == now && clients.find(std::string(whole.Text(r, kClient)) + ";") == std::string::npos)
                clients += std::string(whole.Text(r, kClient)) + ";", ++listed;
        const db::RowTable chosen = Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), clients, "01"}));
        ASSERT_GT(chosen.RowCount(), 0u) << now;
        // Both lists go through the same checks. Looping over pointers avoids copying the tables
        // and lets the message tell which list failed.
        for (const db::RowTable* t : {&whole, &chosen}) {
            std::size_t named = 0;
            for (std::size_t r = 0; r < t->RowCount(); ++r) {
                const auto key = std::make_pair(std::string(t->Text(r, kClient)), std::string(t->Text(r, kSeq)));
                // A key missing from the map yields an empty name here, so a row the database does
                // not have shows up as a wrong operator.
                EXPECT_EQ(t->Text(r, kOperator), want[key]) << "row " << r << (t == &whole ? " of the company" : " of the clients");
                named += t->Text(r, kOperator) == now;
            }
            // Without this, the comparisons could pass on rows of other operators alone, and the
            // rename would go untested.
            EXPECT_GT(named, 0u) << now;
        }
    }
}

TEST_F(Methods, PeriodBoundsAreWholeDaysAndInclusive) {
    auto c = ConnectAs("admin");
    db::RowTable all = Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "01"}));
    ASSERT_GT(all.RowCount(), 2u);
    // One day holding rows; a time of day in the bounds does not matter.
    const TDateTime day = all.DateTime(all.RowCount() / 2, kDate).DateOnly();
    // The expected counts come from the unfiltered list, by calendar day. For rows on days 1, 2, 2
    // and 3 with day 2 chosen, they are 2 on the day, 3 from it on and 3 up to it. The day is
    // taken from a listed row, so each count is at least 1.
    std::size_t sameDay = 0, fromDay = 0, toDay = 0;
    for (std::size_t r = 0; r < all.RowCount(); ++r) {
        const TDateTime d = all.DateTime(r, kDate).DateOnly();
        sameDay += d == day;
        fromDay += !(d < day);
        toDay += !(day < d);
    }
    // A TDateTime counts days, with the time as the fraction, so adding 0.5 to midnight gives
    // noon.
    const TDateTime noon(day.Value() + 0.5);
    struct Case {
        TDateTime from, to;
        std::size_t want;
    };
    // Noon to noon would be a single instant if the time counted, yet it must give the whole day.
    // A zero date opens one end. The last case starts a day after it ends and must give no rows,
    // not an error.
    for (const Case& k : {Case{day, day, sameDay}, Case{noon, noon, sameDay}, Case{day, TDateTime(0.0), fromDay},
                          Case{TDateTime(0.0), day, toDay}, Case{TDateTime(day.Value() + 1), day, 0}}) {
        db::RowTable t = Packet(Ok(*c, "GetRenegociacao", {k.from, k.to, "", "01"}));
        EXPECT_EQ(t.RowCount(), k.want) << k.from.ToString() << " .. " << k.to.ToString();
    }
    // A one-digit code is the zero-padded one.
    EXPECT_EQ(Packet(Ok(*c, "GetRenegociacao", {day, day, "", "1"})).RowCount(), sameDay);
}

TEST_F(Methods, ClientListSelectsThoseClientsAcrossChunks) {
    auto c = ConnectAs("admin");
    db::RowTable clients = Query("SELECT DISTINCT CDCLIENTE FROM HISTRENEGOFIN WHERE CDEMPRESA = '01' ORDER BY CDCLIENTE");
    // More than 60 clients also keeps the step between the picks below at 1 or more, so the codes
    // taken are all different.
    ASSERT_GT(clients.RowCount(), 60u) << "seed too small for a list over one chunk";
    // Two codes fit in one chunk, while 60 need more than one.
    for (std::size_t n : {std::size_t{2}, std::size_t{60}}) {
        std::string list;
        std::set<std::string> wanted;
        for (std::size_t i = 0; i < n; ++i) {
            // Spreads the picks over all the clients. With 130 clients, n = 60 gives a step of 2
            // and takes rows 0, 2, up to 118; n = 2 takes rows 0 and 65. The index stays below the
            // row count because the step is rounded down.
            const std::string code(clients.Text(i * (clients.RowCount() / n), 0));
            wanted.insert(code);
            // Blanks around the separator must not become part of a code, and the ";;" added at
            // the call makes empty entries that must be ignored.
            list += (i ? " ; " : "") + code;
        }
        std::int64_t expected = 0;
        for (const auto& code : wanted)
            expected += Count("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = '01' AND CDCLIENTE = ?", {Variant(code)});
        db::RowTable t = Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), list + ";;", "01"}));
        EXPECT_EQ(static_cast<std::int64_t>(t.RowCount()), expected) << n << " clients";
        // The right number of rows could still belong to the wrong clients, so each row's client
        // is checked as well.
        for (std::size_t r = 0; r < t.RowCount(); ++r) EXPECT_TRUE(wanted.count(std::string(t.Text(r, kClient))));
        // Rows gathered chunk by chunk must still read as one ordered list, not as one sorted run
        // after another.
        ExpectListOrder(t);
    }
    // Hostile text is only ever a code that matches nothing.
    EXPECT_EQ(Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "' OR 1=1 --", "01"})).RowCount(), 0u);
    // One character more than the 21 the message speaks of: a code that long is refused, not
    // treated as a code without matches.
    EXPECT_NE(Refused(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), std::string(22, '1'), "01"})
                  .find("21 caracteres"),
              std::string::npos);
    // An empty company is an error, unlike an empty client list or a zero date, which lift their
    // limits.
    EXPECT_EQ(Refused(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", ""}), "Empresa deve ser informada.");
}

TEST_F(Methods, RowsOfOneInstantComeByClientNameWithTheirOwnValues) {
    // Two clients whose codes sort the other way round from their names.
    db::RowTable clients = Query("SELECT CDCLIENTE, NMRAZSOCCLIE FROM CLIENTE ORDER BY CDCLIENTE");
    std::string early, late;  // early code, later name; late code, earlier name
    // The clients come sorted by code, so any j after i has the later code, and an earlier name at
    // j gives the pair wanted. The break leaves only the inner loop; the outer one stops because
    // early is now filled.
    for (std::size_t i = 0; i + 1 < clients.RowCount() && early.empty(); ++i)
        for (std::size_t j = i + 1; j < clients.RowCount(); ++j)
            if (clients.Text(j, 1) < clients.Text(i, 1)) {
                early = clients.Text(i, 0);
                late = clients.Text(j, 0);
                break;
            }
    ASSERT_FALSE(early.empty()) << "the seed has no clients out of name order";
    // The test expects exactly its own five rows, so this day must hold no seeded rows for company
    // 01.
    const TDateTime instant = TDateTime::FromDateTime(1999, 1, 4, 10, 0, 0);
    // One second later on the same day, so the list has to sort by the full instant and not by the
    // day alone.
    const TDateTime second = TDateTime::FromDateTime(1999, 1, 4, 10, 0, 1);
    struct Row {
        std::string client, seq;
        TDateTime when;
    };
    // Inserted in the index's order (date, client, sequence), which is not the list's.
    const std::vector<Row> rows{{early, "9001", instant}, {early, "9002", instant}, {late, "9001", instant},
                                {early, "9003", second}, {late, "9002", second}};
    sql::Connection& db = DirectDb(Db());
    // The branch '9901' marks these rows for the DELETE below, and the description carries the
    // index i, so a listed row can be traced back to the one inserted.
    for (std::size_t i = 0; i < rows.size(); ++i)
        db.Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR, "
                   "DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES (?, ?, '01', ?, 'admin', ?, '9901', ?)",
                   {Variant(rows[i].client), Variant(rows[i].seq), Variant(rows[i].when),
                    Variant("linha " + std::to_string(i)), Variant(std::to_string(990000 + i))});
    auto c = ConnectAs("admin");
    const TDateTime day = instant.DateOnly();
    db::RowTable t = Packet(Ok(*c, "GetRenegociacao", {day, day, "", "01"}));
    // The rows go as soon as the list is fetched and before any check on it, so a failed ASSERT
    // below does not leave them for other tests.
    db.Execute("DELETE FROM HISTRENEGOFIN WHERE CDFILIALNF = '9901'", {});

    // Index rows 2, 0, 1 at the first instant; 4, 3 at the second.
    const std::vector<std::size_t> want{2, 0, 1, 4, 3};
    ASSERT_EQ(t.RowCount(), want.size());
    auto nameOf = [&](const std::string& code) {
        return std::string(Query("SELECT NMRAZSOCCLIE FROM CLIENTE WHERE CDCLIENTE = ?", {Variant(code)}).Text(0, 0));
    };
    const std::string admin(Query("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = 'admin'").Text(0, 0));
    for (std::size_t r = 0; r < want.size(); ++r) {
        // The entry of want at r is the index of the inserted row due at that place. At r = 0 it
        // is 2: the client with the later code but the earlier name, described as "linha 2".
        const Row& w = rows[want[r]];
        EXPECT_EQ(t.Text(r, kClient), w.client) << r;
        EXPECT_EQ(t.Text(r, kSeq), w.seq) << r;
        EXPECT_EQ(t.DateTime(r, kDate), w.when) << r;
        EXPECT_EQ(t.Text(r, kDescription), "linha " + std::to_string(want[r])) << r;
        EXPECT_EQ(t.Text(r, kName), nameOf(w.client)) << r;
        EXPECT_EQ(t.Text(r, kOperator), admin) << r;
    }
}

TEST_F(Methods, GetContasRenegociacaoGivesReplacedAndGeneratedAccounts) {
    auto c = ConnectAs("admin");
    // Empty keys are no error: both packets still come, without rows but with their full field
    // lists.
    Variant empty = Ok(*c, "GetContasRenegociacao", {"", "", "", ""});
    // The order is fixed: replaced accounts first, generated accounts second.
    ASSERT_EQ(empty.ArrayLength(), 2u);
    db::RowTable origem = Packet(empty[0]), originadas = Packet(empty[1]);
    EXPECT_EQ(origem.RowCount() + originadas.RowCount(), 0u);
    EXPECT_EQ(origem.Fields(), contract::Fields<contract::ReplacedAccounts>());
    EXPECT_EQ(originadas.Fields(), contract::Fields<contract::GeneratedAccounts>());

    const Key k = Take(Kind::Free);
    Variant both = Ok(*c, "GetContasRenegociacao", k.Args());
    ASSERT_EQ(both.ArrayLength(), 2u);
    origem = Packet(both[0]);
    originadas = Packet(both[1]);
    // The two halves of the key serve different tables: client and sequence find the replaced
    // accounts, branch and entry the generated ones.
    EXPECT_EQ(static_cast<std::int64_t>(origem.RowCount()),
              Count("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                    {Variant(k.client), Variant(k.seq)}));
    EXPECT_EQ(static_cast<std::int64_t>(originadas.RowCount()),
              Count("SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
                    {Variant(k.branch), Variant(k.entry)}));
    ASSERT_GT(originadas.RowCount(), 0u);
    for (std::size_t r = 1; r < originadas.RowCount(); ++r)
        EXPECT_LE(originadas.DateTime(r - 1, 0).Value(), originadas.DateTime(r, 0).Value());
    EXPECT_GT(originadas.Float(0, 4), 0.0);

    // A key that names nothing gives two empty packets.
    Variant none = Ok(*c, "GetContasRenegociacao", {k.client, "999999", k.branch, k.entry});
    // Branch and entry are real here, yet the generated packet must be empty too when client and
    // sequence match no renegotiation.
    EXPECT_EQ(Packet(none[0]).RowCount() + Packet(none[1]).RowCount(), 0u);
}

// The list's amounts are the sums of the accounts each row's detail shows,
// to the cent, and their difference.
TEST_F(Methods, ListAmountsAddUpTheAccountsOfEachRowsDetail) {
    auto c = ConnectAs("admin");
    const db::RowTable list = Packet(Ok(*c, "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "01"}));
    ASSERT_GT(list.RowCount(), 20u);
    // Rounding to whole cents lets amounts be compared exactly: 0.29 * 100 is slightly under 29 in
    // a double and would be cut to 28.
    auto cents = [](double v) { return std::llround(v * 100.0); };
    // Column 4 holds the amount in both account packets. Adding whole cents keeps rounding errors
    // from building up over many accounts.
    auto sum = [&](const db::RowTable& accounts) {
        long long total = 0;
        for (std::size_t r = 0; r < accounts.RowCount(); ++r) total += cents(accounts.Float(r, 4));
        return total;
    };
    int withBoth = 0;
    // Samples about twenty rows spread over the list: 130 rows give a step of 6 and visit rows 0
    // to 126. The check for more than 20 rows above keeps the step from being 0, which would never
    // end the loop.
    for (std::size_t r = 0; r < list.RowCount(); r += list.RowCount() / 20) {
        SCOPED_TRACE("row " + std::to_string(r));
        const Variant both = Ok(*c, "GetContasRenegociacao",
                                {std::string(list.Text(r, kClient)), std::string(list.Text(r, kSeq)),
                                 std::string(list.Text(r, kBranch)), std::string(list.Text(r, kEntry))});
        const long long replaced = sum(Packet(both[0])), generated = sum(Packet(both[1]));
        EXPECT_EQ(cents(list.Float(r, kReplaced)), replaced);
        EXPECT_EQ(cents(list.Float(r, kGenerated)), generated);
        // Generated minus replaced: 100.00 replaced by 110.50 gives 1050 cents, and the value is
        // negative when less was generated.
        EXPECT_EQ(cents(list.Float(r, kDifference)), generated - replaced);
        withBoth += replaced > 0 && generated > 0;
    }
    // Rows with nothing on one side would agree too easily, so more than ten of those sampled must
    // have amounts on both.
    EXPECT_GT(withBoth, 10);
}

TEST_F(Methods, DeletionChecksReportSettledAccountsAndRealSlips) {
    auto c = ConnectAs("admin");
    const Key settled = Take(Kind::Settled), slip = Take(Kind::RealSlipOnly), free = Take(Kind::Free);

    db::RowTable baixadas = Packet(Ok(*c, "GetOriginadasBaixadas", {settled.branch, settled.entry}));
    EXPECT_EQ(baixadas.Fields(), contract::Fields<contract::SettledAccounts>());
    ASSERT_GT(baixadas.RowCount(), 0u);
    EXPECT_FALSE(baixadas.Text(0, 0).empty());
    // A real slip alone does not count as a settled account: each of the two checks reports only
    // its own reason.
    EXPECT_EQ(Packet(Ok(*c, "GetOriginadasBaixadas", {slip.branch, slip.entry})).RowCount(), 0u);
    EXPECT_EQ(Packet(Ok(*c, "GetOriginadasBaixadas", {free.branch, free.entry})).RowCount(), 0u);
    EXPECT_EQ(Packet(Ok(*c, "GetOriginadasBaixadas", {"", ""})).RowCount(), 0u);

    db::RowTable bol = Packet(Ok(*c, "GetVdBolAs", {slip.branch, slip.entry}));
    EXPECT_EQ(bol.Fields(), contract::Fields<contract::RealSlips>());
    // The answer is one row whose first field is a count of at least 1. With nothing to report
    // there is no row at all, rather than a row with 0, so callers can test for emptiness.
    ASSERT_EQ(bol.RowCount(), 1u);
    EXPECT_GE(bol.Float(0, 0), 1.0);
    EXPECT_EQ(Packet(Ok(*c, "GetVdBolAs", {free.branch, free.entry})).RowCount(), 0u);
    EXPECT_EQ(Packet(Ok(*c, "GetVdBolAs", {"", ""})).RowCount(), 0u);
}

TEST_F(Methods, ArgumentsOfTheWrongNumberOrKindFailTheCall) {
    auto c = ConnectAs("admin");
    // Each entry has one thing wrong: too few arguments, text for a date, a number for the client
    // list, an array for a text, an entry of eleven digits, or text where a packet is due.
    const std::pair<const char*, rtl::VariantArray> cases[] = {
        {"GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), ""}},
        {"GetRenegociacao", {"hoje", TDateTime(0.0), "", "01"}},
        {"GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), std::int64_t{5}, "01"}},
        {"GetContasRenegociacao", {"", "", ""}},
        {"GetContasRenegociacao", {"", "", "", rtl::VarArrayOf({})}},
        {"GetVdBolAs", {"0001", std::string(11, '9')}},
        {"ExcluiRenegociacao", {"não é pacote"}},
        {"ExcluiRenegociacao", {}},
    };
    for (const auto& [method, args] : cases) {
        try {
            c->AppServer().Call(method, args);
            ADD_FAILURE() << method << " accepted " << args.size() << " arguments";
        } catch (const rtl::ENetError& e) {
            // The text is checked because a lost connection could also raise an ENetError and
            // would otherwise pass for a refusal.
            EXPECT_NE(std::string(e.what()).find("Argumentos inválidos"), std::string::npos) << e.what();
        }
    }
    // Ping echoes its arguments without touching the module.
    EXPECT_EQ(c->AppServer().Call("Ping", {"eco", std::int64_t{3}}), rtl::VarArrayOf({"eco", std::int64_t{3}}));
    // The connection stays usable after refused calls.
    Ok(*c, "GetVdBolAs", {"", ""});
    // An unknown method raises an error as well, and the call after it shows that the connection
    // outlives that too.
    EXPECT_THROW(c->AppServer().Call("NaoExiste", {}), rtl::ENetError);
    Ok(*c, "GetVdBolAs", {"", ""});
}

}  // namespace
}  // namespace servertest
