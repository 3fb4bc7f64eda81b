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

// The loader's part of the "Módulos" menu: the modules' situation, and
// unloading a started module.
void AddModuleItems(QMenu& menu, ModuleLoader& loader);

}  // namespace host
