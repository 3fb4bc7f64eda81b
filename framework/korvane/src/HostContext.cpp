#include "korvane/HostContext.h"

namespace korvane {

// Empty until the host application has logged in.
std::string WebURL;
int WebPort = 0;
std::string Operador;

}  // namespace korvane
