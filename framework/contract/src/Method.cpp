/*
 * Reports a reply of the wrong shape by throwing ENetError, naming the method and expected form.
 */
#include "contract/Method.h"

namespace contract::detail {

void MalformedReply(std::string_view method, const char* expected) {
    throw rtl::ENetError("A resposta de " + std::string(method) + " do servidor de aplicação não é " + expected +
                         ", como devia; nada foi carregado.");
}

}  // namespace contract::detail
