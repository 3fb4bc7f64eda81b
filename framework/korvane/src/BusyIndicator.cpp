#include "korvane/BusyIndicator.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include "vcl/Interaction.h"

namespace korvane {
namespace {

// Keeps the strip across the foot of its window when the window is resized.
class BusyStrip : public QFrame {
public:
    explicit BusyStrip(QWidget* window) : QFrame(window) {
        setObjectName(QStringLiteral("korvaneShowAvi"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 6, 2);
        auto* caption = new QLabel(QStringLiteral("Aguarde..."), this);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // no known end: the bar runs back and forth
        bar->setTextVisible(false);
        layout->addWidget(caption);
        layout->addWidget(bar, 1);
        window->installEventFilter(this);
        Place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) Place();
        return QFrame::eventFilter(watched, event);
    }

private:
    void Place() {
        auto* window = parentWidget();
        const int height = sizeHint().height();
        setGeometry(0, window->height() - height, window->width(), height);
        raise();
    }
};

int depth = 0;
bool cursorSet = false;
QPointer<QWidget> strip;

}  // namespace

void ActiveShowAvi(QWidget* mainWindow, int /*kind*/) {
    ++depth;
    if (depth == 1) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            cursorSet = true;
        }
        if (mainWindow) {
            strip = new BusyStrip(mainWindow);
            strip->show();
            // The work that follows blocks the event loop: paint now.
            strip->repaint();
        }
    }
    vcl::CurrentInteraction().BusyChanged(true);
}

void DeactiveShowAvi() {
    if (depth == 0) return;
    --depth;
    if (depth == 0) {
        delete strip.data();
        if (cursorSet) {
            QApplication::restoreOverrideCursor();
            cursorSet = false;
        }
    }
    vcl::CurrentInteraction().BusyChanged(false);
}

int ShowAviDepth() { return depth; }

QWidget* ShowAviWidget() { return strip.data(); }

}  // namespace korvane
