/*
 * Registers this module as "_frm" when static objects are constructed.
 */
#include "rtl/ModuleRegistry.h"

namespace {
const rtl::ModuleRegistration registration("_frm");
}
