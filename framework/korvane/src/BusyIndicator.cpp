#include "korvane/BusyIndicator.h"

#include <QApplication>

#include "vcl/Interaction.h"

namespace korvane {
namespace {
int depth = 0;
bool cursorSet = false;
}  // namespace

void ActiveShowAvi(QWidget* /*mainWindow*/, int /*kind*/) {
    ++depth;
    if (depth == 1 && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;
    }
    vcl::CurrentInteraction().BusyChanged(true);
}

void DeactiveShowAvi() {
    if (depth == 0) return;
    --depth;
    if (depth == 0 && cursorSet) {
        // The application cursor may have been reset meanwhile; restoring an
        // empty override stack does nothing.
        QApplication::restoreOverrideCursor();
        cursorSet = false;
    }
    vcl::CurrentInteraction().BusyChanged(false);
}

int ShowAviDepth() { return depth; }

}  // namespace korvane
