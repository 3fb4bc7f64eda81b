#pragma once
#include <string>
#include <vector>

namespace rtl {

// The framework's libraries announce themselves here when they are loaded, so
// the module loader can tell whether a screen module's required modules are
// present before it starts the module's units.
void RegisterModule(const std::string& name);
bool IsModuleRegistered(const std::string& name);
std::vector<std::string> RegisteredModules();

// Place one of these at namespace scope in a library to register it on load.
struct ModuleRegistration {
    explicit ModuleRegistration(const char* name) { RegisterModule(name); }
};

}  // namespace rtl
