// The bytes of every request the history screen sends and of every answer
// the server gives, on a small fixed database, against the bytes recorded in
// tests/server/data/wire. REC_WIRE_RECORD=1 writes the files anew (and fails,
// so that a recording is never taken for a pass).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Failures.h"
#include "ReceivablesSchema.h"
#include "RenegociacaoModule.h"
#include "ServerFixture.h"
#include "contract/Renegociacao.h"
#include "db/Packet.h"
#include "net/Message.h"
#include "sql/Connection.h"
#include "support/TempDir.h"

namespace servertest {
namespace {

using rtl::TDateTime;
using rtl::Variant;
using rtl::VariantArray;

// Comparing is the default. Recording needs the variable to be exactly "1"; unset, empty, "0" or
// "true" all leave the comparison on.
bool Recording() {
    const char* v = std::getenv("REC_WIRE_RECORD");
    return v && std::string(v) == "1";
}

// Without REC_SOURCE_DIR the path is relative, so the tests then have to be started from the root
// of the source tree to find the recorded files.
std::filesystem::path WireFile(const std::string& name) {
    const char* root = std::getenv("REC_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/server/data/wire" / (name + ".hex");
}

// Writes lowercase hex, 32 bytes to a line, so that a change in a recording shows as a few changed
// lines. 33 bytes give one line of 64 digits and one of 2; an empty message gives empty text.
std::string ToHex(const std::string& bytes) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast matters where char is signed: a byte such as 0xC3, common in the accented UTF-8
        // text here, would be negative and index before the start of digits.
        out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        out += digits[static_cast<unsigned char>(bytes[i]) & 15];
        // Both reasons for a line break share one condition, so a message of exactly 32 bytes ends
        // in a single newline, not two.
        if (i % 32 == 31 || i + 1 == bytes.size()) out += '\n';
    }
    return out;
}

// Reverses ToHex by collecting hex digits in pairs and skipping everything else, so line length
// and line endings in a file do not matter. Words do: a letter from a to f in a note added to the
// file would be read as a digit. A last digit without a partner is dropped.
std::string FromHex(const std::string& text) {
    std::string out, pair;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        pair += c;
        if (pair.size() == 2) {
            out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
            pair.clear();
        }
    }
    return out;
}

// Compares `bytes` with the recorded message `name`, or records it.
void ExpectRecorded(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = WireFile(name);
    if (Recording()) {
        std::filesystem::create_directories(file.parent_path());
        // Opening the stream empties an older recording first, and the temporary stream is closed
        // at the end of this statement, so the file is complete before its name is reported.
        std::ofstream(file) << ToHex(bytes);
        // This failure does not stop the test, so one run in recording mode goes on through the
        // remaining messages and writes them as well.
        ADD_FAILURE() << "recorded " << file;
        return;
    }
    std::ifstream in(file);
    // The assertion leaves this function but not the test that called it: the message is reported
    // as missing and the caller goes on to its next one.
    ASSERT_TRUE(in) << "no recorded bytes for " << name << " (" << file << ")";
    std::stringstream text;
    text << in.rdbuf();
    const std::string want = FromHex(text.str());
    if (bytes == want) return;
    // Counts the equal leading bytes. If one message is merely the beginning of the other, this
    // stops at the shorter length, and that is the position reported.
    std::size_t at = 0;
    while (at < bytes.size() && at < want.size() && bytes[at] == want[at]) ++at;
    // Shows 16 bytes before the difference where there are that many: a difference at 40 prints
    // bytes 24 to 71, one at 5 prints from 0. As from is never greater than at, it lies within
    // both strings and substr cannot throw.
    const std::size_t from = at < 16 ? 0 : at - 16;
    ADD_FAILURE() << name << ": " << bytes.size() << " bytes against " << want.size() << " recorded, first difference at "
                  << at << "\n  now:      " << ToHex(bytes.substr(from, 48)) << "  recorded: "
                  << ToHex(want.substr(from, 48));
}

TDateTime Day(int y, int m, int d) { return TDateTime::FromDate(y, m, d); }
TDateTime At(int y, int m, int d, int h, int n, int s) { return TDateTime::FromDateTime(y, m, d, h, n, s); }

// Two companies, three clients, two operators and five renegotiations: two
// at one instant (ordered by client name), one with a settled generated
// account, one on a real bank slip, one of the other company.
class FixedDatabase {
public:
    FixedDatabase() {
        EnsureQtApp();
        settings_.engine = sql::Engine::SQLite;
        settings_.path = QString::fromStdString((dir_ / "wire.db").string());
        // The database file lies in this object's own temporary directory and has to be created by
        // the connection itself.
        settings_.createIfMissing = true;
        db_ = std::make_unique<sql::Connection>(settings_, "wire-bytes");
        // The dialect of the open connection turns the schema description into statements, so the
        // tables come from ReceivablesSchema and not from SQL kept here. They have to exist before
        // Fill inserts into them.
        db_->DbDialect().RunSchemaChange(*db_, db_->DbDialect().SchemaStatements(dbschema::ReceivablesSchema()));
        Fill();
    }
    sql::Connection& Db() { return *db_; }

private:
    // Takes the rows as one flat list and runs one INSERT for each perRow values. Four values with
    // perRow 2 give "VALUES (?, ?)" run twice. perRow has to equal the number of columns named,
    // and the list has to be a whole multiple of it, or the last slice would reach past the end.
    void Insert(const char* table, const char* columns, const VariantArray& rows, std::size_t perRow) {
        std::string marks;
        for (std::size_t i = 0; i < perRow; ++i) marks += i ? ", ?" : "?";
        const std::string text = std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + marks + ")";
        for (std::size_t at = 0; at < rows.size(); at += perRow)
            db_->Execute(text, VariantArray(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                            rows.begin() + static_cast<std::ptrdiff_t>(at + perRow)));
    }

    // The recordings rest on these values. Changing a name, amount or date that an answer carries,
    // or adding a row that falls within a queried period, means recording again.
    void Fill() {
        Insert("EMPRESA", "CDEMPRESA, NMEMPRESA", {"01", "Comércio Um Ltda.", "02", "Indústria Dois S.A."}, 2);
        // Client 000002 has a null NMFANTCLIE, while the other two have a text there.
        Insert("CLIENTE", "CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMFANTCLIE, NMRAZSOCCLIE",
               {"000001", "F", "12345678909", "Ana", "Ana Maria Souza",                        //
                "000002", "J", "12345678000195", Variant(), "Zélia Comércio de Peças Ltda.",  //
                "000003", "F", "98765432100", "Beto", "Álvaro Gonçalves"},
               5);
        Insert("OPERADOR", "CDOPERADOR, NMOPERADOR, DSHASHSENHA, IDATIVOOPER",
               {"admin", "Administração Geral", "-", "S", "maria", "Maria das Dores", "-", "S"}, 4);
        Insert("OPERADOREMPRESA", "CDOPERADOR, CDEMPRESA", {"admin", "01", "admin", "02", "maria", "01"}, 2);
        // The right is given to admin alone. The refused undo in the deletion test depends on
        // maria not having it.
        Insert("OPERADORDIREITO", "CDOPERADOR, CDDIREITO", {"admin", dbschema::kRightUndoDeletion}, 2);
        // The two slips differ in number and in IDBOLREAL: "S" for 0000000900, "N" for 0000000901.
        // The two generated accounts of R4 point to one each.
        Insert("BOLETOREC", "CDFILIBOLREC, NRLANBOLREC, IDBOLREAL, DTEMISBOL, VRBOLETO",
               {"0001", "0000000900", "S", Day(2026, 6, 14), 85.0, "0001", "0000000901", "N", Day(2026, 6, 14), 85.0},
               5);
        const char* accountColumns =
            "CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC, DTATUAVENREC, DSCONTAREC, "
            "VRATUAREC, IDSTATREC, CDFILIBOLREC, NRLANBOLREC";
        // A null value, used for both slip columns of an account that has no slip.
        const Variant none;
        // Accounts are tied to their renegotiation by number. For R1, HISTRENEGOFIN holds
        // 0001/0000000100, which is the pair shared by the two generated accounts of 160.50, and
        // HISTRENEGOCONTA lists 0001/0000000010 with 01 and 02, the two replaced ones of 150.25.
        // Replaced accounts have status "R" and the settled one "B"; a number changed here has to
        // change in those tables too.
        Insert("CONTAREC", accountColumns,
               {// R1: two replaced, two generated
                "0001", "0000000010", "01", "01", "000002", "01", Day(2026, 5, 10), "Duplicata 10/1", 150.25, "R", none, none,
                "0001", "0000000010", "02", "01", "000002", "02", Day(2026, 6, 10), "Duplicata 10/2", 150.25, "R", none, none,
                "0001", "0000000100", "01", "01", "000002", "01", Day(2026, 7, 10), "Renegociação 100/1", 160.5, "A", none, none,
                "0001", "0000000100", "02", "01", "000002", "02", Day(2026, 8, 10), "Renegociação 100/2", 160.5, "A", none, none,
                // R2: free to delete
                "0001", "0000000011", "01", "01", "000001", "01", Day(2026, 4, 1), "Nota 11", 99.9, "R", none, none,
                "0001", "0000000101", "01", "01", "000001", "01", Day(2026, 7, 1), "Renegociação 101", 105.0, "A", none, none,
                // R3: a generated account settled
                "0002", "0000000012", "01", "01", "000003", "01", Day(2026, 3, 15), "Nota 12; com ponto e vírgula", 300.0, "R", none, none,
                "0002", "0000000102", "01", "01", "000003", "01", Day(2026, 6, 1), "Renegociação 102/1", 155.0, "B", none, none,
                "0002", "0000000102", "02", "01", "000003", "02", Day(2026, 7, 1), "Renegociação 102/2", 155.0, "A", none, none,
                // R4: one generated account on a real slip, one on a provisional one
                "0001", "0000000013", "01", "01", "000001", "01", Day(2026, 5, 20), "Nota 13", 80.0, "R", none, none,
                "0001", "0000000103", "01", "01", "000001", "01", Day(2026, 7, 20), "Boleto real", 85.0, "A", "0001", "0000000900",
                "0001", "0000000103", "02", "01", "000001", "02", Day(2026, 8, 20), "Boleto provisório", 85.0, "A", "0001", "0000000901",
                // R5: the other company
                "0003", "0000000014", "01", "02", "000002", "01", Day(2026, 5, 1), "Nota 14", 40.0, "R", none, none,
                "0003", "0000000104", "01", "02", "000002", "01", Day(2026, 7, 1), "Renegociação 104", 42.0, "A", none, none},
               12);
        // The first two rows share 10 June 2026 at 09:30, so time alone cannot order them. All
        // five fall in June, the period most of the calls ask for, and the last belongs to company
        // 02.
        Insert("HISTRENEGOFIN",
               "CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR, DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF",
               {"000002", "1", "01", At(2026, 6, 10, 9, 30, 0), "admin", "Renegociação de 2 duplicatas em 2 parcelas", "0001", "0000000100",
                "000001", "1", "01", At(2026, 6, 10, 9, 30, 0), "maria", "Acordo à vista", "0001", "0000000101",
                "000003", "1", "01", At(2026, 6, 12, 14, 5, 30), "admin", "Parcelamento \"especial\"; 2x", "0002", "0000000102",
                "000001", "2", "01", At(2026, 6, 14, 8, 0, 0), "maria", "Com boleto real", "0001", "0000000103",
                "000002", "2", "02", At(2026, 6, 11, 10, 0, 0), "admin", "Outra empresa", "0003", "0000000104"},
               8);
        // One row for each replaced account. The second account of R1 carries "B" in IDSTATANTREC
        // and the others "A", so both values occur in the data.
        Insert("HISTRENEGOCONTA", "CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF, NRSEQVENREC, IDSTATANTREC",
               {"000002", "1", "0001", "0000000010", "01", "A", "000002", "1", "0001", "0000000010", "02", "B",
                "000001", "1", "0001", "0000000011", "01", "A", "000003", "1", "0002", "0000000012", "01", "A",
                "000001", "2", "0001", "0000000013", "01", "A", "000002", "2", "0003", "0000000014", "01", "A"},
               6);
    }

    // Members are destroyed in reverse order, so the connection in db_ goes before the directory
    // that holds its file. Keep dir_ declared first.
    support::TempDir dir_;
    sql::ConnectionSettings settings_;
    std::unique_ptr<sql::Connection> db_;
};

// The answer frame's body the server sends for `result`.
std::string ReplyBytes(const Variant& result) {
    net::Response r;
    // A constant id, the same one RequestBytes uses, so that the frame does not vary with the
    // number of calls made before it.
    r.id = 7;
    r.result = result;
    return net::EncodeResponse(r);
}

std::string RequestBytes(const std::string& method, const VariantArray& params) {
    return net::EncodeRequest(net::Request{7, method, params});
}

// GoogleTest builds a new fixture for every test, and with it a new database, so the deletions
// made in one test are not seen by another. Within a test the calls share one database and their
// order counts.
class WireBytes : public ::testing::Test {
protected:
    // Calls the module directly as admin, with no connection between them; a CallFailure reaches
    // the test as an exception.
    Variant Call(const std::string& method, const VariantArray& params) {
        return module.Call(who, method, params);
    }
    // The change packet the screen sends to delete the list row of `client`/`seq`.
    rtl::Bytes DeletionOf(const std::string& client, const std::string& seq) {
        // The row is looked up in the June list of company 01, so a renegotiation of company 02
        // cannot be picked, nor one that has already been deleted.
        const Variant list = Call("GetRenegociacao", {Day(2026, 6, 1), Day(2026, 6, 30), "", "01"});
        // The list answer is an array, and its element 2 holds the encoded rows.
        const db::RowTable rows = db::DecodePacket(list[2].AsBinary());
        // The packet takes over the fields of the list and has a single change kind, Deleted, to
        // go with a single row.
        db::ChangePacket change{db::RowTable(rows.Fields()), {db::ChangeKind::Deleted}};
        const int c = rows.FieldIndex("CDCLIENTE"), s = rows.FieldIndex("NRSEQHISTRENEGO");
        for (std::size_t r = 0; r < rows.RowCount(); ++r)
            if (rows.Text(r, std::size_t(c)) == client && rows.Text(r, std::size_t(s)) == seq)
                change.rows.AppendRowFrom(rows, r);
        // One kind was put in the packet, so exactly one row has to match. Zero matches, from a
        // mistyped key or a row already gone, are reported here and not left to show up as a
        // puzzling difference in bytes.
        EXPECT_EQ(change.rows.RowCount(), 1u) << client << "/" << seq;
        return db::EncodeChangePacket(change);
    }

    // The module is built on this database's connection, so fixed has to be declared before it: it
    // is then constructed first and destroyed last.
    FixedDatabase fixed;
    srv::RenegociacaoModule module{fixed.Db(), srv::RenegociacaoModule::Options{}};
    const srv::OperatorIdentity who{"admin", "Administração Geral"};
};

TEST_F(WireBytes, ReadsAnswerAsRecorded) {
    // The arguments of GetRenegociacao are first day, last day, client list and company. Among the
    // cases are a list with a space after the semicolon, a company written " 1 ", zero dates, and
    // a period that ends before it begins. Each name becomes part of a file name and must be
    // unique in the table.
    const struct {
        const char* name;
        const char* method;
        VariantArray params;
    } cases[] = {
        {"list-company", "GetRenegociacao", {Day(2026, 6, 1), Day(2026, 6, 30), "", "01"}},
        {"list-clients", "GetRenegociacao", {Day(2026, 6, 1), Day(2026, 6, 30), "000001; 000003", " 1 "}},
        {"list-open-period", "GetRenegociacao", {TDateTime(0.0), TDateTime(0.0), "", "01"}},
        {"list-empty-period", "GetRenegociacao", {Day(2026, 6, 30), Day(2026, 6, 1), "", "01"}},
        {"list-no-company", "GetRenegociacao", {Day(2026, 6, 1), Day(2026, 6, 30), "", ""}},
        {"list-other-company", "GetRenegociacao", {Day(2026, 6, 1), Day(2026, 6, 30), "", "02"}},
        {"accounts", "GetContasRenegociacao", {"000002", "1", "0001", "0000000100"}},
        {"accounts-none", "GetContasRenegociacao", {"", "", "", ""}},
        {"accounts-unknown", "GetContasRenegociacao", {"000002", "9", "0001", "0000000100"}},
        {"settled", "GetOriginadasBaixadas", {"0002", "0000000102"}},
        {"settled-none", "GetOriginadasBaixadas", {"0001", "0000000100"}},
        {"slip", "GetVdBolAs", {"0001", "0000000103"}},
        {"slip-none", "GetVdBolAs", {"0001", "0000000100"}},
        {"deletions-none", "GetExclusoes", {Day(2026, 6, 1), Day(2026, 6, 30), "01"}},
        {"deletions-no-company", "GetExclusoes", {Day(2026, 6, 1), Day(2026, 6, 30), ""}},
    };
    // The prefix keeps answers apart from requests: "accounts", "settled", "slip" and
    // "list-clients" are used as names in both tables.
    for (const auto& c : cases) ExpectRecorded("reply-" + std::string(c.name), ReplyBytes(Call(c.method, c.params)));
}

TEST_F(WireBytes, DeletionsAndTheirHistoryAnswerAsRecorded) {
    // All three packets are built before anything is deleted, because DeletionOf reads the current
    // list and would no longer find 000001/1 after the deletion.
    const rtl::Bytes settled = DeletionOf("000003", "1"), slip = DeletionOf("000001", "2"),
                     free = DeletionOf("000001", "1");
    const std::string key = "wire-bytes-key-0001";
    // The order is part of the test. The call with the short key comes while the row still exists;
    // "delete-free" then comes before "delete-resent", which repeats its packet and key, and
    // before "delete-gone", which sends the packet without a key.
    const struct {
        const char* name;
        VariantArray params;
    } cases[] = {
        {"delete-settled", {Variant(settled)}},
        {"delete-real-slip", {Variant(slip), Variant("wire-bytes-key-0002")}},
        {"delete-bad-key", {Variant(free), Variant("curta")}},
        {"delete-free", {Variant(free), Variant(key)}},
        {"delete-resent", {Variant(free), Variant(key)}},
        {"delete-gone", {Variant(free)}},
    };
    // Call has to return for each of these, even for the short key "curta": its result is what
    // gets encoded, and an exception would end the test. Wrong argument types or counts are
    // different and do throw, as the last test checks.
    for (const auto& c : cases)
        ExpectRecorded("reply-" + std::string(c.name), ReplyBytes(Call("ExcluiRenegociacao", c.params)));

    // The audit rows at one fixed instant, so their history has fixed bytes.
    fixed.Db().Execute("UPDATE AUDITEXCLUSAO SET DTAUDITEXC = ?", {At(2026, 6, 15, 10, 0, 0)});
    // The period is the single day of the instant just written, 10:00 on 15 June 2026. The company
    // is given as "1" here, while the list calls around it use "01".
    ExpectRecorded("reply-deletions", ReplyBytes(Call("GetExclusoes", {Day(2026, 6, 15), Day(2026, 6, 15), "1"})));
    ExpectRecorded("reply-list-after-deletion",
                   ReplyBytes(Call("GetRenegociacao", {Day(2026, 6, 1), Day(2026, 6, 30), "", "01"})));

    // The free one's deletion undone, once; its undo at a fixed instant too.
    const std::string deletion = fixed.Db()
                                     .Select("SELECT NRSEQAUDITEXC FROM AUDITEXCLUSAO WHERE NMTABELA = 'HISTRENEGOFIN' "
                                             "AND DSCHAVEAUDIT LIKE 'CDCLIENTE=000001;NRSEQHISTRENEGO=1;%'",
                                             {})
                                     .AsString(0, 0);
    // maria works in company 01 but has no undo right. Her attempt comes before admin's, while the
    // deletion has not yet been undone.
    const srv::OperatorIdentity maria{"maria", "Maria das Dores"};
    ExpectRecorded("reply-undo-no-right",
                   ReplyBytes(module.Call(maria, "DesfazExclusao", {Variant(deletion), Variant("01")})));
    // The same key goes with the next two calls, so the second is a resend of the first. The later
    // "reply-undo-again" asks for the same undo without a key.
    const std::string undoKey = "wire-bytes-key-0003";
    ExpectRecorded("reply-undo", ReplyBytes(Call("DesfazExclusao", {Variant(deletion), Variant("01"), Variant(undoKey)})));
    ExpectRecorded("reply-undo-resent",
                   ReplyBytes(Call("DesfazExclusao", {Variant(deletion), Variant("01"), Variant(undoKey)})));
    // Has to run after the undo and before the two answers below, which would otherwise be given
    // while the row still holds the time of the run.
    fixed.Db().Execute("UPDATE AUDITDESFAZEXC SET DTDESFAZ = ?", {At(2026, 6, 15, 11, 0, 0)});
    ExpectRecorded("reply-undo-again", ReplyBytes(Call("DesfazExclusao", {Variant(deletion), Variant("01")})));
    ExpectRecorded("reply-deletions-after-undo",
                   ReplyBytes(Call("GetExclusoes", {Day(2026, 6, 15), Day(2026, 6, 15), "1"})));
}

// As the screens build them: the contract's request of the arguments they pass.
template <class M, class... A>
std::string RequestOf(A&&... args) {
    // M supplies the method name and the Args type, and the arguments fill Args in the order of
    // its members. Trailing ones may be left out, as in "delete-without-key", where the members
    // not given keep their defaults. RequestBytes then adds the fixed id.
    return RequestBytes(std::string(M::kName), contract::Request<M>(typename M::Args{std::forward<A>(args)...}));
}

TEST_F(WireBytes, RequestsAreEncodedAsRecorded) {
    using namespace contract;
    // A packet made from the fixed database, so the bytes of the delete requests depend on the
    // rows in Fill as well as on the encoding.
    const rtl::Bytes change = DeletionOf("000001", "1");
    const std::string none, company = "01";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"list", RequestOf<GetRenegociacao>(Day(2026, 6, 1), Day(2026, 6, 30), none, company)},
        {"list-clients", RequestOf<GetRenegociacao>(Day(2026, 6, 1), Day(2026, 6, 30), std::string("000001;000003"), company)},
        {"accounts", RequestOf<GetContasRenegociacao>(std::string("000002"), std::string("1"), std::string("0001"),
                                                      std::string("0000000100"))},
        {"settled", RequestOf<GetOriginadasBaixadas>(std::string("0002"), std::string("0000000102"))},
        {"slip", RequestOf<GetVdBolAs>(std::string("0001"), std::string("0000000103"))},
        {"delete", RequestOf<ExcluiRenegociacao>(change, std::string("0123456789abcdef0123456789abcdef"))},
        {"delete-without-key", RequestOf<ExcluiRenegociacao>(change)},
        {"deletions", RequestOf<GetExclusoes>(Day(2026, 6, 1), Day(2026, 6, 30), company)},
        {"undo", RequestOf<DesfazExclusao>(std::string("17"), company, std::string("0123456789abcdef0123456789abcdef"))},
    };
    for (const auto& c : cases) ExpectRecorded("request-" + std::string(c.name), c.bytes);
}

// Wrong arguments fail the call itself, with these words.
TEST_F(WireBytes, BadArgumentsAreRefusedInTheseWords) {
    // A valid date for the positions not being tested, so that the argument meant to be wrong is
    // the one reported.
    const TDateTime d = Day(2026, 6, 1);
    const std::string m = "Argumentos inválidos para ";
    // Lengths are tried one past the limit: 22 characters against 21, 11 against 10, 5 against 4.
    // The count in a message is that of the required arguments: ExcluiRenegociacao says 1 and
    // DesfazExclusao 2, although the deletion test passes each of them a key as well. That is why
    // ExcluiRenegociacao is tried here with three.
    const struct {
        const char* method;
        VariantArray params;
        std::string message;
    } cases[] = {
        {"GetRenegociacao", {}, m + "GetRenegociacao: esperados 4, recebidos 0."},
        {"GetRenegociacao", {"hoje", d, "", "01"}, m + "GetRenegociacao: a data inicial deve ser data."},
        {"GetRenegociacao", {d, "amanhã", "", "01"}, m + "GetRenegociacao: a data final deve ser data."},
        {"GetRenegociacao", {d, d, std::int64_t{5}, "01"}, m + "GetRenegociacao: a lista de clientes deve ser texto."},
        {"GetRenegociacao", {d, d, "", std::int64_t{1}}, m + "GetRenegociacao: a empresa deve ser texto."},
        {"GetRenegociacao", {d, d, "", "001"}, m + "GetRenegociacao: a empresa passa de 2 caracteres."},
        {"GetContasRenegociacao", {"", "", ""}, m + "GetContasRenegociacao: esperados 4, recebidos 3."},
        {"GetContasRenegociacao", {1.5, "", "", ""}, m + "GetContasRenegociacao: CDCLIENTE deve ser texto."},
        {"GetContasRenegociacao", {std::string(22, '1'), "", "", ""},
         m + "GetContasRenegociacao: CDCLIENTE passa de 21 caracteres."},
        {"GetContasRenegociacao", {"", std::string(11, '1'), "", ""},
         m + "GetContasRenegociacao: NRSEQHISTRENEGO passa de 10 caracteres."},
        {"GetContasRenegociacao", {"", "", "00001", ""}, m + "GetContasRenegociacao: CDFILIALNF passa de 4 caracteres."},
        {"GetContasRenegociacao", {"", "", "", rtl::VarArrayOf({})}, m + "GetContasRenegociacao: NRLANCTONF deve ser texto."},
        {"GetOriginadasBaixadas", {"", "", ""}, m + "GetOriginadasBaixadas: esperados 2, recebidos 3."},
        {"GetOriginadasBaixadas", {d, ""}, m + "GetOriginadasBaixadas: CDFILIALNF deve ser texto."},
        {"GetVdBolAs", {"0001", std::string(11, '9')}, m + "GetVdBolAs: NRLANCTONF passa de 10 caracteres."},
        {"ExcluiRenegociacao", {}, m + "ExcluiRenegociacao: esperados 1, recebidos 0."},
        {"ExcluiRenegociacao", {"não é pacote"}, m + "ExcluiRenegociacao: o pacote de alterações deve ser binário."},
        {"ExcluiRenegociacao", {Variant(), Variant(), Variant()}, m + "ExcluiRenegociacao: esperados 1, recebidos 3."},
        {"GetExclusoes", {d, d}, m + "GetExclusoes: esperados 3, recebidos 2."},
        {"GetExclusoes", {d, true, "01"}, m + "GetExclusoes: a data final deve ser data."},
        {"GetExclusoes", {d, d, "1%"}, m + "GetExclusoes: a empresa deve ter até dois dígitos."},
        {"GetExclusoes", {d, d, "123"}, m + "GetExclusoes: a empresa passa de 2 caracteres."},
        {"DesfazExclusao", {"17"}, m + "DesfazExclusao: esperados 2, recebidos 1."},
        {"DesfazExclusao", {std::int64_t{17}, "01"}, m + "DesfazExclusao: a exclusão deve ser texto."},
        {"DesfazExclusao", {"17", "x1"}, m + "DesfazExclusao: a empresa deve ter até dois dígitos."},
        {"DesfazExclusao", {std::string(21, '1'), "01"}, m + "DesfazExclusao: a exclusão passa de 20 caracteres."},
    };
    for (const auto& c : cases) {
        try {
            Call(c.method, c.params);
            // Reached when the call returns normally. The failure names the message that was
            // expected, and the loop goes on to the next case.
            ADD_FAILURE() << c.method << " accepted " << c.message;
        } catch (const srv::CallFailure& e) {
            EXPECT_EQ(e.Code(), net::ErrorCode::BadArguments) << c.message;
            // The whole text is compared, so a change to a method name, an argument label or a
            // limit in the server's wording has to be made here too.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // An unknown name fails with the same exception type but its own code, and the message names
    // the module as well as the method.
    try {
        Call("NaoExiste", {});
        ADD_FAILURE() << "an unknown method was called";
    } catch (const srv::CallFailure& e) {
        EXPECT_EQ(e.Code(), net::ErrorCode::UnknownMethod);
        EXPECT_EQ(std::string(e.what()), "Método desconhecido em REC22000.rdmRenegociacao: NaoExiste.");
    }
}

}  // namespace
}  // namespace servertest
