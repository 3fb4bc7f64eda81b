#include "korvane/HostContext.h"

#include <QString>

#include "frm/OptionStore.h"

namespace korvane {

// Empty until the host application has logged in.
std::string WebURL;
int WebPort = 0;
std::string Operador;

namespace {
// Saved filter options belong to the operator logged in at the moment.
const bool kOptionsFollowTheOperator = [] {
    frm::SetOperatorSource([] { return QString::fromStdString(Operador); });
    return true;
}();
}  // namespace

}  // namespace korvane
