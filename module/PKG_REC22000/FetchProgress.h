#pragma once
// Long work (fetching what an export or a report needs, writing the file)
// done off the UI thread while a progress window says how far it is and
// offers "Cancelar": the screens keep painting and answering meanwhile.
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class QWidget;

// What the work reports and reads, from its own threads.
class TWorkProgress {
public:
    // A new step of the work: what the window says and how many units it
    // counts (0: no count, the bar just moves).
    void Begin(const QString& label, int total);
    void Advance(int units = 1) { done_.fetch_add(units, std::memory_order_relaxed); }
    // Once the person pressed "Cancelar" (or Esc): the work stops at its
    // next look and leaves nothing half done behind.
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    friend class TProgressWindow;
    std::mutex mutex_;
    QString label_;
    int total_ = 0;
    std::atomic<int> done_{0};
    std::atomic<bool> cancelled_{false};
};

// Runs `work` on a thread of its own while the window over `parent` shows
// its progress; returns once it has ended: true when it ran to its end,
// false when the person cancelled it. A failure the work threw is thrown
// here, on the UI thread. The work must not touch widgets.
bool RunWithProgress(QWidget* parent, const QString& label, const std::function<void(TWorkProgress&)>& work);
