#pragma once
#include <QString>

#include "host/HostOptions.h"
#include "host/ModuleCatalog.h"

namespace host {

// The registry of screens this run uses: the --modules file, or modules.ini
// in `binaryDir`; with no file, no screens and the modules in ../lib. The
// --modules-dir option replaces the file's folder. Throws rtl::Exception when
// the file is there but cannot be read.
ModuleCatalog LoadCatalog(const HostOptions& options, const QString& binaryDir);

// The toolkit's own dialogs (file chooser, input boxes) in the language of the
// application's locale, when its translation is installed. Needs the
// application object; returns whether a translation was loaded.
bool InstallToolkitTranslation();

}  // namespace host
