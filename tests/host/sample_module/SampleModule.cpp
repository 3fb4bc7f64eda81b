// The sample screen module: two units that log their start-up and shut-down,
// and IniProc opening the sample screen.
#include <iterator>

#include "FrmTeste.h"
#include "TestLog.h"
#include "rtl/PackageInfo.h"

namespace {

void DadosStartup() { hosttest::Append("TST00001:Dados:startup"); }
void DadosShutdown() { hosttest::Append("TST00001:Dados:shutdown"); }
void TelaStartup() {
    boCriado = false;
    hosttest::Append("TST00001:Tela:startup");
}
void TelaShutdown() { hosttest::Append("TST00001:Tela:shutdown"); }

constexpr const char* kRequires[] = {"_rtl", "_db", "_vcl", "_frm"};

constexpr RecUnitEntry kUnits[] = {
    {"Pkg_tst00001", nullptr, nullptr},
    {"Dados_tst00001", &DadosStartup, &DadosShutdown},
    {"Cli_tst00001", &TelaStartup, &TelaShutdown},
};

constexpr RecPackageInfo kPackage{
    kRecPackageProtocol,
    "Tela de Teste",
    true,
    kRequires,
    static_cast<int>(std::size(kRequires)),
    kUnits,
    static_cast<int>(std::size(kUnits)),
};

}  // namespace

REC_MODULE_EXPORT const RecPackageInfo* GetPackageInfoTable() { return &kPackage; }

REC_MODULE_EXPORT void Initialize() {
    for (const auto& unit : kUnits)
        if (unit.initialization) unit.initialization();
}

REC_MODULE_EXPORT void Finalize() {
    for (auto it = std::rbegin(kUnits); it != std::rend(kUnits); ++it)
        if (it->finalization) it->finalization();
}

REC_MODULE_EXPORT void IniProc() {
    hosttest::Append("TST00001:IniProc");
    hosttest::Raise(hosttest::IniProcFailure(), "TST00001");
    CriaTeste();
}
