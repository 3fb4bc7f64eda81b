/*
 * Builds the menu entries that report on the loaded modules and unload one of them, and closes a
 * module's windows before its code goes. A window belongs to a module when its meta-object lies
 * inside that module's library, so no list of windows is kept. The status item shows a short text
 * by screen, with the full per-file text as details. The unload submenu is filled each time it
 * opens; a click asks about open windows and then hands over to the loader. The menu's lambdas
 * hold the loader and the catalogue by reference, so both must outlive the menu.
 */
#include "host/ModulesMenu.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Handler.h"
#include "vcl/Interaction.h"

namespace host {

// Covers every module tried, failed and unloaded ones included, because the loader keeps their
// entries.
QString ModuleStatusText(const ModuleLoader& loader) {
    if (loader.Modules().empty()) return QStringLiteral("Nenhum módulo carregado.");
    QStringList lines;
    for (const auto& m : loader.Modules()) {
        const QString file = QString::fromStdString(m->FileName());
        const QString state = QString::fromUtf8(ModuleStateName(m->State()));
        // A failed module keeps the state it reached, so a file refused after its description was
        // read gives "X.so: falhou depois de lido - " and the error.
        lines << (m->HasError() ? QStringLiteral("%1: falhou depois de %2 - %3")
                                      .arg(file, state, QString::fromStdString(m->Error()))
                                : QStringLiteral("%1: %2").arg(file, state));
    }
    return lines.join(QLatin1Char('\n'));
}

// A result equal to the file name means that no screen uses the module; the menu code below relies
// on this to tell support libraries from screen modules. Folders in the catalogue's file are
// ignored, and a file with two screens gives both, joined by a comma.
QString ModuleDisplayName(const LoadedModule& module, const ModuleCatalog& catalog) {
    QStringList screens;
    for (const auto& screen : catalog.Screens())
        if (std::filesystem::path(screen.file).filename().string() == module.FileName())
            screens << QStringLiteral("%1 - %2").arg(QString::fromStdString(screen.code),
                                                     QString::fromStdString(screen.caption));
    return screens.isEmpty() ? QString::fromStdString(module.FileName()) : screens.join(QStringLiteral(", "));
}

namespace {

// The windows of `module` the person has open.
QStringList OpenWindowsOf(const LoadedModule& module) {
    QStringList titles;
    for (auto* form : vcl::Screen().Forms())
        if (form->isVisible() && module.HoldsAddress(form->metaObject())) titles << form->windowTitle();
    return titles;
}

}  // namespace

std::optional<std::string> ReleaseModuleWindows(const LoadedModule& module) {
    // Collected before anything closes, since closing or deleting one form may destroy another;
    // its QPointer then reads null and the loop skips it. Hidden forms count too, as their code
    // also lives in the library.
    std::vector<QPointer<vcl::TForm>> ours;
    for (auto* form : vcl::Screen().Forms())
        if (module.HoldsAddress(form->metaObject())) ours.emplace_back(form);
    for (auto& form : ours) {
        if (!form) continue;
        if (form->isVisible()) form->close();
        // The form may be gone after close(), hence the second null test. One still visible
        // refused to close, and the returned text makes the loader refuse the unload.
        if (form && form->isVisible())
            return "Feche a janela \"" + form->windowTitle().toStdString() + "\" antes de descarregar o módulo dela.";
        // A window inside the main window goes with its frame.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) delete frame;
        else delete form.data();
    }
    return std::nullopt;
}

void AddModuleItems(QMenu& menu, ModuleLoader& loader, const ModuleCatalog& catalog) {
    auto* status = menu.addAction(QStringLiteral("&Situação dos módulos"));
    status->setObjectName(QStringLiteral("mnuSituacaoModulos"));
    QObject::connect(status, &QAction::triggered, &menu, [&loader, &catalog] {
        // The screens' modules by their screens; the libraries they need are
        // counted here and named in the details.
        QStringList lines;
        int libraries = 0;
        for (const auto& m : loader.Modules()) {
            const QString name = ModuleDisplayName(*m, catalog);
            // A library that failed is not counted here: it gets its own line, under its file
            // name.
            if (name == QString::fromStdString(m->FileName()) && !m->HasError()) {
                ++libraries;
                continue;
            }
            lines << QStringLiteral("%1: %2").arg(name, m->HasError() ? QStringLiteral("falhou (veja os detalhes)")
                                                                      : QString::fromUtf8(ModuleStateName(m->State())));
        }
        if (libraries > 0)
            lines << (libraries == 1 ? QStringLiteral("Mais 1 módulo de apoio (veja os detalhes).")
                                     : QStringLiteral("Mais %1 módulos de apoio (veja os detalhes).").arg(libraries));
        vcl::CurrentInteraction().ShowDetailedMessage(
            vcl::MessageKind::Information,
            lines.isEmpty() ? QStringLiteral("Nenhum módulo carregado.") : lines.join(QLatin1Char('\n')),
            lines.isEmpty() ? QString() : ModuleStatusText(loader));
    });
    auto* unload = menu.addMenu(QStringLiteral("&Descarregar módulo"));
    unload->setObjectName(QStringLiteral("mnuDescarregarModulo"));
    // Listed afresh each time: modules come and go.
    QObject::connect(unload, &QMenu::aboutToShow, unload, [unload, &loader, &catalog] {
        unload->clear();
        for (const auto& m : loader.Modules()) {
            // Failed, stopped and unloaded modules stay in the loader's list but have nothing to
            // unload.
            if (!m->Usable()) continue;
            const std::string file = m->FileName();
            // What the person unloads is a screen's module; the libraries
            // it needs go with the host.
            const QString name = ModuleDisplayName(*m, catalog);
            if (name == QString::fromStdString(file)) continue;
            auto* item = unload->addAction(name);
            item->setObjectName(QString::fromStdString(file));
            // The file name is copied and looked up again on the click, so no pointer to a module
            // is kept between showing the menu and using it.
            QObject::connect(item, &QAction::triggered, unload, [file, &loader] {
                vcl::RunGuarded([&] {
                    // Its windows close with it: work in them is lost unless the person agrees.
                    const LoadedModule* module = loader.Find(file);
                    // A module no longer started gives null here; no question is asked then, and
                    // Unload returns without doing anything.
                    const QStringList open = module ? OpenWindowsOf(*module) : QStringList();
                    if (!open.isEmpty() &&
                        !vcl::CurrentInteraction().Confirm(
                            QStringLiteral("Descarregar o módulo fecha as telas abertas dele (%1). Deseja continuar?")
                                .arg(open.join(QStringLiteral(", ")))))
                        return;
                    loader.Unload(file);
                });
            });
        }
        if (unload->isEmpty()) unload->addAction(QStringLiteral("(nenhum)"))->setEnabled(false);
    });
}

}  // namespace host
