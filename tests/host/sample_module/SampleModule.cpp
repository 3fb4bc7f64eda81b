// The sample screen module: two units that log their start-up and shut-down,
// and IniProc opening the sample screen.
#include <iterator>

#include "FrmTeste.h"
#include "TestLog.h"
#include "rtl/PackageInfo.h"

namespace {

void DadosStartup() { hosttest::Append("TST00001:Dados:startup"); }
void DadosShutdown() { hosttest::Append("TST00001:Dados:shutdown"); }
// Resets the flag so that the first CriaTeste after start-up builds a form instead of using the
// frmTeste pointer.
void TelaStartup() {
    boCriado = false;
    hosttest::Append("TST00001:Tela:startup");
}
void TelaShutdown() { hosttest::Append("TST00001:Tela:shutdown"); }

constexpr const char* kRequires[] = {"_rtl", "_db", "_vcl", "_frm"};

// The first unit has no start-up or shut-down routine, so only the other two write to the log.
constexpr RecUnitEntry kUnits[] = {
    {"Pkg_tst00001", nullptr, nullptr},
    {"Dados_tst00001", &DadosStartup, &DadosShutdown},
    {"Cli_tst00001", &TelaStartup, &TelaShutdown},
};

constexpr RecPackageInfo kPackage = RecDescribePackage("Tela de Teste", kRequires, kUnits);

}  // namespace

REC_PACKAGE_ENTRY_POINTS(kPackage)

REC_MODULE_EXPORT void IniProc() {
    hosttest::Append("TST00001:IniProc");
    // Comes after the log entry and before CriaTeste: if it throws, the call is still logged but
    // no form is created.
    hosttest::Raise(hosttest::IniProcFailure(), "TST00001");
    CriaTeste();
}
