#include "rtl/ModuleRegistry.h"

#include <algorithm>
#include <mutex>

namespace rtl {
namespace {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& Modules() {
    static std::vector<std::string> modules;
    return modules;
}
const ModuleRegistration kSelf("_rtl");
}  // namespace

void RegisterModule(const std::string& name) {
    std::lock_guard guard(Lock());
    auto& m = Modules();
    if (std::find(m.begin(), m.end(), name) == m.end()) m.push_back(name);
}

bool IsModuleRegistered(const std::string& name) {
    std::lock_guard guard(Lock());
    const auto& m = Modules();
    return std::find(m.begin(), m.end(), name) != m.end();
}

std::vector<std::string> RegisteredModules() {
    std::lock_guard guard(Lock());
    return Modules();
}

}  // namespace rtl
