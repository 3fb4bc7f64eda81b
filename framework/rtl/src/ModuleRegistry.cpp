/*
 * Holds the process-wide list of module names and their versions in two vectors that share an
 * index, so each change must touch both under the one mutex. The mutex and vectors are
 * function-local statics, built on first use, because registrations run during static
 * initialisation, in no fixed order between source files. Having been built by the time a
 * registration's constructor ends, they also outlive its destructor.
 */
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
std::vector<std::string>& Versions() {  // beside Modules(), same index
    static std::vector<std::string> versions;
    return versions;
}
const ModuleRegistration kSelf("_rtl");
}  // namespace

void RegisterModule(const std::string& name, const std::string& version) {
    std::lock_guard guard(Lock());
    auto& m = Modules();
    auto& v = Versions();
    const auto it = std::find(m.begin(), m.end(), name);
    if (it == m.end()) {
        m.push_back(name);
        v.push_back(version);
    } else if (!version.empty()) {
        // A repeated name keeps its single entry, and a registration without a version leaves the
        // earlier one in place.
        v[static_cast<std::size_t>(it - m.begin())] = version;
    }
}

void UnregisterModule(const std::string& name) {
    std::lock_guard guard(Lock());
    auto& m = Modules();
    const auto it = std::find(m.begin(), m.end(), name);
    if (it == m.end()) return;
    // Goes first, since erasing from `m` invalidates `it`.
    Versions().erase(Versions().begin() + (it - m.begin()));
    m.erase(it);
}

std::string RegisteredVersion(const std::string& name) {
    std::lock_guard guard(Lock());
    const auto& m = Modules();
    const auto it = std::find(m.begin(), m.end(), name);
    return it == m.end() ? std::string() : Versions()[static_cast<std::size_t>(it - m.begin())];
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
