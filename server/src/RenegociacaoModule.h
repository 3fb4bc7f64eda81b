#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "SessionStore.h"
#include "contract/Renegociacao.h"
#include "core/dispatch/DispatchTable.h"
#include "rtl/Variant.h"
#include "sql/Connection.h"

namespace srv {

class IdempotentCall;

// The application-server module REC22000.rdmRenegociacao: the methods of
// the contract's contract::RenegociacaoMethods, on one worker's connection.
// Every call runs in its own transaction and is authorised against the
// operator's company access.
class RenegociacaoModule : public ModuleInstance {
public:
    static constexpr const char* kName = contract::kRenegociacaoModule;

    struct Options {
        std::size_t maxClientCodes = 1000;
        std::size_t maxChangeRows = 10'000;
        std::size_t maxPacketBytes = 16u << 20;
    };
    RenegociacaoModule(sql::Connection& db, Options options);

    // Runs a method found by name, without a dispatch table (the server
    // registers Methods() in one; see RegisterRenegociacao). Returns
    // [status, message, payload]. Throws CallFailure for an unknown method or
    // arguments of the wrong number or kind.
    rtl::Variant Call(const OperatorIdentity& who, const std::string& method, const rtl::VariantArray& params);

    // One method of the contract and what runs it on a module: its
    // arguments read, its work done, a failure of the work put in the result
    // (as Call does).
    struct Method {
        std::string_view name;
        rtl::Variant (*run)(RenegociacaoModule& module, const OperatorIdentity& who, const rtl::VariantArray& params);
    };
    // Every method of the contract, in its order.
    static std::span<const Method> Methods();

private:
    friend void RegisterRenegociacao(DispatchTable& table, Options options);
    // Method M as the dispatch table runs it, on this worker's instance.
    template <class M>
    static rtl::Variant Handler(ModuleInstance& instance, const MethodCall& call);
    template <class M>
    static rtl::Variant Run(RenegociacaoModule& module, const OperatorIdentity& who, const rtl::VariantArray& params);
    // The work of contract method M, one definition each (RenegociacaoModule.cpp,
    // DeletionHistory.cpp): a method without one does not link.
    template <class M>
    rtl::Variant Serve(const OperatorIdentity& who, const typename M::Args& args);
    // Inside a handler: the result for the failure of the work being
    // handled; any other failure goes on.
    rtl::Variant FailedWork(std::string_view method);

    // A write sent with an idempotency key (or without: then every call
    // does it): `work` records its success in its own transaction; a
    // resend gets the first outcome and changes nothing. The key is bound
    // to `request`, the call's arguments but the key: sent again with other
    // arguments it is refused.
    rtl::Variant Once(const OperatorIdentity& who, std::string_view method, const std::optional<rtl::Variant>& key,
                      const rtl::VariantArray& request, const std::function<rtl::Variant(IdempotentCall*)>& work);
    rtl::Variant ApplyDeletion(const OperatorIdentity& who, const rtl::Bytes& changes, IdempotentCall* record);
    // DeletionUndo.cpp.
    rtl::Variant ApplyUndo(const OperatorIdentity& who, const contract::DesfazExclusao::Args& args,
                           IdempotentCall* record);

    // The rows of a statement that reads packet P's fields' columns, written
    // into P as they are read.
    template <class P>
    rtl::Bytes StreamPacket(const std::string& sqlText, const std::vector<rtl::Variant>& params);

    // The operator's access read now, in the call's transaction: what a
    // write checks.
    bool HasAccess(const std::string& operatorCode, const std::string& company);
    // The access the connection keeps (CompanyAccess): what a read checks.
    bool KeptAccess(const OperatorIdentity& who, std::string_view company);
    // Runs a lookup of a renegotiation's company: false when it finds none;
    // throws WorkFailure when the operator has no access to it.
    bool FindWithAccess(const OperatorIdentity& who, const char* sqlText, const std::vector<rtl::Variant>& key);
    void RequireEntryAccess(const OperatorIdentity& who, const std::string& company);
    // Throws WorkFailure when the operator may not see the company.
    void RequireCompanyAccess(const OperatorIdentity& who, const std::string& company);

    // The access a call checks against, for the call's length.
    struct CallAccess {
        CallAccess(RenegociacaoModule& m, CompanyAccess& access) : module(m) { module.access_ = &access; }
        ~CallAccess() { module.access_ = nullptr; }
        RenegociacaoModule& module;
    };

    sql::Connection& db_;
    Options options_;
    CompanyAccess* access_ = nullptr;
};

// Served in DeletionHistory.cpp.
template <>
rtl::Variant RenegociacaoModule::Serve<contract::GetExclusoes>(const OperatorIdentity& who,
                                                               const contract::GetExclusoes::Args& args);
// Served in DeletionUndo.cpp.
template <>
rtl::Variant RenegociacaoModule::Serve<contract::DesfazExclusao>(const OperatorIdentity& who,
                                                                 const contract::DesfazExclusao::Args& args);

// Registers the module and its methods; each worker gets its own instance.
void RegisterRenegociacao(DispatchTable& table, RenegociacaoModule::Options options);

}  // namespace srv
