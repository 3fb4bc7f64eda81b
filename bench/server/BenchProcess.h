#pragma once
#include <string>

#include "support/ServerProcess.h"

namespace bench {

// rec-server on 127.0.0.1, port 0, over an SQLite database, with `workers`
// workers; its log in `logPath`.
class ServerProcess : public support::ServerProcess {
public:
    ServerProcess(const std::string& dbPath, int workers, const std::string& logPath);
};

}  // namespace bench
