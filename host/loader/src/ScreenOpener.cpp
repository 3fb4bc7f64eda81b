/*
 * Opens a screen by its code: the catalogue entry gives the module file, and the loader runs that
 * module's IniProc. An unknown code throws in Open, while IsLoaded answers false for it.
 */
#include "host/ScreenOpener.h"

#include "rtl/Exceptions.h"

namespace host {

const ScreenEntry& ScreenOpener::Entry(std::string_view code) const {
    const auto* entry = catalog_.Find(code);
    if (!entry) {
        const auto shown = ModuleCatalog::NormalizeCode(code);
        if (shown.empty()) throw rtl::Exception("Informe o código da tela.");
        throw rtl::Exception("Tela \"" + shown + "\" não cadastrada.");
    }
    return *entry;
}

void ScreenOpener::Open(std::string_view code) {
    const auto& entry = Entry(code);
    loader_.Load(entry.file).IniProc();
}

bool ScreenOpener::IsLoaded(std::string_view code) const {
    const auto* entry = catalog_.Find(code);
    return entry && loader_.Find(entry->file);
}

}  // namespace host
