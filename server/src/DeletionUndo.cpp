// DesfazExclusao: a deletion undone from the rows it kept, in one write
// transaction, only while nothing it would write back has changed since.
#include <cstdlib>

#include "DatabaseFailureText.h"
#include "DeletedRows.h"
#include "DeletionUndo.h"
#include "Failures.h"
#include "IdempotencyLog.h"
#include "Log.h"
#include "RenegociacaoModule.h"
#include "Transaction.h"
#include "net/ServerResult.h"
#include "sql/OperatorRight.h"

namespace srv {
namespace {

using rtl::Variant;
using Params = std::vector<Variant>;

// Begins with ";" because it ends sentences that first say what has changed.
const char* const kCannot = "; a exclusão não pode ser desfeita.";
const char* const kNotFound = "Exclusão não encontrada; consulte as exclusões de novo.";

// The deletion, and the renegotiation it kept (nulls for none).
const char* const kDeletionSql =
    "SELECT K.CDCLIENTE, K.NRSEQHISTRENEGO, K.CDEMPRESA, K.CDFILIALNF, K.NRLANCTONF FROM AUDITEXCLUSAO A "
    "LEFT JOIN AUDITEXCRENEGO K ON K.NRSEQAUDITEXC = A.NRSEQAUDITEXC "
    "WHERE A.NRSEQAUDITEXC = ? AND A.NMTABELA = 'HISTRENEGOFIN'";
// Either identity is enough to refuse: the client with its sequence, or the branch with its entry
// number. Values are bound in that order.
const char* const kRenegotiationNowSql =
    "SELECT CDCLIENTE FROM HISTRENEGOFIN WHERE (CDCLIENTE = ? AND NRSEQHISTRENEGO = ?) "
    "OR (CDFILIALNF = ? AND NRLANCTONF = ?)";
// Any account of the renegotiation's entry: a deletion removed them all.
const char* const kEntryNowSql =
    "SELECT CDFILIALNF, NRLANCTONF, NRSEQVENREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? "
    "ORDER BY NRSEQVENREC";
// Accounts kept without a slip have a null CDFILIBOLREC and are left out, so only a slip that was
// there and is now gone blocks the undo.
const char* const kMissingSlipSql =
    "SELECT K.CDFILIALNF, K.NRLANCTONF, K.NRSEQVENREC, K.CDFILIBOLREC, K.NRLANBOLREC FROM AUDITEXCCONTA K "
    "WHERE K.NRSEQAUDITEXC = ? AND K.IDTIPOCONTA = 'G' AND K.CDFILIBOLREC IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM BOLETOREC B WHERE B.CDFILIBOLREC = K.CDFILIBOLREC AND B.NRLANBOLREC = K.NRLANBOLREC) "
    "ORDER BY K.CDFILIALNF, K.NRLANCTONF, K.NRSEQVENREC";
// Each replaced account as the deletion kept it, the status the deletion
// gave it back, and the account now: whether it is there, its status, and
// whether any other column differs from the kept one.
const std::string& ReplacedNowSql() {
    // Read by position: 0 to 2 name the account, 3 is the status before the deletion, 4 the one
    // the deletion gave back, 5 is null when the account is gone, 6 is the status now and 7 is 1
    // for another change. A missing account also shows nulls in 6 and usually 1 in 7, so column 5
    // must be tested first.
    static const std::string text =
        "SELECT K.CDFILIALNF, K.NRLANCTONF, K.NRSEQVENREC, K.IDSTATREC, L.IDSTATANTREC, A.CDFILIALNF, A.IDSTATREC, "
        "CASE WHEN " + AccountChanged("A", "K") + " THEN 1 ELSE 0 END "
        "FROM AUDITEXCCONTA K JOIN AUDITEXCVINCULO L ON L.NRSEQAUDITEXC = K.NRSEQAUDITEXC "
        "AND L.CDFILIALNF = K.CDFILIALNF AND L.NRLANCTONF = K.NRLANCTONF AND L.NRSEQVENREC = K.NRSEQVENREC "
        "LEFT JOIN CONTAREC A ON A.CDFILIALNF = K.CDFILIALNF AND A.NRLANCTONF = K.NRLANCTONF "
        "AND A.NRSEQVENREC = K.NRSEQVENREC "
        "WHERE K.NRSEQAUDITEXC = ? AND K.IDTIPOCONTA = 'S' ORDER BY K.CDFILIALNF, K.NRLANCTONF, K.NRSEQVENREC";
    return text;
}
// Renegotiated again, as it was before the deletion; only from the status
// the deletion left.
const char* const kRenegotiateSql =
    "UPDATE CONTAREC SET IDSTATREC = ? WHERE CDFILIALNF = ? AND NRLANCTONF = ? AND NRSEQVENREC = ? AND IDSTATREC = ?";

std::string Cell(const db::RowTable& t, std::size_t row, std::size_t col) { return std::string(t.Text(row, col)); }

// Works only for selects whose first three columns are branch, entry and sequence, as in the three
// queries that use it here.
std::string Account(const db::RowTable& t, std::size_t row) {
    return Cell(t, row, 0) + "/" + Cell(t, row, 1) + "/" + Cell(t, row, 2);
}

bool Any(sql::Connection& db, const char* sqlText, const Params& params) {
    return db.Select(sqlText, params).RowCount() > 0;
}

// The audit row's number as the list sends it.
std::int64_t DeletionNumber(const std::string& text) {
    // At most 18 digits, so the largest number, 999999999999999999, fits in 64 bits and strtoll
    // cannot overflow. Signs, blanks and an empty text are refused.
    bool digits = !text.empty() && text.size() <= 18;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw WorkFailure("Exclusão inválida: informe o número da exclusão, como a lista de exclusões o mostra.");
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string AlreadyUndone(const Undone& undone) { return "Esta exclusão já foi desfeita " + WhenAndWho(undone) + "."; }

struct KeptRenegotiation {
    std::string client, seq, company, branch, entry;
};

// What the undo would write back is free: the renegotiation's keys and its
// generated accounts' numbers unused, their slips there.
void RequireNothingChanged(sql::Connection& db, std::int64_t id, const KeptRenegotiation& k) {
    // Covers the renegotiation's own row; the next query covers accounts created under the same
    // entry without one.
    if (Any(db, kRenegotiationNowSql, {Variant(k.client), Variant(k.seq), Variant(k.branch), Variant(k.entry)}))
        throw WorkFailure("A renegociação " + k.client + "/" + k.seq + " ou o seu lançamento " + k.branch + "/" + k.entry +
                          " já existe de novo" + kCannot);
    // Any account under the entry refuses the undo, even with a sequence number that was not among
    // those kept.
    const db::RowTable reused = db.Select(kEntryNowSql, {Variant(k.branch), Variant(k.entry)});
    if (reused.RowCount() > 0)
        throw WorkFailure("O número da conta gerada " + Account(reused, 0) + " já foi usado de novo" + kCannot);
    const db::RowTable slips = db.Select(kMissingSlipSql, {Variant(id)});
    if (slips.RowCount() > 0)
        throw WorkFailure("O boleto " + Cell(slips, 0, 3) + "/" + Cell(slips, 0, 4) + " da conta gerada " +
                          Account(slips, 0) + " não existe mais" + kCannot);
}

// The replaced accounts renegotiated again, each only if it is still as
// the deletion left it.
void RenegotiateReplacedAgain(sql::Connection& db, std::int64_t id) {
    // All accounts are checked before the first is updated, so a refusal names the actual reason.
    const db::RowTable replaced = db.Select(ReplacedNowSql(), {Variant(id)});
    for (std::size_t r = 0; r < replaced.RowCount(); ++r) {
        const std::string account = Account(replaced, r), left = Cell(replaced, r, 4);
        if (replaced.IsNull(r, 5)) throw WorkFailure("A conta substituída " + account + " não existe mais" + kCannot);
        // An account left as "A" must still be "A"; if it was paid or cancelled since, making it
        // renegotiated again would overwrite that.
        if (Cell(replaced, r, 6) != left)
            throw WorkFailure("A conta substituída " + account +
                              (left == "A" ? " não está mais em aberto" : " mudou de situação depois da exclusão") +
                              kCannot);
        if (replaced.Integer(r, 7) != 0)
            throw WorkFailure("A conta substituída " + account + " foi alterada depois da exclusão" + kCannot);
    }
    // The update repeats the expected status in its WHERE, so an account whose status moved after
    // the check matches no row. The count is then 0 and the exception leaves ApplyUndo before its
    // commit.
    for (std::size_t r = 0; r < replaced.RowCount(); ++r)
        if (db.Execute(kRenegotiateSql, {Variant(Cell(replaced, r, 3)), Variant(Cell(replaced, r, 0)),
                                         Variant(Cell(replaced, r, 1)), Variant(Cell(replaced, r, 2)),
                                         Variant(Cell(replaced, r, 4))}) != 1)
            throw WorkFailure("A conta substituída " + Account(replaced, r) + " foi alterada depois da exclusão" + kCannot);
}

}  // namespace

// Opens no transaction of its own: ApplyUndo calls it inside the write and again in a fresh read
// after a failure. No row means the deletion was not undone.
std::optional<Undone> UndoneOf(sql::Connection& db, std::int64_t auditRow) {
    const db::RowTable undone = db.Select(
        "SELECT D.DTDESFAZ, D.CDOPERADOR, O.NMOPERADOR FROM AUDITDESFAZEXC D "
        "LEFT JOIN OPERADOR O ON O.CDOPERADOR = D.CDOPERADOR WHERE D.NRSEQAUDITEXC = ?",
        {Variant(auditRow)});
    if (undone.RowCount() == 0) return std::nullopt;
    return Undone{undone.DateTime(0, 0), undone.IsNull(0, 2) ? Cell(undone, 0, 1) : Cell(undone, 0, 2)};
}

// Has no full stop, since the callers here and in the deletion list put the words inside a longer
// sentence.
std::string WhenAndWho(const Undone& undone) { return "em " + undone.when.ToString() + " por " + undone.by; }

// Checks the request, claims the deletion, then writes its rows back, all in one write
// transaction. Each refusal is thrown before tx.Commit, so no step stands without the others. The
// order matters: rights come before any detail of the deletion, the claim before the checks for
// changes, and those checks before the first row restored.
rtl::Variant RenegociacaoModule::ApplyUndo(const OperatorIdentity& who, const contract::DesfazExclusao::Args& a,
                                           IdempotentCall* record) {
    // A malformed number or an absent company is refused before a transaction is opened.
    const std::int64_t id = DeletionNumber(a.deletion);
    if (a.company.empty()) throw WorkFailure("Empresa deve ser informada.");
    KeptRenegotiation k;
    try {
        Transaction tx(db_, Transaction::Mode::Write);
        RequireCompanyAccess(who, a.company);
        if (db_.Select(sql::kOperatorRightSql, {Variant(who.code), Variant(contract::DesfazExclusao::kRight)}).RowCount() == 0)
            throw WorkFailure("O operador " + who.code + " não tem o direito de desfazer exclusões.");
        // The LEFT JOIN tells two cases apart: no row means no such deletion, while a row with a
        // null client means the deletion exists but its rows were not kept.
        const db::RowTable kept = db_.Select(kDeletionSql, {Variant(id)});
        if (kept.RowCount() == 0) throw WorkFailure(kNotFound);
        if (const auto undone = UndoneOf(db_, id)) throw WorkFailure(AlreadyUndone(*undone));
        if (kept.IsNull(0, 0)) throw WorkFailure(kNotKeptWhole);
        k = {Cell(kept, 0, 0), Cell(kept, 0, 1), Cell(kept, 0, 2), Cell(kept, 0, 3), Cell(kept, 0, 4)};
        // A deletion of another company gets the same answer as one that does not exist, so the
        // reply does not reveal it.
        if (k.company != a.company) throw WorkFailure(kNotFound);
        // Claimed first: a second undo of it waits here, and fails, while this one runs.
        db_.Execute("INSERT INTO AUDITDESFAZEXC (NRSEQAUDITEXC, DTDESFAZ, CDOPERADOR) VALUES (?, ?, ?)",
                    {Variant(id), Variant(rtl::Now()), Variant(who.code)});
        // Must run before the restores: afterwards its queries would find the rows just written
        // back and refuse every undo.
        RequireNothingChanged(db_, id, k);
        if (RestoreRenegotiation(db_, id) != 1) throw WorkFailure(kNotFound);
        // The generated accounts return under their old numbers, which the check above found
        // unused.
        RestoreGeneratedAccounts(db_, id);
        RenegotiateReplacedAgain(db_, id);
        RestoreLinks(db_, id);
        // Comes before the commit and only after every step has succeeded; `record` may be null,
        // and then nothing is recorded.
        if (record) record->RecordSuccess();
        tx.Commit();
    } catch (const rtl::EDatabaseError& e) {
        // Another undo of it committed while this one waited.
        {
            // By now unwinding has destroyed tx, so this read runs in a transaction of its own and
            // can see what another undo has committed. If there was one, the operator is told when
            // and by whom instead of getting a database error.
            Transaction read(db_, Transaction::Mode::Read);
            if (const auto undone = UndoneOf(db_, id)) throw WorkFailure(AlreadyUndone(*undone));
        }
        const sql::FailureKind kind = FailureKindOf(e);
        // Both kinds mean that another transaction got in the way. The engine's text goes to the
        // log, and the caller gets an OutOfDateFailure with the sentence for that kind.
        if (kind == sql::FailureKind::UpdateConflict || kind == sql::FailureKind::Deadlock) {
            LogError(std::string(contract::DesfazExclusao::kName) + " (" + sql::FailureKindName(kind) + "): " + e.what());
            throw OutOfDateFailure(DatabaseFailureText(kind, std::string(contract::DesfazExclusao::kName)));
        }
        // Rethrows the same object, so its engine class survives and FailureKindOf can still
        // classify it further up.
        throw;
    }
    // Reached only after the commit, so the log does not report an undo that failed; `k` is
    // declared outside the try block for this use.
    LogInfo("exclusão desfeita por " + who.code + ": NRSEQAUDITEXC=" + std::to_string(id) + ";CDCLIENTE=" + k.client +
            ";NRSEQHISTRENEGO=" + k.seq);
    return net::MakeOkResult(contract::MakePayload<contract::DesfazExclusao>());
}

template <>
rtl::Variant RenegociacaoModule::Serve<contract::DesfazExclusao>(const OperatorIdentity& who,
                                                                 const contract::DesfazExclusao::Args& a) {
    // The lambda holds references to this call's arguments, so it must run before Serve returns.
    return Once(who, contract::DesfazExclusao::kName, a.idempotencyKey, {Variant(a.deletion), Variant(a.company)},
                [&](IdempotentCall* record) { return ApplyUndo(who, a, record); });
}

}  // namespace srv
