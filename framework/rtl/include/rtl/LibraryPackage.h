#pragma once
// A framework library that the loader starts as a package of its own: found
// through the host's catalogue, its unit started after the modules it
// requires and before the module that requires it.
#include "rtl/ModuleRegistry.h"
#include "rtl/PackageInfo.h"

namespace rtl {

template <const char* Name>
void AnnounceLibrary() {
    RegisterModule(Name);
}

template <const char* Name>
void WithdrawLibrary() {
    UnregisterModule(Name);
}

// The library's unit: started, the library is known by `Name` in the
// registry, so modules that require it see it there; stopped, it is not.
template <const char* Name>
constexpr RecUnitEntry AnnouncingUnit() {
    return RecUnitEntry{Name, &AnnounceLibrary<Name>, &WithdrawLibrary<Name>};
}

}  // namespace rtl

// Defines the loader's entry points of the library package `name`, described
// as `description`, requiring the modules that follow, in order.
#define REC_LIBRARY_PACKAGE(name, description, ...)                                       \
    namespace {                                                                           \
    constexpr char kRecLibraryName[] = name;                                              \
    constexpr const char* kRecLibraryRequires[] = {__VA_ARGS__};                          \
    constexpr RecUnitEntry kRecLibraryUnits[] = {rtl::AnnouncingUnit<kRecLibraryName>()}; \
    constexpr RecPackageInfo kRecLibraryPackage =                                         \
        RecDescribePackage(description, kRecLibraryRequires, kRecLibraryUnits);           \
    }                                                                                     \
    REC_PACKAGE_ENTRY_POINTS(kRecLibraryPackage)
