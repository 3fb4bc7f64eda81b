/*
 * Wraps Qt's event dispatch so that an exception escaping a handler goes to vcl::HandleException
 * and the event is reported as not handled.
 */
#include "host/GuardedApplication.h"

#include "vcl/Handler.h"

namespace host {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        vcl::HandleException(std::current_exception());
        return false;
    }
}

}  // namespace host
