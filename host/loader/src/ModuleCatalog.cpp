/*
 * Parses an INI text into two lists, screens and required modules, plus the folder their files are
 * looked up in. FromFile reads the bytes and hands them to FromText, which walks the lines,
 * remembers the current section and checks an entry before adding it. The first malformed line
 * throws with its number, so the caller never gets a half-filled catalogue. Lookups scan the lists
 * in order.
 */
#include "host/ModuleCatalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "rtl/Exceptions.h"

namespace host {
namespace {

// Returns a view into the caller's characters, so the result lives no longer than they do.
std::string_view Trim(std::string_view s) {
    // The unsigned char parameter matters: isspace is undefined for negative values, which bytes
    // of accented letters can give.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

[[noreturn]] void Malformed(const std::string& source, int line, const std::string& why) {
    throw rtl::Exception("Arquivo de " + source + ", linha " + std::to_string(line) + ": " + why);
}

}  // namespace

std::string ModuleCatalog::NormalizeCode(std::string_view code) {
    std::string out(Trim(code));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

ModuleCatalog ModuleCatalog::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw rtl::Exception("Não foi possível ler o arquivo de módulos \"" + file.string() + "\".");
    std::ostringstream text;
    text << in.rdbuf();
    // The file's own folder becomes the base, so a relative modules_dir does not depend on the
    // working directory.
    return FromText(text.str(), file.parent_path(), "módulos \"" + file.string() + "\"");
}

ModuleCatalog ModuleCatalog::FromText(std::string_view text, const std::filesystem::path& baseDir,
                                      const std::string& sourceName) {
    ModuleCatalog catalog;
    catalog.modulesDir_ = baseDir;
    std::string section;
    int lineNo = 0;
    std::size_t pos = 0;
    // With "<=" a last line without a newline still ends the loop: for "a\nb" the starts are 0 and
    // 2, then pos becomes 4, past the size of 3. A final newline merely adds an empty line,
    // skipped below.
    while (pos <= text.size()) {
        const auto end = std::min(text.find('\n', pos), text.size());
        const auto line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // This also stops a lone "[", so the size() - 2 below cannot wrap around.
            if (line.back() != ']') Malformed(sourceName, lineNo, "seção sem \"]\".");
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        // Checked before the section is looked at, so a line without "=" is an error even in a
        // section this parser ignores.
        if (eq == std::string_view::npos) Malformed(sourceName, lineNo, "falta \"=\".");
        const auto key = Trim(line.substr(0, eq));
        const auto value = Trim(line.substr(eq + 1));
        if (section == "loader") {
            if (Lower(key) == "modules_dir" && !value.empty()) {
                std::filesystem::path dir{std::string(value)};
                catalog.modulesDir_ = dir.is_absolute() ? dir : baseDir / dir;
            }
        } else if (section == "screens") {
            ScreenEntry entry;
            entry.code = NormalizeCode(key);
            const auto bar = value.find('|');
            // Without a bar, substr(0, npos) takes the whole value as the file.
            entry.file = std::string(Trim(value.substr(0, bar)));
            if (bar != std::string_view::npos) entry.caption = std::string(Trim(value.substr(bar + 1)));
            if (entry.code.empty()) Malformed(sourceName, lineNo, "tela sem código.");
            if (entry.file.empty())
                Malformed(sourceName, lineNo, "tela \"" + entry.code + "\" sem arquivo de módulo.");
            // Find compares normalized codes, so "rec22000" after "REC22000" counts as a
            // duplicate.
            if (catalog.Find(entry.code))
                Malformed(sourceName, lineNo, "tela \"" + entry.code + "\" cadastrada duas vezes.");
            if (entry.caption.empty()) entry.caption = entry.code;
            catalog.screens_.push_back(std::move(entry));
        } else if (section == "modules") {
            ModuleEntry entry;
            entry.name = std::string(key);
            const auto bar = value.find('|');
            entry.file = std::string(Trim(value.substr(0, bar)));
            if (bar != std::string_view::npos) entry.version = std::string(Trim(value.substr(bar + 1)));
            if (entry.name.empty()) Malformed(sourceName, lineNo, "módulo sem nome.");
            // A slash is refused so that the entry stays a plain file name, resolved against the
            // modules folder.
            if (entry.file.empty() || entry.file.find('/') != std::string::npos)
                Malformed(sourceName, lineNo, "módulo \"" + entry.name + "\" sem arquivo na pasta de módulos.");
            if (catalog.FindModule(entry.name))
                Malformed(sourceName, lineNo, "módulo \"" + entry.name + "\" cadastrado duas vezes.");
            catalog.modules_.push_back(std::move(entry));
        }
        // Other sections belong to other readers of the file.
    }
    return catalog;
}

const ModuleEntry* ModuleCatalog::FindModule(std::string_view name) const {
    for (const auto& m : modules_)
        if (m.name == name) return &m;
    return nullptr;
}

const ScreenEntry* ModuleCatalog::Find(std::string_view code) const {
    // The stored codes were normalized when parsed, so normalizing the wanted one is enough to
    // ignore case. The pointer returned points into screens_ and dies with the catalogue.
    const auto wanted = NormalizeCode(code);
    for (const auto& s : screens_)
        if (s.code == wanted) return &s;
    return nullptr;
}

}  // namespace host
