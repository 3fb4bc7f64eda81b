#include "host/HostShell.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <iostream>

#include "host/HelpWindow.h"
#include "host/ModulesMenu.h"
#include "host/SystemName.h"
#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Handler.h"
#include "vcl/HelpKey.h"
#include "vcl/Interaction.h"

namespace host {

HostShell::HostShell(ModuleCatalog catalog, const net::Session& session, const QString& serverText)
    : catalog_(std::move(catalog)), loader_(catalog_), opener_(catalog_, loader_) {
    loader_.SetReleaser(ReleaseModuleWindows);
    mainWindow_ = new vcl::TMdiMainForm;
    mainWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    vcl::Application().SetMainForm(mainWindow_);

    const QString code = QString::fromStdString(session.operatorCode);
    const QString name = QString::fromStdString(session.operatorName);
    const QString operatorText = name.isEmpty() || name == code ? code : QStringLiteral("%1 (%2)").arg(name, code);
    mainWindow_->setWindowTitle(QStringLiteral("%1 - Operador: %2").arg(SystemName(), operatorText));
    vcl::Application().SetTitle(SystemName());

    BuildMenus();
    InstallHelpWindow();
    vcl::SetHelpTopic(mainWindow_, [] { return QStringLiteral("principal"); });
    mainWindow_->OnCloseQuery = [this] { return ConfirmQuit(); };
    auto* status = mainWindow_->statusBar();
    status->addWidget(new QLabel(QStringLiteral("Servidor: %1").arg(serverText), status));
    status->addWidget(new QLabel(QStringLiteral("Operador: %1").arg(operatorText), status));
    QSize size(1200, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    mainWindow_->resize(size);
}

HostShell::~HostShell() {
    Shutdown();
}

void HostShell::BuildMenus() {
    auto* bar = mainWindow_->menuBar();

    auto* modules = bar->addMenu(QStringLiteral("Mó&dulos"));
    modules->setObjectName(QStringLiteral("mnuModulos"));
    for (const auto& screen : catalog_.Screens()) {
        const QString code = QString::fromStdString(screen.code);
        auto* action = modules->addAction(
            QStringLiteral("%1 - %2").arg(code, QString::fromStdString(screen.caption)));
        action->setObjectName(QStringLiteral("mnuTela") + code);
        connect(action, &QAction::triggered, this, [this, code] { OpenScreen(code); });
    }
    if (!catalog_.Screens().empty()) modules->addSeparator();
    auto* ask = modules->addAction(QStringLiteral("&Abrir tela..."));
    ask->setObjectName(QStringLiteral("mnuAbrirTela"));
    ask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(ask, &QAction::triggered, this, [this] { AskAndOpenScreen(); });
    modules->addSeparator();
    AddModuleItems(*modules, loader_, catalog_);

    auto* windows = bar->addMenu(QStringLiteral("&Janela"));
    windows->setObjectName(QStringLiteral("mnuJanela"));
    auto* area = mainWindow_->MdiArea();
    auto* cascade = windows->addAction(QStringLiteral("Em &cascata"));
    cascade->setObjectName(QStringLiteral("mnuCascata"));
    connect(cascade, &QAction::triggered, area, &QMdiArea::cascadeSubWindows);
    auto* tile = windows->addAction(QStringLiteral("&Lado a lado"));
    tile->setObjectName(QStringLiteral("mnuLadoALado"));
    connect(tile, &QAction::triggered, area, &QMdiArea::tileSubWindows);
    windows->addSeparator();
    auto* closeAll = windows->addAction(QStringLiteral("&Fechar todas"));
    closeAll->setObjectName(QStringLiteral("mnuFecharTodas"));
    connect(closeAll, &QAction::triggered, area, &QMdiArea::closeAllSubWindows);

    // A screen's own menus ("Manutenção") come after "Módulos".
    mainWindow_->SetChildMenusBefore(windows->menuAction());

    auto* quit = bar->addAction(QStringLiteral("&Sair"));
    quit->setObjectName(QStringLiteral("mnuSair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, mainWindow_, &QWidget::close);
}

bool HostShell::ConfirmQuit() const {
    QStringList open;
    for (const vcl::TForm* form : mainWindow_->MDIChildren())
        if (form->isVisible()) open << form->Caption();
    if (open.isEmpty()) return true;
    return vcl::CurrentInteraction().Confirm(
        QStringLiteral("Há telas abertas (%1). Sair do sistema fecha todas elas. Deseja sair?")
            .arg(open.join(QStringLiteral(", "))));
}

bool HostShell::OpenScreen(const QString& code) {
    const bool ok = vcl::RunGuarded([&] { opener_.Open(code.toStdString()); });
    // A screen that failed half way may have left the wait cursor on.
    if (!ok) vcl::Screen().SetCursor(vcl::crDefault);
    return ok;
}

void HostShell::AskAndOpenScreen() {
    const auto code = vcl::CurrentInteraction().AskText(QStringLiteral("Abrir tela"),
                                                        QStringLiteral("Código da tela:"), QString());
    if (code && !code->trimmed().isEmpty()) OpenScreen(*code);
}

std::vector<std::string> HostShell::Shutdown() {
    if (shutDown_) return {};
    shutDown_ = true;

    // Windows run module code until they are gone, so they go first.
    vcl::Application().DestroyOwnedForms();
    std::vector<QPointer<vcl::TForm>> remaining;
    for (auto* form : vcl::Screen().Forms()) remaining.emplace_back(form);
    for (auto& form : remaining) delete form.data();
    if (vcl::Application().MainForm() == mainWindow_) vcl::Application().SetMainForm(nullptr);
    delete mainWindow_.data();

    auto failures = loader_.UnloadAll();
    for (const auto& f : failures) std::cerr << f << '\n';
    return failures;
}

}  // namespace host
