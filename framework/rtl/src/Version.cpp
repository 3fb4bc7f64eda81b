/*
 * Serves the version text that the build supplies as REC_VERSION.
 */
#include "rtl/Version.h"

namespace rtl {

const char* Version() { return REC_VERSION; }

std::string VersionText(const char* program) { return std::string(program) + " " + Version() + "\n"; }

}  // namespace rtl
