#pragma once
#include <QMenu>
#include <QString>
#include <optional>
#include <string>

#include "host/ModuleLoader.h"

namespace host {

// Every module the loader tried, one line each: file, state and, for one
// that failed, its error.
QString ModuleStatusText(const ModuleLoader& loader);

// Releases the windows whose code is in `module` (its classes live in its
// library), hidden ones included, such as a filter dialog kept by the
// application: visible windows are asked to close, hidden ones destroyed.
// Returns why not when a window stays open (it refused to close).
std::optional<std::string> ReleaseModuleWindows(const LoadedModule& module);

// A module as the person knows it: the screens the catalogue opens from it
// ("REC22000 - Histórico de Renegociação Financeira"), or its file's name.
QString ModuleDisplayName(const LoadedModule& module, const ModuleCatalog& catalog);

// The loader's part of the "Módulos" menu: the modules' situation (file
// names and states in the details), and unloading a started screen module,
// which asks first when screens of it are open.
void AddModuleItems(QMenu& menu, ModuleLoader& loader, const ModuleCatalog& catalog);

}  // namespace host
