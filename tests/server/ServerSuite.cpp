/*
 * Runs each test suite built on this fixture against one child server, and gives the tests helpers
 * that act through a client and check through the database. Ok and Refused make a call and test
 * its outcome, DeletionPacket builds what a client would send, and Query, Snapshot and
 * RowsOfEveryTable read the tables directly, past the server. The seeded database is shared by the
 * whole process and is not reset between tests, so Take hands out each renegotiation once and
 * changes are judged by comparing a snapshot from before with one from after.
 */
#include "ServerSuite.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"

namespace servertest {

void ServerSuite::SetUpTestSuite() {
    EnsureQtApp();
    db_ = &SharedDatabase(skip_);
    // Starts no server without a usable database. An empty dir with no skip reason means that
    // seeding failed, and SetUp then fails each test on the missing server.
    if (!skip_.empty() || db_->dir.empty()) return;
    server_ = std::make_unique<ServerProcess>(*db_, std::vector<std::string>{"--workers", "4"});
}

// Ends the server with the suite; the next suite starts its own over the same database, with
// whatever changes were made to it.
void ServerSuite::TearDownTestSuite() { server_.reset(); }

void ServerSuite::SetUp() {
    if (!skip_.empty()) {
        // Where CI is "true" a missing engine is a failure, so a build cannot pass with these
        // tests silently left out.
        if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << skip_;
        GTEST_SKIP() << skip_;
    }
    ASSERT_TRUE(server_ && server_->Port() > 0);
}

// The expectation is not fatal: after a refusal the test is marked failed, but the payload is
// still returned and the caller goes on.
rtl::Variant ServerSuite::Ok(net::TNetConnection& c, const std::string& method, const rtl::VariantArray& args) {
    net::ServerResult r = net::ParseServerResult(c.AppServer().Call(method, args));
    EXPECT_TRUE(r.ok) << method << ": " << r.message;
    return r.payload;
}

// Returns the server's message so the caller can check why the call was refused, not only that it
// was.
std::string ServerSuite::Refused(net::TNetConnection& c, const std::string& method, const rtl::VariantArray& args) {
    net::ServerResult r = net::ParseServerResult(c.AppServer().Call(method, args));
    EXPECT_FALSE(r.ok) << method << " was accepted";
    return r.message;
}

db::RowTable ServerSuite::Query(const std::string& sqlText, const std::vector<rtl::Variant>& params) {
    return DirectDb(*db_).Select(sqlText, params);
}

// Reads the first column of the first row as an integer. A query without rows gives 0, the same as
// a count of zero.
std::int64_t ServerSuite::Count(const std::string& sqlText, const std::vector<rtl::Variant>& params) {
    db::RowTable t = Query(sqlText, params);
    return t.RowCount() ? t.Integer(0, 0) : 0;
}

ServerSuite::Key ServerSuite::Take(Kind kind, const std::string& company) {
    return TakeFrom(DirectDb(*db_), kind, company);
}

// Finds the first renegotiation of the wanted kind, by client and sequence, that no earlier call
// was given. The conditions are fixed text and only the company is bound as a parameter.
ServerSuite::Key ServerSuite::TakeFrom(sql::Connection& db, Kind kind, const std::string& company) {
    // H is the outer row of HISTRENEGOFIN. These conditions look at the accounts of the entry that
    // the renegotiation produced, matched by CDFILIALNF and NRLANCTONF.
    const char* settled =
        "EXISTS (SELECT 1 FROM CONTAREC A WHERE A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF "
        "AND A.IDSTATREC = 'B')";
    const char* realSlip =
        "EXISTS (SELECT 1 FROM CONTAREC A JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC AND "
        "B.NRLANBOLREC = A.NRLANBOLREC WHERE A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF "
        "AND B.IDBOLREAL = 'S')";
    // Matched by the entry H produced: true when that entry itself appears as an account in a
    // renegotiation. hasLinks below reads the same table by H's own key instead, asking whether H
    // has linked accounts.
    const char* renegotiatedAgain =
        "EXISTS (SELECT 1 FROM HISTRENEGOCONTA L WHERE L.CDFILIALNF = H.CDFILIALNF AND L.NRLANCTONF = H.NRLANCTONF)";
    const char* hasLinks =
        "EXISTS (SELECT 1 FROM HISTRENEGOCONTA L WHERE L.CDCLIENTE = H.CDCLIENTE AND L.NRSEQHISTRENEGO = "
        "H.NRSEQHISTRENEGO)";
    std::string where;
    switch (kind) {
        // Free rules out all three obstacles and asks for at least one link, so there are linked
        // accounts for a deletion to act on.
        case Kind::Free:
            where = std::string("NOT ") + settled + " AND NOT " + realSlip + " AND NOT " + renegotiatedAgain + " AND " +
                    hasLinks;
            break;
        case Kind::Settled: where = std::string(settled) + " AND " + realSlip; break;  // both: settled wins
        // Leaves out settled entries, so the real slip is the only one of the two obstacles that
        // can explain a refusal.
        case Kind::RealSlipOnly: where = std::string("NOT ") + settled + " AND " + realSlip; break;
    }
    db::RowTable t = db.Select("SELECT H.CDCLIENTE, H.NRSEQHISTRENEGO, H.CDFILIALNF, H.NRLANCTONF FROM HISTRENEGOFIN H "
                           "WHERE H.CDEMPRESA = ? AND " + where + " ORDER BY H.CDCLIENTE, H.NRSEQHISTRENEGO",
                           {rtl::Variant(company)});
    // Each renegotiation is handed out once. The ones deleted since are no
    // longer listed, so the rows are skipped by key, not counted past: a
    // count would pass over one row for every deletion that succeeded.
    static std::set<std::pair<std::string, std::string>> taken;
    for (std::size_t r = 0; r < t.RowCount(); ++r) {
        Key k{std::string(t.Text(r, 0)), std::string(t.Text(r, 1)), std::string(t.Text(r, 2)),
              std::string(t.Text(r, 3))};
        // insert reports false for a key already given out, and the search moves on. The set is
        // shared by every kind, company and connection in the process.
        if (taken.insert({k.client, k.seq}).second) return k;
    }
    // Running out is a test failure with an empty Key returned, so a suite that needs more
    // renegotiations needs more seeded data.
    ADD_FAILURE() << "the seeded data has no more renegotiations of that kind in company " << company;
    return {};
}

// Builds the packet from the rows the server itself lists, copied whole, as deletions in the order
// of keys. A non-empty alteredDescription replaces the description in each copied row, giving a
// packet that no longer matches the list.
rtl::Bytes ServerSuite::DeletionPacket(net::TNetConnection& c, const std::string& company, const std::vector<Key>& keys,
                                       const std::string& alteredDescription) {
    db::RowTable list = Packet(Ok(c, "GetRenegociacao", {rtl::TDateTime(0.0), rtl::TDateTime(0.0), "", company}));
    db::ChangePacket changes;
    // Made with the list's own fields, so one column index serves both tables in the copy below.
    changes.rows = db::RowTable(list.Fields());
    const int cClient = list.FieldIndex("CDCLIENTE"), cSeq = list.FieldIndex("NRSEQHISTRENEGO"),
              cDesc = list.FieldIndex("DSHISTRENEGOFIN");
    for (const Key& k : keys) {
        bool found = false;
        for (std::size_t r = 0; r < list.RowCount() && !found; ++r) {
            if (list.Text(r, static_cast<std::size_t>(cClient)) != k.client ||
                list.Text(r, static_cast<std::size_t>(cSeq)) != k.seq)
                continue;
            const std::size_t row = changes.rows.AppendRow();
            for (std::size_t col = 0; col < list.FieldCount(); ++col)
                changes.rows.SetValue(row, col, list.Value(r, col));
            if (!alteredDescription.empty())
                changes.rows.SetText(row, static_cast<std::size_t>(cDesc), alteredDescription);
            // kinds runs parallel to rows: entry i says what happens to row i, so each appended
            // row needs exactly one.
            changes.kinds.push_back(db::ChangeKind::Deleted);
            found = true;
        }
        // A key that is not listed fails the test but not the call: for two keys of which one is
        // missing, the packet holds one deletion.
        EXPECT_TRUE(found) << "renegotiation " << k.client << "/" << k.seq << " not listed";
    }
    return db::EncodeChangePacket(changes);
}

// The key is compared as text, so the names, their order and the separators must be exactly those
// of the audit row, as in CDCLIENTE=12;NRSEQHISTRENEGO=3;CDFILIALNF=1;NRLANCTONF=45. MAX picks the
// highest number when there are several, and yields one row even when nothing matches.
std::string ServerSuite::LastDeletionOf(const Key& k) {
    return Query("SELECT MAX(NRSEQAUDITEXC) FROM AUDITEXCLUSAO WHERE NMTABELA = 'HISTRENEGOFIN' AND DSCHAVEAUDIT = ?",
                 {rtl::Variant("CDCLIENTE=" + k.client + ";NRSEQHISTRENEGO=" + k.seq + ";CDFILIALNF=" + k.branch +
                               ";NRLANCTONF=" + k.entry)})
        .AsString(0, 0);
}

ServerSuite::Totals ServerSuite::Snapshot() { return SnapshotOf(DirectDb(*db_)); }

ServerSuite::Totals ServerSuite::SnapshotOf(sql::Connection& db) {
    auto count = [&db](const char* text) {
        const db::RowTable t = db.Select(text, {});
        return t.RowCount() ? t.Integer(0, 0) : std::int64_t{0};
    };
    // The values fill Totals by position, so their order must follow its fields. They come from
    // five separate statements: take a snapshot while nothing is writing, or the counts may belong
    // to different moments.
    return Totals{count("SELECT COUNT(*) FROM HISTRENEGOFIN"), count("SELECT COUNT(*) FROM HISTRENEGOCONTA"),
                  count("SELECT COUNT(*) FROM CONTAREC"), count("SELECT COUNT(*) FROM CONTAREC WHERE IDSTATREC = 'A'"),
                  count("SELECT COUNT(*) FROM AUDITEXCLUSAO WHERE NMTABELA = 'HISTRENEGOFIN'")};
}

// Walks the tables of the schema definition, so a table added there is covered without a change
// here. except takes table names spelled as in the schema.
ServerSuite::AllRows ServerSuite::RowsOfEveryTable(const std::set<std::string>& except) {
    AllRows all;
    for (const auto& table : dbschema::ReceivablesSchema().tables) {
        if (except.count(table.name)) continue;
        std::string order;
        // Ordering by the full primary key gives the rows a fixed sequence, without which two
        // snapshots of the same data could differ.
        for (const auto& c : table.primaryKey) order += (order.empty() ? "" : ", ") + c;
        const db::RowTable rows = Query("SELECT * FROM " + table.name + " ORDER BY " + order);
        std::vector<std::string>& out = all[table.name];
        for (std::size_t r = 0; r < rows.RowCount(); ++r) {
            // One line per row, with null written out so that it differs from an empty text: 1,
            // null and "" become 1|<null>|.
            std::string line;
            for (std::size_t c = 0; c < rows.FieldCount(); ++c)
                line += (c ? "|" : "") + (rows.IsNull(r, c) ? std::string("<null>") : rows.AsString(r, c));
            out.push_back(std::move(line));
        }
    }
    return all;
}

// Empty when nothing differs. The tables are taken from a, so both snapshots should be made with
// the same exceptions; a table missing from b counts as having no rows.
std::string ServerSuite::Difference(const AllRows& a, const AllRows& b) {
    std::string out;
    for (const auto& [table, rows] : a) {
        const auto other = b.find(table);
        const std::vector<std::string> none;
        const std::vector<std::string>& theirs = other == b.end() ? none : other->second;
        if (rows == theirs) continue;
        out += table + ": " + std::to_string(rows.size()) + " rows against " + std::to_string(theirs.size());
        // Stops at the first differing position, because one missing row shifts all that follow.
        // For x, y, z against x, z it reports 3 rows against 2, then y and z.
        for (std::size_t r = 0; r < std::max(rows.size(), theirs.size()); ++r) {
            const std::string mine = r < rows.size() ? rows[r] : "<none>", their = r < theirs.size() ? theirs[r] : "<none>";
            if (mine == their) continue;
            out += "\n  " + mine + "\n  " + their;
            break;
        }
        out += "\n";
    }
    return out;
}

// gtest uses this to print both sides when a comparison of two snapshots fails.
std::ostream& operator<<(std::ostream& os, const ServerSuite::Totals& t) {
    return os << "{hist " << t.hist << ", links " << t.links << ", accounts " << t.accounts << ", open " << t.open
              << ", audit " << t.audit << "}";
}

}  // namespace servertest
