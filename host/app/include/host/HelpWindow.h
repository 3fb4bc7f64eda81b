#pragma once

namespace host {

// Installs the host's help window as the screens' help viewer: a window with
// the screen's page, over the window the person was in (a dialog included).
void InstallHelpWindow();

}  // namespace host
