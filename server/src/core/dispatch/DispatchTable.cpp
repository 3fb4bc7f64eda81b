/*
 * Builds the table of modules and their methods, then routes calls through it. Register gives each
 * module a position, Instantiate makes one worker's instances in that same order, and Call uses
 * the position to pair a method's handler with the instance it runs on. Registration has to be
 * complete before Instantiate, because a module added later has no place in a set already made.
 */
#include "core/dispatch/DispatchTable.h"

#include "Failures.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace srv {

DispatchTable::Registration& DispatchTable::Registration::Method(std::string name, MethodHandler handler) {
    if (!handler) throw rtl::Exception("Método " + name + " de " + module_.name_ + " registrado sem função.");
    if (module_.methods_.count(name))
        throw rtl::Exception("Método " + name + " registrado duas vezes em " + module_.name_ + ".");
    // The entry keeps its own copy of the name, which Call passes to handlers by reference; the
    // original is then moved into the key.
    RegisteredMethod method{name, handler};
    module_.methods_.emplace(std::move(name), std::move(method));
    return *this;
}

DispatchTable::Registration DispatchTable::Register(std::string name, ModuleFactory factory) {
    if (byName_.count(name)) throw rtl::Exception("Módulo " + name + " registrado duas vezes.");
    if (!factory) throw rtl::Exception("Módulo " + name + " registrado sem fábrica.");
    auto module = std::make_unique<RegisteredModule>();
    module->name_ = name;
    // The size before the push is the position the module is about to take: the third one
    // registered gets index 2.
    module->index_ = modules_.size();
    module->factory_ = std::move(factory);
    RegisteredModule& added = *module;
    modules_.push_back(std::move(module));
    byName_.emplace(std::move(name), &added);
    return Registration(added);
}

ModuleSet DispatchTable::Instantiate(sql::Connection& db) const {
    ModuleSet set;
    set.instances_.reserve(modules_.size());
    for (const auto& m : modules_) set.instances_.push_back(m->factory_(db));
    return set;
}

rtl::Variant DispatchTable::Call(const RegisteredModule& module, ModuleSet& instances, const OperatorIdentity& who,
                                 std::string_view method, const rtl::VariantArray& params,
                                 CompanyAccess* access) const {
    // The received name is only looked up and quoted in the error; the handler sees the registered
    // one.
    const RegisteredMethod* found = module.Find(method);
    if (!found)
        throw CallFailure(net::ErrorCode::UnknownMethod, "Método desconhecido em " + module.Name() + ": " +
                                                             std::string(rtl::CutUtf8(method, 64)) + ".");
    return found->handler(instances.Of(module), MethodCall{who, found->name, params, access});
}

}  // namespace srv
