#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CompanyAccess.h"
#include "SessionStore.h"
#include "rtl/Variant.h"

namespace sql {
class Connection;
}

namespace srv {

// A module's state on one worker, made by the module's factory on that
// worker's database connection and used by that worker alone.
class ModuleInstance {
public:
    virtual ~ModuleInstance() = default;
};

// What a method's handler is given.
struct MethodCall {
    const OperatorIdentity& who;
    const std::string& method;  // the name it was registered with
    const rtl::VariantArray& params;
    CompanyAccess* access = nullptr;  // the connection's, kept between its calls; none: nothing kept
};

// Runs one method on the calling worker's instance of its module.
using MethodHandler = rtl::Variant (*)(ModuleInstance& instance, const MethodCall& call);
using ModuleFactory = std::function<std::unique_ptr<ModuleInstance>(sql::Connection& db)>;

// Hashed as views, so that looking up a received name copies nothing.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

struct RegisteredMethod {
    std::string name;
    MethodHandler handler = nullptr;
};

class RegisteredModule {
public:
    const std::string& Name() const { return name_; }
    // Where its instance sits in every worker's ModuleSet.
    std::size_t Index() const { return index_; }
    const RegisteredMethod* Find(std::string_view method) const {
        const auto it = methods_.find(method);
        return it == methods_.end() ? nullptr : &it->second;
    }

private:
    friend class DispatchTable;
    std::string name_;
    std::size_t index_ = 0;
    ModuleFactory factory_;
    NameMap<RegisteredMethod> methods_;
};

// One worker's instances of every registered module.
class ModuleSet {
public:
    ModuleInstance& Of(const RegisteredModule& module) { return *instances_[module.Index()]; }

private:
    friend class DispatchTable;
    std::vector<std::unique_ptr<ModuleInstance>> instances_;
};

// The modules a server serves, each registered by its own code under the
// name a handshake asks for, with a factory for
// each worker's instance and its methods by name. Filled before the server
// starts and only read afterwards.
class DispatchTable {
public:
    class Registration {
    public:
        // Throws rtl::Exception when the module has a method of that name.
        Registration& Method(std::string name, MethodHandler handler);

    private:
        friend class DispatchTable;
        explicit Registration(RegisteredModule& module) : module_(module) {}
        RegisteredModule& module_;
    };

    // Throws rtl::Exception when a module of that name is registered.
    Registration Register(std::string name, ModuleFactory factory);
    const RegisteredModule* Find(std::string_view name) const {
        const auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }
    std::size_t Size() const { return modules_.size(); }

    // Every module's instance for the worker that owns `db`.
    ModuleSet Instantiate(sql::Connection& db) const;
    // Runs `method` of `module` on the worker's instance, with the
    // connection's access kept in `access` when given. Throws
    // CallFailure(UnknownMethod) when the module has no such method.
    rtl::Variant Call(const RegisteredModule& module, ModuleSet& instances, const OperatorIdentity& who,
                      std::string_view method, const rtl::VariantArray& params, CompanyAccess* access = nullptr) const;

private:
    std::vector<std::unique_ptr<RegisteredModule>> modules_;  // stable addresses: connections point at them
    NameMap<RegisteredModule*> byName_;
};

}  // namespace srv
