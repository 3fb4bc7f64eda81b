#pragma once
#include <QObject>
#include <exception>
#include <functional>

namespace vcl {

// The one way an event from Qt enters the framework's handlers. The handler
// runs to its end or until something is raised; rtl::EAbort ends it silently,
// any other failure is shown to the user as an error through the Interaction
// seam. Nothing ever propagates back into Qt. Returns true when the handler
// finished without failure.
bool RunGuarded(const std::function<void()>& handler) noexcept;

// Shows a caught failure the way the guard does (silent for rtl::EAbort).
void HandleException(std::exception_ptr failure) noexcept;

// Runs `handler(sender)` guarded when it is set.
inline void FireGuarded(const std::function<void(QObject*)>& handler, QObject* sender) noexcept {
    if (handler)
        RunGuarded([&] { handler(sender); });
}

}  // namespace vcl
