// The module's description and entry glue: the unit table the loader reads,
// and the start-up and shut-down entry points that walk it.
#include "rtl/PackageInfo.h"
#include "Cli_rec22000.h"
#include "Cli_rec22001.h"

namespace {

// Required modules, in the order the loader must have them available; the
// loader starts each one's own requirements before it.
constexpr const char* kRequires[] = {"_korvane", "_rtl", "_qr", "_lib", "_ger", "_frm", "_db", "_vcl"};

// Start-up runs in this order; shut-down in the reverse.
constexpr RecUnitEntry kUnits[] = {
    {"Pkg_rec20000", nullptr, nullptr},
    {"Cli_rec22001", &Cli_rec22001::Initialization, &Cli_rec22001::Finalization},
    {"Cli_rec22000", &Cli_rec22000::Initialization, &Cli_rec22000::Finalization},
};

constexpr RecPackageInfo kPackage =
    RecDescribePackage("Histórico de Renegociação Financeira", kRequires, kUnits);

}  // namespace

REC_PACKAGE_ENTRY_POINTS(kPackage)
