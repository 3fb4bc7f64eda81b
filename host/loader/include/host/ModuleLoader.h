#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ModuleCatalog.h"
#include "rtl/PackageInfo.h"

namespace host {

// How far a module got. A failure keeps the state reached and sets the
// module's error; its library is unmapped then (a failed start-up stays
// Loaded, its started units stopped again).
//   Invalid      nothing read yet (file missing, not a library, not a module)
//   Read         library mapped, description read and accepted
//   Resolved     every required module found, in a version it accepts
//   Loaded       the required modules loaded and started, in dependency order
//   Initialized  its units started
//   Running      its screen opened (IniProc ran)
//   Stopped      its windows released and its units shut down
//   Deleted      library unmapped
enum class ModuleState { Invalid, Read, Resolved, Loaded, Initialized, Running, Stopped, Deleted };
// As the host shows it: "lido", "em execução"...
const char* ModuleStateName(ModuleState state);

// One module the loader knows of: a screen module (with a description and
// units) or a plain library required by one, found through the catalogue.
class LoadedModule {
public:
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string FileName() const { return path_.filename().string(); }
    // The name other modules require it by (the catalogue's), or its file name.
    const std::string& Name() const { return name_; }
    ModuleState State() const { return state_; }
    bool HasError() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Started and not stopped: its screen may be opened.
    bool Usable() const { return !HasError() && (state_ == ModuleState::Initialized || state_ == ModuleState::Running); }
    // The modules it required, loaded through the loader, in load order.
    const std::vector<LoadedModule*>& Dependencies() const { return dependencies_; }
    // Null for a plain library.
    const RecPackageInfo* Description() const { return info_; }
    const RecPackageInfo& Info() const { return *info_; }

    // Whether `address` (code or data, e.g. an object's meta-object) lies in
    // this module's library: how the host finds the windows it made.
    bool HoldsAddress(const void* address) const;

    // Calls the module's IniProc; the module is Running from then on (a
    // required library may have none, and cannot be opened). A
    // failure leaves as rtl::Exception (the silent rtl::EAbort unchanged);
    // nothing else escapes.
    void IniProc();

private:
    friend class ModuleLoader;
    LoadedModule() = default;

    std::filesystem::path path_;
    std::string name_;
    ModuleState state_ = ModuleState::Invalid;
    std::string error_;
    void* handle_ = nullptr;
    const void* base_ = nullptr;  // where the library is mapped
    const RecPackageInfo* info_ = nullptr;
    RecIniProcFn iniProc_ = nullptr;
    int startedUnits_ = 0;
    std::vector<LoadedModule*> dependencies_;
};

// Loads screen modules the way the host does: map the library, resolve its
// entry points by plain name, check its description (protocol version,
// run-time-only flag, required modules), load what it requires first
// (found by declared name through the catalogue, versions checked, cycles
// refused), start its units; on unload release its windows, stop its units
// and unmap it. Every module tried stays listed with its state and error.
// Modules are shut down in two phases, last loaded first: all stop, then all
// are unmapped.
class ModuleLoader {
public:
    explicit ModuleLoader(const ModuleCatalog& catalog);
    // A loader without required modules of its own (only registered ones).
    explicit ModuleLoader(std::filesystem::path modulesDir);
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    const std::filesystem::path& ModulesDir() const { return modulesDir_; }

    // Asked before a module stops to release what runs its code (windows,
    // hidden dialogs). Returns why it cannot, to refuse the unload.
    using Releaser = std::function<std::optional<std::string>(const LoadedModule&)>;
    void SetReleaser(Releaser releaser) { releaser_ = std::move(releaser); }

    // `file` is relative to the modules folder unless absolute. Loading a
    // module already started returns it as it is; one that failed or was
    // unloaded is tried afresh. Throws rtl::Exception with a message for the
    // user; the module stays listed with that error and nothing of it started.
    LoadedModule& Load(const std::string& file);
    // The started module of that file, or null.
    LoadedModule* Find(const std::string& file) const;
    // Every module tried, in the order it was first tried.
    const std::vector<std::unique_ptr<LoadedModule>>& Modules() const { return modules_; }
    // The modules started and not stopped, in the order their units started:
    // required ones before the modules that require them.
    const std::vector<LoadedModule*>& Started() const { return startOrder_; }

    // Releases the module's windows, stops it and unmaps it. Throws
    // rtl::Exception, leaving it as it was, when a started module requires
    // it or its windows cannot be released. Failures of its shut-down are
    // returned, not raised, so the unload completes.
    std::vector<std::string> Unload(const std::string& file);
    // Every module, in two phases: release and stop all, last loaded first;
    // then unmap all.
    std::vector<std::string> UnloadAll();

private:
    LoadedModule& Entry(const std::filesystem::path& path, const std::string& name);
    std::filesystem::path Resolve(const std::string& file) const;
    LoadedModule* StartedNamed(const std::string& name) const;
    void LoadInto(LoadedModule& module, std::vector<std::string>& chain);
    void Read(LoadedModule& module);
    void ResolveAndLoadRequired(LoadedModule& module, std::vector<std::string>& chain);
    void StartUnits(LoadedModule& module);
    [[noreturn]] void Fail(LoadedModule& module, const std::string& why);
    std::vector<std::string> Stop(LoadedModule& module);
    std::vector<std::string> Unmap(LoadedModule& module);

    std::filesystem::path modulesDir_;
    std::vector<ModuleEntry> catalogModules_;
    Releaser releaser_;
    std::vector<std::unique_ptr<LoadedModule>> modules_;  // in first-tried order
    std::vector<LoadedModule*> startOrder_;              // started ones, in start order
};

}  // namespace host
