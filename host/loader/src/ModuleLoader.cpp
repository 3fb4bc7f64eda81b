#include "host/ModuleLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <iostream>

#include "rtl/Exceptions.h"
#include "rtl/ModuleRegistry.h"

namespace host {
namespace {

std::string LastDlError() {
    const char* e = dlerror();
    return e ? e : "erro desconhecido";
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A library of a required module is looked for under these names, so both a
// plain "_qr.so" and the framework's own "libfw_vcl.so" are found.
std::vector<std::string> RequiredLibraryNames(const std::string& module) {
    return {module + ".so", "lib" + module + ".so", "libfw" + module + ".so"};
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

void LoadedModule::IniProc() const {
    try {
        iniProc_();
    } catch (const rtl::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw rtl::Exception("Falha na tela do módulo " + Quoted(FileName()) + ": " + e.what());
    } catch (...) {
        throw rtl::Exception("Falha não identificada na tela do módulo " + Quoted(FileName()) + ".");
    }
}

ModuleLoader::ModuleLoader(std::filesystem::path modulesDir) : modulesDir_(std::move(modulesDir)) {}

ModuleLoader::~ModuleLoader() {
    for (const auto& failure : UnloadAll()) std::cerr << failure << '\n';
}

std::filesystem::path ModuleLoader::Resolve(const std::string& file) const {
    std::filesystem::path p(file);
    if (p.is_relative()) p = modulesDir_ / p;
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

LoadedModule* ModuleLoader::Find(const std::string& file) const {
    const auto path = Resolve(file);
    for (const auto& m : modules_)
        if (m->path_ == path) return m.get();
    return nullptr;
}

LoadedModule& ModuleLoader::Load(const std::string& file) {
    if (auto* loaded = Find(file)) return *loaded;

    const auto path = Resolve(file);
    const auto shown = Quoted(path.filename().string());
    if (!std::filesystem::is_regular_file(path))
        throw rtl::Exception("Arquivo do módulo " + shown + " não encontrado em " +
                             Quoted(path.parent_path().string()) + ".");

    std::unique_ptr<LoadedModule> module(new LoadedModule);
    module->path_ = path;
    dlerror();
    module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle_)
        throw rtl::Exception("Não foi possível carregar o módulo " + shown + ": " + LastDlError());

    // From here a refusal unmaps the library again; nothing of it has run but
    // its static constructors.
    auto refuse = [&](const std::string& why) {
        dlclose(module->handle_);
        throw rtl::Exception(why);
    };

    std::vector<std::string> missing;
    auto entry = [&](const char* name) {
        void* sym = dlsym(module->handle_, name);
        if (!sym) missing.push_back(name);
        return sym;
    };
    auto* getInfo = reinterpret_cast<RecGetPackageInfoTableFn>(entry("GetPackageInfoTable"));
    module->initialize_ = reinterpret_cast<RecInitializeFn>(entry("Initialize"));
    module->finalize_ = reinterpret_cast<RecFinalizeFn>(entry("Finalize"));
    module->iniProc_ = reinterpret_cast<RecIniProcFn>(entry("IniProc"));
    if (!missing.empty()) {
        std::string names;
        for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
        refuse("O módulo " + shown + " não é um módulo válido: não exporta " + names + ".");
    }

    module->info_ = getInfo();
    const auto* info = module->info_;
    if (!info) refuse("O módulo " + shown + " não informou sua descrição.");
    if (info->protocolVersion != kRecPackageProtocol)
        refuse("O módulo " + shown + " segue a versão " + std::to_string(info->protocolVersion) +
               " do protocolo de módulos; esta aplicação aceita a versão " +
               std::to_string(kRecPackageProtocol) + ".");
    if (!info->runtimeOnly) refuse("O módulo " + shown + " não é um módulo de execução.");
    if (info->requiredCount < 0 || (info->requiredCount > 0 && !info->requiredModules) ||
        info->unitCount < 0 || (info->unitCount > 0 && !info->units))
        refuse("O módulo " + shown + " tem uma descrição inválida.");

    try {
        EnsureRequired(*module);
    } catch (const rtl::Exception& e) {
        refuse(e.Message());
    }

    try {
        module->initialize_();
    } catch (const std::exception& e) {
        // Some units may have started and left hooks into the library, so it
        // stays mapped; it is not kept as loaded.
        throw rtl::Exception("Falha ao iniciar o módulo " + shown + ": " + e.what());
    } catch (...) {
        throw rtl::Exception("Falha não identificada ao iniciar o módulo " + shown + ".");
    }

    modules_.push_back(std::move(module));
    return *modules_.back();
}

void ModuleLoader::EnsureRequired(const LoadedModule& module) {
    const auto& info = module.Info();
    for (int i = 0; i < info.requiredCount; ++i) {
        const char* raw = info.requiredModules[i];
        const std::string name = raw ? raw : "";
        if (rtl::IsModuleRegistered(name)) continue;
        if (IsPlainName(name) && LoadRequiredLibrary(name)) continue;
        throw rtl::Exception("O módulo " + Quoted(module.FileName()) + " requer o módulo " +
                             Quoted(name) + ", que não está disponível.");
    }
}

bool ModuleLoader::LoadRequiredLibrary(const std::string& name) {
    for (const auto& candidate : RequiredLibraryNames(name)) {
        const auto path = modulesDir_ / candidate;
        if (!std::filesystem::is_regular_file(path)) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) continue;
        if (rtl::IsModuleRegistered(name)) {
            requiredLibraries_.push_back(handle);
            return true;
        }
        dlclose(handle);
    }
    return false;
}

std::vector<std::string> ModuleLoader::Shutdown(LoadedModule& module) {
    std::vector<std::string> failures;
    const auto shown = Quoted(module.FileName());
    try {
        module.finalize_();
    } catch (const std::exception& e) {
        failures.push_back("Falha ao encerrar o módulo " + shown + ": " + e.what());
    } catch (...) {
        failures.push_back("Falha não identificada ao encerrar o módulo " + shown + ".");
    }
    if (dlclose(module.handle_) != 0)
        failures.push_back("Não foi possível descarregar o módulo " + shown + ": " + LastDlError());
    module.handle_ = nullptr;
    return failures;
}

std::vector<std::string> ModuleLoader::Unload(const std::string& file) {
    const auto* target = Find(file);
    if (!target) return {};
    auto it = std::find_if(modules_.begin(), modules_.end(),
                           [&](const auto& m) { return m.get() == target; });
    auto failures = Shutdown(**it);
    modules_.erase(it);
    return failures;
}

std::vector<std::string> ModuleLoader::UnloadAll() {
    std::vector<std::string> failures;
    while (!modules_.empty()) {
        auto more = Shutdown(*modules_.back());
        failures.insert(failures.end(), more.begin(), more.end());
        modules_.pop_back();
    }
    while (!requiredLibraries_.empty()) {
        dlclose(requiredLibraries_.back());
        requiredLibraries_.pop_back();
    }
    return failures;
}

}  // namespace host
