#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rtl/PackageInfo.h"

namespace host {

// One screen module mapped into the process, its units started.
class LoadedModule {
public:
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string FileName() const { return path_.filename().string(); }
    const RecPackageInfo& Info() const { return *info_; }

    // Calls the module's IniProc. A failure leaves as rtl::Exception (the
    // silent rtl::EAbort unchanged); nothing else escapes.
    void IniProc() const;

private:
    friend class ModuleLoader;
    LoadedModule() = default;

    std::filesystem::path path_;
    void* handle_ = nullptr;
    const RecPackageInfo* info_ = nullptr;
    RecInitializeFn initialize_ = nullptr;
    RecFinalizeFn finalize_ = nullptr;
    RecIniProcFn iniProc_ = nullptr;
};

// Loads screen modules the way the host does: map the library, resolve the
// four entry points by plain name, check its description (protocol version,
// run-time-only flag, required modules), run its units' start-up; at unload
// run their shut-down and unmap it. Modules stay loaded until unloaded or
// until the loader goes away, and are shut down in reverse load order.
class ModuleLoader {
public:
    explicit ModuleLoader(std::filesystem::path modulesDir);
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    const std::filesystem::path& ModulesDir() const { return modulesDir_; }

    // `file` is relative to the modules folder unless absolute. Loading a
    // module already loaded returns it as it is. Throws rtl::Exception with
    // a message for the user; a refused module leaves nothing started.
    LoadedModule& Load(const std::string& file);
    LoadedModule* Find(const std::string& file) const;
    const std::vector<std::unique_ptr<LoadedModule>>& Modules() const { return modules_; }

    // Shuts one module down and unmaps it. Its windows must be gone first:
    // their code goes with it. Failures of its shut-down are returned, not
    // raised, so the unload always completes.
    std::vector<std::string> Unload(const std::string& file);
    // Every module, last loaded first, then the libraries loaded to satisfy
    // their requirements.
    std::vector<std::string> UnloadAll();

private:
    std::filesystem::path Resolve(const std::string& file) const;
    void EnsureRequired(const LoadedModule& module);
    bool LoadRequiredLibrary(const std::string& name);
    std::vector<std::string> Shutdown(LoadedModule& module);

    std::filesystem::path modulesDir_;
    std::vector<std::unique_ptr<LoadedModule>> modules_;  // in load order
    std::vector<void*> requiredLibraries_;                // in load order
};

}  // namespace host
