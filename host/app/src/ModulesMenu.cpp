#include "host/ModulesMenu.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Handler.h"
#include "vcl/Interaction.h"

namespace host {

QString ModuleStatusText(const ModuleLoader& loader) {
    if (loader.Modules().empty()) return QStringLiteral("Nenhum módulo carregado.");
    QStringList lines;
    for (const auto& m : loader.Modules()) {
        const QString file = QString::fromStdString(m->FileName());
        const QString state = QString::fromUtf8(ModuleStateName(m->State()));
        lines << (m->HasError() ? QStringLiteral("%1: falhou depois de %2 - %3")
                                      .arg(file, state, QString::fromStdString(m->Error()))
                                : QStringLiteral("%1: %2").arg(file, state));
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<std::string> ReleaseModuleWindows(const LoadedModule& module) {
    std::vector<QPointer<vcl::TForm>> ours;
    for (auto* form : vcl::Screen().Forms())
        if (module.HoldsAddress(form->metaObject())) ours.emplace_back(form);
    for (auto& form : ours) {
        if (!form) continue;
        if (form->isVisible()) form->close();
        if (form && form->isVisible())
            return "Feche a janela \"" + form->windowTitle().toStdString() + "\" antes de descarregar o módulo \"" +
                   module.FileName() + "\".";
        // A window inside the main window goes with its frame.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) delete frame;
        else delete form.data();
    }
    return std::nullopt;
}

void AddModuleItems(QMenu& menu, ModuleLoader& loader) {
    auto* status = menu.addAction(QStringLiteral("&Situação dos módulos"));
    status->setObjectName(QStringLiteral("mnuSituacaoModulos"));
    QObject::connect(status, &QAction::triggered, &menu, [&loader] {
        vcl::CurrentInteraction().ShowMessage(vcl::MessageKind::Information, ModuleStatusText(loader));
    });
    auto* unload = menu.addMenu(QStringLiteral("&Descarregar módulo"));
    unload->setObjectName(QStringLiteral("mnuDescarregarModulo"));
    // Listed afresh each time: modules come and go.
    QObject::connect(unload, &QMenu::aboutToShow, unload, [unload, &loader] {
        unload->clear();
        for (const auto& m : loader.Modules()) {
            if (!m->Usable()) continue;
            const std::string file = m->FileName();
            auto* item = unload->addAction(QString::fromStdString(file));
            QObject::connect(item, &QAction::triggered, unload,
                             [file, &loader] { vcl::RunGuarded([&] { loader.Unload(file); }); });
        }
        if (unload->isEmpty()) unload->addAction(QStringLiteral("(nenhum)"))->setEnabled(false);
    });
}

}  // namespace host
