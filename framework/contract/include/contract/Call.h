#pragma once
// The desktop's calls of a contract method on a server connection.
#include <string>
#include <utility>

#include "contract/Method.h"
#include "net/NetConnection.h"

namespace contract {

// Calls M with its arguments in order (as M::Args lists them) and returns
// the result as it came, [status, message, payload]; whether it may be
// sent again to another server is the method's own.
template <class M, class... A>
rtl::Variant Call(net::TAppServer& server, A&&... args) {
    typename M::Args typed{std::forward<A>(args)...};
    const net::Repeat repeat = RepeatOf<M>(typed) == Repeat::Safe ? net::Repeat::Safe : net::Repeat::Never;
    return server.Call(std::string(M::kName), Request<M>(std::move(typed)), repeat);
}

}  // namespace contract
