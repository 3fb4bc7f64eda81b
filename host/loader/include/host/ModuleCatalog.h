#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One screen the host can open: its code, the module file that holds it and
// the caption shown in the menu.
struct ScreenEntry {
    std::string code;
    std::string file;
    std::string caption;
};

// A module other modules may require, by the name they declare: its file
// and the version it provides.
struct ModuleEntry {
    std::string name;
    std::string file;
    std::string version;
};

// The registry of screen codes and required modules, read from an INI file
// kept next to the host:
//
//   [loader]
//   modules_dir=../lib              ; relative to the file's own folder
//   [screens]
//   REC22000=PKG_REC22000.so|Histórico de Renegociação Financeira
//   [modules]
//   _relatorios=_relatorios.so|1.2  ; declared name = file | version
//
// Codes compare without case. A typed code is only ever looked up here; it
// never becomes part of a path.
class ModuleCatalog {
public:
    // Throws rtl::Exception when the file cannot be read or is malformed.
    static ModuleCatalog FromFile(const std::filesystem::path& file);
    // `baseDir` anchors a relative modules_dir (and is the default folder).
    static ModuleCatalog FromText(std::string_view text, const std::filesystem::path& baseDir,
                                  const std::string& sourceName = "módulos");

    const std::vector<ScreenEntry>& Screens() const { return screens_; }
    const ScreenEntry* Find(std::string_view code) const;
    const std::vector<ModuleEntry>& Modules() const { return modules_; }
    // Names compare exactly, as modules declare them.
    const ModuleEntry* FindModule(std::string_view name) const;

    const std::filesystem::path& ModulesDir() const { return modulesDir_; }
    void SetModulesDir(std::filesystem::path dir) { modulesDir_ = std::move(dir); }

    // Upper case, surrounding blanks removed: the form codes are kept in.
    static std::string NormalizeCode(std::string_view code);

private:
    std::vector<ScreenEntry> screens_;
    std::vector<ModuleEntry> modules_;
    std::filesystem::path modulesDir_;
};

}  // namespace host
