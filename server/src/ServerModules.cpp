/*
 * Builds the dispatch table, passing the client-code cap and the binary size limit from the
 * settings to the module's registration.
 */
#include "ServerModules.h"

#include "RenegociacaoModule.h"

namespace srv {

DispatchTable ServerModules(const ServerSettings& settings) {
    DispatchTable table;
    RenegociacaoModule::Options renegociacao;
    renegociacao.maxClientCodes = settings.maxClientCodes;
    renegociacao.maxPacketBytes = settings.limits.maxBinaryBytes;
    RegisterRenegociacao(table, renegociacao);
    return table;
}

}  // namespace srv
