#pragma once
#include <QString>

namespace host {

// The system's name in window titles.
inline QString SystemName() { return QStringLiteral("Contas a Receber"); }

}  // namespace host
