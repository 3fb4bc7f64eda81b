#pragma once
#include <string>
#include <vector>

namespace rtl {

// The framework's libraries announce themselves here when they are loaded (a
// library package when the loader starts its unit), so the module loader can
// tell whether a screen module's required modules are present before it
// starts the module's units.
// A version ("1.2"), when given, is what required-module checks compare.
void RegisterModule(const std::string& name, const std::string& version = {});
// A library that goes away takes its name with it.
void UnregisterModule(const std::string& name);
bool IsModuleRegistered(const std::string& name);
// Empty when the module gave none or is not registered.
std::string RegisteredVersion(const std::string& name);
std::vector<std::string> RegisteredModules();

// Place one of these at namespace scope in a library to register it on load.
struct ModuleRegistration {
    explicit ModuleRegistration(const char* name, const char* version = "") : name_(name) {
        RegisterModule(name, version);
    }
    ~ModuleRegistration() { UnregisterModule(name_); }
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;

private:
    const char* name_;
};

}  // namespace rtl
