/*
 * Wraps a modal progress dialog for loops that fetch row by row: the caller steps it after each
 * row and stops when told that the person cancelled.
 */
#include "FetchProgress.h"

namespace {
constexpr int kLargeList = 20;
}

TFetchProgress::TFetchProgress(QWidget* parent, const QString& label, int total)
    : dialog_(new QProgressDialog(label, QStringLiteral("Cancelar"), 0, total, parent)) {
    dialog_->setObjectName(QStringLiteral("frmProgresso"));
    dialog_->setWindowTitle(QStringLiteral("Aguarde"));
    dialog_->setWindowModality(Qt::WindowModal);
    // Reaching the maximum neither hides nor resets the dialog; it lives until the destructor.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(total >= kLargeList ? 0 : 500);
    dialog_->setValue(0);
}

TFetchProgress::~TFetchProgress() { delete dialog_; }

bool TFetchProgress::Step(int done) {
    if (!dialog_) return false;
    dialog_->setValue(done);  // processes events while the dialog is modal
    // Only the first line of the label is kept, so the count is replaced at each step and not
    // piled up.
    dialog_->setLabelText(dialog_->labelText().section(QLatin1Char('\n'), 0, 0) +
                          QStringLiteral("\n%1 de %2").arg(done).arg(dialog_->maximum()));
    return !dialog_->wasCanceled();
}
