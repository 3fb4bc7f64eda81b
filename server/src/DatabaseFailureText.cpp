#include "DatabaseFailureText.h"

#include "sql/EngineFailure.h"

namespace srv {

sql::FailureKind FailureKindOf(const rtl::EDatabaseError& error) {
    // The pointer form of the cast gives null for an exception of another type instead of
    // throwing, and null leads to Other.
    const auto* classified = dynamic_cast<const sql::EEngineError*>(&error);
    return classified ? classified->Kind() : sql::FailureKind::Other;
}

bool IsDatabaseUnavailable(sql::FailureKind kind) {
    return kind == sql::FailureKind::ConnectionLost || kind == sql::FailureKind::Busy;
}

// The desktop may not reach the database the server uses: the sentences
// name none.
std::string DatabaseFailureText(sql::FailureKind kind, const std::string& method) {
    if (std::string sentence = sql::FailureKindSentence(kind, nullptr); !sentence.empty()) return sentence;
    return "Falha no banco de dados ao executar " + method + "; o erro foi registrado no servidor.";
}

}  // namespace srv
