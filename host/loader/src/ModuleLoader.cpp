/*
 * Maps module libraries, checks them, starts them after the modules they require, and takes them
 * down in the opposite order. Load finds or creates the entry and LoadInto drives it through Read,
 * ResolveAndLoadRequired and StartUnits, calling itself for each required module that is not yet
 * there. Errors on this path go through Fail, which records the text, unmaps the library and
 * throws. startOrder_ holds the started modules, required ones first; Unload consults it for
 * dependents and UnloadAll walks it backwards. Stop must come before Unmap, because the shut-down
 * code and the unit table live in the library.
 */
#include "host/ModuleLoader.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <charconv>
#include <iostream>

#include "rtl/Exceptions.h"
#include "rtl/ModuleRegistry.h"

namespace host {
namespace {

// dlerror() forgets its message once read, so this is called once, right after the failing call.
std::string LastDlError() {
    const char* e = dlerror();
    return e ? e : "erro desconhecido";
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// "name" or "name>=1.2": a required module and the least version it accepts.
struct Requirement {
    std::string name;
    std::string minimum;
};

// Strips spaces and no other blanks. Text made of spaces alone becomes empty, which
// ResolveAndLoadRequired refuses as an invalid description.
std::string Trimmed(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// "_relatorios >= 1.2" gives the name "_relatorios" and the minimum "1.2". Without ">=" the
// minimum stays empty and the version is not checked.
Requirement ParseRequirement(const std::string& text) {
    const auto at = text.find(">=");
    if (at == std::string::npos) return {Trimmed(text), {}};
    return {Trimmed(text.substr(0, at)), Trimmed(text.substr(at + 2))};
}

// Dotted numbers compared part by part ("1.10" is after "1.9"); a part that
// is not a number compares as 0.
std::vector<long> VersionParts(const std::string& version) {
    // Trailing zeros are dropped at the end, so "1.2.0" and "1.2" both become {1, 2} and compare
    // equal.
    std::vector<long> parts;
    std::size_t pos = 0;
    // With <= the loop also runs once for empty text, so the result has at least one part: ""
    // gives {0}.
    while (pos <= version.size()) {
        const auto dot = std::min(version.find('.', pos), version.size());
        long n = 0;
        // Leading digits are enough: "3b" reads as 3. With no digits, or a number too large for
        // long, n stays 0.
        std::from_chars(version.data() + pos, version.data() + dot, n);
        parts.push_back(n);
        pos = dot + 1;
    }
    while (parts.size() > 1 && parts.back() == 0) parts.pop_back();
    return parts;
}

// Vectors compare part by part, and a shorter one that is a prefix comes first: "1.10" satisfies
// "1.9" because 10 is not below 9, while "1" does not satisfy "1.2".
bool AtLeast(const std::string& version, const std::string& minimum) {
    return !(VersionParts(version) < VersionParts(minimum));
}

// For the names A and B with A as last, the text reads "A" → "B" → "A", showing the whole circle.
std::string Chain(const std::vector<std::string>& names, const std::string& last) {
    std::string text;
    for (const auto& n : names) text += Quoted(n) + " → ";
    return text + Quoted(last);
}

}  // namespace

const char* ModuleStateName(ModuleState state) {
    switch (state) {
    case ModuleState::Invalid: return "não lido";
    case ModuleState::Read: return "lido";
    case ModuleState::Resolved: return "resolvido";
    case ModuleState::Loaded: return "carregado";
    case ModuleState::Initialized: return "iniciado";
    case ModuleState::Running: return "em execução";
    case ModuleState::Stopped: return "parado";
    case ModuleState::Deleted: return "descarregado";
    }
    return "?";
}

// dladdr names the mapped object that contains the address, and its base is compared with the one
// Read stored. After Fail or Unmap there is no base, so the answer is false.
bool LoadedModule::HoldsAddress(const void* address) const {
    if (!handle_ || !base_ || !address) return false;
    Dl_info where{};
    return dladdr(address, &where) != 0 && where.dli_fbase == base_;
}

void LoadedModule::IniProc() {
    // A started module without the entry point is a required library; one that failed or was
    // unloaded has lost its pointer too, and gets the second message with its state.
    if (!iniProc_ && Usable()) throw rtl::Exception("O módulo " + Quoted(FileName()) + " não tem tela para abrir.");
    if (!iniProc_ || !Usable())
        throw rtl::Exception("O módulo " + Quoted(FileName()) + " não está iniciado (" + ModuleStateName(state_) +
                             ").");
    try {
        iniProc_();
        state_ = ModuleState::Running;
    } catch (const rtl::Exception&) {
        state_ = ModuleState::Running;  // its screen may be open all the same
        throw;
    } catch (const std::exception& e) {
        state_ = ModuleState::Running;
        throw rtl::Exception("Falha na tela do módulo " + Quoted(FileName()) + ": " + e.what());
    } catch (...) {
        state_ = ModuleState::Running;
        throw rtl::Exception("Falha não identificada na tela do módulo " + Quoted(FileName()) + ".");
    }
}

// The folder and the module list are copied, so later changes to the catalogue do not reach this
// loader.
ModuleLoader::ModuleLoader(const ModuleCatalog& catalog)
    : modulesDir_(catalog.ModulesDir()), catalogModules_(catalog.Modules()) {}

ModuleLoader::ModuleLoader(std::filesystem::path modulesDir) : modulesDir_(std::move(modulesDir)) {}

// Modules still started are released here, so whatever the releaser uses must still be alive.
// Failures are printed because a destructor has no caller to return them to.
ModuleLoader::~ModuleLoader() {
    for (const auto& failure : UnloadAll()) std::cerr << failure << '\n';
}

// Entries are matched by path, so links and ".." are resolved to give one file a single spelling.
// The file need not exist: a missing one still gets an entry, and Read reports it there.
std::filesystem::path ModuleLoader::Resolve(const std::string& file) const {
    std::filesystem::path p(file);
    if (p.is_relative()) p = modulesDir_ / p;
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

LoadedModule* ModuleLoader::StartedNamed(const std::string& name) const {
    for (const auto& m : modules_)
        if (m->name_ == name && m->Usable()) return m.get();
    return nullptr;
}

LoadedModule* ModuleLoader::Find(const std::string& file) const {
    const auto path = Resolve(file);
    for (const auto& m : modules_)
        if (m->path_ == path && m->Usable()) return m.get();
    return nullptr;
}

// The entry of `path`, reset for a new attempt when an earlier one failed or
// was unloaded.
LoadedModule& ModuleLoader::Entry(const std::filesystem::path& path, const std::string& name) {
    // An existing entry is reused, so a retry keeps its place in the list and pointers to it stay
    // valid. handle_ and base_ need no reset after a failure or an unload, since Fail and Unmap
    // have cleared them.
    for (auto& m : modules_) {
        if (m->path_ != path) continue;
        if (!name.empty()) m->name_ = name;
        m->state_ = ModuleState::Invalid;
        m->error_.clear();
        m->info_ = nullptr;
        m->iniProc_ = nullptr;
        m->startedUnits_ = 0;
        m->dependencies_.clear();
        return *m;
    }
    // The constructor is private, which rules out make_unique. Holding each module by pointer
    // keeps its address fixed while the vector grows; startOrder_ and dependencies_ depend on
    // that.
    std::unique_ptr<LoadedModule> module(new LoadedModule);
    module->path_ = path;
    module->name_ = name.empty() ? path.filename().string() : name;
    modules_.push_back(std::move(module));
    return *modules_.back();
}

// Leaves state_ alone so the host can show how far the module got. The info and entry pointers
// lead into the library and must not outlive it. Required modules already started on its behalf
// stay started.
void ModuleLoader::Fail(LoadedModule& module, const std::string& why) {
    module.error_ = why;
    if (module.handle_) {
        dlclose(module.handle_);
        module.handle_ = nullptr;
        module.base_ = nullptr;
    }
    module.info_ = nullptr;
    module.iniProc_ = nullptr;
    throw rtl::Exception(why);
}

LoadedModule& ModuleLoader::Load(const std::string& file) {
    if (auto* started = Find(file)) return *started;
    // A module the catalogue names is known by that name, so a cycle back to it is seen.
    const auto path = Resolve(file);
    std::string name;
    // If several catalogue entries lead to the same file, the last one gives the name.
    for (const auto& e : catalogModules_)
        if (Resolve(e.file) == path) name = e.name;
    LoadedModule& module = Entry(path, name);
    // Names of the modules being loaded, outermost first, shared by the nested LoadInto calls.
    std::vector<std::string> chain;
    LoadInto(module, chain);
    return module;
}

void ModuleLoader::LoadInto(LoadedModule& module, std::vector<std::string>& chain) {
    Read(module);
    if (!module.info_) {
        // A plain library: its static constructors were its start-up, and
        // it must have registered the name it was required by.
        if (!rtl::IsModuleRegistered(module.name_))
            Fail(module, "O arquivo " + Quoted(module.FileName()) + " não registrou o módulo " + Quoted(module.name_) +
                             ".");
        // With no units to run, a plain library goes straight from Read to Initialized. It joins
        // startOrder_ like the others so that UnloadAll unmaps it.
        module.state_ = ModuleState::Initialized;
        startOrder_.push_back(&module);
        return;
    }
    // Pushed before the requirements are examined, so one that leads back here is recognised. A
    // failure skips the pop, which does no harm: the exception fails each module up to Load, and
    // the chain is dropped there.
    chain.push_back(module.name_);
    ResolveAndLoadRequired(module, chain);
    chain.pop_back();
    StartUnits(module);
}

void ModuleLoader::Read(LoadedModule& module) {
    const auto& path = module.path_;
    const auto shown = Quoted(module.FileName());
    if (!std::filesystem::is_regular_file(path))
        Fail(module, "Arquivo do módulo " + shown + " não encontrado em " + Quoted(path.parent_path().string()) + ".");
    // Clears any earlier message, so that LastDlError reports this dlopen. RTLD_NOW makes
    // unresolved functions fail here, not at their first call later.
    dlerror();
    // Plain libraries share their symbols with the modules that need them.
    module.handle_ = dlopen(path.c_str(), RTLD_NOW | (module.name_ != module.FileName() ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!module.handle_) Fail(module, "Não foi possível carregar o módulo " + shown + ": " + LastDlError());

    // The base must be stored before own is used, because HoldsAddress answers false without it
    // and every entry point would seem missing.
    link_map* map = nullptr;
    if (dlinfo(module.handle_, RTLD_DI_LINKMAP, &map) == 0 && map)
        module.base_ = reinterpret_cast<const void*>(map->l_addr);
    // Looked up by handle, a name is also found in the libraries this one
    // links (a package library's entry points, say): only its own count.
    auto own = [&](const char* name) -> void* {
        void* sym = dlsym(module.handle_, name);
        return sym && module.HoldsAddress(sym) ? sym : nullptr;
    };
    auto* getInfo = reinterpret_cast<RecGetPackageInfoTableFn>(own("GetPackageInfoTable"));
    // A name that differs from the file name came from the catalogue, which marks the module as
    // one that others may require.
    const bool required = module.name_ != module.FileName();
    if (!getInfo && required) {
        // info_ stays null, and LoadInto takes that as the sign of a plain library.
        module.state_ = ModuleState::Read;
        return;  // a plain library
    }

    std::vector<std::string> missing;
    // Collects each missing name without stopping at the first, so the message can list them
    // together, as in "Initialize, Finalize".
    auto entry = [&](const char* name) {
        void* sym = own(name);
        if (!sym) missing.push_back(name);
        return sym;
    };
    entry("GetPackageInfoTable");
    // Initialize and Finalize must exist but are not called here; StartUnits and Stop run the unit
    // table themselves.
    entry("Initialize");
    entry("Finalize");
    // A library others require has no screen to open.
    module.iniProc_ = reinterpret_cast<RecIniProcFn>(required ? own("IniProc") : entry("IniProc"));
    if (!missing.empty()) {
        std::string names;
        for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
        Fail(module, "O módulo " + shown + " não é um módulo válido: não exporta " + names + ".");
    }
    // The description belongs to the library and is not copied, so it can be read only while the
    // library is mapped.
    module.info_ = getInfo();
    const auto* info = module.info_;
    if (!info) Fail(module, "O módulo " + shown + " não informou sua descrição.");
    // Tested before the other fields, whose meaning depends on the protocol version.
    if (info->protocolVersion != kRecPackageProtocol)
        Fail(module, "O módulo " + shown + " segue a versão " + std::to_string(info->protocolVersion) +
                         " do protocolo de módulos; esta aplicação aceita a versão " +
                         std::to_string(kRecPackageProtocol) + ".");
    if (!info->runtimeOnly) Fail(module, "O módulo " + shown + " não é um módulo de execução.");
    // Later loops index these tables by their counts, so a negative count or a positive one with a
    // null table is refused now. A count of zero may come with a null table.
    if (info->requiredCount < 0 || (info->requiredCount > 0 && !info->requiredModules) || info->unitCount < 0 ||
        (info->unitCount > 0 && !info->units))
        Fail(module, "O módulo " + shown + " tem uma descrição inválida.");
    module.state_ = ModuleState::Read;
}

void ModuleLoader::ResolveAndLoadRequired(LoadedModule& module, std::vector<std::string>& chain) {
    const auto& info = *module.info_;
    const auto shown = Quoted(module.FileName());
    struct Found {
        Requirement requirement;
        const ModuleEntry* entry;  // null: registered already or started here
    };
    // Two passes: the first examines each requirement without loading anything, so an unavailable
    // module is reported before any other is mapped for nothing. The second loads and checks
    // versions.
    std::vector<Found> found;
    for (int i = 0; i < info.requiredCount; ++i) {
        const char* raw = info.requiredModules[i];
        const Requirement r = ParseRequirement(raw ? raw : "");
        if (r.name.empty()) Fail(module, "O módulo " + shown + " tem uma descrição inválida.");
        const ModuleEntry* entry = nullptr;
        for (const auto& e : catalogModules_)
            if (e.name == r.name) entry = &e;
        // The chain includes this module, so requiring itself is caught as well. If A requires B
        // and B requires A, the chain is A, B when A is met again.
        if (std::find(chain.begin(), chain.end(), r.name) != chain.end())
            Fail(module, "Dependência circular entre módulos: " + Chain(chain, r.name) + ".");
        // A name may be registered without a module of this loader behind it; it then needs no
        // catalogue entry.
        const bool started = rtl::IsModuleRegistered(r.name) || StartedNamed(r.name);
        if (!started && !entry)
            Fail(module, "O módulo " + shown + " requer o módulo " + Quoted(r.name) + ", que não está disponível.");
        found.push_back({r, started ? nullptr : entry});
    }
    module.state_ = ModuleState::Resolved;

    for (const auto& f : found) {
        const auto& r = f.requirement;
        // One required earlier may have started this one on its way.
        LoadedModule* provider = StartedNamed(r.name);
        if (!provider && f.entry && !rtl::IsModuleRegistered(r.name)) {
            // Its own file may not name a module being tried above us.
            LoadedModule& dependency = Entry(Resolve(f.entry->file), f.entry->name);
            try {
                LoadInto(dependency, chain);
            } catch (const rtl::Exception& e) {
                // The dependency keeps its own error in its entry, while this module's error wraps
                // that text, so a deep failure reads as the path that led to it.
                Fail(module, "O módulo " + shown + " requer o módulo " + Quoted(r.name) + ": " + e.Message());
            }
            provider = &dependency;
        }
        // This record makes Unload refuse the provider while this module is started. A module that
        // is merely registered has no entry to record.
        if (provider) module.dependencies_.push_back(provider);
        if (!r.minimum.empty()) {
            // Checked after loading, when the module has had the chance to register its version.
            // The registered version wins and the catalogue's is used if that is empty; with
            // neither, a stated minimum cannot be met.
            std::string version = rtl::RegisteredVersion(r.name);
            if (version.empty())
                for (const auto& e : catalogModules_)
                    if (e.name == r.name) version = e.version;
            if (version.empty() || !AtLeast(version, r.minimum))
                Fail(module, "O módulo " + shown + " requer a versão " + r.minimum + " ou posterior do módulo " +
                                 Quoted(r.name) + "; a disponível é " +
                                 (version.empty() ? std::string("sem versão") : version) + ".");
        }
    }
    module.state_ = ModuleState::Loaded;
}

// The loader walks the unit table itself, so a failure stops exactly the
// units that had started before the library goes.
void ModuleLoader::StartUnits(LoadedModule& module) {
    const auto& info = *module.info_;
    const auto shown = Quoted(module.FileName());
    std::string failure;
    for (int i = 0; i < info.unitCount && failure.empty(); ++i) {
        try {
            if (info.units[i].initialization) info.units[i].initialization();
            // Counted once the unit has started, a null initialization included. If the third unit
            // throws, i is 2 and the count stays 2, so Stop finalizes units 1 and 0 and leaves the
            // failed one alone.
            module.startedUnits_ = i + 1;
        } catch (const std::exception& e) {
            failure = "Falha ao iniciar o módulo " + shown + ": " + e.what();
        } catch (...) {
            failure = "Falha não identificada ao iniciar o módulo " + shown + ".";
        }
    }
    if (!failure.empty()) {
        // Stop has to run before Fail, which unmaps the finalization code. It also sets the state
        // to Stopped, so the next line puts back the state to report.
        for (const auto& more : Stop(module)) failure += " " + more;
        module.state_ = ModuleState::Loaded;  // as far as it got
        Fail(module, failure);
    }
    module.state_ = ModuleState::Initialized;
    startOrder_.push_back(&module);
}

std::vector<std::string> ModuleLoader::Stop(LoadedModule& module) {
    std::vector<std::string> failures;
    if (module.info_) {
        // Units end in reverse order of starting, and a failure in one is noted without keeping
        // the rest from ending. A plain library has no description and skips this.
        for (int i = module.startedUnits_ - 1; i >= 0; --i) {
            const auto& unit = module.info_->units[i];
            try {
                if (unit.finalization) unit.finalization();
            } catch (const std::exception& e) {
                failures.push_back("Falha ao encerrar o módulo " + Quoted(module.FileName()) + ": " + e.what());
            } catch (...) {
                failures.push_back("Falha não identificada ao encerrar o módulo " + Quoted(module.FileName()) + ".");
            }
        }
    }
    // With the count at zero, a second Stop would run no finalization twice.
    module.startedUnits_ = 0;
    module.state_ = ModuleState::Stopped;
    startOrder_.erase(std::remove(startOrder_.begin(), startOrder_.end(), &module), startOrder_.end());
    return failures;
}

std::vector<std::string> ModuleLoader::Unmap(LoadedModule& module) {
    std::vector<std::string> failures;
    if (module.handle_ && dlclose(module.handle_) != 0)
        failures.push_back("Não foi possível descarregar o módulo " + Quoted(module.FileName()) + ": " + LastDlError());
    // The fields are cleared even when dlclose reports an error, so nothing uses the library
    // afterwards. Path and name remain, which lets the entry stay listed and be loaded again.
    module.handle_ = nullptr;
    module.base_ = nullptr;
    module.info_ = nullptr;
    module.iniProc_ = nullptr;
    module.dependencies_.clear();
    module.state_ = ModuleState::Deleted;
    return failures;
}

std::vector<std::string> ModuleLoader::Unload(const std::string& file) {
    LoadedModule* target = Find(file);
    if (!target) return {};
    // Dependents are looked for before the releaser runs, so a refused unload closes no windows.
    for (const auto* other : startOrder_)
        if (other != target && std::find(other->dependencies_.begin(), other->dependencies_.end(), target) !=
                                   other->dependencies_.end())
            throw rtl::Exception("O módulo " + Quoted(target->FileName()) + " é requerido pelo módulo " +
                                 Quoted(other->FileName()) + ", que está carregado.");
    // Runs while the library is still mapped, since the windows are found by its address range and
    // their closing runs its code.
    if (releaser_)
        if (auto why = releaser_(*target)) throw rtl::Exception(*why);
    auto failures = Stop(*target);
    auto more = Unmap(*target);
    failures.insert(failures.end(), more.begin(), more.end());
    return failures;
}

std::vector<std::string> ModuleLoader::UnloadAll() {
    std::vector<std::string> failures;
    // A copy, because Stop removes each module from startOrder_ during the walk. Reversed, it
    // stops a module before those it requires. When nothing is started it is empty, so a repeated
    // call does nothing.
    const std::vector<LoadedModule*> order(startOrder_.rbegin(), startOrder_.rend());
    // First every module lets go of its windows and stops...
    for (auto* module : order) {
        // Unlike in Unload, a refusal is recorded and the shut-down goes on.
        if (releaser_)
            if (auto why = releaser_(*module)) failures.push_back(*why);
        auto more = Stop(*module);
        failures.insert(failures.end(), more.begin(), more.end());
    }
    // ...then, with no module code running anywhere, the libraries go.
    for (auto* module : order) {
        auto more = Unmap(*module);
        failures.insert(failures.end(), more.begin(), more.end());
    }
    return failures;
}

}  // namespace host
