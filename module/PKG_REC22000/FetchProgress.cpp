#include "FetchProgress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>

namespace {
// How often the window looks at the work: the screens paint in between.
constexpr int kLookMs = 50;
// Work shorter than this ends before its window shows.
constexpr int kShowAfterMs = 300;
}  // namespace

void TWorkProgress::Begin(const QString& label, int total) {
    std::lock_guard lock(mutex_);
    label_ = label;
    total_ = total;
    done_.store(0, std::memory_order_relaxed);
}

// The window of one piece of work, on the UI thread.
class TProgressWindow {
public:
    TProgressWindow(QWidget* parent, TWorkProgress& progress)
        : progress_(progress), dialog_(QString(), QStringLiteral("Cancelar"), 0, 0, parent) {
        dialog_.setObjectName(QStringLiteral("frmProgresso"));
        dialog_.setWindowTitle(QStringLiteral("Aguarde"));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(kShowAfterMs);
        // The button, Esc and closing the window all cancel.
        QObject::connect(&dialog_, &QProgressDialog::canceled, [this] { Cancel(); });
        QObject::connect(&dialog_, &QDialog::rejected, [this] { Cancel(); });
    }
    void Show() {
        std::lock_guard lock(progress_.mutex_);
        if (progress_.total_ != dialog_.maximum()) dialog_.setMaximum(progress_.total_);
        const int done = progress_.done_.load(std::memory_order_relaxed);
        QString text = progress_.label_;
        if (progress_.total_ > 0) text += QStringLiteral("\n%1 de %2").arg(std::min(done, progress_.total_)).arg(progress_.total_);
        if (progress_.Cancelled()) text = QStringLiteral("Cancelando…");
        if (dialog_.labelText() != text) dialog_.setLabelText(text);
        if (progress_.total_ > 0) dialog_.setValue(std::min(done, progress_.total_));
        else dialog_.setValue(0);  // counts the time until the window shows
    }

private:
    void Cancel() { progress_.cancelled_.store(true, std::memory_order_relaxed); }
    TWorkProgress& progress_;
    QProgressDialog dialog_;
};

bool RunWithProgress(QWidget* parent, const QString& label, const std::function<void(TWorkProgress&)>& work) {
    TWorkProgress progress;
    progress.Begin(label, 0);
    std::exception_ptr failure;
    std::atomic<bool> ended{false};
    QEventLoop loop;
    TProgressWindow window(parent, progress);
    window.Show();
    // A QThread, not a bare thread: the writers' Qt objects want its timers.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        ended.store(true, std::memory_order_release);
        // Wakes the loop at once rather than at its next look.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    }));
    worker->start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (ended.load(std::memory_order_acquire)) loop.quit();
        else window.Show();
    });
    look.start(kLookMs);
    while (!ended.load(std::memory_order_acquire)) loop.exec();
    worker->wait();
    if (failure) std::rethrow_exception(failure);
    return !progress.Cancelled();
}
