#pragma once
#include "ServerSettings.h"
#include "core/dispatch/DispatchTable.h"

namespace srv {

// The modules rec-server serves, each registered by its own code.
DispatchTable ServerModules(const ServerSettings& settings);

}  // namespace srv
