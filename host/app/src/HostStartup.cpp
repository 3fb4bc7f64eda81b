/*
 * Prepares two things at startup: the module catalog, taken from the options or from files near
 * the binary, and the translation of Qt's own texts.
 */
#include "host/HostStartup.h"

#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace host {

namespace {

// Built, the registry sits next to the binary; installed, with the modules in
// the private library folder (see cmake/Install.cmake).
QString DefaultCatalogFile(const QString& binaryDir) {
    const QDir dir(binaryDir);
    // The first file found wins. From /opt/x/bin the second candidate is cleaned to
    // /opt/x/lib/rec22000/modules.ini.
    for (const QString& candidate : {QStringLiteral("modules.ini"), QStringLiteral("../lib/rec22000/modules.ini")})
        if (QFileInfo::exists(dir.filePath(candidate))) return QDir::cleanPath(dir.filePath(candidate));
    return {};
}

}  // namespace

ModuleCatalog LoadCatalog(const HostOptions& options, const QString& binaryDir) {
    const QString file = options.modulesFile.isEmpty() ? DefaultCatalogFile(binaryDir) : options.modulesFile;
    ModuleCatalog catalog;
    if (file.isEmpty())
        catalog = ModuleCatalog::FromText("", QDir(binaryDir).filePath(QStringLiteral("../lib")).toStdString());
    else
        catalog = ModuleCatalog::FromFile(file.toStdString());
    // Runs last so that the option overrides the folder set by either source. A relative option is
    // resolved against the current directory, not against binaryDir.
    if (!options.modulesDir.isEmpty())
        catalog.SetModulesDir(QFileInfo(options.modulesDir).absoluteFilePath().toStdString());
    return catalog;
}

bool InstallToolkitTranslation() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // installTranslator takes no ownership, so the application as parent keeps the translator
    // alive.
    auto* translator = new QTranslator(app);
    // For the locale pt_BR this tries qtbase_pt_BR and then shorter names such as qtbase_pt.
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace host
