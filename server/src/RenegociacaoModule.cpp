#include "RenegociacaoModule.h"

#include "IdempotencyLog.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "CallArgs.h"
#include "ClientList.h"
#include "DeletionAudit.h"
#include "DatabaseFailureText.h"
#include "Failures.h"
#include "ListQuery.h"
#include "Log.h"
#include "Packets.h"
#include "Period.h"
#include "Transaction.h"
#include "db/Packet.h"
#include "net/ServerResult.h"
#include "rtl/Utf8.h"
#include "sql/OperatorCompanyAccess.h"

namespace srv {
namespace {

using rtl::Variant;
using Params = std::vector<Variant>;

// User-facing texts shared with the screen's message table.
const char* const kNoCompanyAccess = "Empresa não relacionada ao operador logado.";
const char* const kNoRenegAccess =
    "Acesso negado: esta renegociação pertence a uma empresa não relacionada ao operador logado.";
const char* const kHasSettled = "Operação Bloqueada. Esta renegociação possui conta(s) baixada(s).";
const char* const kHasRealSlip =
    "Operação Bloqueada. Esta renegociação possui conta(s) relacionada(s) a um boleto real.";
const char* const kHasRenegotiated =
    "Operação Bloqueada. Esta renegociação possui conta(s) gerada(s) que já foram renegociadas novamente.";
const char* const kGone = "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.";
const char* const kChanged = "A renegociação foi alterada por outro usuário desde que foi carregada; atualize a lista.";

const std::string kAccessSql = sql::OperatorCompanyAccess("?");

// Listed clients go in chunks of this many placeholders, the unused ones
// bound as null (which matches nothing), so there is one statement text.
constexpr std::size_t kClientChunk = 50;

// A renegotiation's company and whether the operator may work for it, in
// one statement (the first placeholder is the operator).
const std::string kAccessColumn = "SELECT H.CDEMPRESA, CASE WHEN EXISTS (" +
                                  sql::OperatorCompanyAccess("H.CDEMPRESA") + ") THEN 1 ELSE 0 END FROM HISTRENEGOFIN H ";
const std::string kFindByKeySql = kAccessColumn +
    "WHERE H.CDCLIENTE = ? AND H.NRSEQHISTRENEGO = ? AND H.CDFILIALNF = ? AND H.NRLANCTONF = ?";
const std::string kFindByEntrySql = kAccessColumn + "WHERE H.CDFILIALNF = ? AND H.NRLANCTONF = ?";
const char* const kReplacedSql =
    "SELECT A.DTATUAVENREC, A.NRSEQVENREC, A.NRPARCELAREC, A.DSCONTAREC, A.VRATUAREC "
    "FROM HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = L.NRLANCTONF "
    "AND A.NRSEQVENREC = L.NRSEQVENREC WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ? "
    "ORDER BY A.DTATUAVENREC, A.NRSEQVENREC, A.CDFILIALNF, A.NRLANCTONF";
const char* const kGeneratedSql =
    "SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC, "
    "CDFILIBOLREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? ORDER BY DTATUAVENREC, NRSEQVENREC";
const char* const kSettledSql =
    "SELECT NRSEQVENREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND IDSTATREC = 'B' "
    "ORDER BY NRSEQVENREC";
const char* const kRealSlipSql =
    "SELECT COUNT(*) FROM CONTAREC A JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC "
    "AND B.NRLANBOLREC = A.NRLANBOLREC WHERE A.CDFILIALNF = ? AND A.NRLANCTONF = ? AND B.IDBOLREAL = 'S'";

const char* const kLockSql =
    "SELECT CDEMPRESA, DTHISTRENEGOFIN, DSHISTRENEGOFIN FROM HISTRENEGOFIN WHERE CDCLIENTE = ? "
    "AND NRSEQHISTRENEGO = ? AND CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kSettledCountSql =
    "SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND IDSTATREC = 'B'";
const char* const kRenegotiatedCountSql =
    "SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kLinksSql =
    "SELECT CDFILIALNF, NRLANCTONF, NRSEQVENREC, IDSTATANTREC FROM HISTRENEGOCONTA "
    "WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?";
const char* const kReopenSql =
    "UPDATE CONTAREC SET IDSTATREC = ? WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND NRSEQVENREC = ? "
    "AND IDSTATREC = 'R'";
const char* const kDeleteLinksSql = "DELETE FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?";
const char* const kDeleteGeneratedSql = "DELETE FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kDeleteHistSql =
    "DELETE FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ? AND CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kAuditSql =
    "INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT, DSDADOSAUDIT) "
    "VALUES (?, ?, ?, ?, ?)";

std::int64_t Count(sql::Connection& db, const char* sqlText, const Params& params) {
    db::RowTable t = db.Select(sqlText, params);
    return t.RowCount() == 0 ? 0 : t.Integer(0, 0);
}

// Loaded and current date-times agree to the second (packets carry day
// fractions).
bool SameInstant(rtl::TDateTime a, rtl::TDateTime b) {
    return std::llround(a.Value() * 86400.0) == std::llround(b.Value() * 86400.0);
}

struct RenegKey {
    std::string client, seq, branch, entry;
    std::string Describe() const {
        return "CDCLIENTE=" + client + ";NRSEQHISTRENEGO=" + seq + ";CDFILIALNF=" + branch + ";NRLANCTONF=" + entry;
    }
};

std::string CellText(const db::RowTable& t, std::size_t row, int col) {
    return col < 0 ? std::string() : std::string(t.Text(row, static_cast<std::size_t>(col)));
}

}  // namespace

RenegociacaoModule::RenegociacaoModule(sql::Connection& db, Options options) : db_(db), options_(options) {}

void RegisterRenegociacao(DispatchTable& table, RenegociacaoModule::Options options) {
    using M = RenegociacaoModule;
    table.Register(M::kName, [options](sql::Connection& db) { return std::make_unique<M>(db, options); })
        .Method("GetRenegociacao", &M::Handler<&M::GetRenegociacao>)
        .Method("GetContasRenegociacao", &M::Handler<&M::GetContasRenegociacao>)
        .Method("GetOriginadasBaixadas", &M::Handler<&M::GetOriginadasBaixadas>)
        .Method("GetVdBolAs", &M::Handler<&M::GetVdBolAs>)
        .Method("ExcluiRenegociacao", &M::Handler<&M::ExcluiRenegociacao>)
        .Method("GetExclusoes", &M::Handler<&M::GetExclusoes>);
}

template <RenegociacaoModule::Method M>
rtl::Variant RenegociacaoModule::Handler(ModuleInstance& instance, const MethodCall& call) {
    return static_cast<RenegociacaoModule&>(instance).Call(M, call);
}

rtl::Variant RenegociacaoModule::Call(Method fn, const MethodCall& call) {
    const OperatorIdentity& who = call.who;
    const std::string& method = call.method;
    const Params& params = call.params;
    try {
        return (this->*fn)(who, params);
    } catch (const OutOfDateFailure& e) {
        return net::MakeFailResult(e.what(), net::kStatusOutOfDate);
    } catch (const WorkFailure& e) {
        return net::MakeFailResult(e.what());
    } catch (const rtl::EDatabaseError& e) {
        // The engine's text stays in the log; the desktop gets words for its kind.
        const sql::FailureKind kind = FailureKindOf(e);
        LogError(method + " (" + sql::FailureKindName(kind) + "): " + e.what());
        // A row changed or deleted under this transaction (Firebird; SQLite
        // serialises writers and at most waits past its busy timeout).
        if (kind == sql::FailureKind::UpdateConflict || kind == sql::FailureKind::Deadlock)
            return net::MakeFailResult(kGone, net::kStatusOutOfDate);
        return net::MakeFailResult(DatabaseFailureText(kind, method));
    }
}

bool RenegociacaoModule::HasAccess(const std::string& operatorCode, const std::string& company) {
    return db_.Select(kAccessSql, {Variant(operatorCode), Variant(company)}).RowCount() > 0;
}

bool RenegociacaoModule::FindWithAccess(const OperatorIdentity& who, const std::string& sqlText, Params key) {
    key.insert(key.begin(), Variant(who.code));
    db::RowTable t = db_.Select(sqlText, key);
    if (t.RowCount() == 0) return false;
    if (t.Integer(0, 1) == 0) throw WorkFailure(kNoRenegAccess);
    return true;
}

void RenegociacaoModule::RequireEntryAccess(const OperatorIdentity& who, const std::string& company) {
    if (!HasAccess(who.code, company)) throw WorkFailure(kNoRenegAccess);
}

void RenegociacaoModule::RequireCompanyAccess(const OperatorIdentity& who, const std::string& company) {
    if (!HasAccess(who.code, company)) throw WorkFailure(kNoCompanyAccess);
}

rtl::Variant RenegociacaoModule::GetRenegociacao(const OperatorIdentity& who, const Params& p) {
    const std::string m = "GetRenegociacao";
    Arity(m, p, 4);
    const rtl::TDateTime start = DateArg(m, p, 0, "a data inicial");
    const rtl::TDateTime end = DateArg(m, p, 1, "a data final");
    if (!p[2].IsNull() && p[2].GetKind() != Variant::Kind::Text) BadArgs(m, "a lista de clientes deve ser texto.");
    const std::string list = p[2].IsNull() ? std::string() : p[2].AsText();
    const std::string company = CompanyCode(TextArg(m, p, 3, "a empresa", 2));
    if (company.empty()) throw WorkFailure("Empresa deve ser informada.");
    const Period period = MakePeriod(start, end);
    const std::vector<std::string> clients = ParseClientList(list, options_.maxClientCodes);

    Transaction tx(db_, Transaction::Mode::Read);
    RequireCompanyAccess(who, company);
    if (period.Empty()) return net::MakeOkResult(Variant(EmptyPacket(RenegociacaoFields())));

    const Params base{Variant(company), Variant(period.from), Variant(period.dayAfterTo)};
    if (clients.empty()) {
        // The whole company: rows go into the packet as they are read.
        static const std::string companySql = ListSql(0);
        ListPacketStream packet(db_);
        db_.ForEachRow(companySql, base, [&](const sql::ResultRow& row) { packet.Add(row); });
        tx.Commit();
        return net::MakeOkResult(Variant(packet.Finish()));
    }
    std::vector<db::RowTable> chunks;
    static const std::string chunkSql = ListSql(kClientChunk);
    for (std::size_t at = 0; at < clients.size(); at += kClientChunk) {
        Params params = base;
        for (std::size_t i = 0; i < kClientChunk; ++i)
            params.push_back(at + i < clients.size() ? Variant(clients[at + i]) : Variant());
        chunks.push_back(db_.Select(chunkSql, params));
    }
    OperatorNames operators(db_);
    for (auto& c : chunks) operators.NameRows(c);
    tx.Commit();
    std::vector<const db::RowTable*> tables;
    for (const auto& c : chunks) tables.push_back(&c);
    const std::vector<RowRef> order = ListOrder(tables);
    return net::MakeOkResult(Variant(WritePacket(RenegociacaoFields(), tables, &order)));
}

rtl::Variant RenegociacaoModule::GetContasRenegociacao(const OperatorIdentity& who, const Params& p) {
    const std::string m = "GetContasRenegociacao";
    Arity(m, p, 4);
    const RenegKey k{TextArg(m, p, 0, "CDCLIENTE", 21), TextArg(m, p, 1, "NRSEQHISTRENEGO", 10),
                     TextArg(m, p, 2, "CDFILIALNF", 4), TextArg(m, p, 3, "NRLANCTONF", 10)};
    auto empty = [] {
        return net::MakeOkResult(rtl::VarArrayOf(
            {Variant(EmptyPacket(ContaOrigemFields())), Variant(EmptyPacket(ContasOriginadasFields()))}));
    };
    // No current renegotiation (an empty list): nothing to show.
    if (k.client.empty() && k.seq.empty() && k.branch.empty() && k.entry.empty()) return empty();

    Transaction tx(db_, Transaction::Mode::Read);
    if (!FindWithAccess(who, kFindByKeySql, {Variant(k.client), Variant(k.seq), Variant(k.branch), Variant(k.entry)}))
        return empty();
    db::RowTable replaced = db_.Select(kReplacedSql, {Variant(k.client), Variant(k.seq)});
    db::RowTable generated = db_.Select(kGeneratedSql, {Variant(k.branch), Variant(k.entry)});
    tx.Commit();
    return net::MakeOkResult(rtl::VarArrayOf({Variant(WritePacket(ContaOrigemFields(), {&replaced})),
                                              Variant(WritePacket(ContasOriginadasFields(), {&generated}))}));
}

rtl::Variant RenegociacaoModule::GetOriginadasBaixadas(const OperatorIdentity& who, const Params& p) {
    const std::string m = "GetOriginadasBaixadas";
    Arity(m, p, 2);
    const std::string branch = TextArg(m, p, 0, "CDFILIALNF", 4), entry = TextArg(m, p, 1, "NRLANCTONF", 10);
    Transaction tx(db_, Transaction::Mode::Read);
    if (!FindWithAccess(who, kFindByEntrySql, {Variant(branch), Variant(entry)}))
        return net::MakeOkResult(Variant(EmptyPacket(OriginadasBaixadasFields())));
    db::RowTable rows = db_.Select(kSettledSql, {Variant(branch), Variant(entry)});
    tx.Commit();
    return net::MakeOkResult(Variant(WritePacket(OriginadasBaixadasFields(), {&rows})));
}

rtl::Variant RenegociacaoModule::GetVdBolAs(const OperatorIdentity& who, const Params& p) {
    const std::string m = "GetVdBolAs";
    Arity(m, p, 2);
    const std::string branch = TextArg(m, p, 0, "CDFILIALNF", 4), entry = TextArg(m, p, 1, "NRLANCTONF", 10);
    Transaction tx(db_, Transaction::Mode::Read);
    if (!FindWithAccess(who, kFindByEntrySql, {Variant(branch), Variant(entry)}))
        return net::MakeOkResult(Variant(EmptyPacket(BolAssFields())));
    const std::int64_t n = Count(db_, kRealSlipSql, {Variant(branch), Variant(entry)});
    tx.Commit();
    db::PacketWriter w(BolAssFields());
    if (n > 0) w.Float(static_cast<double>(n));
    return net::MakeOkResult(Variant(w.Finish()));
}

rtl::Variant RenegociacaoModule::ExcluiRenegociacao(const OperatorIdentity& who, const Params& p) {
    const std::string m = "ExcluiRenegociacao";
    // [packet] or [packet, idempotency key]: with a key, a resend (after a
    // lost answer, perhaps to another server) gets the first outcome and
    // deletes nothing twice.
    if (p.size() != 2) Arity(m, p, 1);
    if (p.size() == 1) return ApplyDeletion(who, p, nullptr);
    IdempotentCall call(db_, who.code, m, CheckIdempotencyKey(p[1]), RequestDigest(m, {p[0]}));
    if (auto first = call.FirstOutcome()) return *first;
    try {
        return ApplyDeletion(who, p, &call);
    } catch (const OutOfDateFailure& e) {
        return call.RecordFailure(e.what(), net::kStatusOutOfDate);
    } catch (const WorkFailure& e) {
        return call.RecordFailure(e.what(), 1);
    } catch (const rtl::EDatabaseError&) {
        if (auto first = call.FirstOutcome()) return *first;  // the other attempt won
        throw;
    }
}

rtl::Variant RenegociacaoModule::ApplyDeletion(const OperatorIdentity& who, const Params& p, IdempotentCall* record) {
    const std::string m = "ExcluiRenegociacao";
    if (p[0].GetKind() != Variant::Kind::Binary) BadArgs(m, "o pacote de alterações deve ser binário.");
    db::DecodeLimits limits;
    limits.maxBytes = options_.maxPacketBytes;
    limits.maxRows = options_.maxChangeRows;
    db::ChangePacket changes;
    try {
        changes = db::DecodeChangePacket(p[0].AsBinary(), limits);
    } catch (const rtl::EDecodeError& e) {
        throw WorkFailure(std::string("Pacote de alterações inválido: ") + e.what());
    }
    const db::RowTable& rows = changes.rows;
    if (rows.RowCount() == 0) return net::MakeOkResult(Variant());
    for (std::size_t r = 0; r < rows.RowCount(); ++r)
        if (changes.kinds[r] != db::ChangeKind::Deleted)
            throw WorkFailure("Pacote de alterações com alteração não suportada: só exclusões são aceitas.");
    // The key finds the row and the date and description tell whether it is
    // still as loaded: a row without any of them cannot be checked, so it
    // counts as changed rather than as free to delete.
    const int cClient = rows.FieldIndex("CDCLIENTE"), cSeq = rows.FieldIndex("NRSEQHISTRENEGO"),
              cBranch = rows.FieldIndex("CDFILIALNF"), cEntry = rows.FieldIndex("NRLANCTONF"),
              cDate = rows.FieldIndex("DTHISTRENEGOFIN"), cDesc = rows.FieldIndex("DSHISTRENEGOFIN");
    for (const int c : {cClient, cSeq, cBranch, cEntry, cDate, cDesc}) {
        if (c < 0) throw OutOfDateFailure(kChanged);
        for (std::size_t r = 0; r < rows.RowCount(); ++r)
            if (rows.IsNull(r, static_cast<std::size_t>(c))) throw OutOfDateFailure(kChanged);
    }

    const std::string lockSql = std::string(kLockSql) + std::string(db_.DbDialect().LockClause());
    std::vector<std::string> deleted;
    Transaction tx(db_, Transaction::Mode::Write);
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        const RenegKey k{CellText(rows, r, cClient), CellText(rows, r, cSeq), CellText(rows, r, cBranch),
                         CellText(rows, r, cEntry)};
        const Params key{Variant(k.client), Variant(k.seq), Variant(k.branch), Variant(k.entry)};
        const Params entry{Variant(k.branch), Variant(k.entry)};
        const Params hist{Variant(k.client), Variant(k.seq)};

        db::RowTable current = db_.Select(lockSql, key);
        if (current.RowCount() == 0) throw OutOfDateFailure(kGone);
        const std::string company(current.Text(0, 0));
        RequireEntryAccess(who, company);
        if (!SameInstant(rows.DateTime(r, static_cast<std::size_t>(cDate)), current.DateTime(0, 1)) ||
            rows.Text(r, static_cast<std::size_t>(cDesc)) != current.Text(0, 2))
            throw OutOfDateFailure(kChanged);
        if (Count(db_, kSettledCountSql, entry) > 0) throw WorkFailure(kHasSettled);
        if (Count(db_, kRealSlipSql, entry) > 0) throw WorkFailure(kHasRealSlip);
        if (Count(db_, kRenegotiatedCountSql, entry) > 0) throw WorkFailure(kHasRenegotiated);

        // The accounts as they are before the deletion touches them, under the same instant as the row below.
        const rtl::TDateTime when = rtl::Now();
        AuditDeletedAccounts(db_, who.code, when, {k.client, k.seq, k.branch, k.entry, k.Describe()});
        db::RowTable links = db_.Select(kLinksSql, hist);
        for (std::size_t l = 0; l < links.RowCount(); ++l) {
            const Params reopen{Variant(std::string(links.Text(l, 3))), Variant(std::string(links.Text(l, 0))),
                                Variant(std::string(links.Text(l, 1))), Variant(std::string(links.Text(l, 2)))};
            if (db_.Execute(kReopenSql, reopen) != 1)
                throw WorkFailure("A conta substituída " + std::string(links.Text(l, 0)) + "/" +
                                  std::string(links.Text(l, 1)) + "/" + std::string(links.Text(l, 2)) +
                                  " não está mais como renegociada; exclusão cancelada.");
        }
        db_.Execute(kDeleteLinksSql, hist);
        const long long generated = db_.Execute(kDeleteGeneratedSql, entry);
        if (db_.Execute(kDeleteHistSql, key) != 1) throw OutOfDateFailure(kGone);
        std::string data = "CDEMPRESA=" + company + ";DTHISTRENEGOFIN=" + current.DateTime(0, 1).ToString() +
                           ";CONTASGERADAS=" + std::to_string(generated) +
                           ";CONTASREABERTAS=" + std::to_string(links.RowCount()) +
                           ";DSHISTRENEGOFIN=" + std::string(current.Text(0, 2));
        db_.Execute(kAuditSql, {Variant(when), Variant(who.code), Variant("HISTRENEGOFIN"),
                                Variant(k.Describe()), Variant(std::string(rtl::CutUtf8(data, 2000)))});
        deleted.push_back(k.Describe());
    }
    if (record) record->RecordSuccess();
    tx.Commit();
    // Only now are the deletions real; a rollback must leave no such line.
    for (const std::string& key : deleted) LogInfo("renegociação excluída por " + who.code + ": " + key);
    return net::MakeOkResult(Variant());
}

}  // namespace srv
