#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "host/ModuleCatalog.h"
#include "host/ModuleLoader.h"
#include "host/ScreenOpener.h"
#include "net/Session.h"
#include "vcl/Form.h"

namespace host {

// The host after login: the multiple-document main window with its menus,
// the status bar (the server in use, the operator), the registry of screens
// and the module loader. Opening a screen loads its
// module and calls IniProc; a failure is shown as a message and the host
// carries on.
class HostShell : public QObject {
    Q_OBJECT
public:
    HostShell(ModuleCatalog catalog, const net::Session& session, const QString& serverText);
    ~HostShell() override;

    vcl::TMdiMainForm& MainWindow() const { return *mainWindow_; }
    const ModuleCatalog& Catalog() const { return catalog_; }
    ModuleLoader& Loader() { return loader_; }

    // Opens the screen with this code; false when it failed (the failure has
    // been shown already).
    bool OpenScreen(const QString& code);
    // "Abrir tela...": asks for a code and opens it.
    void AskAndOpenScreen();

    // Disposes of the windows the application still owns while their modules
    // are loaded, then shuts the modules down, last loaded first. Returns the
    // failures of shut-down (already written to stderr). Runs once.
    std::vector<std::string> Shutdown();

    // Before quitting: with screens open, the person confirms first.
    bool ConfirmQuit() const;

private:
    void BuildMenus();

    ModuleCatalog catalog_;
    ModuleLoader loader_;
    ScreenOpener opener_;
    QPointer<vcl::TMdiMainForm> mainWindow_;
    bool shutDown_ = false;
};

}  // namespace host
