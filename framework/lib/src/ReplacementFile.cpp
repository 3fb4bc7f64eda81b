/*
 * Replaces a file in one step through a temporary neighbour. Create must succeed first, then the
 * content is written, and Commit syncs and renames. Until the rename the target is untouched, and
 * the destructor removes whatever was not committed.
 */
#include "lib/ReplacementFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lib {
namespace {
QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Flushes the file's content and the folder entry that names it.
bool SyncToDisk(const QString& path) {
    // A read-only descriptor is enough for fsync, and it also lets the same routine open a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

TReplacementFile::TReplacementFile(QString target) : target_(std::move(target)) {}

TReplacementFile::~TReplacementFile() {
    if (!committed_ && !temporary_.isEmpty()) QFile::remove(temporary_);
}

bool TReplacementFile::Create() {
    const QFileInfo info(target_);
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    file.setAutoRemove(false);
    if (!file.open()) {
        error_ = file.errorString();
        return false;
    }
    temporary_ = file.fileName();
    // Readable like any file the person saves; QTemporaryFile makes it private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(temporary_).constData(), 0666 & ~mask);
    return true;
}

bool TReplacementFile::Write(const QByteArray& bytes) {
    QFile out(temporary_);
    // Truncating makes a second call replace the earlier content instead of adding to it.
    if (temporary_.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes) != bytes.size() || !out.flush()) {
        error_ = out.errorString();
        return false;
    }
    return true;
}

bool TReplacementFile::Commit() {
    if (temporary_.isEmpty()) return false;
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (!SyncToDisk(temporary_)) {
        error_ = SystemError();
        return false;
    }
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = SystemError();
        return false;
    }
    committed_ = true;
    // The target is already replaced at this point, so a failed folder sync does not turn the
    // commit into a failure.
    SyncToDisk(QFileInfo(target_).absolutePath());
    return true;
}

QString WriteFailureMessage(const QString& path, const QString& detail) {
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. Nenhum arquivo foi gravado; "
                          "escolha uma pasta com permissão de escrita e espaço livre.")
        .arg(QDir::toNativeSeparators(path), detail);
}

}  // namespace lib
