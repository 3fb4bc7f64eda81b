/*
 * Seeds the database and starts a server on it at the first call, keeping a failure as text
 * instead of letting the exception out.
 */
#include "support/DemoBackend.h"

#include <exception>

namespace support {

DemoBackend& DemoBackend::Shared() {
    static DemoBackend backend = [] {
        DemoBackend b;
        try {
            b.database = std::make_unique<SeededDatabase>(
                std::vector<std::string>{"--accounts", "400", "--today", "2026-06-15"});
            // The server opens the seeded file, so seeding must come first.
            b.server = std::make_unique<ServerProcess>(b.database->Path());
        } catch (const std::exception& e) {
            b.failure = e.what();
            b.server.reset();
        }
        return b;
    }();
    return backend;
}

}  // namespace support
