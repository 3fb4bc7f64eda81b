/*
 * Answers calls about renegotiations: lists them, shows the accounts they replaced and generated,
 * and deletes them. A call comes in through Handler or Call, which set the access answers it may
 * reuse; Run then decodes the arguments, hands them to the method's Serve and lets FailedWork turn
 * failures into results. The reads work inside a read transaction and check the operator's company
 * before they give out rows. A deletion goes through Once, which answers a repeated key with its
 * first outcome, and ApplyDeletion, which locks, checks, audits, reopens and deletes in one write
 * transaction.
 */
#include "RenegociacaoModule.h"

#include "IdempotencyLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "ClientList.h"
#include "DeletedRows.h"
#include "DeletionAudit.h"
#include "DatabaseFailureText.h"
#include "Failures.h"
#include "ListQuery.h"
#include "RowsInOrder.h"
#include "Log.h"
#include "Packets.h"
#include "Period.h"
#include "SelectList.h"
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
// Also the answer when the engine reports an update conflict or a deadlock (FailedWork), not only
// when the row is missing.
const char* const kGone = "Renegociação não encontrada ou já excluída por outro usuário; atualize a lista.";
const char* const kChanged = "A renegociação foi alterada por outro usuário desde que foi carregada; atualize a lista.";

// HasAccess binds the operator's code first and the company second; a row back means access.
const std::string kAccessSql = sql::OperatorCompanyAccess("?");

// Listed clients go in chunks of this many placeholders, the unused ones
// bound as null (which matches nothing), so there is one statement text.
constexpr std::size_t kClientChunk = 50;
// Built on first use and then kept, so the text the constructor prepares is the very one the calls
// run later.
const std::string& CompanyListSql() {
    static const std::string text = ListSql(0);
    return text;
}
const std::string& ClientsListSql() {
    static const std::string text = ListSql(kClientChunk);
    return text;
}

// A renegotiation's company, checked against the connection's access.
const char* const kFindByEntrySql =
    "SELECT H.CDEMPRESA FROM HISTRENEGOFIN H WHERE H.CDFILIALNF = ? AND H.NRLANCTONF = ?";

// The packets' statements read their fields' columns, in the fields' order.
// The accounts' statements sort nothing: their few rows are put in order
// by due date and sequence (then entry) as they are written (RowsInOrder).
using Replaced = contract::ReplacedAccounts;
using Generated = contract::GeneratedAccounts;
// The position of the first column after the packet's fields. ReplacedSql adds branch and entry
// there, at kReplacedFields and kReplacedFields + 1, for ReplacedOrder alone; WriteRow stops
// before them.
constexpr std::size_t kReplacedFields = Replaced::kFields.size();
const std::string& ReplacedSql() {
    static const std::string text = "SELECT " + SelectList(contract::Fields<Replaced>(), "A") +
        ", A.CDFILIALNF, A.NRLANCTONF"
        " FROM HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = L.NRLANCTONF "
        "AND A.NRSEQVENREC = L.NRSEQVENREC WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ?";
    return text;
}
RowsInOrder ReplacedOrder() {
    return RowsInOrder(contract::IndexOf<Replaced>("DTATUAVENREC"),
                       {contract::IndexOf<Replaced>("NRSEQVENREC"), kReplacedFields, kReplacedFields + 1});
}
// The renegotiation's company, then its generated accounts' columns: the
// look-up that finds the renegotiation reads its accounts too, and one
// without accounts still gives its row, the accounts' columns null.
const std::string& RenegotiationAndGeneratedSql() {
    static const std::string text = "SELECT H.CDEMPRESA, " + SelectList(contract::Fields<Generated>(), "A") +
        " FROM HISTRENEGOFIN H LEFT JOIN CONTAREC A ON A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF "
        "WHERE H.CDCLIENTE = ? AND H.NRSEQHISTRENEGO = ? AND H.CDFILIALNF = ? AND H.NRLANCTONF = ?";
    return text;
}
// In its rows: the account's sequence (which no account lacks) and due date.
constexpr std::size_t kGeneratedSeq = 1 + contract::IndexOf<Generated>("NRSEQVENREC"),
                      kGeneratedDue = 1 + contract::IndexOf<Generated>("DTATUAVENREC");
const std::string& SettledSql() {
    static const std::string text = "SELECT " + SelectList(contract::Fields<contract::SettledAccounts>()) +
        " FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND IDSTATREC = 'B' ORDER BY NRSEQVENREC";
    return text;
}
const char* const kRealSlipSql =
    "SELECT COUNT(*) FROM CONTAREC A JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC "
    "AND B.NRLANBOLREC = A.NRLANBOLREC WHERE A.CDFILIALNF = ? AND A.NRLANCTONF = ? AND B.IDBOLREAL = 'S'";

// ApplyDeletion adds the engine's lock clause at the end, so the text must stay one that can take
// it, and reads company, date and description by position (0, 1, 2).
const char* const kLockSql =
    "SELECT CDEMPRESA, DTHISTRENEGOFIN, DSHISTRENEGOFIN FROM HISTRENEGOFIN WHERE CDCLIENTE = ? "
    "AND NRSEQHISTRENEGO = ? AND CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kSettledCountSql =
    "SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND IDSTATREC = 'B'";
// Looks for the generated accounts among the replaced ones: a link that names this branch and
// entry means that a later renegotiation took one of them over. The links this renegotiation made
// itself are found by client and sequence instead (kLinksSql).
const char* const kRenegotiatedCountSql =
    "SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kLinksSql =
    "SELECT CDFILIALNF, NRLANCTONF, NRSEQVENREC, IDSTATANTREC FROM HISTRENEGOCONTA "
    "WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?";
// The condition on 'R' makes the row count the check: an account that has left that state
// meanwhile gives 0 rows, and the caller then cancels the deletion rather than overwrite the newer
// state.
const char* const kReopenSql =
    "UPDATE CONTAREC SET IDSTATREC = ? WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND NRSEQVENREC = ? "
    "AND IDSTATREC = 'R'";
const char* const kDeleteLinksSql = "DELETE FROM HISTRENEGOCONTA WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?";
const char* const kDeleteGeneratedSql = "DELETE FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kDeleteHistSql =
    "DELETE FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ? AND CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kGeneratedCountSql = "SELECT COUNT(*) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?";
const char* const kAuditSql =
    "INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT, DSDADOSAUDIT) "
    "VALUES (?, ?, ?, ?, ?)";
// The number of the row just written, which ties the rows the deletion keeps
// to it: its key and instant are this transaction's alone, as the
// renegotiation's row is locked.
const char* const kAuditRowSql =
    "SELECT MAX(NRSEQAUDITEXC) FROM AUDITEXCLUSAO WHERE DTAUDITEXC = ? AND NMTABELA = 'HISTRENEGOFIN' "
    "AND DSCHAVEAUDIT = ?";

// For statements whose first column is a number; a result without rows counts as 0.
std::int64_t Count(sql::Connection& db, const char* sqlText, const Params& params) {
    db::RowTable t = db.Select(sqlText, params);
    return t.RowCount() == 0 ? 0 : t.Integer(0, 0);
}

// Loaded and current date-times agree to the second (packets carry day
// fractions).
bool SameInstant(rtl::TDateTime a, rtl::TDateTime b) {
    // Rounds to whole seconds since day 0 rather than comparing fractions, which may differ in
    // their last bits after a trip through a packet. Day 45000.5 gives 3888043200, and so does a
    // value 0.3 seconds later.
    return std::llround(a.Value() * 86400.0) == std::llround(b.Value() * 86400.0);
}

struct RenegKey {
    std::string client, seq, branch, entry;
    // This text is the audit row's key as well as the log's. kAuditRowSql finds the row again by
    // it, so it must come out the same each time for the same renegotiation.
    std::string Describe() const {
        return "CDCLIENTE=" + client + ";NRSEQHISTRENEGO=" + seq + ";CDFILIALNF=" + branch + ";NRLANCTONF=" + entry;
    }
};

std::string CellText(const db::RowTable& t, std::size_t row, int col) {
    return col < 0 ? std::string() : std::string(t.Text(row, static_cast<std::size_t>(col)));
}

// The place of a field of the list in the rows of a change packet; -1 when
// they lack it.
int InChanges(const db::RowTable& rows, contract::FieldName<contract::RenegotiationList> field) {
    return rows.FieldIndex(field.Def().name);
}

}  // namespace

RenegociacaoModule::RenegociacaoModule(sql::Connection& db, Options options) : db_(db), options_(options) {
    // The reads' statements readied with the worker, and a transaction's
    // own: a fresh server's first calls would pay for them otherwise.
    for (const std::string* text : {&CompanyListSql(), &ClientsListSql(), &RenegotiationAndGeneratedSql(), &ReplacedSql(),
                                    &SettledSql(), &kAccessSql})
        db_.Prepare(*text);
    for (const char* text : {kFindByEntrySql, kRealSlipSql}) db_.Prepare(text);
    OperatorNames::Prepare(db_);
    CompanyAccess::Prepare(db_);
    Transaction(db_, Transaction::Mode::Read).Commit();
}

void RegisterRenegociacao(DispatchTable& table, RenegociacaoModule::Options options) {
    using M = RenegociacaoModule;
    // The factory gives each instance the connection it is called with; the options are copied
    // into it, so they need not outlive this function.
    auto registration =
        table.Register(M::kName, [options](sql::Connection& db) { return std::make_unique<M>(db, options); });
    // The null pointer is never followed: it only carries the contract's list of methods as a
    // type, which the fold goes through to register one Handler for each. A method added to that
    // list is registered without a change here, but needs its own Serve.
    [&]<class... Method>(contract::MethodList<Method...>*) {
        (registration.Method(std::string(Method::kName), &M::Handler<Method>), ...);
    }(static_cast<contract::RenegociacaoMethods*>(nullptr));
}

// The way in from the dispatch table. The cast relies on the instance being one that the factory
// in RegisterRenegociacao made. Access answers the caller already holds are reused; otherwise an
// empty set serves this call alone. It is declared before `during`, so it is destroyed after it.
template <class M>
rtl::Variant RenegociacaoModule::Handler(ModuleInstance& instance, const MethodCall& call) {
    auto& module = static_cast<RenegociacaoModule&>(instance);
    CompanyAccess fresh;
    const CallAccess during(module, call.access ? *call.access : fresh);
    return Run<M>(module, call.who, call.params);
}

rtl::Variant RenegociacaoModule::Call(const OperatorIdentity& who, const std::string& method, const Params& params) {
    CompanyAccess fresh;  // read anew for each call
    const CallAccess during(*this, fresh);
    for (const Method& m : Methods())
        if (m.name == method) return m.run(*this, who, params);
    // The name comes from the caller, so it is cut before it goes into the message.
    throw CallFailure(net::ErrorCode::UnknownMethod,
                      "Método desconhecido em " + std::string(kName) + ": " + std::string(rtl::CutUtf8(method, 64)) + ".");
}

// Two kinds of failure part here. Arguments that do not decode leave as a CallFailure, before a
// transaction is opened; whatever fails in the work itself goes to FailedWork, which makes a
// result of the failures it knows.
template <class M>
rtl::Variant RenegociacaoModule::Run(RenegociacaoModule& module, const OperatorIdentity& who, const Params& params) {
    typename M::Args args;
    try {
        args = contract::Decode<M>(params);
    } catch (const contract::EBadArguments& e) {
        throw CallFailure(net::ErrorCode::BadArguments, e.what());
    }
    try {
        return module.Serve<M>(who, args);
    } catch (...) {
        return module.FailedWork(M::kName);
    }
}

rtl::Variant RenegociacaoModule::FailedWork(std::string_view method) {
    try {
        // Throws the exception being handled once more to sort it by type, so this may run only
        // inside a catch block; elsewhere a bare throw ends the process. An exception that no
        // handler below names goes on to the caller of Run.
        throw;
    } catch (const OutOfDateFailure& e) {
        return net::MakeFailResult(e.what(), net::kStatusOutOfDate);
    } catch (const WorkFailure& e) {
        return net::MakeFailResult(e.what());
    } catch (const rtl::EDatabaseError& e) {
        // The engine's text stays in the log; the desktop gets words for its kind.
        const sql::FailureKind kind = FailureKindOf(e);
        LogError(std::string(method) + " (" + sql::FailureKindName(kind) + "): " + e.what());
        // A row changed or deleted under this transaction (Firebird; SQLite
        // serialises writers and at most waits past its busy timeout).
        if (kind == sql::FailureKind::UpdateConflict || kind == sql::FailureKind::Deadlock)
            return net::MakeFailResult(kGone, net::kStatusOutOfDate);
        return net::MakeFailResult(DatabaseFailureText(kind, std::string(method)),
                                   IsDatabaseUnavailable(kind) ? net::kStatusDatabaseUnavailable : 1);
    }
}

// The statement must list P's fields in their order, as column i feeds field i. Rows go straight
// into the writer, so no table of them is held in memory.
template <class P>
rtl::Bytes RenegociacaoModule::StreamPacket(const std::string& sqlText, const std::vector<rtl::Variant>& params) {
    const std::vector<db::FieldDef>& fields = contract::Fields<P>();
    db::PacketWriter w(fields);
    db_.ForEachRow(sqlText, params, [&](const sql::ResultRow& row) { WriteRow(w, fields, row); });
    return w.Finish();
}

// Asks the database at every call, unlike KeptAccess. Deletions use this one, so the answer is
// read inside the transaction that deletes.
bool RenegociacaoModule::HasAccess(const std::string& operatorCode, const std::string& company) {
    return db_.Select(kAccessSql, {Variant(operatorCode), Variant(company)}).RowCount() > 0;
}

// Goes through access_, so it needs the CallAccess that Handler and Call put in place before Run.
bool RenegociacaoModule::KeptAccess(const OperatorIdentity& who, std::string_view company) {
    return access_->Allows(db_, who.code, company);
}

// The statement's first column must be the company. A key that finds nothing gives false, which
// the callers answer with an empty payload; one that finds another company's renegotiation throws.
bool RenegociacaoModule::FindWithAccess(const OperatorIdentity& who, const char* sqlText, const Params& key) {
    const db::RowTable t = db_.Select(sqlText, key);
    if (t.RowCount() == 0) return false;
    if (!KeptAccess(who, t.Text(0, 0))) throw WorkFailure(kNoRenegAccess);
    return true;
}

// For writes: checks the company read from the locked row, and does not rely on an answer kept
// from earlier in the call.
void RenegociacaoModule::RequireEntryAccess(const OperatorIdentity& who, const std::string& company) {
    if (!HasAccess(who.code, company)) throw WorkFailure(kNoRenegAccess);
}

void RenegociacaoModule::RequireCompanyAccess(const OperatorIdentity& who, const std::string& company) {
    if (!KeptAccess(who, company)) throw WorkFailure(kNoCompanyAccess);
}

template <>
rtl::Variant RenegociacaoModule::Serve<contract::GetRenegociacao>(const OperatorIdentity& who,
                                                                  const contract::GetRenegociacao::Args& a) {
    using M = contract::GetRenegociacao;
    // Period and client list are checked before the transaction opens, so bad input costs no
    // database work.
    const Period period = CompanyPeriod(a.company, a.start, a.end);
    const std::vector<std::string> clients = ParseClientList(a.clients, options_.maxClientCodes);

    Transaction tx(db_, Transaction::Mode::Read);
    RequireCompanyAccess(who, a.company);
    // A start after the end is no error but an empty list: start 10 and end 5 give from = 10 and
    // dayAfterTo = 6. The access check comes first, so an operator without the company is refused
    // even then.
    if (period.Empty()) return net::MakeOkResult(contract::EmptyPayload<M>());

    const Params base{Variant(a.company), Variant(period.from), Variant(period.dayAfterTo)};
    if (clients.empty()) {
        // The whole company: rows go into the packet as they are read.
        ListPacketStream packet(db_);
        db_.ForEachRow(CompanyListSql(), base, [&](const sql::ResultRow& row) { packet.Add(row); });
        tx.Commit();
        return net::MakeOkResult(contract::MakePayload<M>(packet.Finish()));
    }
    std::vector<db::RowTable> chunks;
    // With 120 clients this runs three times, at 0, 50 and 100; the last run binds 20 codes and 30
    // nulls. The codes follow the three parameters of `base`, so the statement must keep its
    // placeholders in that order.
    for (std::size_t at = 0; at < clients.size(); at += kClientChunk) {
        Params params = base;
        for (std::size_t i = 0; i < kClientChunk; ++i)
            params.push_back(at + i < clients.size() ? Variant(clients[at + i]) : Variant());
        chunks.push_back(db_.Select(ClientsListSql(), params));
    }
    // One object names the rows of all chunks, before the commit, so what it looks up belongs to
    // the same transaction as the rows.
    OperatorNames operators(db_);
    for (auto& c : chunks) operators.NameRows(c);
    tx.Commit();
    std::vector<const db::RowTable*> tables;
    // Points into `chunks`, which must not grow from here on: a reallocation would leave the
    // pointers dangling.
    for (const auto& c : chunks) tables.push_back(&c);
    // The chunks were selected one by one, so an order over the whole list has to be made here.
    // Its entries name tables by their index, so WritePacket must get the same `tables`.
    const std::vector<RowRef> order = ListOrder(tables);
    return net::MakeOkResult(
        contract::MakePayload<M>(WritePacket(contract::Fields<contract::RenegotiationList>(), tables, &order)));
}

template <>
rtl::Variant RenegociacaoModule::Serve<contract::GetContasRenegociacao>(const OperatorIdentity& who,
                                                                        const contract::GetContasRenegociacao::Args& a) {
    using M = contract::GetContasRenegociacao;
    // No current renegotiation (an empty list): nothing to show.
    if (a.client.empty() && a.seq.empty() && a.branch.empty() && a.entry.empty())
        return net::MakeOkResult(contract::EmptyPayload<M>());

    Transaction tx(db_, Transaction::Mode::Read);
    // Rows go into the packets as they are read: no table of them in between.
    const std::vector<db::FieldDef>& generatedFields = contract::Fields<Generated>();
    db::PacketWriter generatedRows(generatedFields);
    // These positions count the statement's columns, where the company comes first, and not the
    // packet's fields; hence the 1 added in both constants.
    RowsInOrder generatedOrder(kGeneratedDue, {kGeneratedSeq});
    bool found = false;
    db_.ForEachRow(RenegotiationAndGeneratedSql(),
                   {Variant(a.client), Variant(a.seq), Variant(a.branch), Variant(a.entry)},
                   [&](const sql::ResultRow& row) {
                       // Checked on the first row only, before a cell is written: the rows share
                       // the renegotiation's key, and with it the company.
                       if (!found && !KeptAccess(who, row.Text(0))) throw WorkFailure(kNoRenegAccess);
                       found = true;
                       // The LEFT JOIN's row for a renegotiation without accounts: `found` is
                       // already set, so the replaced accounts are still read, but no blank
                       // account enters the packet.
                       if (row.IsNull(kGeneratedSeq)) return;
                       // Starts at column 1, as column 0 is the company and no field of the
                       // packet.
                       WriteRow(generatedRows, generatedFields, row, nullptr, 1);
                       // Called once for each row written and skipped along with it, so the sort
                       // keys stay in step with the packet's rows.
                       generatedOrder.Added(row);
                   });
    if (!found) return net::MakeOkResult(contract::EmptyPayload<M>());
    const std::vector<db::FieldDef>& replacedFields = contract::Fields<Replaced>();
    db::PacketWriter replacedRows(replacedFields);
    RowsInOrder replacedOrder = ReplacedOrder();
    // Client and sequence are enough here: the statement above matched them together with branch
    // and entry, and the access check covered that renegotiation. Without it, this read would be
    // open to other companies' accounts.
    db_.ForEachRow(ReplacedSql(), {Variant(a.client), Variant(a.seq)}, [&](const sql::ResultRow& row) {
        WriteRow(replacedRows, replacedFields, row);
        replacedOrder.Added(row);
    });
    tx.Commit();
    // Ordering needs all rows written but no database, so it comes after the commit and before
    // Finish.
    generatedOrder.Place(generatedRows);
    replacedOrder.Place(replacedRows);
    rtl::Bytes generated = generatedRows.Finish(), replaced = replacedRows.Finish();
    // The payload takes the replaced accounts first, although they were read second.
    return net::MakeOkResult(contract::MakePayload<M>(std::move(replaced), std::move(generated)));
}

template <>
rtl::Variant RenegociacaoModule::Serve<contract::GetOriginadasBaixadas>(const OperatorIdentity& who,
                                                                        const contract::GetOriginadasBaixadas::Args& a) {
    using M = contract::GetOriginadasBaixadas;
    Transaction tx(db_, Transaction::Mode::Read);
    // The caller sends branch and entry only; the company comes from the renegotiation's own row,
    // never from the arguments.
    if (!FindWithAccess(who, kFindByEntrySql, {Variant(a.branch), Variant(a.entry)}))
        return net::MakeOkResult(contract::EmptyPayload<M>());
    rtl::Bytes rows = StreamPacket<contract::SettledAccounts>(SettledSql(), {Variant(a.branch), Variant(a.entry)});
    tx.Commit();
    return net::MakeOkResult(contract::MakePayload<M>(std::move(rows)));
}

template <>
rtl::Variant RenegociacaoModule::Serve<contract::GetVdBolAs>(const OperatorIdentity& who,
                                                             const contract::GetVdBolAs::Args& a) {
    using M = contract::GetVdBolAs;
    Transaction tx(db_, Transaction::Mode::Read);
    if (!FindWithAccess(who, kFindByEntrySql, {Variant(a.branch), Variant(a.entry)}))
        return net::MakeOkResult(contract::EmptyPayload<M>());
    const std::int64_t n = Count(db_, kRealSlipSql, {Variant(a.branch), Variant(a.entry)});
    tx.Commit();
    db::PacketWriter w(contract::Fields<contract::RealSlips>());
    // A count of 0 writes nothing, so the caller gets a packet without rows rather than a row
    // holding 0.
    if (n > 0) w.Float(static_cast<double>(n));
    return net::MakeOkResult(contract::MakePayload<M>(w.Finish()));
}

// The digest is taken over the whole change packet. `record` is null when the call brought no key.
template <>
rtl::Variant RenegociacaoModule::Serve<contract::ExcluiRenegociacao>(const OperatorIdentity& who,
                                                                     const contract::ExcluiRenegociacao::Args& a) {
    // A resend (after a lost answer, perhaps to another server) deletes nothing twice.
    return Once(who, contract::ExcluiRenegociacao::kName, a.idempotencyKey, {Variant(a.changes)},
                [&](IdempotentCall* record) { return ApplyDeletion(who, a.changes, record); });
}

// Runs `work` under the caller's key. A success is recorded by the work itself, inside its own
// transaction; a refusal is recorded here, once the exception has left the work and its
// transaction has ended uncommitted, as a record written inside it would be lost too.
rtl::Variant RenegociacaoModule::Once(const OperatorIdentity& who, std::string_view method,
                                      const std::optional<rtl::Variant>& key, const rtl::VariantArray& request,
                                      const std::function<rtl::Variant(IdempotentCall*)>& work) {
    // Without a key there is nothing to recognise a resend by: the work just runs, and its null
    // record tells it to write none.
    if (!key) return work(nullptr);
    const std::string name(method);
    IdempotentCall call(db_, who.code, name, CheckIdempotencyKey(*key), RequestDigest(name, request));
    // The key has an outcome already: it is the answer again, and the work does not run.
    if (auto first = call.FirstOutcome()) return *first;
    try {
        return work(&call);
    } catch (const OutOfDateFailure& e) {
        // The status is recorded along with the text, so a resend is also told that its list is
        // out of date.
        return call.RecordFailure(e.what(), net::kStatusOutOfDate);
    } catch (const WorkFailure& e) {
        return call.RecordFailure(e.what(), 1);
    } catch (const rtl::EDatabaseError&) {
        // A failure of the database may come from another attempt with the same key, so its
        // outcome is looked for first. When there is none, the error goes on to FailedWork
        // unrecorded, and no outcome of this attempt stands in the way of a resend.
        if (auto first = call.FirstOutcome()) return *first;  // the other attempt won
        throw;
    }
}

// Deletes the packet's renegotiations all together or not at all. With three rows and a refusal on
// the third, the first two stay as well, since the commit comes only after the loop.
rtl::Variant RenegociacaoModule::ApplyDeletion(const OperatorIdentity& who, const rtl::Bytes& packet,
                                               IdempotentCall* record) {
    // The limits bound the size and row count of what the client sent while it is being decoded,
    // not afterwards.
    db::DecodeLimits limits;
    limits.maxBytes = options_.maxPacketBytes;
    limits.maxRows = options_.maxChangeRows;
    db::ChangePacket changes;
    try {
        changes = db::DecodeChangePacket(packet, limits);
    } catch (const rtl::EDecodeError& e) {
        throw WorkFailure(std::string("Pacote de alterações inválido: ") + e.what());
    }
    const db::RowTable& rows = changes.rows;
    // Nothing to delete is a success, without a transaction.
    if (rows.RowCount() == 0) return net::MakeOkResult(contract::MakePayload<contract::ExcluiRenegociacao>());
    // Looks at every row before the first deletion; `kinds` runs parallel to the rows.
    for (std::size_t r = 0; r < rows.RowCount(); ++r)
        if (changes.kinds[r] != db::ChangeKind::Deleted)
            throw WorkFailure("Pacote de alterações com alteração não suportada: só exclusões são aceitas.");
    // The key finds the row and the date and description tell whether it is
    // still as loaded: a row without any of them cannot be checked, so it
    // counts as changed rather than as free to delete.
    const int cClient = InChanges(rows, "CDCLIENTE"), cSeq = InChanges(rows, "NRSEQHISTRENEGO"),
              cBranch = InChanges(rows, "CDFILIALNF"), cEntry = InChanges(rows, "NRLANCTONF"),
              cDate = InChanges(rows, "DTHISTRENEGOFIN"), cDesc = InChanges(rows, "DSHISTRENEGOFIN");
    for (const int c : {cClient, cSeq, cBranch, cEntry, cDate, cDesc}) {
        // Must come before the casts to size_t, which would turn -1 into an enormous column
        // number.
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
        // Three keys for three sets of rows: all four values name the renegotiation, branch and
        // entry name the accounts it generated, and client and sequence name its links to the
        // accounts it replaced. Swapping the last two would touch other accounts.
        const Params key{Variant(k.client), Variant(k.seq), Variant(k.branch), Variant(k.entry)};
        const Params entry{Variant(k.branch), Variant(k.entry)};
        const Params hist{Variant(k.client), Variant(k.seq)};

        // Reads the row under the engine's lock, so the checks below hold until the commit. A
        // renegotiation listed twice in the packet finds no row the second time, which cancels the
        // whole packet.
        db::RowTable current = db_.Select(lockSql, key);
        if (current.RowCount() == 0) throw OutOfDateFailure(kGone);
        const std::string company(current.Text(0, 0));
        // The company is the one stored in the row, not one the packet claims.
        RequireEntryAccess(who, company);
        if (!SameInstant(rows.DateTime(r, static_cast<std::size_t>(cDate)), current.DateTime(0, 1)) ||
            rows.Text(r, static_cast<std::size_t>(cDesc)) != current.Text(0, 2))
            throw OutOfDateFailure(kChanged);
        // These three look at the generated accounts, which are about to be deleted. The first one
        // that finds something decides the message.
        if (Count(db_, kSettledCountSql, entry) > 0) throw WorkFailure(kHasSettled);
        if (Count(db_, kRealSlipSql, entry) > 0) throw WorkFailure(kHasRealSlip);
        if (Count(db_, kRenegotiatedCountSql, entry) > 0) throw WorkFailure(kHasRenegotiated);

        // The accounts as they are before the deletion touches them, under the same instant as the row below.
        const rtl::TDateTime when = rtl::Now();
        const DeletedRenegotiation deleting{k.client, k.seq, k.branch, k.entry, k.Describe()};
        AuditDeletedAccounts(db_, who.code, when, deleting);
        // Kept in memory because the links are the only source here for what to reopen and to
        // which state, and they are deleted below.
        db::RowTable links = db_.Select(kLinksSql, hist);
        // Counted before the deletion, or the audit row would say 0.
        const std::int64_t generated = Count(db_, kGeneratedCountSql, entry);
        // The description comes last, so that when the text is cut to fit, the cut reaches it
        // before the company, date and counts.
        const std::string data = "CDEMPRESA=" + company + ";DTHISTRENEGOFIN=" + current.DateTime(0, 1).ToString() +
                           ";CONTASGERADAS=" + std::to_string(generated) +
                           ";CONTASREABERTAS=" + std::to_string(links.RowCount()) +
                           ";DSHISTRENEGOFIN=" + std::string(current.Text(0, 2));
        db_.Execute(kAuditSql, {Variant(when), Variant(who.code), Variant("HISTRENEGOFIN"), Variant(k.Describe()),
                                Variant(std::string(rtl::CutUtf8(data, 2000)))});
        // The row was inserted just above in this transaction, so there is a number to read.
        const std::int64_t auditRow = db_.Select(kAuditRowSql, {Variant(when), Variant(k.Describe())}).Integer(0, 0);
        // Has to run before the updates and deletes below, while the rows to keep are still there
        // in their old state; it needs the audit row's number, hence its place after the insert.
        KeepDeletedRows(db_, auditRow, deleting);
        for (std::size_t l = 0; l < links.RowCount(); ++l) {
            // Column 3 is the state before the renegotiation and goes first, as SET comes before
            // WHERE in the statement. A link row (1, 200, 3, 'A') is bound as 'A', 1, 200, 3.
            const Params reopen{Variant(std::string(links.Text(l, 3))), Variant(std::string(links.Text(l, 0))),
                                Variant(std::string(links.Text(l, 1))), Variant(std::string(links.Text(l, 2)))};
            // Any count but 1 means the account is no longer as this renegotiation left it. The
            // exception also undoes the accounts reopened so far.
            if (db_.Execute(kReopenSql, reopen) != 1)
                throw WorkFailure("A conta substituída " + std::string(links.Text(l, 0)) + "/" +
                                  std::string(links.Text(l, 1)) + "/" + std::string(links.Text(l, 2)) +
                                  " não está mais como renegociada; exclusão cancelada.");
        }
        // The rows that carry the renegotiation's key go before its own row: first the links, then
        // the generated accounts, then the renegotiation.
        db_.Execute(kDeleteLinksSql, hist);
        db_.Execute(kDeleteGeneratedSql, entry);
        if (db_.Execute(kDeleteHistSql, key) != 1) throw OutOfDateFailure(kGone);
        deleted.push_back(k.Describe());
    }
    // Before the commit, so that the key's outcome and the deletions become permanent together.
    // Recorded afterwards, a crash in between would leave a resend unable to learn that the
    // deletion was done.
    if (record) record->RecordSuccess();
    tx.Commit();
    // Only now are the deletions real; a rollback must leave no such line.
    for (const std::string& key : deleted) LogInfo("renegociação excluída por " + who.code + ": " + key);
    return net::MakeOkResult(contract::MakePayload<contract::ExcluiRenegociacao>());
}

// After every Serve<M>: the table takes each one's definition.
std::span<const RenegociacaoModule::Method> RenegociacaoModule::Methods() {
    // Pairs each name with its Run at compile time, for Call to search. The array is static, so
    // the span returned stays valid.
    static constexpr auto kMethods = []<class... M>(contract::MethodList<M...>*) {
        return std::array<Method, sizeof...(M)>{Method{M::kName, &Run<M>}...};
    }(static_cast<contract::RenegociacaoMethods*>(nullptr));
    return kMethods;
}

}  // namespace srv
