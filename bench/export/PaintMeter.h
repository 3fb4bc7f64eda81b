#pragma once
// A window that asks to be painted every few milliseconds and counts the
// paints it gets: while the UI thread is blocked it gets none.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace bench {

class PaintMeter : public QWidget {
public:
    PaintMeter();
    // Starts counting afresh.
    void Start();
    int Paints() const { return paints_; }
    // The longest time without a paint since Start, up to now.
    double LongestGapMs() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer ask_;
    QElapsedTimer clock_;
    int paints_ = 0;
    qint64 lastNs_ = 0;
    qint64 longestNs_ = 0;
};

}  // namespace bench
