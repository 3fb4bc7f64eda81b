#pragma once
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <ostream>

// Readable failures for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace guitest {

// Shows `window` and makes it the active window, so focus changes inside it
// reach the focus tracker (offscreen, a window is not active by itself).
inline bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window, 2000);
}

// Runs the deferred deletions that caFree and Release() scheduled.
inline void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace guitest
