#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace desktoptest {

// A person in front of the screen: each modal window that appears (a message
// box, the filter dialog, a lookup) gets the next queued answer once it is
// shown, and the answer acts on it with clicks and keys only. A window that
// appears with no answer queued is recorded and dismissed with Esc, so a test
// that did not expect it fails instead of hanging.
class ModalAnswers : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(QWidget& window)>;

    ModalAnswers();
    ~ModalAnswers() override;

    void Queue(Answer answer) { answers_.push_back(std::move(answer)); }
    std::size_t Pending() const { return answers_.size(); }

    // Texts of the message boxes shown, in order, and the titles of every
    // modal window.
    const QStringList& Messages() const { return messages_; }
    const QStringList& Titles() const { return titles_; }
    const QStringList& Unexpected() const { return unexpected_; }
    void Clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Look();

    QTimer timer_;
    std::deque<Answer> answers_;
    std::vector<QPointer<QWidget>> answered_;
    QStringList messages_, titles_, unexpected_;
};

// Answers for message boxes and dialogs, as a person gives them.
// Presses `key` in the focused control of the window (Enter on a message box
// presses its default button).
ModalAnswers::Answer PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Clicks the push button of the window whose caption is `caption` ("OK",
// "&Sim", "Cancelar").
ModalAnswers::Answer ClickButton(const QString& caption);

}  // namespace desktoptest
