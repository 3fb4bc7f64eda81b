/*
 * Hands out the object that talks to the person: the installed one, or the desktop's while the
 * pointer is null.
 */
#include "vcl/Interaction.h"

#include "vcl/DesktopInteraction.h"

namespace vcl {
namespace {
Interaction* g_installed = nullptr;
}

Interaction& CurrentInteraction() {
    if (g_installed)
        return *g_installed;
    return Desktop();
}

void SetInteraction(Interaction* interaction) { g_installed = interaction; }

// Drops the details.
void Interaction::ShowDetailedMessage(MessageKind kind, const QString& text, const QString&) {
    ShowMessage(kind, text);
}

}  // namespace vcl
