#pragma once
// The run-time module protocol between the host's loader and a screen module.
// A module exports, with C linkage and under these plain names:
//   GetPackageInfoTable  -> const RecPackageInfo*   its description and unit table
//   Initialize           -> runs its units' start-up, in table order
//   Finalize             -> runs their shut-down, in reverse order
//   IniProc              -> opens the module's screen
// The loader checks `requiredModules` against the modules already registered
// (rtl::IsModuleRegistered) before it calls Initialize.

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
