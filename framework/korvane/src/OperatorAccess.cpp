/*
 * Forwards the access questions of screen modules to the sql routines of the same names,
 * converting a QString company code to UTF-8 on the way.
 */
#include "korvane/OperatorAccess.h"

#include "sql/DBGeral.h"

namespace korvane {

bool AcessoOperEmpresa(const std::string& operador, const std::string& empresa) {
    return sql::AcessoOperEmpresa(operador, empresa);
}

bool AcessoOperEmpresa(const std::string& operador, const QString& empresa) {
    return sql::AcessoOperEmpresa(operador, empresa.toStdString());
}

bool DireitoOperador(const std::string& operador, const std::string& direito) {
    return sql::DireitoOperador(operador, direito);
}

}  // namespace korvane
