#pragma once
#include <string>

namespace korvane {

// The logged-in host context that every screen module reads: the application
// server's host and port and the operator. The host application sets them at
// login; modules only read them.
extern std::string WebURL;
extern int WebPort;
extern std::string Operador;

}  // namespace korvane
