#pragma once
#include <string_view>

#include "host/ModuleCatalog.h"
#include "host/ModuleLoader.h"

namespace host {

// Opens a screen by code: loads its module on first use, then calls the
// module's IniProc, again on every later open (which brings the screen
// forward).
class ScreenOpener {
public:
    ScreenOpener(const ModuleCatalog& catalog, ModuleLoader& loader)
        : catalog_(catalog), loader_(loader) {}

    // Throws rtl::Exception for an unknown code, a module that cannot be
    // loaded or a failure of the screen itself.
    void Open(std::string_view code);
    bool IsLoaded(std::string_view code) const;

private:
    const ScreenEntry& Entry(std::string_view code) const;

    const ModuleCatalog& catalog_;
    ModuleLoader& loader_;
};

}  // namespace host
