#pragma once
#include <QString>
#include <string>

#include "sql/ConnectionSettings.h"
#include "sql/EngineDialect.h"

namespace sql {

// One Portuguese sentence for an engine failure the user can act on: a
// database server that cannot be reached, a refused user, a database that is
// not there, a lost connection, a missing permission. It says which server or
// object, and what to check. Empty for any other failure (the caller keeps
// the driver's text, which other code may match on).
QString DescribeEngineFailure(const QString& driverText, const ConnectionSettings* settings);

// The sentence when there is one, otherwise "`context`: driver text".
std::string EngineFailureMessage(const QString& context, const QString& driverText,
                                 const ConnectionSettings* settings = nullptr);

// One Portuguese sentence for a failure of `kind`: a lost connection, a
// locked database, a full disk, a missing permission or database, a
// conflict with another user. With `settings` it names the database. Empty
// for Other, whose engine text is all there is.
std::string FailureKindSentence(FailureKind kind, const ConnectionSettings* settings);

// Runs `work`; a classified failure leaves with its sentence instead of
// the engine's text, for programs that show failures to their user. One
// that already names what failed (a table the user may not read) keeps it.
template <typename Work>
decltype(auto) TellingTheUser(const ConnectionSettings& settings, Work&& work) {
    try {
        return work();
    } catch (const EEngineError& e) {
        if (e.ForTheUser()) throw;
        const std::string sentence = FailureKindSentence(e.Kind(), &settings);
        if (sentence.empty()) throw;
        throw EEngineError(sentence, e.Kind(), e.NativeCode(), true);
    }
}

}  // namespace sql
