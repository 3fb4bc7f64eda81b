// _ger as a package: the loader starts it before the modules that use it.
#include "rtl/LibraryPackage.h"

REC_LIBRARY_PACKAGE("_ger", "Unidades gerais do sistema", "_rtl", "_db")
