#include "host/HostStartup.h"

#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace host {

ModuleCatalog LoadCatalog(const HostOptions& options, const QString& binaryDir) {
    const QString file = options.modulesFile.isEmpty()
                             ? QDir(binaryDir).filePath(QStringLiteral("modules.ini"))
                             : options.modulesFile;
    ModuleCatalog catalog;
    if (options.modulesFile.isEmpty() && !QFileInfo::exists(file))
        catalog = ModuleCatalog::FromText("", QDir(binaryDir).filePath(QStringLiteral("../lib")).toStdString());
    else
        catalog = ModuleCatalog::FromFile(file.toStdString());
    if (!options.modulesDir.isEmpty())
        catalog.SetModulesDir(QFileInfo(options.modulesDir).absoluteFilePath().toStdString());
    return catalog;
}

bool InstallToolkitTranslation() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    auto* translator = new QTranslator(app);
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace host
