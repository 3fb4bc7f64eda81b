#pragma once
#include <QApplication>

namespace host {

// The outermost handler boundary: whatever a handler lets escape is shown
// (or, for the silent abort, dropped) here instead of unwinding into Qt.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace host
