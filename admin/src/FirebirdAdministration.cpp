/*
 * Backs up, restores and checks a database through the Firebird server's services, with the copy
 * streamed to or from a file on this side. Restore goes through RestoreInto, which loads the copy
 * into a named database and hands it to CheckDatabase, the same validation and schema test that
 * Check uses. For a database given by path this happens twice, first in a trial database and then
 * in the real one. Service errors meet in FailOnService, which picks the sentence for the user.
 */
#include "FirebirdAdministration.h"

#include <ibase.h>

#include "BackupReader.h"
#include "FirebirdServices.h"
#include "FirebirdSink.h"
#include "SchemaCheck.h"
#include "StagedFile.h"
#include "sql/Connection.h"
#include "sql/EngineFailure.h"

namespace admin {
namespace {

std::string Server(const sql::ConnectionSettings& s) {
    return (s.host.isEmpty() ? std::string("localhost") : s.host.toStdString()) + ":" + std::to_string(s.port);
}

}  // namespace

FirebirdAdministration::FirebirdAdministration(sql::ConnectionSettings settings)
    : settings_(std::move(settings)), path_(settings_.path.toStdString()) {}

// Tests go from the particular to the general: gbak's own codes first, then the classified kinds
// of failure, and last the engine's own text. As this never returns, code after a catch block that
// calls it runs only when the service succeeded.
void FirebirdAdministration::FailOnService(const EServiceError& e, const std::string& file,
                                           const std::string& doing) const {
    if (e.Has(isc_gbak_db_in_use))
        throw rtl::Exception("O banco " + path_ + " está em uso no servidor Firebird " + Server(settings_) +
                             ": pare os servidores de aplicação e feche os desktops, e restaure de novo.");
    if (e.Has(isc_gbak_missing_bkup_desc) || e.Has(isc_gbak_read_error) || e.Has(isc_gbak_inv_bkup_ver))
        throw rtl::Exception("O arquivo " + file +
                             " não é uma cópia de segurança do Firebird ou está incompleto: restaure outra cópia.");
    const sql::FailureKind kind = sql::ClassifyFirebirdStatus(e.Status());
    if (kind == sql::FailureKind::DiskFull)
        throw rtl::Exception("Não há espaço em disco no servidor Firebird " + Server(settings_) + " para o banco " +
                             path_ + ".");
    // Only the database's owner or the administrator may run gbak on it.
    if (kind == sql::FailureKind::Permission || e.Has(isc_adm_task_denied) || e.Has(isc_insufficient_svc_privileges))
        throw rtl::Exception("O usuário " + settings_.user.toStdString() + " não pode copiar nem restaurar o banco " +
                             path_ + ": use o dono do banco ou o administrador do Firebird (--db-user).");
    throw rtl::Exception(sql::EngineFailureMessage(QString::fromStdString("Não foi possível " + doing),
                                                   QString::fromStdString(e.what()), &settings_));
}

void FirebirdAdministration::Backup(const std::string& file) {
    StagedFile out(file, FileUse::WriteBackup);
    try {
        FirebirdServices services(settings_);
        services.Backup(path_, [&out](const char* data, std::size_t size) { out.Append(data, size); });
    } catch (const EServiceError& e) {
        FailOnService(e, file, "copiar o banco " + path_ + " para " + file);
    }
    // Reached only after the service has delivered the whole backup; any failure above leaves by
    // exception and the staged file is not committed.
    out.Commit(false);
}

// Counts the other user connections before a restore begins; this tool's own and the engine's
// internal ones are left out. The connection lives inside the try block, so it is closed before
// the restore and does not itself keep the database in use. A program that connects after the
// count is caught by gbak's in-use error, which FailOnService words much the same way.
void FirebirdAdministration::RequireNoOtherAttachment() {
    long long others = 0;
    try {
        sql::Connection db(settings_, QStringLiteral("rec-admin-attachments"));
        const db::RowTable rows = db.Select(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
            "AND MON$SYSTEM_FLAG = 0",
            {});
        others = rows.RowCount() ? rows.Integer(0, 0) : 0;
    } catch (const rtl::EDatabaseError&) {
        return;  // not there or not reachable: the restore itself says which
    }
    if (others > 0)
        throw rtl::Exception("O banco " + path_ + " tem " + std::to_string(others) +
                             " conexões abertas no servidor Firebird " + Server(settings_) +
                             ": pare os servidores de aplicação e feche os desktops, e restaure de novo.");
}

int FirebirdAdministration::CheckDatabase(const std::string& database, const std::string& subject,
                                          const std::string& advice) {
    FirebirdServices::Validation validation;
    try {
        FirebirdServices services(settings_);
        validation = services.Validate(database);
    } catch (const EServiceError& e) {
        // The file name is empty because no copy is involved in a validation; FailOnService uses
        // it only when gbak cannot read a backup.
        FailOnService(e, {}, "validar o banco " + database);
    }
    if (!validation.errors.empty())
        throw rtl::Exception(subject + " está danificado segundo a validação do Firebird (" +
                             validation.errors.front() + ").");
    // A skipped table was not examined, so the result is unknown and the check fails rather than
    // vouch for it. Real errors are reported first, as trying again would not help with those.
    if (!validation.skipped.empty())
        throw rtl::Exception("A validação do Firebird não conseguiu conferir uma tabela de " + database +
                             ", presa por uma transação que a altera (" + validation.skipped.front() +
                             "): tente de novo num momento de menos uso.");
    // The database checked may be the trial one, so the schema test gets a copy of the settings
    // with the path replaced and settings_ keeps the real path.
    sql::ConnectionSettings checked = settings_;
    checked.path = QString::fromStdString(database);
    return RequireUsableSchema(checked, subject, advice);
}

int FirebirdAdministration::RestoreInto(const std::string& database, BackupReader& in, const std::string& subject) {
    // The trial restore leaves the reader at the end of the copy; without this the second restore
    // would be fed nothing.
    in.Rewind();
    try {
        FirebirdServices services(settings_);
        services.Restore(database, [&in](char* into, std::size_t room) { return in.Read(into, room); });
    } catch (const EServiceError& e) {
        FailOnService(e, in.File(), "restaurar a cópia " + in.File() + " em " + database);
    }
    return CheckDatabase(database, subject,
                         "restaure-a com a versão do programa que a gravou e atualize o banco com rec-seed --upgrade.");
}

int FirebirdAdministration::Restore(const std::string& file) {
    // Opened before anything is asked of the server, so a missing or unreadable copy fails with
    // nothing touched.
    BackupReader in(file);
    RequireNoOtherAttachment();
    // A path on the server can have a trial database beside it; an alias
    // cannot be told where its file is.
    if (path_.find('/') != std::string::npos) {
        sql::ConnectionSettings trial = settings_;
        trial.path = QString::fromStdString(path_ + ".restauracao");
        // Drops the trial database when the block ends, whether the trial passed or threw. It
        // refers to trial, which is declared earlier and so outlives it. The failure to drop is
        // swallowed because an exception leaving a destructor would end the program, and there may
        // be no trial database to drop if the restore failed early.
        struct Dropper {
            const sql::ConnectionSettings& s;
            ~Dropper() {
                try {
                    seed::DropFirebirdDatabase(s);
                } catch (const rtl::Exception&) {
                }
            }
        } dropTrial{trial};
        // For /data/rec.fdb the trial is /data/rec.fdb.restauracao. Its version is not needed:
        // what counts is that a damaged copy or an unusable schema throws here, before the real
        // database is replaced.
        RestoreInto(trial.path.toStdString(), in, "A cópia " + file);
    }
    // The restored database is validated again in its own place, and the version returned is the
    // one read there.
    return RestoreInto(path_, in, "O banco restaurado da cópia " + file);
}

int FirebirdAdministration::Check() {
    return CheckDatabase(path_, "O banco " + path_,
                         "atualize-o com rec-seed --upgrade (antes, faça uma cópia com rec-admin backup).");
}

}  // namespace admin
