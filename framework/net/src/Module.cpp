/*
 * Defines one namespace-scope ModuleRegistration object, constructed with the name _net.
 */
#include "rtl/ModuleRegistry.h"

namespace {
const rtl::ModuleRegistration kNet("_net");
}
