#pragma once
// Progress of fetching, row by row, what an export or a report needs, with
// a button to cancel. Shown at once for a large list, after a moment for a
// small one.
#include <QPointer>
#include <QProgressDialog>

class TFetchProgress {
public:
    TFetchProgress(QWidget* parent, const QString& label, int total);
    ~TFetchProgress();
    // Records `done` rows fetched and lets the person act; false once cancelled.
    bool Step(int done);

private:
    QPointer<QProgressDialog> dialog_;
};
