#pragma once

namespace host {

// SIGTERM, SIGINT and SIGHUP end the event loop as closing the main window
// does, so windows and modules are shut down in order. Call once, after the
// QApplication exists.
void QuitOnTerminationSignals();

}  // namespace host
