// _qr as a package: the loader starts it before the modules that use it.
#include "rtl/LibraryPackage.h"

REC_LIBRARY_PACKAGE("_qr", "Relatórios", "_rtl", "_lib")
