#pragma once
// A call of a contract method by a screen: a failure of the server's work
// shows its message and ends the caller (as CheckResultServ does); what
// comes back is the reply's packets in the contract's shape.
#include <utility>

#include "contract/Call.h"
#include "korvane/ServerResult.h"

template <class M, class... A>
auto Ask(net::TNetConnection& connection, A&&... args) {
    const rtl::Variant result = contract::Call<M>(connection.AppServer(), std::forward<A>(args)...);
    return contract::ReadPayload<M>(korvane::CheckResultServ(result, true, 0));
}
