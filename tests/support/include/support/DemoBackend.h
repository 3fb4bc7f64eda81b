#pragma once
#include <memory>
#include <string>

#include "support/SeededDatabase.h"
#include "support/ServerProcess.h"

namespace support {

// The small demo database ("today" 2026-06-15) and an application server on
// it, made once for the whole test program: the desktop suites share them.
struct DemoBackend {
    std::unique_ptr<SeededDatabase> database;
    std::unique_ptr<ServerProcess> server;
    std::string failure;  // why they could not start; empty when they did

    static DemoBackend& Shared();
};

}  // namespace support
