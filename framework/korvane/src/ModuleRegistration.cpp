/*
 * Registers the module name "_korvane" when static objects are initialised.
 */
#include "rtl/ModuleRegistry.h"

namespace {
const rtl::ModuleRegistration kSelf("_korvane");
}
