#pragma once
// The run-time module protocol between the host's loader and a screen module.
// A module exports, with C linkage and under these plain names:
//   GetPackageInfoTable  -> const RecPackageInfo*   its description and unit table
//   Initialize           -> runs its units' start-up, in table order
//   Finalize             -> runs their shut-down, in reverse order
//   IniProc              -> opens the module's screen
// A required module is named as it registers itself (rtl::ModuleRegistry) or
// as the host's catalogue declares it; "name>=1.2" also asks for a version.
// The host's loader starts and stops the units from the table itself, so a
// failed start-up stops exactly the units that had started; Initialize and
// Finalize do the same for hosts that do not read the table.

extern "C" {

struct RecUnitEntry {
    const char* name;
    void (*initialization)();  // may be null
    void (*finalization)();    // may be null
};

struct RecPackageInfo {
    int protocolVersion;  // kRecPackageProtocol
    const char* description;
    bool runtimeOnly;
    const char* const* requiredModules;  // names, in the order they must be loaded
    int requiredCount;
    const RecUnitEntry* units;    // in start-up order
    int unitCount;
};

using RecGetPackageInfoTableFn = const RecPackageInfo* (*)();
using RecInitializeFn = void (*)();
using RecFinalizeFn = void (*)();
using RecIniProcFn = void (*)();
}

inline constexpr int kRecPackageProtocol = 1;

#define REC_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#include <cstddef>

// A module's description from its required modules and its unit table.
template <std::size_t R, std::size_t U>
constexpr RecPackageInfo RecDescribePackage(const char* description, const char* const (&required)[R],
                                            const RecUnitEntry (&units)[U], bool runtimeOnly = true,
                                            int protocolVersion = kRecPackageProtocol) {
    return RecPackageInfo{protocolVersion, description, runtimeOnly, required, static_cast<int>(R),
                          units, static_cast<int>(U)};
}

// Runs the units' start-up in table order; a failure stops at that unit.
inline void RecStartUnits(const RecPackageInfo& package) {
    for (int i = 0; i < package.unitCount; ++i)
        if (package.units[i].initialization) package.units[i].initialization();
}

// Runs the units' shut-down in reverse table order.
inline void RecStopUnits(const RecPackageInfo& package) {
    for (int i = package.unitCount - 1; i >= 0; --i)
        if (package.units[i].finalization) package.units[i].finalization();
}

// Defines the loader's three entry points of a module described by `package`.
#define REC_PACKAGE_ENTRY_POINTS(package)                                                \
    REC_MODULE_EXPORT const RecPackageInfo* GetPackageInfoTable() { return &(package); } \
    REC_MODULE_EXPORT void Initialize() { RecStartUnits(package); }                      \
    REC_MODULE_EXPORT void Finalize() { RecStopUnits(package); }
