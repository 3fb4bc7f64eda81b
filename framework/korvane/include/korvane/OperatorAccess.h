#pragma once
#include <QString>
#include <string>

namespace korvane {

// True when the operator may work for the company (the shared database
// connection's access table decides; see sql::AcessoOperEmpresa).
bool AcessoOperEmpresa(const std::string& operador, const std::string& empresa);
bool AcessoOperEmpresa(const std::string& operador, const QString& empresa);
// True when the operator holds the right (see sql::DireitoOperador).
bool DireitoOperador(const std::string& operador, const std::string& direito);

}  // namespace korvane
