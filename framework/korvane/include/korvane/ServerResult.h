#pragma once
#include "rtl/Variant.h"

namespace korvane {

// How a failure reported by the application server is shown.
enum class ServerFailureKind { Error = 0, Warning = 1, Information = 2 };

// Checks the result of an application-server call and returns its payload.
// A result that reports a failure of the server's work has its message shown
// (as an error for kind 0, a warning for 1, information for 2; any other kind
// counts as 0); then, with `raise` true, rtl::EAbort ends the caller silently,
// as after MensErro. With `raise` false the caller gets the failure's payload
// (usually null) and decides itself. A result that does not follow the
// server's convention raises rtl::ENetError (never taken for success).
rtl::Variant CheckResultServ(const rtl::Variant& result, bool raise = true, int kind = 0);

}  // namespace korvane
