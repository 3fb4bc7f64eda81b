// _lib as a package: the loader starts it before the modules that use it.
#include "rtl/LibraryPackage.h"

REC_LIBRARY_PACKAGE("_lib", "Gravação de arquivos", "_rtl", "_ger")
