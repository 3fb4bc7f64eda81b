#include "StartRefusal.h"

#include "SchemaVersion.h"
#include "sql/EngineDialect.h"

namespace srv {

ExitCode ExitCodeOf(const std::exception& failure) {
    if (const auto* refused = dynamic_cast<const StartRefused*>(&failure)) return refused->Code();
    if (dynamic_cast<const dbschema::EOlderSchema*>(&failure)) return ExitCode::OlderSchema;
    if (const auto* engine = dynamic_cast<const sql::EEngineError*>(&failure)) {
        // Not there, or not this user's: only someone changing the settings mends that.
        const sql::FailureKind kind = engine->Kind();
        if (kind == sql::FailureKind::NotFound || kind == sql::FailureKind::Permission) return ExitCode::Settings;
    }
    return ExitCode::Failed;
}

}  // namespace srv
