/*
 * Maps a database exception to a failure kind, and the kind to a Portuguese sentence; only the
 * fallback sentence names the method.
 */
#include "DatabaseFailureText.h"

namespace srv {

sql::FailureKind FailureKindOf(const rtl::EDatabaseError& error) {
    // The pointer form of the cast gives null for an exception of another type instead of
    // throwing, and null leads to Other.
    const auto* classified = dynamic_cast<const sql::EEngineError*>(&error);
    return classified ? classified->Kind() : sql::FailureKind::Other;
}

std::string DatabaseFailureText(sql::FailureKind kind, const std::string& method) {
    using K = sql::FailureKind;
    switch (kind) {
    case K::Busy:
    case K::LockConflict:
        return "O banco de dados está ocupado com outra alteração; tente novamente.";
    case K::Deadlock:
    case K::UpdateConflict:
        return "Os dados foram alterados por outro usuário ao mesmo tempo; atualize a lista e tente novamente.";
    case K::ReadOnly: return "O banco de dados está somente para leitura; nada foi alterado.";
    case K::DiskFull: return "Não há espaço em disco no servidor do banco de dados; nada foi alterado.";
    case K::Permission:
        return "O servidor de aplicação não tem permissão para esta operação no banco de dados; nada foi alterado.";
    // Leaves the switch for the general text below; with no default label, a compiler can warn
    // about a kind left out.
    case K::Other: break;
    }
    return "Falha no banco de dados ao executar " + method + "; o erro foi registrado no servidor.";
}

}  // namespace srv
