/*
 * Asks for a repaint on a 10 ms timer and records the count and longest gap, both reset by Start.
 */
#include "PaintMeter.h"

#include <QPainter>
#include <algorithm>

namespace bench {

PaintMeter::PaintMeter() {
    resize(320, 200);
    setWindowTitle(QStringLiteral("Medidor de pinturas"));
    QObject::connect(&ask_, &QTimer::timeout, this, [this] { update(); });
    ask_.start(10);
    clock_.start();
}

void PaintMeter::Start() {
    paints_ = 0;
    lastNs_ = clock_.nsecsElapsed();
    longestNs_ = 0;
}

double PaintMeter::LongestGapMs() const {
    // The gap still open counts: last paint at 300 ms and now 900 gives at least 600.
    return double(std::max(longestNs_, clock_.nsecsElapsed() - lastNs_)) / 1e6;
}

void PaintMeter::paintEvent(QPaintEvent*) {
    const qint64 now = clock_.nsecsElapsed();
    longestNs_ = std::max(longestNs_, now - lastNs_);
    lastNs_ = now;
    ++paints_;
    QPainter p(this);
    p.fillRect(rect(), (paints_ & 1) ? Qt::white : Qt::lightGray);  // a real change each time
}

}  // namespace bench
