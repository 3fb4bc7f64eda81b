#pragma once
#include <cstddef>
#include <string>

#include "SessionStore.h"
#include "core/dispatch/DispatchTable.h"
#include "rtl/Variant.h"
#include "sql/Connection.h"

namespace srv {

// The application-server module REC22000.rdmRenegociacao: the five methods
// the renegotiation-history screen calls, on one worker's connection. Every
// call runs in its own transaction and is authorised against the operator's
// company access.
class RenegociacaoModule : public ModuleInstance {
public:
    static constexpr const char* kName = "REC22000.rdmRenegociacao";

    struct Options {
        std::size_t maxClientCodes = 1000;
        std::size_t maxChangeRows = 10'000;
        std::size_t maxPacketBytes = 16u << 20;
    };
    RenegociacaoModule(sql::Connection& db, Options options);

private:
    friend void RegisterRenegociacao(DispatchTable& table, Options options);
    using Method = rtl::Variant (RenegociacaoModule::*)(const OperatorIdentity&, const rtl::VariantArray&);
    // Each method's handler: returns [status, message, payload]. Throws
    // CallFailure for arguments of the wrong number or kind.
    template <Method M>
    static rtl::Variant Handler(ModuleInstance& instance, const MethodCall& call);
    rtl::Variant Call(Method method, const MethodCall& call);

    rtl::Variant GetRenegociacao(const OperatorIdentity& who, const rtl::VariantArray& p);
    rtl::Variant GetContasRenegociacao(const OperatorIdentity& who, const rtl::VariantArray& p);
    rtl::Variant GetOriginadasBaixadas(const OperatorIdentity& who, const rtl::VariantArray& p);
    rtl::Variant GetVdBolAs(const OperatorIdentity& who, const rtl::VariantArray& p);
    rtl::Variant ExcluiRenegociacao(const OperatorIdentity& who, const rtl::VariantArray& p);
    // The deletion history (DeletionHistory.cpp).
    rtl::Variant GetExclusoes(const OperatorIdentity& who, const rtl::VariantArray& p);
    rtl::Variant ApplyDeletion(const OperatorIdentity& who, const rtl::VariantArray& p, class IdempotentCall* record);

    bool HasAccess(const std::string& operatorCode, const std::string& company);
    // Runs a lookup of kAccessColumn form: false when it finds no
    // renegotiation; throws WorkFailure when the operator has no access.
    bool FindWithAccess(const OperatorIdentity& who, const std::string& sqlText, std::vector<rtl::Variant> key);
    void RequireEntryAccess(const OperatorIdentity& who, const std::string& company);
    // Throws WorkFailure when the operator may not see the company.
    void RequireCompanyAccess(const OperatorIdentity& who, const std::string& company);

    sql::Connection& db_;
    Options options_;
};

// Registers the module and its methods; each worker gets its own instance.
void RegisterRenegociacao(DispatchTable& table, RenegociacaoModule::Options options);

}  // namespace srv
