#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "sql/ConnectionSettings.h"
#include "sql/FirebirdStatus.h"

namespace admin {

// A failure the services manager reported: its status codes for the caller
// to word, and the engine's text.
class EServiceError : public rtl::Exception {
public:
    EServiceError(const std::string& engineText, sql::FirebirdStatus status)
        : rtl::Exception(engineText), status_(std::move(status)) {}
    const sql::FirebirdStatus& Status() const { return status_; }
    bool Has(long iscCode) const;

private:
    sql::FirebirdStatus status_;
};

// The services manager of the Firebird server `settings` names, attached as
// its user: gbak's backup and restore with the data streamed through this
// connection (the file lives here, not on the server), and the online
// validation. Throws EServiceError.
class FirebirdServices {
public:
    explicit FirebirdServices(const sql::ConnectionSettings& settings);
    ~FirebirdServices();
    FirebirdServices(const FirebirdServices&) = delete;
    FirebirdServices& operator=(const FirebirdServices&) = delete;

    // The backup of `database` (a path or alias on the server), handed to
    // `sink` as it arrives.
    void Backup(const std::string& database, const std::function<void(const char*, std::size_t)>& sink);
    // Restores into `database`, replacing it, what `source` gives (at most
    // the size asked; 0 at the end).
    void Restore(const std::string& database, const std::function<std::size_t(char*, std::size_t)>& source);
    // The online validation of `database`: the lines that report damage,
    // and those of what it could not look at (a table it could not lock).
    struct Validation {
        std::vector<std::string> errors, skipped;
    };
    Validation Validate(const std::string& database);

private:
    void Start(const std::string& request);
    // One round of the service's output; `send` goes with it.
    const char* Query(const std::string& send, const std::string& items);
    [[noreturn]] void Fail();

    std::uintptr_t handle_ = 0;
    std::vector<std::intptr_t> status_;
    std::vector<char> buffer_;
};

}  // namespace admin
