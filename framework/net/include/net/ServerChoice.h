#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "net/ReachError.h"

namespace net {

// Where a desktop starts in its list of application servers: at one picked
// at random, so that many desktops with one list spread over its servers,
// or at the first (the order kept). From there a connection goes on down the
// list, and on to the next after a failure, as it always has.
enum class ServerOrder { Random, Listed };
void SetServerOrder(ServerOrder order);
// The server to try first of a list of `count`.
std::size_t FirstServer(std::size_t count);

// The server a connection of this process has just opened to ("host:port"),
// and what kept it from those tried before it (ReachSentence says it).
struct ServerInUse {
    std::string server;
    std::vector<ReachFailure> passedOver;
};
// Told of every such opening, on the thread that made it (the host shows it
// in its status bar). Null: nobody.
void SetServerInUseListener(std::function<void(const ServerInUse&)> listener);
// The last one told; an empty server before any.
ServerInUse LastServerInUse();
// Called by the connections of this library as they open.
void TellServerInUse(const ServerInUse& inUse);

}  // namespace net
