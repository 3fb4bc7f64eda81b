/*
 * Builds dated file names and the path a save dialog opens on. SuggestedPath reads back the folder
 * that RememberFolder stored, both using the same screen key and option name for the current
 * operator.
 */
#include "SaveLocation.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "frm/OptionStore.h"
#include "rtl/Exceptions.h"

namespace {
const QString kScreen = QStringLiteral("REC22000");
const QString kFolderOption = QStringLiteral("pastaArquivos");
}  // namespace

QString DatedFileName(const QString& kind, const QString& company, const QString& suffix) {
    return QStringLiteral("%1-empresa-%2-%3%4").arg(kind, company, QDate::currentDate().toString(Qt::ISODate), suffix);
}

QString SuggestedPath(const QString& fileName) {
    const std::optional<QString> folder = frm::OptionStore(kScreen, frm::CurrentOperator()).Load(kFolderOption);
    // A stored folder that has since been deleted or renamed fails isDir, so the path falls back
    // to home.
    const QDir start = folder && QFileInfo(*folder).isDir() ? QDir(*folder) : QDir::home();
    return start.filePath(fileName);
}

void RememberFolder(const QString& path) {
    try {
        frm::OptionStore(kScreen, frm::CurrentOperator()).Save(kFolderOption, QFileInfo(path).absolutePath());
    } catch (const rtl::Exception&) {
        // The file is saved; a folder that is not remembered only means the
        // next dialog starts at home.
    }
}
